#include "actions/native/native_scope.h"

#include <fstream>

#include "actions/native/native_host.h"
#include "actions/native/native_paths.h"
#include "actions/native/undo_log.h"
#include "platform/machine/file_system.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"

namespace actions {

namespace pm = platform::machine;
namespace pt = platform::text;

FsRedirectionOff::FsRedirectionOff() : mode_(nativeHost().PlatformMode()) { disable(); }

void FsRedirectionOff::disable() {
  if (!off_) pm::DisableFsRedirection(mode_, true);
  off_ = true;
}

void FsRedirectionOff::revert() {
  if (off_) pm::RevertFsRedirection(mode_, true);
  off_ = false;
}

PlatformRegistryView::PlatformRegistryView() : pm::PlatformRegistryView(nativeHost().PlatformMode()) {}

bool IsPasswordName(std::string_view name) { return pt::AnsiUpperCase(name).find("PASSWORD") != std::string::npos; }

bool Is64BitImage(const std::string& file) {
  auto host = pm::resolveWindowsPath(file);
  if (!host) return false;
  std::ifstream in(*host, std::ios::binary);
  unsigned char dos[64] = {};
  if (!in.read(reinterpret_cast<char*>(dos), 64) || dos[0] != 'M' || dos[1] != 'Z') return false;
  const uint32_t peOffset = dos[60] | (dos[61] << 8) | (dos[62] << 16) | (static_cast<uint32_t>(dos[63]) << 24);
  unsigned char pe[6] = {};
  if (!in.seekg(peOffset) || !in.read(reinterpret_cast<char*>(pe), 6)) return false;
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] || pe[3]) return false;
  return (pe[4] | (pe[5] << 8)) != 0x14C;
}

std::string SystemFolder() { return IncludeBackslash(pm::currentProfile().windowsFolder) + "System32"; }

bool EndsWithExe(const std::string& file) {
  return file.size() >= 4 && pt::AnsiSameText(file.substr(file.size() - 4), ".EXE");
}

void DropUndoSince(size_t count) {
  while (PendingNativeUndoCount() > count) DropLastNativeUndo();
}

}  // namespace actions

namespace actions {

bool RunRegsvr32(const std::string& file, const std::string& workingFolder, const std::string& bitnessImage,
                 bool unregister) {
  NativeHost& host = nativeHost();
  const std::string savedMode = host.PlatformMode();
  host.SetPlatformMode(Is64BitImage(bitnessImage) ? "x64" : "Win32");
  bool done = false;
  {
    FsRedirectionOff toolBitness;
    pm::LaunchOptions options;
    options.workingDirectory = workingFolder;
    auto tool = pm::Process::startCommandLine(
        "\"" + SystemFolder() + "\\regsvr32.exe\" \"" + file + "\"" + (unregister ? " /u /s" : " /s"), options);
    if (tool) {
      tool->wait(pm::kInfinite);
      done = tool->exitCode() == 0;
    }
  }
  host.SetPlatformMode(savedMode);
  return done;
}

}  // namespace actions
