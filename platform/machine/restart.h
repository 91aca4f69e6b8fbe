// Shutting the emulated machine down and starting it again. ExitWindowsEx records the request in the machine root
// (the machine keeps running: there is nothing to switch off); `restartMachine` is the restart a test or
// `machine restart` performs: the renames waiting for it, then what a log-on runs, the RunOnce and Run values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::machine {

inline constexpr uint32_t kEwxLogoff = 0;
inline constexpr uint32_t kEwxShutdown = 1;
inline constexpr uint32_t kEwxReboot = 2;
inline constexpr uint32_t kErrorPrivilegeNotHeld = 1314;

inline constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Records a shutdown or restart request (`flags`, EWX_*): the file `shutdown-request` of the machine root holds
// the flags in decimal. False with the last error 1314 when the token lacks SeShutdownPrivilege.
bool ExitWindowsEx(uint32_t flags, uint32_t reason);
// The flags of the recorded request, nullopt when none is waiting.
std::optional<uint32_t> pendingShutdownRequest();

struct RestartReport {
  int fileOperations = 0;             // pending renames applied
  std::vector<std::string> servicesStarted;  // the automatic services started, in order
  std::vector<std::string> started;   // the command lines started, in order
};

// A restart: the running services stop, the pending renames are applied, the request is cleared and the
// automatic services start (the boot counted first); then the profile user's log-on is counted and, as a log-on of the profile's user
// does, the RunOnce values (HKLM's 64-bit and 32-bit views, then HKCU; each value deleted before its program
// starts, or after it when its name begins with "!") and the Run values, in the same order. Each program is
// started without a shell and waited for; a program that cannot be started is skipped.
RestartReport restartMachine();

// The machine's boots and log-ons as a restart counts them (the files `boot` and `logon` of the machine root), so
// a service can tell a start at boot from one later on and notice a log-on. Both are 0 before the first restart.
uint64_t bootSequence();
struct LogonRecord {
  uint64_t sequence = 0;
  std::string userSid;  // who logged on
};
LogonRecord lastLogon();

}  // namespace platform::machine
