// regsvr32: registers or unregisters an in-process COM server library of the machine, as Windows' program does.
//
//   regsvr32 [/s] [/u] [/n] [/i[:text]] LIBRARY
//
// LIBRARY is a Windows path of the machine (relative to the current folder). The library is loaded and its
// DllRegisterServer (or, with /u, DllUnregisterServer) is called. /n and /i are accepted (this machine's servers
// have no DllInstall). Exit codes are regsvr32's: 0 done, 1 bad arguments, 3 the library cannot be loaded, 4 it
// lacks the entry point, 5 the entry point failed. Without /s the outcome is printed on standard output (the
// machine has no desktop for regsvr32's message box); errors always go to standard error.
#include <cstdio>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/com/error.h"
#include "platform/machine/process.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"

namespace {

constexpr int kFailArgs = 1, kFailLoad = 3, kFailEntry = 4, kFailReg = 5;

[[noreturn]] void Finish(int code, bool silent, const std::string& message) {
  if (code != 0) std::fprintf(stderr, "regsvr32: %s\n", message.c_str());
  else if (!silent) std::printf("%s\n", message.c_str());
  std::fflush(stdout);
  platform::machine::ExitProcess(static_cast<uint32_t>(code));
}

}  // namespace

int main(int argc, char** argv) {
  bool silent = false, unregister = false;
  std::string library;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::string upper = platform::text::AnsiUpperCase(arg);
    if (upper == "--HELP" || upper == "-H" || upper == "/?") {
      std::printf("usage: regsvr32 [/s] [/u] [/n] [/i[:text]] LIBRARY\n");
      return 0;
    }
    if ((arg[0] == '/' || arg[0] == '-') && arg.size() >= 2) {
      const char option = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
      if (option == 'S' && arg.size() == 2) silent = true;
      else if (option == 'U' && arg.size() == 2) unregister = true;
      else if (option == 'N' && arg.size() == 2) continue;
      else if (option == 'I') continue;
      else Finish(kFailArgs, silent, "Unrecognized flag: " + arg);
      continue;
    }
    if (!library.empty()) Finish(kFailArgs, silent, "Extra argument on command line: " + arg);
    library = arg;
  }
  if (library.empty()) Finish(kFailArgs, silent, "This command is only valid if a library name is given");
  const std::string ansi = platform::text::Utf8ToAnsi(library);
  auto host = platform::machine::resolveWindowsPath(ansi);
  if (!host) Finish(kFailLoad, silent, "The module \"" + library + "\" failed to load: it is not a path of this machine");
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  int32_t hr = 0;
  try {
    hr = unregister ? platform::com::unregisterServerLibrary(*host) : platform::com::registerServerLibrary(*host);
  } catch (const platform::com::ComError& e) {
    const bool load = e.number() == platform::com::vb::kFileNotFound;
    Finish(load ? kFailLoad : kFailEntry, silent,
           load ? "The module \"" + library + "\" failed to load: " + e.description()
                : "The module \"" + library + "\" was loaded but the entry-point " + entry + " was not found");
  }
  if (hr < 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(hr));
    Finish(kFailReg, silent, "The module \"" + library + "\" was loaded but the call to " + entry +
                                 " failed with error code " + code);
  }
  Finish(0, silent, std::string(entry) + " in " + library + " succeeded.");
}
