// Registry text as regedit writes it ("Windows Registry Editor Version 5.00"), and value data as reg.exe
// shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/registry.h"

namespace machine_tool {

using platform::machine::HKEY;
using platform::machine::RegType;

// The export text of the key at `fullPath` (as "HKEY_LOCAL_MACHINE\..." is written in the file) and everything
// below it, in UTF-8 with CR LF line ends; `view` is 0, KEY_WOW64_64KEY or KEY_WOW64_32KEY. Returns the status.
long exportKey(HKEY root, std::string_view subKey, uint32_t view, std::string* text);
// One value line of an export ("name"=... without the line end); names and string data are Windows-1252.
std::string exportValueLine(std::string_view name, RegType type, const std::vector<uint8_t>& data);
// The text reg.exe shows for a value's data.
std::string showData(RegType type, const std::vector<uint8_t>& data);
// "REG_SZ", "REG_DWORD", ...; "0x<type>" for types without a name.
std::string typeName(RegType type);
bool parseTypeName(std::string_view name, RegType* type);

}  // namespace machine_tool
