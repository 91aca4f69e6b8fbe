// Registry access of the native engine with the WOW64 view: every open, create and delete adds the engine-wide
// registry view flag to its access mask, so that the 32-bit engine on a 64-bit machine reaches the 64-bit or
// the 32-bit registry as the script's platform mode asks. Names and string data are Windows-1252 bytes.
// No function throws: failures answer false and, where there is an `error` parameter, the status code of the
// failing registry call (0 when nothing failed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/registry.h"
#include "platform/machine/wow64.h"

namespace actions {

using RegRoot = platform::machine::HKEY;

// ---- The registry view flag (process-wide, platform/machine/wow64.h) ----

using platform::machine::kRegistryView32;
using platform::machine::kRegistryView64;
using platform::machine::kRegistryViewDefault;
using platform::machine::registryView32;
using platform::machine::registryViewFlag;
using platform::machine::registryViewForPlatform;
using platform::machine::setRegistryViewFlag;

// ---- Writers: create the key with every missing level, then set the value ----

bool RegWriteValue(RegRoot root, std::string_view key, std::string_view valueName, long& error, uint32_t size,
                   const uint8_t* data, platform::machine::RegType type);
bool RegWriteString(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                    std::string_view text);  // REG_SZ with its terminating NUL
bool RegWriteExpandString(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                          std::string_view text);
// REG_MULTI_SZ: `text` holds the items separated by NUL characters; two NULs are appended.
bool RegWriteMultiString(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                         std::string_view text);
bool RegWriteDWord(RegRoot root, std::string_view key, std::string_view valueName, long& error, uint32_t value);
bool RegWriteBinary(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                    const std::vector<uint8_t>& data);

// ---- Readers: true only when the value exists with exactly the expected type ----

bool RegReadValue(RegRoot root, std::string_view key, std::string_view valueName, long& error, uint32_t& size,
                  std::vector<uint8_t>& data, platform::machine::RegType type);
// Text values come back without their terminating NUL (a value stored without one comes back whole).
bool RegReadString(RegRoot root, std::string_view key, std::string_view valueName, long& error, std::string& text);
bool RegReadExpandString(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                         std::string& text);  // not expanded
// The items stay separated by NUL characters; the list's final NUL is dropped.
bool RegReadMultiStringValue(RegRoot root, std::string_view key, std::string_view valueName, long& error,
                             std::string& text);
bool RegReadDWord(RegRoot root, std::string_view key, std::string_view valueName, long& error, uint32_t& value);
// Key and value name in one text, split at the last backslash; false without a backslash.
bool RegReadValuePath(RegRoot root, std::string_view keyAndValue, platform::machine::RegType type, long& error,
                      uint32_t& size, std::vector<uint8_t>& data);
bool RegReadMultiString(RegRoot root, std::string_view keyAndValue, std::string& text);
// REG_BINARY, every byte as one character.
bool RegReadBinaryString(RegRoot root, std::string_view keyAndValue, std::string& data);

// ---- Tests, deletion, enumeration ----

bool RegKeyExists(RegRoot root, std::string_view key);
bool RegValueExists(RegRoot root, std::string_view key, std::string_view valueName);  // "" = the default value
bool RegHasDefaultValue(RegRoot root, std::string_view key);
bool RegGetValueType(RegRoot root, std::string_view key, std::string_view valueName, platform::machine::RegType& type);
bool RegDeleteValueWow(RegRoot root, std::string_view key, std::string_view valueName, long& error);
// The key must have no sub-keys (access denied otherwise).
bool RegDeleteKeyWow(RegRoot root, std::string_view key, long& error);
// Names of the sub-keys (subKeys) or of the values, in the registry's order, joined by CR LF; the default value
// contributes nothing; enumeration stops at a name of 1,024 characters or more. True when the key opens.
bool RegEnumNames(RegRoot root, std::string_view key, std::string& names, bool subKeys);
bool RegEnumValueNames(RegRoot root, std::string_view key, std::string& names);
bool RegEnumSubKeyNames(RegRoot root, std::string_view key, std::string& names);

// ---- Helpers ----

// One byte per pair of hexadecimal digits; a pair that is not hexadecimal ends the conversion and leaves the
// remaining bytes 0; a last lone digit is ignored.
void HexToBytes(std::string_view hexText, std::vector<uint8_t>& bytes);
using platform::machine::LastCharPos;

}  // namespace actions
