// The body of the setup program: start-up (compatibility marks, folders, language file, command line, support
// folder, setup script, resource archive, installer package, dialogs), the run, and the clean-up with the exit
// code.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "setup/dialogs/startup_windows.h"

namespace setup {

// Exit codes of the start-up.
inline constexpr int kExitException = 11;
inline constexpr int kExitNoPayload = 13;
inline constexpr int kExitNoResourceArchive = 14;
inline constexpr int kExitBadResourceArchive = 15;
// Our own: the program does not lie on a drive of the machine, so it has no Windows path.
inline constexpr int kExitNotOnMachine = 2;

struct ProgramStart {
  std::filesystem::path host_program;   // the running program file on the host
  std::vector<std::string> arguments;   // the arguments after the program (Windows-1252)
  // The raw command line a program of the machine started this one with (Windows-1252; quotes and blanks as
  // written); empty when none is known (a host shell): the program and arguments joined then.
  std::string command_line;
  // Makes the splash and preparing windows (none: no windows); asked only when the run is neither silent nor a
  // quiet start, after the support folder exists.
  std::function<std::unique_ptr<StartupWindows>()> startup_windows;
};

// Runs the program from start to end and answers the process exit code. `context` carries the services (message
// boxes, log, dialog engine, ...) the caller installed.
int RunSetupProgram(const ProgramStart& start, engine::EngineContext& context);

}  // namespace setup
