// The platform mode of a 32-bit program under WOW64: the process-wide registry-view flag that registry helpers
// add to their access masks, the switching of file-system redirection (System32 / SysWOW64) with one record for
// the main thread and a per-thread form for workers, and the deletion of a key in the 64-bit view.
//
// The platform mode is the text "Win32", "x64" or "ia64" that the caller passes (compared with "Win32" exactly,
// with case). Outside WOW64 (a 32-bit Windows, `machine.64bit=false`, or a 64-bit process) every function here
// leaves redirection alone and the view flag is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/machine/registry.h"

namespace platform::machine {

// ---- Registry-view flag ----

inline constexpr uint32_t kRegistryViewDefault = 0;
inline constexpr uint32_t kRegistryView64 = kKeyWow64_64Key;  // 256
inline constexpr uint32_t kRegistryView32 = kKeyWow64_32Key;  // 512

// True when this process is a 32-bit program on 64-bit Windows, as the profile of the current root says
// (false when the profile cannot be read).
bool underWow64();

uint32_t registryViewFlag();
void setRegistryViewFlag(uint32_t flag);
// The flag for a platform mode: 0 outside WOW64, 512 for "Win32", else 256.
uint32_t registryViewForPlatform(std::string_view platformText, bool wow64);
// The 32-bit view: 512 under WOW64, else 0.
uint32_t registryView32(bool wow64);

// The flag := the view of `platformText` (SelectPlatformRegistryView), or the engine's default 32-bit view after a
// 64-bit access (SelectRegistryView32).
void SelectPlatformRegistryView(std::string_view platformText);
void SelectRegistryView32();

// ---- File-system redirection ----
//
// Under WOW64 with a platform other than "Win32":
// - DisableFsRedirection(false) switches redirection off on the calling thread and marks the switch-off in
//   force; while it is in force a second call does nothing. RevertFsRedirection(false) ends it (the first
//   switch-on ends it; later ones do nothing). The main thread uses this form.
// - With perThread true (workers) each call switches the calling thread's redirection and leaves the record
//   of the main thread alone.
// Each thread keeps what its last switch-off saved (whether its redirection was already off) and gives it back at
// the next revert; while it says "already off", no further switch-off is made. A switch-off in force is always ended by RevertFsRedirection(false), even
// when the platform mode changed to "Win32" in between.
void DisableFsRedirection(std::string_view platformText, bool perThread);
void RevertFsRedirection(std::string_view platformText, bool perThread);
// The main thread's switch-off is in force.
bool fsRedirectionSwitchedOff();

// DisableFsRedirection for the life of the object, RevertFsRedirection at its end (also on an exception).
class FsRedirectionOff {
 public:
  FsRedirectionOff(std::string_view platformText, bool perThread);
  ~FsRedirectionOff();
  FsRedirectionOff(const FsRedirectionOff&) = delete;
  FsRedirectionOff& operator=(const FsRedirectionOff&) = delete;

 private:
  bool applies_;  // the platform mode asked for the switch-off when the object was made
  bool perThread_;
};

// SelectPlatformRegistryView for the life of the object, SelectRegistryView32 at its end.
class PlatformRegistryView {
 public:
  explicit PlatformRegistryView(std::string_view platformText) { SelectPlatformRegistryView(platformText); }
  ~PlatformRegistryView() { SelectRegistryView32(); }
  PlatformRegistryView(const PlatformRegistryView&) = delete;
  PlatformRegistryView& operator=(const PlatformRegistryView&) = delete;
};

// ---- Registry ----

// Deletes the last component of `keyPath` below `root` in the 64-bit view: the parent is opened for writing
// with KEY_WOW64_64KEY and the key deleted with RegDeleteKeyEx(KEY_WOW64_64KEY). False when the path has no
// backslash or ends in one (nothing directly at a root is deleted), when the parent does not open, or when the
// key does not exist or still has sub-keys.
bool DeleteRegKey64(HKEY root, std::string_view keyPath);

// 1-based position of the last `ch` in `text`, 0 when there is none.
std::size_t LastCharPos(char ch, std::string_view text);

}  // namespace platform::machine
