// Small helpers over the registry store for the class registry and the catalog: whole-key string and DWORD
// access with the status turned into a ComError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine/registry.h"

namespace platform::com::reg {

// Creates `key` (every missing level) and sets the value; raises the status as a ComError on failure.
void setString(machine::HKEY root, std::string_view key, std::string_view name, std::string_view value);
void setDword(machine::HKEY root, std::string_view key, std::string_view name, uint32_t value);
// The value, or nullopt when the key or the value is absent or of another type.
std::optional<std::string> getString(machine::HKEY root, std::string_view key, std::string_view name);
std::optional<uint32_t> getDword(machine::HKEY root, std::string_view key, std::string_view name);
bool keyExists(machine::HKEY root, std::string_view key);
// Deletes the key with everything below it; an absent key is no error.
void deleteTree(machine::HKEY root, std::string_view key);

}  // namespace platform::com::reg
