// Small helpers over the registry store for the class registry and the catalog: whole-key string and DWORD
// access with the status turned into a ComError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <utility>
#include <vector>

#include "platform/com/variant.h"
#include "platform/machine/registry.h"

namespace platform::com::reg {

// Creates `key` (every missing level) and sets the value; raises the status as a ComError on failure.
void setString(machine::HKEY root, std::string_view key, std::string_view name, std::string_view value);
void setDword(machine::HKEY root, std::string_view key, std::string_view name, uint32_t value);
// The value, or nullopt when the key or the value is absent or of another type.
std::optional<std::string> getString(machine::HKEY root, std::string_view key, std::string_view name);
std::optional<uint32_t> getDword(machine::HKEY root, std::string_view key, std::string_view name);
bool keyExists(machine::HKEY root, std::string_view key);
// The names of the sub-keys of `key` (none when it is absent).
std::vector<std::string> subKeys(machine::HKEY root, std::string_view key);

// Variants as values: a String as REG_SZ, Byte / Integer / Long as REG_DWORD, Long64 as REG_QWORD, a Boolean as
// a one-byte REG_BINARY (0 or 1), anything else as REG_SZ of its CStr text; Empty deletes the value.
void setVariant(machine::HKEY root, std::string_view key, std::string_view name, const Variant& value);
// Every value of `key` read back by the same mapping, in creation order.
std::vector<std::pair<std::string, Variant>> variants(machine::HKEY root, std::string_view key);

// Deletes the key with everything below it; an absent key is no error.
void deleteTree(machine::HKEY root, std::string_view key);

}  // namespace platform::com::reg
