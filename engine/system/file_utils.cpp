#include "engine/system/file_utils.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/string_utils.h"

namespace engine {
namespace {

namespace pm = platform::machine;

std::mutex g_mutex;
std::vector<std::string> g_arguments;
FolderPicker g_picker;

bool IsDots(const std::string& name) { return name == "." || name == ".."; }

// Calls fn for every entry of folder + "\" + mask.
template <typename Fn>
void ForEachEntry(const std::string& folder, std::string_view mask, Fn fn) {
  pm::FindData data;
  const pm::FindHandle handle = pm::FindFirstFile(IncludeBackslash(folder) + std::string(mask), &data);
  if (handle == pm::kInvalidHandleValue) return;
  do {
    if (!IsDots(data.fileName)) fn(data);
  } while (pm::FindNextFile(handle, &data));
  pm::FindClose(handle);
}

bool IsDirectory(const pm::FindData& data) { return (data.attributes & pm::kFileAttributeDirectory) != 0; }

}  // namespace

// A host symbolic link behind a Windows path (never followed by the recursive helpers).
bool IsSymbolicLink(std::string_view path) {
  const auto host = pm::resolveWindowsPath(path);
  std::error_code ec;
  return host && std::filesystem::is_symlink(*host, ec);
}

bool IsDriveRootOrEmpty(std::string_view folder) {
  const std::string trimmed = IncludeBackslash(folder);
  return trimmed.empty() || platform::text::SameText(trimmed, DriveRootOf(trimmed));
}


void SetProgramArguments(std::vector<std::string> arguments) {
  std::lock_guard lock(g_mutex);
  g_arguments = std::move(arguments);
}

std::string ParamStrSafe(std::size_t index) {
  std::lock_guard lock(g_mutex);
  return index < g_arguments.size() ? g_arguments[index] : std::string();
}

std::size_t ParamCount() {
  std::lock_guard lock(g_mutex);
  return g_arguments.empty() ? 0 : g_arguments.size() - 1;
}

std::uint32_t GetModuleFileNameSafe(char* buffer, std::uint32_t size) {
  const std::string name = ParamStrSafe(0);
  if (size == 0) return 122;
  if (name.size() > size - 1) {
    name.copy(buffer, size - 1);
    buffer[size - 1] = '\0';
    return 122;
  }
  name.copy(buffer, name.size());
  buffer[name.size()] = '\0';
  return static_cast<std::uint32_t>(name.size());
}

bool GetFolderPathSafe(int csidl, std::string& path) {
  const long result = pm::SHGetFolderPath(csidl, &path);
  return result != pm::kSFalse && result != pm::kEInvalidArg && result != pm::kEFail;
}

bool WideFileExists(std::u16string_view file_name) {
  return FileExistsAnsi(platform::text::Utf16ToAnsi(file_name));
}

std::u16string AnsiToWideCodePage(std::string_view text, std::uint32_t code_page) {
  if (code_page == 65001) return platform::text::Utf8ToUtf16(text);
  return platform::text::AnsiToUtf16(text);
}

std::u16string GetLongPathNameWide(std::string_view path, bool name_only) {
  const std::string long_path = pm::GetLongPathName(path);
  if (long_path.empty()) return {};
  return platform::text::AnsiToUtf16(name_only ? ExtractFileName(long_path) : long_path);
}

std::vector<std::string> ListFilesShortNames(std::string_view path_mask, bool recurse) {
  std::vector<std::string> files = FindFilesByMask(path_mask, recurse);
  for (auto& file : files) {
    const std::string short_path = pm::GetShortPathName(file);
    if (!short_path.empty()) file = short_path;
  }
  return files;
}

int GetScreenDPI() { return static_cast<int>(pm::currentProfile().dpi); }

std::vector<std::string> FindFilesByMask(std::string_view path_mask, bool recurse) {
  const std::string folder = IncludeBackslash(ExtractFilePath(path_mask));
  const std::string mask = ExtractFileName(path_mask);
  std::vector<std::string> result;
  if (recurse) {
    ForEachEntry(folder, "*.*", [&](const pm::FindData& data) {
      if (!IsDirectory(data) || IsSymbolicLink(folder + data.fileName)) return;
      auto sub = FindFilesByMask(folder + data.fileName + "\\" + mask, true);
      result.insert(result.end(), sub.begin(), sub.end());
    });
  }
  ForEachEntry(folder, mask, [&](const pm::FindData& data) {
    if (!IsDirectory(data)) result.push_back(folder + data.fileName);
  });
  return result;
}

std::vector<std::string> ListFilesByMask(std::string_view path_mask, bool recurse) {
  const std::string folder = IncludeBackslash(ExtractFilePath(path_mask));
  const std::string mask = ExtractFileName(path_mask);
  std::vector<std::string> result;
  if (recurse) {
    for (const auto& sub_folder : ListSubFolders(folder, false)) {
      auto sub = ListFilesByMask(sub_folder + "\\" + mask, true);
      result.insert(result.end(), sub.begin(), sub.end());
    }
  }
  ForEachEntry(folder, mask, [&](const pm::FindData& data) {
    if (!IsDirectory(data)) result.push_back(folder + data.fileName);
  });
  return result;
}

std::vector<std::string> ListSubFolders(std::string_view folder, bool recurse) {
  const std::string base = IncludeBackslash(folder);
  std::vector<std::string> result;
  ForEachEntry(base, "*.*", [&](const pm::FindData& data) {
    if (!IsDirectory(data)) return;
    if (data.attributes & (pm::kFileAttributeHidden | pm::kFileAttributeSystem)) return;
    const std::string path = base + data.fileName;
    if (recurse && !IsSymbolicLink(path)) {
      auto sub = ListSubFolders(path, true);
      result.insert(result.end(), sub.begin(), sub.end());
    }
    result.push_back(path);
  });
  return result;
}

std::string ExtractFilePath(std::string_view path) { return platform::text::ExtractFilePath(path); }

std::string ExtractFileName(std::string_view path) { return platform::text::ExtractFileName(path); }

std::string ExtractFileExtNoDot(std::string_view path) {
  const std::string name = ExtractFileName(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string ExtractFileNameNoExt(std::string_view path) {
  std::string name = ExtractFileName(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return name;
  const std::string ext = name.substr(dot);
  name.erase(name.find(ext), ext.size());
  return name;
}

std::string FileNameWithoutExt(std::string_view path) {
  const std::string name = ExtractFileName(path);
  return name.substr(0, name.rfind('.'));
}

std::string IncludeBackslash(std::string_view path) { return platform::text::IncludeTrailingBackslash(path); }

std::string ExcludeBackslash(std::string_view path) { return platform::text::ExcludeTrailingBackslash(path); }

bool DirectoryExistsAnsi(std::string_view path) {
  const std::uint32_t attributes = pm::GetFileAttributes(path);
  return attributes != pm::kInvalidFileAttributes && (attributes & pm::kFileAttributeDirectory) != 0;
}

bool FileExistsAnsi(std::string_view path) {
  const std::uint32_t attributes = pm::GetFileAttributes(path);
  return attributes != pm::kInvalidFileAttributes && (attributes & pm::kFileAttributeDirectory) == 0;
}

bool ForceDirectoriesAnsi(std::string_view path, std::vector<std::string>* created) {
  const std::string folder = ExcludeBackslash(path);
  if (folder.empty()) return false;
  if (DirectoryExistsAnsi(folder)) return true;
  const std::string parent = ExcludeBackslash(ExtractFilePath(folder));
  if (parent.empty() || parent == folder) return false;
  if (!(parent.size() == 2 && parent[1] == ':') && !ForceDirectoriesAnsi(parent, created)) return false;
  if (!pm::CreateDirectory(folder)) return DirectoryExistsAnsi(folder);
  if (created != nullptr) created->push_back(folder);
  return true;
}

std::string DriveRootOf(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2)) + "\\";
  if (path.rfind("\\\\", 0) != 0) return {};
  const auto server_end = path.find('\\', 2);
  const auto share_end = server_end == std::string_view::npos ? server_end : path.find('\\', server_end + 1);
  return IncludeBackslash(path.substr(0, share_end));
}

std::int64_t GetDiskFreeBytes(std::string_view path) {
  const std::string root = DriveRootOf(path);
  if (root.empty()) return 0;
  std::uint64_t free_bytes = 0, total = 0, total_free = 0;
  if (!pm::GetDiskFreeSpaceEx(root, &free_bytes, &total, &total_free)) return 0;
  return static_cast<std::int64_t>(free_bytes);
}

void SetFolderPicker(FolderPicker picker) {
  std::lock_guard lock(g_mutex);
  g_picker = std::move(picker);
}

bool BrowseForFolder(std::string_view title, std::u16string_view root, std::string& folder, std::intptr_t) {
  folder.clear();
  FolderPicker picker;
  {
    std::lock_guard lock(g_mutex);
    picker = g_picker;
  }
  if (!picker) return false;
  std::string chosen;
  if (!picker(title, platform::text::Utf16ToAnsi(root), chosen) || chosen.empty()) return false;
  folder = chosen;
  return true;
}

void DeleteFileOnReboot(std::string_view file_name) {
  pm::MoveFileEx(file_name, "", pm::kMoveFileDelayUntilReboot);
}

void DeleteFolderContents(std::string_view folder, bool recurse) {
  if (IsDriveRootOrEmpty(folder)) return;
  const std::string base = ExcludeBackslash(folder);
  if (IsSymbolicLink(base)) return;
  std::vector<pm::FindData> entries;
  ForEachEntry(base, "*.*", [&](const pm::FindData& data) { entries.push_back(data); });
  for (const auto& data : entries) {
    const std::string path = base + "\\" + data.fileName;
    if (IsDirectory(data)) {
      if (IsSymbolicLink(path)) {
        if (const auto host = pm::resolveWindowsPath(path)) {
          std::error_code ec;
          std::filesystem::remove(*host, ec);
        }
      } else if (recurse) {
        DeleteFolderContents(path, true);
        pm::RemoveDirectory(path);
      }
    } else {
      pm::SetFileAttributes(path, pm::kFileAttributeNormal);
      pm::DeleteFile(path);
    }
  }
}

void RemoveFolderTree(std::string_view folder) {
  for (int pass = 0; pass < 3; ++pass) DeleteFolderContents(folder, true);
  pm::RemoveDirectory(ExcludeBackslash(folder));
}

std::string WindowsFolder() { return IncludeBackslash(pm::currentProfile().windowsFolder); }

std::string SystemFolder() {
  std::string folder;
  pm::SHGetFolderPath(pm::kCsidlSystem, &folder);
  return IncludeBackslash(folder);
}

std::string TempFolder() { return IncludeBackslash(pm::GetTempPath()); }

}  // namespace engine
