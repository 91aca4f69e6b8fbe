// A private machine root for a test: made under $QEL_TEST_TMP, initialised, and made the process's root for
// the lifetime of the object. Use it as a member of a GoogleTest fixture or as a local in a test:
//
//   platform::machine::TestMachine machine;                 // default profile
//   platform::machine::TestMachine machine(profile);        // a chosen profile
//   machine.root();                                         // the folder
//
// The destructor switches the process back to the previous root and removes the folder (set
// QEL_KEEP_TEST_MACHINES=1 to keep it for inspection).
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/machine/profile.h"

namespace platform::machine {

class TestMachine {
 public:
  TestMachine() : TestMachine(Profile{}) {}
  // With initialize false the root is empty (no registry values, no profile file, no folders).
  explicit TestMachine(const Profile& profile, bool initialize = true);
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path previous_;
};

// $QEL_TEST_TMP (or the system's temporary folder when it is not set).
std::filesystem::path testTempFolder();

}  // namespace platform::machine
