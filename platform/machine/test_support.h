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

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/machine/profile.h"

namespace platform::machine {

// Benchmarks keep their fixtures for the whole process and never destroy them (destroying fixtures during static
// destruction is not safe); this removes a root's folder when the process exits all the same, touching nothing
// but the disk.
void removeFolderAtExit(const std::filesystem::path& folder);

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

// A small file system (tmpfs) mounted over a folder for the full-disk cases, holding a copy of what the folder
// held; the destructor unmounts it, which leaves the folder as it was. Mounting needs the right to (the tests here
// run as root): where it is refused, mounted() is false and skipReason() says why, for GTEST_SKIP().
//
//   SmallDisk disk(machine.root(), 4 << 20);
//   if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
//   disk.fill(100 * 1024);                                   // about 100 KB stay free
class SmallDisk {
 public:
  SmallDisk(std::filesystem::path folder, uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& skipReason() const { return reason_; }
  // Writes a filler file of its own until at most `leaveFree` bytes stay free (0: the disk is full).
  void fill(uint64_t leaveFree);
  // Removes the filler file again.
  void unfill();
  uint64_t freeBytes() const;

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string reason_;
};

// A second process that holds a file open (CreateFile with the given access and share mode) from construction
// until destruction, for tests of files in use. `held()` is false when the child could not open the file.
class FileHolderProcess {
 public:
  FileHolderProcess(std::string_view windowsPath, uint32_t access, uint32_t shareMode);
  ~FileHolderProcess();
  FileHolderProcess(const FileHolderProcess&) = delete;
  FileHolderProcess& operator=(const FileHolderProcess&) = delete;
  bool held() const { return held_; }

 private:
  int pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// $QEL_TEST_TMP (or the system's temporary folder when it is not set).
std::filesystem::path testTempFolder();

}  // namespace platform::machine
