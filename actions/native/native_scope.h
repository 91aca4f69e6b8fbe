// What the native engine's actions and its replay share around each step: file-system redirection and the
// registry view of the platform mode, the bitness of an image, the system folder and the names that stay out of
// logs.
#pragma once

#include <string>
#include <string_view>

#include "platform/machine/wow64.h"

namespace actions {

// File-system redirection off for the calling thread while the platform mode is not "Win32" (the per-thread
// switch of platform/machine/wow64.h), back on at the end of the scope. The mode is the one of construction.
class FsRedirectionOff {
 public:
  FsRedirectionOff();
  ~FsRedirectionOff() { revert(); }
  FsRedirectionOff(const FsRedirectionOff&) = delete;
  FsRedirectionOff& operator=(const FsRedirectionOff&) = delete;
  void disable();
  void revert();

 private:
  std::string mode_;
  bool off_ = false;
};

// The registry view of the platform mode for the scope; the 32-bit view afterwards.
class PlatformRegistryView : public platform::machine::PlatformRegistryView {
 public:
  PlatformRegistryView();
};

// Registry values whose name holds PASSWORD (any case): their data stays out of logs, prompts and undo entries.
bool IsPasswordName(std::string_view name);
// A PE image whose machine field is not i386; anything that is not a PE image counts as 32-bit.
bool Is64BitImage(const std::string& file);
// The Windows folder's System32 (no trailing backslash).
std::string SystemFolder();
bool EndsWithExe(const std::string& file);
// Drops the undo entries logged since `count` (the step they describe did not happen).
void DropUndoSince(size_t count);

}  // namespace actions

namespace actions {

// Runs the system folder's regsvr32 on `file` ("<file>" /s, or "<file>" /u /s) in `workingFolder`, hidden, and
// waits for it; the platform mode (and so the redirection) follows the bitness of `bitnessImage` meanwhile.
// True when the tool ran and answered 0 (done); false when it could not be started or the library's entry point
// failed.
bool RunRegsvr32(const std::string& file, const std::string& workingFolder, const std::string& bitnessImage,
                 bool unregister);

}  // namespace actions
