#include "actions/native/native_paths.h"

#include "platform/machine/file_system.h"
#include "platform/text/string_utils.h"

namespace actions {
namespace {
namespace pm = platform::machine;

bool isDots(const std::string& name) { return name == "." || name == ".."; }

void findInto(const std::string& folder, const std::string& mask, bool recurse, bool includeFolders,
              std::vector<std::string>& out) {
  pm::FindData data;
  if (recurse) {
    pm::FindHandle h = pm::FindFirstFile(folder + "*", &data);
    if (h != pm::kInvalidHandleValue) {
      std::vector<std::string> subfolders;
      do {
        if ((data.attributes & pm::kFileAttributeDirectory) && !isDots(data.fileName))
          subfolders.push_back(folder + data.fileName + "\\");
      } while (pm::FindNextFile(h, &data));
      pm::FindClose(h);
      for (const auto& sub : subfolders) findInto(sub, mask, recurse, includeFolders, out);
    }
  }
  pm::FindHandle h = pm::FindFirstFile(folder + mask, &data);
  if (h == pm::kInvalidHandleValue) return;
  std::vector<std::string> folders, files;
  do {
    if (isDots(data.fileName)) continue;
    if (data.attributes & pm::kFileAttributeDirectory) {
      if (includeFolders) folders.push_back(folder + data.fileName);
    } else {
      files.push_back(folder + data.fileName);
    }
  } while (pm::FindNextFile(h, &data));
  pm::FindClose(h);
  out.insert(out.end(), folders.begin(), folders.end());
  out.insert(out.end(), files.begin(), files.end());
}

}  // namespace

bool DirectoryExists(std::string_view path) {
  const uint32_t a = pm::GetFileAttributes(path);
  return a != pm::kInvalidFileAttributes && (a & pm::kFileAttributeDirectory);
}

bool FileExists(std::string_view path) {
  const uint32_t a = pm::GetFileAttributes(path);
  return a != pm::kInvalidFileAttributes && !(a & pm::kFileAttributeDirectory);
}

int64_t GetFileSize64(std::string_view path) {
  pm::FileAttributeData data;
  if (!pm::GetFileAttributesEx(path, &data) || (data.attributes & pm::kFileAttributeDirectory)) return 0;
  return static_cast<int64_t>(data.fileSize);
}

std::vector<std::string> FindAllFiles(std::string_view pathMask, bool recurse, bool includeFolders) {
  std::vector<std::string> out;
  findInto(platform::text::ExtractFilePath(pathMask), platform::text::ExtractFileName(pathMask), recurse, includeFolders, out);
  return out;
}

}  // namespace actions
