#include "platform/machine/machine_root.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace platform::machine {
namespace {

std::mutex rootMutex;
std::optional<std::filesystem::path> chosenRoot;
std::atomic<uint64_t> generation{1};

const char* nonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::filesystem::path defaultMachineRoot() {
  if (const char* root = nonEmptyEnv(kMachineRootVariable)) return root;
  if (const char* data = nonEmptyEnv("XDG_DATA_HOME")) return std::filesystem::path(data) / "quillon" / "machine";
  if (const char* home = nonEmptyEnv("HOME"))
    return std::filesystem::path(home) / ".local" / "share" / "quillon" / "machine";
  return std::filesystem::current_path() / "quillon-machine";
}

std::filesystem::path machineRoot() {
  std::lock_guard lock(rootMutex);
  if (!chosenRoot) {
    chosenRoot = std::filesystem::absolute(defaultMachineRoot()).lexically_normal();
    // A relative root names a folder from this process's current folder: the programs it starts, in folders
    // of their own, get the same root as an absolute path.
    const char* named = nonEmptyEnv(kMachineRootVariable);
    if (named && std::filesystem::path(named).is_relative()) ::setenv(kMachineRootVariable, chosenRoot->c_str(), 1);
  }
  return *chosenRoot;
}

void setMachineRoot(const std::filesystem::path& root) {
  std::lock_guard lock(rootMutex);
  chosenRoot = std::filesystem::absolute(root).lexically_normal();
  ::setenv(kMachineRootVariable, chosenRoot->c_str(), 1);
  generation.fetch_add(1);
}

uint64_t machineRootGeneration() { return generation.load(); }

std::string machineRootProblem(const std::filesystem::path& root) {
  const std::string how = "; run `machine init " + root.string() + "` to make one (QEL_MACHINE_ROOT names the root)";
  std::error_code ec;
  if (!std::filesystem::exists(root, ec)) return "the machine root " + root.string() + " does not exist" + how;
  if (!std::filesystem::is_directory(root, ec)) return root.string() + " is not a folder, so not a machine root" + how;
  if (!std::filesystem::exists(profilePath(root), ec))
    return root.string() + " is not a machine root (it has no " + profilePath(root).filename().string() + ")" + how;
  return {};
}

std::filesystem::path registryDatabasePath(const std::filesystem::path& root) { return root / "registry.db"; }
std::filesystem::path profilePath(const std::filesystem::path& root) { return root / "profile.txt"; }

}  // namespace platform::machine
