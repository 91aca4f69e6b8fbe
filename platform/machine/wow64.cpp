#include "platform/machine/wow64.h"

#include <atomic>
#include <exception>

#include "platform/machine/profile.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {
namespace {

std::atomic<uint32_t> gViewFlag{kRegistryViewDefault};

// The main thread's switch-off is in force (only the main thread calls with perThread false).
std::atomic<bool> gSwitchedOff{false};
// What the calling thread's last switch-off saved: 0 when its redirection was on before.
thread_local void* tSaved = nullptr;

bool applies(std::string_view platformText) { return platformText != "Win32" && underWow64(); }

void disable(bool applies, bool perThread) {
  if (!applies || tSaved != nullptr) return;
  if (!perThread && gSwitchedOff.load()) return;
  void* saved = nullptr;
  if (!Wow64DisableWow64FsRedirection(&saved)) return;
  tSaved = saved;
  if (!perThread) gSwitchedOff.store(true);
}

// A revert consumes the saved value: a thread whose redirection was already off when a nested per-thread
// switch-off saved it gets it back, and its next switch-off is made again.
void revert(bool applies, bool perThread) {
  if (perThread ? !applies : !gSwitchedOff.load()) return;
  if (!Wow64RevertWow64FsRedirection(tSaved)) return;
  tSaved = nullptr;
  if (!perThread) gSwitchedOff.store(false);
}

}  // namespace

bool underWow64() {
  try {
    return runsUnderWow64(currentProfile());
  } catch (const std::exception&) {
    return false;
  }
}

uint32_t registryViewFlag() { return gViewFlag.load(std::memory_order_relaxed); }
void setRegistryViewFlag(uint32_t flag) { gViewFlag.store(flag, std::memory_order_relaxed); }

uint32_t registryViewForPlatform(std::string_view platformText, bool wow64) {
  if (!wow64) return kRegistryViewDefault;
  return platformText == "Win32" ? kRegistryView32 : kRegistryView64;
}

uint32_t registryView32(bool wow64) { return wow64 ? kRegistryView32 : kRegistryViewDefault; }

void SelectPlatformRegistryView(std::string_view platformText) {
  setRegistryViewFlag(registryViewForPlatform(platformText, underWow64()));
}

void SelectRegistryView32() { setRegistryViewFlag(registryView32(underWow64())); }

void DisableFsRedirection(std::string_view platformText, bool perThread) { disable(applies(platformText), perThread); }
void RevertFsRedirection(std::string_view platformText, bool perThread) { revert(applies(platformText), perThread); }
bool fsRedirectionSwitchedOff() { return gSwitchedOff.load(); }

FsRedirectionOff::FsRedirectionOff(std::string_view platformText, bool perThread)
    : applies_(applies(platformText)), perThread_(perThread) {
  disable(applies_, perThread_);
}

FsRedirectionOff::~FsRedirectionOff() { revert(applies_, perThread_); }

bool DeleteRegKey64(HKEY root, std::string_view keyPath) {
  const std::size_t p = LastCharPos('\\', keyPath);
  if (p == 0 || p == keyPath.size()) return false;
  HKEY parent = 0;
  if (RegOpenKeyEx(root, keyPath.substr(0, p - 1), 0, kKeyWrite | kKeyWow64_64Key, &parent) != kErrorSuccess)
    return false;
  const long status = RegDeleteKeyEx(parent, keyPath.substr(p), kKeyWow64_64Key);
  RegCloseKey(parent);
  return status == kErrorSuccess;
}

std::size_t LastCharPos(char ch, std::string_view text) {
  const std::size_t found = text.rfind(ch);
  return found == std::string_view::npos ? 0 : found + 1;
}

}  // namespace platform::machine
