// Starting programs the way the setup engine does: through the shell's file associations ("open", else the
// file's default action), as the current user in a new console, as another account, and, from an elevated
// setup, as the ordinary desktop user with an unelevated token. Every start goes through Process (posix_spawn,
// never a host shell); the show state reaches the child as its start-up window state (process_token.h), and a
// wait returns the program's exit code (259 while it still runs when not waiting).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/process_token.h"

namespace platform::machine {

class Process;

// Results of the launch functions below that are not a program's exit code.
inline constexpr int kLaunchNotStarted = -1;       // the shell could not start it; a missing system function
inline constexpr int kLaunchOpenShellFailed = -7;  // the desktop shell's process could not be opened
inline constexpr int kLaunchOpenTokenFailed = -8;  // its token could not be opened
inline constexpr int kLaunchDuplicateFailed = -9;  // its token could not be duplicated
inline constexpr int kLaunchCreateFailed = -11;    // the process could not be created (or the log-on failed)

// The window state (SW_*) of a show mode: 0 SW_SHOW, 1 SW_HIDE, 2 SW_SHOWMAXIMIZED, 3 SW_SHOWMINIMIZED,
// 4 SW_SHOWMINNOACTIVE, any other SW_SHOWNORMAL.
int ShowModeToWindowState(int showMode);

// Environment lines ("NAME=VALUE" separated by CR LF) as an environment block: each line followed by one zero,
// two more after the last; empty lines are skipped (one would end the block early). Empty text: no block.
std::string BuildEnvironmentBlock(std::string_view environmentLines);
// The "NAME=VALUE" entries of a block, nullopt for the empty block (the child inherits the environment).
std::optional<std::vector<std::string>> EnvironmentFromBlock(std::string_view block);

// Waits for a started program in steps of 1000 ms on its pidfd; between the steps the engine's window messages
// are pumped when this is the thread that installed the pump. Returns the program's exit code.
uint32_t WaitForProgram(Process& process);
// The engine's message pump for waits on its main thread (the installing thread); empty: none.
void SetProgramWaitPump(std::function<void()> pump);

// The command the machine's HKCR gives a document for a verb (empty: the default verb, that is the value of the
// type's shell key, else "open", else its first verb): "%1" and "%L" are replaced by the file, "%*" by the
// parameters; the file (quoted) and the parameters are appended when the command names neither. nullopt when
// the type has no such verb.
std::optional<std::string> AssociatedCommand(std::string_view file, std::string_view parameters,
                                             std::string_view verb);

// Starts File through the shell with verb "open": a program (.exe, .com, or a name without an extension) starts
// directly, a batch file through the machine's cmd.exe, any other file by its HKCR association; when that fails,
// once more with the file's default verb. Folder is the working folder; Show selects SW_SHOW or SW_HIDE. With
// Wait the program's exit code, else its code at once (259 while it runs); -1 when nothing could be started.
// A program started hidden has no console to write to: nothing of it reaches the caller's terminal. With Wait
// its standard output and then its standard error go, once it has ended, to the sink of SetHiddenOutputSink
// (the engine log); without one, or without Wait, they are dropped.
int ShellRunProgram(std::string_view file, std::string_view parameters, std::string_view folder, bool show,
                    bool wait);
// Where the output of hidden programs goes: called with the program and its output text (Windows-1252, lines
// as the program ended them); an empty function drops it.
using HiddenOutputSink = std::function<void(std::string_view program, std::string_view output)>;
void SetHiddenOutputSink(HiddenOutputSink sink);

// Starts CommandLine as the current user (or, with a user name on the NT family, as that account through
// RunWithLogon), with the environment block of EnvironmentLines (empty: this process's environment) and the
// show mode's window state. Folder is not used: the program starts in the current folder. -11 when it could not
// be started.
int RunProgramAs(std::string_view domain, std::string_view user, std::string_view password,
                 std::string_view commandLine, std::string_view folder, std::string_view environmentLines, bool wait,
                 int showMode);
// The log-on token of Domain\User when the password matches an enabled, unexpired local account (the domain
// empty, "." or the computer's name); nullopt otherwise.
std::optional<ProcessToken> LogonUserToken(std::string_view domain, std::string_view user, std::string_view password);
// Starts CommandLine as Domain\User after checking the password against the machine's accounts; the program gets
// that account's log-on token (its HKCU and folders; unelevated from NT 6 on). -11 on a failed log-on or start.
int RunWithLogon(std::string_view domain, std::string_view user, std::string_view password,
                 std::string_view commandLine, std::string_view folder, std::string_view environmentLines, bool wait,
                 int showMode);
// Starts CommandLine as the desktop user: an elevated (high-integrity) setup whose desktop shell runs at medium
// integrity opens the shell's process with all access (-7 when refused), its token for duplication (-8), makes a
// primary copy of the token (-9) and starts the program with it, less the 18 privileges of the desktop list.
// Never falls back to an elevated start: an elevated setup without a medium desktop shell gets -11. A setup that is not
// elevated, and systems before NT 6, start it with RunProgramAs as the current user.
int RunAsDesktopUser(std::string_view commandLine, std::string_view folder, std::string_view environmentLines,
                     bool wait, int showMode);

// The helpers of RunAsDesktopUser.
// Access rights of processes and tokens, and the impersonation levels of tokens.
inline constexpr uint32_t kProcessAllAccess = 0x1FFFFF, kProcessQueryLimitedInformation = 0x1000,
                          kSynchronize = 0x100000, kReadControl = 0x20000;
inline constexpr uint32_t kTokenDuplicate = 0x2, kTokenImpersonate = 0x4, kTokenQuery = 0x8,
                          kTokenQuerySource = 0x10, kTokenAllAccess = 0xF01FF;
// What RunAsDesktopUser opens the shell's token for: duplication, impersonation, query, query source, read control.
inline constexpr uint32_t kDesktopTokenAccess =
    kTokenDuplicate | kTokenImpersonate | kTokenQuery | kTokenQuerySource | kReadControl;
inline constexpr int kPrimaryToken = -1;  // a token's level when it is a primary token
inline constexpr int kSecurityAnonymous = 0, kSecurityIdentification = 1, kSecurityImpersonation = 2,
                     kSecurityDelegation = 3;

// The desktop shell's process ("Progman") as the machine keeps it (profile keys desktop.shell,
// desktop.shell_process, desktop.shell_token): the access its protection grants an administrator, its token,
// the access the token's access list grants and the token's kind.
struct DesktopShell {
  int64_t processId = 0;
  uint32_t processAccess = kProcessAllAccess;
  ProcessToken token;
  uint32_t tokenAccess = kTokenAllAccess;
  int tokenLevel = kPrimaryToken;
};
// The shell of the machine's desktop, nullopt when none runs.
std::optional<DesktopShell> DesktopShellProcess();
// True when `granted` holds every right of `desired`.
bool Grants(uint32_t granted, uint32_t desired);
// A primary copy of a token of the level given (kPrimaryToken, or an impersonation level); nullopt when the
// system refuses: an impersonation token below impersonation level cannot become a primary token.
std::optional<ProcessToken> DuplicatePrimaryToken(const ProcessToken& token, int tokenLevel);
// True when this process's token holds SeDebugPrivilege (enabling it succeeds).
bool EnableDebugPrivilege();
// The integrity level of the process `processId` (this process, or the desktop shell's, opened for a limited
// query); false on systems without integrity levels and for an unknown process.
bool GetProcessIntegrityRid(int64_t processId, uint32_t* rid);
// Removes the 18 privileges of the desktop list from the token (names it does not hold are skipped). True.
bool RemoveTokenPrivileges(ProcessToken& token);
// The 18 privileges, in their order.
const std::vector<std::string>& DesktopRemovedPrivileges();

}  // namespace platform::machine
