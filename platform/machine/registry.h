// The emulated Windows registry, Win32-shaped.
//
// Every process of the product (qelstub, Plinth, the COM libraries, the tools) reads and writes one store, the
// SQLite database of the current machine root (see machine_root.h). Names and string data are the bytes the
// ANSI API passes (Windows-1252 in the setup engine; callers that hold UTF-8 convert first). Key and value
// names are case-insensitive and case-preserving. Results are Win32 status codes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

// Win32 status codes the registry returns.
inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorAccessDenied = 5;
inline constexpr long kErrorInvalidHandle = 6;
inline constexpr long kErrorInvalidParameter = 87;
inline constexpr long kErrorMoreData = 234;
inline constexpr long kErrorNoMoreItems = 259;
inline constexpr long kErrorBadPathname = 161;        // a sub-key path that begins with a backslash
inline constexpr long kErrorRegistryIoFailed = 1016;  // the store could not be read or written
inline constexpr long kErrorKeyDeleted = 1018;        // the open key has been deleted

// Value types, numbered as Windows numbers them.
enum class RegType : uint32_t {
  None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, DwordBigEndian = 5, Link = 6, MultiSz = 7, Qword = 11,
};

// Access-mask bits that change what a call does. The other access bits are accepted and ignored.
inline constexpr uint32_t kKeyQueryValue = 0x0001;
inline constexpr uint32_t kKeySetValue = 0x0002;
inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyWrite = 0x20006;
inline constexpr uint32_t kKeyAllAccess = 0xF003F;
inline constexpr uint32_t kKeyWow64_64Key = 0x0100;
inline constexpr uint32_t kKeyWow64_32Key = 0x0200;

// Create dispositions.
inline constexpr uint32_t kRegCreatedNewKey = 1;
inline constexpr uint32_t kRegOpenedExistingKey = 2;

// An open key, or one of the predefined roots. Handles are plain values like Windows' HKEY; a handle from
// RegOpenKeyEx / RegCreateKeyEx is released with RegCloseKey.
using HKEY = uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
inline constexpr HKEY HKEY_USERS = 0x80000003;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005;

long RegOpenKeyEx(HKEY key, std::string_view subKey, uint32_t options, uint32_t samDesired, HKEY* result);
long RegCreateKeyEx(HKEY key, std::string_view subKey, uint32_t options, uint32_t samDesired, HKEY* result,
                    uint32_t* disposition = nullptr);
long RegCloseKey(HKEY key);

// Size-then-data protocol: with data == nullptr only *size (and *type) are filled; with a buffer too small
// the result is kErrorMoreData and *size holds the size needed. Data are the raw bytes as they were set.
long RegQueryValueEx(HKEY key, std::string_view valueName, RegType* type, uint8_t* data, uint32_t* size);
long RegSetValueEx(HKEY key, std::string_view valueName, RegType type, const uint8_t* data, uint32_t size);
// RegSetValueEx for a writer that must see the old value first (an undo log): `before` gets the value's present
// state (whether it exists, its type and bytes) in the same transaction as the write, so nobody changes it in
// between, and answers false to leave it as it is (the call then succeeds).
long RegReplaceValue(HKEY key, std::string_view valueName, RegType type, const uint8_t* data, uint32_t size,
                     const std::function<bool(bool existed, RegType type, std::string_view data)>& before);
long RegDeleteValue(HKEY key, std::string_view valueName);

// Deletes a key that has no sub-keys (kErrorAccessDenied otherwise, as Windows answers).
long RegDeleteKeyEx(HKEY key, std::string_view subKey, uint32_t samDesired);
// Deletes a key with everything below it; an empty subKey empties `key` itself.
long RegDeleteTree(HKEY key, std::string_view subKey);

// Enumeration by index, in the order Windows gives: sub-keys sorted case-insensitively, values in creation order.
long RegEnumKeyEx(HKEY key, uint32_t index, std::string* name);
long RegEnumValue(HKEY key, uint32_t index, std::string* name, RegType* type, std::vector<uint8_t>* data);

struct RegKeyInfo {
  uint32_t subKeys = 0;
  uint32_t maxSubKeyLen = 0;
  uint32_t values = 0;
  uint32_t maxValueNameLen = 0;
  uint32_t maxValueLen = 0;
};
long RegQueryInfoKey(HKEY key, RegKeyInfo* info);

// ---- Machine-side controls (not Win32 calls) ----

// Full key paths as people write them: a root name (HKLM, HKEY_LOCAL_MACHINE, HKCU, HKCR, HKU, HKCC, any letter
// case) and an optional sub-key after a backslash. False when the root name is unknown.
bool splitKeyPath(std::string_view fullPath, HKEY* root, std::string* subKey);
// The physical path of an open key as the store names it (folded, 32-bit view written out:
// "HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432NODE\..."). 0, or 6 for a bad handle.
long RegQueryKeyPath(HKEY key, std::string* foldedPath);
// The long root name ("HKEY_LOCAL_MACHINE") of a predefined handle; empty for any other handle.
std::string rootName(HKEY root);

// Bitness of this process for the default registry view (32 or 64; 0 = as the profile says). Tools that stand
// for 64-bit Windows programs (the machine tool, like reg.exe) set 64.
void setProcessBitness(int bits);
int processBitness();

// Test hook: every access to the key at fullPath and below it (with writesOnly, every change there and every
// open for writing) answers kErrorAccessDenied, in every process of the machine root, until allowed again.
// Paths name the physical key (Wow6432Node written out). Returns a status code.
long denyRegistryAccess(std::string_view fullPath, bool writesOnly = false);
long allowRegistryAccess(std::string_view fullPath);  // empty: lift every denial

}  // namespace platform::machine
