// A private machine root for the file-namespace tests: drives C: (fixed), D: (CD-ROM) and E: (fixed), and a
// UNC share \\FILESRV\Public, all empty. Tests create what they need with put()/mkdir().
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine/drives.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/windows_path.h"

namespace platform::machine::testing {

class FileRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("QEL_TEST_TMP");
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = std::filesystem::path(tmp ? tmp : "/tmp") / "files" / info->test_suite_name() / info->name();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    DriveTable table = DriveTable::defaults();
    table.set({'E', DriveType::Fixed, "drives/E", "Data", 0xE});
    ASSERT_TRUE(table.save(root));
    for (const char* d : {"drives/C", "drives/D", "drives/E", "unc/FILESRV/Public"})
      std::filesystem::create_directories(root / d);
    setMachineRoot(root);
    setCurrentFileNamespace(nullptr);
  }
  void TearDown() override { setCurrentFileNamespace(nullptr); }

  // A file below the root (host path relative to the root, '/'-separated) with the given contents.
  std::filesystem::path put(const std::string& rel, const std::string& contents = "x") {
    auto p = root / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contents;
    return p;
  }
  std::filesystem::path mkdir(const std::string& rel) {
    std::filesystem::create_directories(root / rel);
    return root / rel;
  }
  std::string read(const std::string& rel) {
    std::ifstream in(root / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path root;
};

}  // namespace platform::machine::testing
