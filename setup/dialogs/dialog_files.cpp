#include "setup/dialogs/dialog_files.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/machine/file_system.h"
#include "platform/machine/windows_path.h"
#include "setup/dialogs/pool_template.h"

namespace setup {

namespace pm = platform::machine;

ScopedWorkingFolder::ScopedWorkingFolder(const std::string& folder) : previous_(pm::GetCurrentDirectory()) {
  if (!folder.empty()) pm::SetCurrentDirectory(folder);
}

ScopedWorkingFolder::~ScopedWorkingFolder() { pm::SetCurrentDirectory(previous_); }

namespace {

[[noreturn]] void ThrowOpenError(const std::string& path, const std::string& reason) {
  throw DialogLoadError("Cannot open file \"" + path + "\". " + reason);
}

}  // namespace

std::vector<std::uint8_t> ReadDialogFile(const std::string& windows_path) {
  std::error_code ec;
  const auto host = pm::resolveWindowsPath(windows_path);
  if (!host) ThrowOpenError(windows_path, "The system cannot find the path specified.");
  if (std::filesystem::is_directory(*host, ec)) ThrowOpenError(windows_path, "Access is denied.");
  std::ifstream in(*host, std::ios::binary);
  if (!in) ThrowOpenError(windows_path, "The system cannot find the file specified.");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) ThrowOpenError(windows_path, "The file could not be read.");
  return bytes;
}

std::vector<std::string> ReadStringListFile(const std::string& windows_path) {
  return SplitStringList(ReadDialogFile(windows_path));
}

std::vector<std::string> SplitStringList(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace setup
