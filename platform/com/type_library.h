// Type libraries: the attributes a type library carries (identifier, version, locale, system kind, name, help
// string and help file), the file form of a type library on this machine, and their registration in the
// registry as Windows keeps it:
//
//   HKCR\TypeLib\{LIBID}\<major>.<minor>                 (default) the help string
//   HKCR\TypeLib\{LIBID}\<major>.<minor>\<lcid>\<syskind> (default) the library's file
//   HKCR\TypeLib\{LIBID}\<major>.<minor>\FLAGS            (default) "0"
//   HKCR\TypeLib\{LIBID}\<major>.<minor>\HELPDIR          (default) the help folder
//
// with the version and the locale in hexadecimal without leading zeros ("1.0", "409"). The file form is text
// (README.md): a first line "QEL type library", then one NAME=VALUE line per attribute.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"

namespace platform::com {

struct TypeLibraryAttributes {
  Guid libid;
  uint16_t majorVersion = 1, minorVersion = 0;
  uint32_t lcid = 0;                 // 0: locale neutral
  std::string sysKind = "win32";     // win16, win32, mac, win64
  std::string name;
  std::string helpString;
  std::string helpFile;              // may be empty
  bool operator==(const TypeLibraryAttributes&) const = default;
};

// The file form and back; nothing (and the reason) for a text that is no type library.
std::string TypeLibraryText(const TypeLibraryAttributes& library);
std::optional<TypeLibraryAttributes> ParseTypeLibrary(std::string_view text, std::string* error = nullptr);

// RegisterTypeLib: writes the keys above for the library in `file`, with `helpFolder` as HELPDIR (raises
// ComError when the registry refuses). UnRegisterTypeLib: removes the file's entry of that version, locale and
// system kind, then the keys that are left empty; false when the library was not registered so.
void RegisterTypeLib(const TypeLibraryAttributes& library, std::string_view file, std::string_view helpFolder);
bool UnRegisterTypeLib(const Guid& libid, uint16_t majorVersion, uint16_t minorVersion, uint32_t lcid,
                       std::string_view sysKind);

// The registered file of a library's version, locale and system kind; nothing when it is not registered.
std::optional<std::string> RegisteredTypeLibraryFile(const Guid& libid, uint16_t majorVersion,
                                                     uint16_t minorVersion, uint32_t lcid,
                                                     std::string_view sysKind = "win32");

}  // namespace platform::com
