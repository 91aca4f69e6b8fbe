// A child program for the program-launching tests: it reports what its parent gave it and ends with a code.
//   report FILE [CODE [SLEEP_MS]]  writes "key=value" lines to the host file FILE (written through a rename),
//                                  sleeps SLEEP_MS, then ExitProcess(CODE) (default 0)
// The lines: user, sid, elevated, administrator, integrity (hex), privileges (count), debug (SeDebugPrivilege
// held), show (the start-up window state or "none"), cwd (the current Windows folder), hklm (the status of
// creating a key under HKLM\SOFTWARE), hkcu (the status of writing HKCU\Software\LaunchChild "Marker"), one
// "arg=" line per argument after the first two, one "env=" line per environment entry.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/machine/file_system.h"
#include "platform/machine/process.h"
#include "platform/machine/process_token.h"
#include "platform/machine/registry.h"
#include "platform/text/usage.h"

extern char** environ;

namespace pm = platform::machine;

int main(int argc, char** argv) {
  if (platform::text::AsksForUsage(argc, argv)) {
    std::printf("usage: platform_machine_launch_child report FILE [CODE [SLEEP_MS]] (a test program)\n");
    return 0;
  }
  if (argc < 3 || std::string(argv[1]) != "report") return 100;
  const std::string file = argv[2];
  const uint32_t code = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)) : 0;
  const long sleepMs = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0;

  pm::ProcessToken token = pm::currentProcessToken();
  std::string out;
  auto line = [&](const std::string& key, const std::string& value) { out += key + "=" + value + "\n"; };
  line("user", token.userName);
  line("sid", token.userSid);
  line("elevated", token.elevated ? "1" : "0");
  line("administrator", token.administrator ? "1" : "0");
  char integrity[16];
  std::snprintf(integrity, sizeof integrity, "0x%X", token.integrityRid);
  line("integrity", integrity);
  line("privileges", std::to_string(token.privileges.size()));
  line("debug", token.hasPrivilege("SeDebugPrivilege") ? "1" : "0");
  auto show = pm::startupShowWindow();
  line("show", show ? std::to_string(*show) : "none");
  line("cwd", pm::GetCurrentDirectory());
  pm::HKEY key = 0;
  long hklm = pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\LaunchChildProbe", 0, pm::kKeyWrite, &key);
  if (hklm == pm::kErrorSuccess) pm::RegCloseKey(key);
  line("hklm", std::to_string(hklm));
  long hkcu = pm::RegCreateKeyEx(pm::HKEY_CURRENT_USER, "Software\\LaunchChild", 0, pm::kKeyWrite, &key);
  if (hkcu == pm::kErrorSuccess) {
    const std::string marker = std::to_string(::getpid());
    hkcu = pm::RegSetValueEx(key, "Marker", pm::RegType::Sz, reinterpret_cast<const uint8_t*>(marker.c_str()),
                             static_cast<uint32_t>(marker.size() + 1));
    pm::RegCloseKey(key);
  }
  line("hkcu", std::to_string(hkcu));
  for (int i = 5; i < argc; ++i) line("arg", argv[i]);
  for (char** e = environ; *e; ++e) line("env", *e);
  {
    std::ofstream f(file + ".part", std::ios::binary);
    f << out;
  }
  std::rename((file + ".part").c_str(), file.c_str());
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  pm::ExitProcess(code);
}
