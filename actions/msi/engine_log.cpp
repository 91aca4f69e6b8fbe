#include "actions/msi/engine_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/root_file.h"
#include "platform/text/ansi_codepage.h"

namespace actions {
namespace {

namespace machine = platform::machine;

// The log may carry setup values, so it is readable by its owner only.
constexpr mode_t kLogMode = 0600;

// The log is opened through the machine root's writer, so a link planted at its path is never followed. A log
// named on a device (a drive that maps /dev, say) writes into it; the device keeps its mode, which is the
// system's and not the log's.
bool truncateOrCreate(const std::filesystem::path& host) {
  int fd = machine::openFileInRoot(host, O_WRONLY | O_CREAT | O_TRUNC, kLogMode);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, kLogMode);
  ::close(fd);
  return true;
}

bool append(const std::filesystem::path& host, const std::string& bytes) {
  int fd = machine::openFileInRoot(host, O_WRONLY | O_APPEND, 0);  // the file must exist
  if (fd < 0) return false;
  bool ok = machine::writeAllBytes(fd, bytes);
  ::close(fd);
  return ok;
}

}  // namespace

void EngineLog::setPath(std::string windowsPath) {
  std::lock_guard lock(mutex_);
  path_ = std::move(windowsPath);
}

std::string EngineLog::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool EngineLog::firstWritePending() const {
  std::lock_guard lock(mutex_);
  return firstWrite_;
}

std::string EngineLog::encode(std::string_view line) const {
  std::string text = std::string(line) + "\r\n";
  if (machine::currentProfile().os.platformId != 2) return text;  // Windows 9x: ANSI text
  return platform::text::AnsiToUtf16LeBytes(text);
}

void EngineLog::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (path_.empty()) return;
  auto host = machine::resolveWindowsPath(path_);
  if (!host) return;
  if (firstWrite_) {
    truncateOrCreate(*host);
    firstWrite_ = false;
  }
  append(*host, encode(line));
}

void EngineLog::writeBlock(const std::vector<std::string>& lines) {
  std::lock_guard lock(mutex_);
  if (path_.empty()) return;
  auto host = machine::resolveWindowsPath(path_);
  if (!host) return;
  std::error_code ec;
  std::filesystem::create_directories(host->parent_path(), ec);
  if (firstWrite_ || !std::filesystem::exists(*host, ec)) truncateOrCreate(*host);
  firstWrite_ = false;
  std::string bytes;
  for (const auto& line : lines) bytes += encode(line);
  append(*host, bytes);
}

EngineLog& engineLog() {
  static EngineLog log;
  return log;
}

void WriteLog(std::string_view line) { engineLog().write(line); }

}  // namespace actions
