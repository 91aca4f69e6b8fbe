// File and path helpers of the engine: listings, name splitting, trailing backslashes, free space, folder
// picking, deletion at the next restart, emptying folders, the cached Windows, system and temporary folders, and
// the program's own path. Paths are Windows paths (Windows-1252) of the emulated machine. None of them throws for
// a missing file or folder: listings come back empty, Booleans false, texts empty, sizes 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The program's arguments as the platform split them; item 0 is the program's Windows path.
void SetProgramArguments(std::vector<std::string> arguments);
// Item `index` of the arguments (0: the program's own path); empty beyond the last.
std::string ParamStrSafe(std::size_t index);
std::size_t ParamCount();
// The program's path into `buffer`: its length, or 122 (ERROR_INSUFFICIENT_BUFFER) with the first size - 1
// characters and a terminator stored when it does not fit.
std::uint32_t GetModuleFileNameSafe(char* buffer, std::uint32_t size);
// A special folder (CSIDL); false for an unknown or virtual one.
bool GetFolderPathSafe(int csidl, std::string& path);
bool WideFileExists(std::u16string_view file_name);
std::u16string AnsiToWideCodePage(std::string_view text, std::uint32_t code_page);
// The on-disk spelling of every component; with name_only just the entry's own name. Empty when missing.
std::u16string GetLongPathNameWide(std::string_view path, bool name_only);
// FindFilesByMask with every file as its 8.3 short path.
std::vector<std::string> ListFilesShortNames(std::string_view path_mask, bool recurse);

// LOGPIXELSX of the screen; -1 without a screen.
int GetScreenDPI();
// Files matching the mask (hidden and system included); with `recurse` the files of sub-folders come first.
std::vector<std::string> FindFilesByMask(std::string_view path_mask, bool recurse);
// The same order, but hidden and system sub-folders are not entered.
std::vector<std::string> ListFilesByMask(std::string_view path_mask, bool recurse);
// Sub-folders (not hidden or system), without trailing backslash; with `recurse` deeper folders come first.
std::vector<std::string> ListSubFolders(std::string_view folder, bool recurse);
std::string ExtractFileExtNoDot(std::string_view path);
// The file name with the first occurrence of its extension removed.
std::string ExtractFileNameNoExt(std::string_view path);
// The file name without its final extension ("a.qel.x.qel" gives "a.qel.x").
std::string FileNameWithoutExt(std::string_view path);
// Text up to and including the last "\" or ":" (ExtractFilePath) and the rest (ExtractFileName).
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
std::string IncludeBackslash(std::string_view path);
std::string ExcludeBackslash(std::string_view path);
// The drive part of a path with a backslash: "C:\" for "C:\x", "\\server\share\" for a UNC path; empty for
// a relative path.
std::string DriveRootOf(std::string_view path);
bool DirectoryExistsAnsi(std::string_view path);
bool FileExistsAnsi(std::string_view path);
// Creates the folder and its missing parents; false when it cannot. `created` (optional) receives the folders
// made, parents first.
bool ForceDirectoriesAnsi(std::string_view path, std::vector<std::string>* created = nullptr);
// Bytes free to the caller on the drive of `path`; 0 when that fails.
std::int64_t GetDiskFreeBytes(std::string_view path);

// Asks the user for a folder below `root`; answers the chosen folder, or nothing when cancelled.
using FolderPicker = std::function<bool(std::string_view title, std::string_view root, std::string& folder)>;
void SetFolderPicker(FolderPicker picker);
// False with an empty folder when cancelled or when no picker is installed (silent and headless runs).
bool BrowseForFolder(std::string_view title, std::u16string_view root, std::string& folder, std::intptr_t owner);

// Deletes the file (or empty folder) at the next restart.
void DeleteFileOnReboot(std::string_view file_name);
// A host symbolic link stands at the path (the recursive helpers remove links and never follow them).
bool IsSymbolicLink(std::string_view path);
// The empty text, a drive root ("C:\") or a share root ("\\server\share\"): never emptied as a whole.
bool IsDriveRootOrEmpty(std::string_view folder);
// Deletes the files of `folder` (any attributes) and, with `recurse`, empties and removes its sub-folders. The
// folder itself stays. A symbolic link is removed, never followed; an empty path or a drive root is refused.
void DeleteFolderContents(std::string_view folder, bool recurse);
// DeleteFolderContents three times with sub-folders, then the folder itself.
void RemoveFolderTree(std::string_view folder);

// The cached folders, each with a trailing backslash.
std::string WindowsFolder();
std::string SystemFolder();
std::string TempFolder();

}  // namespace engine
