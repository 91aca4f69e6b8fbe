// Plinth's file and system helpers (modules modFile and modSys). Paths are Windows paths of the emulated
// machine (UTF-8 here); a path that names no drive or share is taken as a host path. The text-file reader of
// modFile lives with the shared helpers (dataobjects/shared).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/error.h"

namespace configinstaller {

namespace modFile {
// Replaces the file's content by `text` and CR LF, in Windows-1252. Errors get the source
// "*modFile.WriteTextFile Line #: N" and the description CR LF "File Name: ", the name, CR LF "Text: ", the text.
void WriteTextFile(std::string_view sFileName, std::string_view sText);
// The error of a text file that could not be written (errno `error`), as WriteTextFile raises it after step
// `label`: 76 "Path not found" for a missing folder, else 70 "Permission denied", with its source and details.
platform::com::ComError WriteTextFileError(std::string_view sFileName, std::string_view sText, int error, int label);
// Everything after the last "\" (the whole path without one; "" when it ends with "\"). "/" is part of names.
std::string ParseFileName(std::string_view sPath);
// True when the name (a listing pattern; wildcards allowed) matches a normal file: folders, hidden and system
// files never match; a name of blanks only is false without asking. A failing lookup (an invalid name) raises
// with the file name appended to the description.
bool FileExists(std::string_view sFileName);
}  // namespace modFile

namespace modSys {
// The user name of the account running the program (the machine profile's), "" when longer than 49
// characters (the size of the buffer the name is fetched into).
std::string SysGetUserName();
// The text before the first NUL.
std::string StrStripTerminator(std::string_view s);
// The calling thread's last error of the machine layer.
uint32_t SysGetLastError();
// The system's message for a code, closing line break included; "Error code N not found." for a code it has
// no message for.
std::string SysGetErrorText(uint32_t lMessageCode);
}  // namespace modSys

// The host path of a Windows path of the machine (or of a host path); throws ComError 76 "Path not found" when
// a Windows path cannot be resolved.
std::string HostPath(std::string_view path);

}  // namespace configinstaller
