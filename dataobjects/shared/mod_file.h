// modFile: the text-file reader that the business objects (ATRRS import) and Plinth (SQL batch runner) share.
#pragma once

#include <string>
#include <string_view>

namespace dataobjects::modFile {

// The whole content of a file, named by a Windows path of the emulated machine (resolved through its file
// namespace: drive letters, UNC, relative to the current folder). The bytes are Windows-1252 and come back as
// UTF-8 text; an empty file gives empty text. bWholeFile is always true in this system and the only mode.
//
// A file that cannot be opened or read raises the run-time file error (53 File not found, 76 Path not found,
// 70 Permission denied, 75 Path/File access error for a folder, 52 Bad file name or number); the source becomes
// "*modFile.ReadTextFile Line #: <step>" unless it already begins with "*", and the description always gets
// CR LF + "File: " + sFileName appended. Steps: 100 open, 102 read, 104 close, 106 convert.
std::string ReadTextFile(std::string_view sFileName, bool bWholeFile = true);

}  // namespace dataobjects::modFile
