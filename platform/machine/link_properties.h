// Properties of a shell link: the property store extra data block (signature 0xA0000009) that Explorer reads
// for a shortcut's application identity and its "not newly installed" mark.
//
// The block holds serialized property storages, each: size (u32), version "1SPS" (0x53505331), format id (16
// bytes, a GUID in its binary form), then values (size u32, property id u32, a reserved byte, the typed value:
// VARTYPE u16, two padding bytes, data), ended by a value size of 0; the storages end with a storage size of 0.
// Values of types other than those below are kept as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine/shell_link.h"

namespace platform::machine {

inline constexpr uint32_t kPropertyStoreSignature = 0xA0000009;
// System.AppUserModel: {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}; property 5 the ID, 8 the exclusion mark.
inline constexpr const char* kAppUserModelFormat = "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}";
inline constexpr uint32_t kAppUserModelIdProperty = 5;
inline constexpr uint32_t kAppUserModelExcludeFromNewProperty = 8;

// Sets a text (VT_LPWSTR, from Windows-1252) or Boolean (VT_BOOL) property, creating the block, the storage and
// the value as needed. False when `format` is not a GUID in braces or the existing block cannot be read.
bool setLinkTextProperty(ShellLink& link, std::string_view format, uint32_t id, std::string_view value);
bool setLinkBoolProperty(ShellLink& link, std::string_view format, uint32_t id, bool value);
// The value of a text or Boolean property; nullopt when absent or of another type.
std::optional<std::string> linkTextProperty(const ShellLink& link, std::string_view format, uint32_t id);
std::optional<bool> linkBoolProperty(const ShellLink& link, std::string_view format, uint32_t id);

}  // namespace platform::machine
