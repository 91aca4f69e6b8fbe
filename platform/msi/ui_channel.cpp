#include "platform/msi/ui_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/machine/registry_store.h"
#include "platform/machine/root_file.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/installer.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"

namespace platform::msi {
namespace {

struct State {
  std::mutex mutex;
  ExternalUIHandler handler = nullptr;
  uint32_t filter = 0;
  void* context = nullptr;
  int level = kUiLevelBasic;
  std::string logPath;
  uint32_t logMode = 0;
  bool append = false;
  bool logStarted = false;
  std::set<std::string> hidden;
};

State& state() {
  static State* s = new State;
  return *s;
}

void appendLog(State& s, std::string_view line) {
  if (s.logPath.empty()) return;
  auto host = platform::machine::resolveWindowsPath(s.logPath);
  if (!host) return;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  if (!s.logStarted && !s.append) flags |= O_TRUNC;
  else flags |= O_APPEND;
  int fd = platform::machine::openFileInRoot(*host, flags, 0600);
  if (fd < 0) return;
  if (!s.logStarted && !s.append) s.append = true;
  s.logStarted = true;
  std::string bytes = platform::text::AnsiToUtf16LeBytes(std::string(line) + "\r\n");
  ssize_t ignored = ::write(fd, bytes.data(), bytes.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace

ExternalUIHandler MsiSetExternalUI(ExternalUIHandler handler, uint32_t messageFilter, void* context) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  ExternalUIHandler previous = s.handler;
  s.handler = handler;
  s.filter = messageFilter;
  s.context = context;
  return previous;
}

int MsiSetInternalUI(int level, void* /*window*/) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  int previous = s.level;
  if (level != kUiLevelNoChange) s.level = level;
  return previous;
}

uint32_t MsiEnableLog(uint32_t logMode, std::string_view logFile, uint32_t attributes) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.logPath = std::string(logFile);
  s.logMode = logMode;
  s.append = (attributes & kLogAttributesAppend) != 0;
  s.logStarted = false;
  return kErrorSuccess;
}

int UiChannel::send(uint32_t messageType, std::string_view text) {
  State& s = state();
  ExternalUIHandler handler;
  void* context;
  {
    std::lock_guard lock(s.mutex);
    uint32_t kind = messageType >> 24;
    if (!s.logPath.empty() && (s.logMode & (1u << kind)) && kind != (kMessageProgress >> 24)) appendLog(s, text);
    if (!s.handler || !(s.filter & (1u << kind))) return 0;
    handler = s.handler;
    context = s.context;
  }
  // A message that may wait for the user (a box, a dialog) first commits the registry writes the run holds in a
  // batch, so that nobody who writes the registry meanwhile waits for the answer; running commentary does not.
  const uint32_t kind = messageType & 0xFF000000;
  if (kind != kMessageProgress && kind != kMessageActionData && kind != kMessageActionStart && kind != kMessageInfo &&
      kind != kMessageCommonData)
    platform::machine::store::flushWriteBatch();
  std::string message(text);
  return handler(context, messageType, message.c_str());
}

void UiChannel::log(std::string_view line) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.logMode & (kLogModeVerbose | (1u << (kMessageInfo >> 24)))) appendLog(s, line);
}

bool UiChannel::logs(uint32_t modeBit) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return !s.logPath.empty() && (s.logMode & modeBit);
}

void UiChannel::setHiddenProperties(const std::set<std::string>& names) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.hidden = names;
}

bool UiChannel::hidden(std::string_view name) {
  if (platform::text::AnsiUpperCase(name).find("PASSWORD") != std::string::npos) return true;
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.hidden.count(std::string(name)) > 0;
}

int UiChannel::uiLevel() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.level;
}

}  // namespace platform::msi
