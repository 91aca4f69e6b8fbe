// The machine root: the one folder that holds the whole emulated Windows machine (registry store, profile,
// drives, ...). Its layout is described in README.md beside this file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform::machine {

// The environment variable that names the machine root.
inline constexpr const char* kMachineRootVariable = "QEL_MACHINE_ROOT";

// The root that the environment names: QEL_MACHINE_ROOT when set and not empty, else
// $XDG_DATA_HOME/quillon/machine, else ~/.local/share/quillon/machine.
std::filesystem::path defaultMachineRoot();

// The root this process works on: the one set by setMachineRoot, else defaultMachineRoot().
std::filesystem::path machineRoot();

// Switches this process to another root. Open registry handles of the previous root become invalid, cached
// state (profile, database connections) is dropped, and QEL_MACHINE_ROOT is set so that child processes
// work on the same root. The folder need not exist yet.
void setMachineRoot(const std::filesystem::path& root);

// Changes every time the process switches roots; caches compare it to know they are stale.
uint64_t machineRootGeneration();

// Why `root` cannot serve as a machine root, or "" when it can: a root is a folder that `machine init` laid out
// (it holds the profile file). Programs other than `machine init` refuse to start on anything else rather than
// make a half machine in a mistyped or missing folder.
std::string machineRootProblem(const std::filesystem::path& root);

// Files of the root that this library owns.
std::filesystem::path registryDatabasePath(const std::filesystem::path& root);
std::filesystem::path profilePath(const std::filesystem::path& root);

}  // namespace platform::machine
