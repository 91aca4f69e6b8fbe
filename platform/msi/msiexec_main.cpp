// msiexec: the installer's command-line program on the emulated machine.
//
//   msiexec /i PACKAGE [PROPERTY=VALUE ...]     install (or reinstall, with REINSTALL=...)
//   msiexec /x PACKAGE|{ProductCode} [...]      remove
//   msiexec /f[omusavecdp] PACKAGE|{ProductCode}  repair from the registered source (mode "omus" by default)
//   msiexec /p PATCH [...]                      apply a patch (our form) to the installed products it names
//   /q, /qn, /qb ...  no interface (this stand-in never shows one)   /l[*v...] LOGFILE  installer log
// The exit code is the installer's result (0, 1602, 1603, 1605, 1618, 1619, 1620, 1638, 1639, 3010 ...).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/machine/process.h"
#include "platform/msi/command_line.h"
#include "platform/msi/installer.h"
#include "platform/msi/package_probe.h"
#include "platform/text/ansi_case.h"
#include "platform/text/usage.h"

using namespace platform::msi;

namespace {

std::string quoteValue(const std::string& item) {
  size_t eq = item.find('=');
  if (eq == std::string::npos) return item;
  PropertyList one{{item.substr(0, eq), item.substr(eq + 1)}};
  return formatPropertyCommandLine(one);
}

constexpr char kUsage[] = "usage: msiexec /i|/x|/f[mode]|/p PACKAGE [/q] [/l LOG] [PROPERTY=VALUE ...]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return static_cast<int>(kErrorInvalidCommandLine);
}

}  // namespace

int main(int argc, char** argv) {
  // The package probe of another installer call (package_probe.h); it leaves without the exit handlers.
  if (argc == 3 && std::string(argv[1]) == kPackageProbeSwitch) std::_Exit(RunPackageProbe(argv[2]));
  std::vector<std::string> args(argv + 1, argv + argc);
  if (platform::text::AsksForUsage(args)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  char action = 0;
  std::string target, mode, logFile, logModeLetters;
  std::string properties;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.empty() && (a[0] == '/' || a[0] == '-') && a.size() >= 2) {
      char option = static_cast<char>(std::tolower(static_cast<unsigned char>(a[1])));
      if (option == 'i' || option == 'x' || option == 'f' || option == 'p') {
        if (action || i + 1 >= args.size()) return usage();
        action = option;
        if (option == 'f') mode = a.substr(2);
        target = args[++i];
      } else if (option == 'q') {
      } else if (option == 'l') {
        if (i + 1 >= args.size()) return usage();
        logModeLetters = a.substr(2);
        logFile = args[++i];
      } else if (platform::text::SameText(a.substr(1), "norestart")) {
        properties += (properties.empty() ? "" : " ") + std::string("REBOOT=ReallySuppress");
      } else {
        return usage();
      }
      continue;
    }
    if (a.find('=') == std::string::npos) return usage();
    properties += (properties.empty() ? "" : " ") + quoteValue(a);
  }
  if (!action) return usage();
  MsiSetInternalUI(kUiLevelNone, nullptr);
  if (!logFile.empty()) {
    uint32_t modeBits = 0x7FDF | kLogModePropertyDump;
    if (logModeLetters.find('v') != std::string::npos || logModeLetters.find('*') != std::string::npos)
      modeBits |= kLogModeVerbose;
    MsiEnableLog(modeBits, logFile, 0);
  }
  bool isCode = !target.empty() && target.front() == '{' && !packGuid(target).empty();
  uint32_t rc = kErrorInvalidCommandLine;
  switch (action) {
    case 'i': rc = MsiInstallProduct(target, properties); break;
    case 'x':
      if (isCode) rc = MsiConfigureProductEx(target, 0, kInstallStateAbsent, properties);
      else rc = MsiInstallProduct(target, properties + (properties.empty() ? "" : " ") + "REMOVE=ALL");
      break;
    case 'f': {
      std::string code = target;
      if (!isCode) {
        // A package names its product code.
        rc = MsiInstallProduct(target, properties + (properties.empty() ? "" : " ") + "REINSTALL=ALL REINSTALLMODE=" +
                                           (mode.empty() ? "omus" : mode));
        break;
      }
      rc = MsiReinstallProduct(code, mode);
      break;
    }
    case 'p': rc = MsiApplyPatch(target, "", 0, properties); break;
  }
  if (rc != kErrorSuccess && rc != kErrorSuccessRebootRequired) {
    std::string text = installerErrorText(rc);
    if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  }
  platform::machine::ExitProcess(rc);
}
