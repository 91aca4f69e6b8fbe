// Path text and file tests of the native engine over the machine's file functions (Windows-1252 paths).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/string_utils.h"

namespace actions {

// The file-name text helpers live in platform/text; the native engine uses them under their engine names.
inline std::string ExtractFilePath(std::string_view path) { return platform::text::ExtractFilePath(path); }
inline std::string ExtractFileName(std::string_view path) { return platform::text::ExtractFileName(path); }
inline std::string IncludeBackslash(std::string_view path) { return platform::text::IncludeTrailingBackslash(path); }
inline std::string ExcludeBackslash(std::string_view path) { return platform::text::ExcludeTrailingBackslash(path); }
bool DirectoryExists(std::string_view path);
bool FileExists(std::string_view path);
// The file's size as the directory search reports it; 0 when it is not found.
int64_t GetFileSize64(std::string_view path);
// FindAllFiles: full paths of what matches the mask's name part in the mask's folder; with `recurse` the results
// of every subfolder (depth first) come before the folder's own; with `includeFolders` the matching folders come
// before the files.
std::vector<std::string> FindAllFiles(std::string_view pathMask, bool recurse, bool includeFolders);

}  // namespace actions
