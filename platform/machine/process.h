// Starting programs for the setup helpers: posix_spawn, never a shell. A program named by a Windows path
// resolves through the file namespace (so %windir%\System32\regsvr32.exe is the stand-in program of the machine
// root); a bare name is searched in the current folder, the system folder and the Windows folder, with ".exe"
// added when it has no extension. Results follow Win32: exit code 259 (STILL_ACTIVE) while the program runs,
// WaitForSingleObject-style waits, TerminateProcess-style kills, and the last error (file_system.h) on failure.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/exit_code_channel.h"
#include "platform/machine/process_token.h"

namespace platform::machine {

inline constexpr uint32_t kStillActive = 259;
inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitTimeout = 258;
inline constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Splits a command line as CommandLineToArgvW does: the program name (first item) runs to the first blank or,
// when quoted, to the next quote, without backslash rules; then 2n backslashes before a quote give n and the
// quote opens or closes a quoted part, 2n+1 give n and a literal quote, other backslashes stay, and a doubled
// quote inside a quoted part gives one quote and ends the part. An empty line gives no items.
std::vector<std::string> CommandLineToArgv(std::string_view commandLine);
// The inverse for one argument: quoted and escaped only when needed, so that CommandLineToArgv gives it back.
std::string quoteArgument(std::string_view argument);
// A command line for argv (the first item quoted as a program name).
std::string joinCommandLine(const std::vector<std::string>& argv);

// Ends this process with a 32-bit exit code, as exit() does (atexit handlers, static destructors, stdio flushed).
// The parent that started this process with Process::start receives the whole code through exitCode(); the host
// exit status is the code's low eight bits (255 when those are 0 but the code is not).
[[noreturn]] void ExitProcess(uint32_t code);

// Asks another program of ours to end itself with `code`, as its own ExitProcess would (the parent that started
// it receives the whole code; atexit handlers do not run). Every program that links this library takes such a
// request (a queued real-time signal carrying the code). False when `pid` names no process that takes it (a
// program not of ours, or one that has ended): nothing is sent then.
bool RequestProcessExit(int pid, uint32_t code);

// The kernel's start time of a running host process (clock ticks since boot), 0 when no process has that id.
// Together with the id it names one process: a later process that reuses the id has another start time.
uint64_t hostProcessStartTime(int pid);
// The process `pid` with that start time exists and has not ended (an ended child not yet reaped has).
bool hostProcessLives(int pid, uint64_t startTime);

struct LaunchOptions {
  std::string workingDirectory;                         // Windows path; empty: the namespace's current folder
  std::optional<std::vector<std::string>> environment;  // "NAME=VALUE" (Windows-1252); nullopt: this process's
  std::optional<std::filesystem::path> stdoutFile;      // host file that receives standard output (created)
  std::optional<std::filesystem::path> stderrFile;      // host file that receives standard error (created)
  std::vector<int> inheritDescriptors;                  // descriptors the child keeps under the same numbers
  std::vector<std::string> addEnvironment;              // "NAME=VALUE" (UTF-8) added to the child's environment
  std::optional<ProcessToken> token;  // the child's token; nullopt: this process's own (inherited by the child)
  std::optional<int> showWindow;      // the window state of the child's first window (SW_*); nullopt: none asked
  // A program that outlives its caller (a service): it runs in a session of its own, reads nothing (/dev/null)
  // and appends its standard output and error to this host file, so it holds none of the caller's terminal or
  // pipes. Takes the place of stdoutFile and stderrFile.
  std::optional<std::filesystem::path> detachedLog;
  // The raw command line the child reads (Windows-1252); nullopt: the program and arguments joined.
  std::optional<std::string> commandLine;
};

class Process {
 public:
  // Starts `program` with `arguments` (the items after the program name, Windows-1252). nullptr with the last
  // error set when the program is not found (2/3), cannot run (5, 193) or the folder is not one (267).
  static std::unique_ptr<Process> start(std::string_view program, const std::vector<std::string>& arguments,
                                        const LaunchOptions& options = {});
  // The same for one command line, split with CommandLineToArgv; the child reads the line as it stands.
  static std::unique_ptr<Process> startCommandLine(std::string_view commandLine, const LaunchOptions& options = {});
  // Finds the host file a program name stands for (the search of start()); nullopt with the last error set.
  static std::optional<std::filesystem::path> findProgram(std::string_view program);

  // Leaves the program running (as closing a process handle does); it is reaped in the background.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // kWaitObject0 when the program ended within timeoutMs (kInfinite waits for ever), else kWaitTimeout.
  uint32_t wait(uint32_t timeoutMs);
  // kStillActive while the program runs, else its exit code: the full code it passed to ExitProcess when its exit
  // status agrees with that code, else the exit status (a crash gives the Windows exception code).
  uint32_t exitCode();
  // Ends the program at once; its exit code becomes `exitCode`. False when it has already ended.
  bool terminate(uint32_t exitCode);

 private:
  Process(pid_t pid, exit_channel::ParentEnd channel);
  bool reap(bool block);
  pid_t pid_;
  exit_channel::ParentEnd channel_;
  int pidfd_ = -1;
  bool done_ = false;
  uint32_t exitCode_ = kStillActive;
  std::optional<uint32_t> killedWith_;
};

}  // namespace platform::machine
