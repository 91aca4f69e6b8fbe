#include "platform/machine/test_support.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/machine/machine_init.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/registry_store.h"

namespace platform::machine {

std::filesystem::path testTempFolder() {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  return tmp && *tmp ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path();
}

TestMachine::TestMachine(const Profile& profile, bool initialize) : previous_(machineRoot()) {
  static std::atomic<int> counter{0};
  auto parent = testTempFolder() / "machines";
  std::filesystem::create_directories(parent);
  // A name no other process or earlier run holds: pid, a counter, and mkdtemp's random suffix.
  std::string pattern =
      (parent / ("m" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a test machine root");
  root_ = pattern;
  if (initialize)
    initializeMachineAt(root_, profile);
  else
    setMachineRoot(root_);
}

TestMachine::~TestMachine() {
  store::closeThreadConnection();
  setMachineRoot(previous_);
  const char* keep = std::getenv("QEL_KEEP_TEST_MACHINES");
  if (keep && *keep == '1') return;
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace platform::machine
