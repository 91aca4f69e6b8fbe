#include "platform/machine/root_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/machine/file_test_fixture.h"
#include "platform/machine/registry.h"

namespace platform::machine {
namespace {
namespace fs = std::filesystem;

class RootFileTest : public testing::FileRootTest {
 protected:
  void SetUp() override {
    FileRootTest::SetUp();
    outside = root.parent_path() / (root.filename().string() + "-outside");
    fs::remove_all(outside);
    fs::create_directories(outside);
  }
  void TearDown() override {
    fs::remove_all(outside);
    FileRootTest::TearDown();
  }
  fs::path outside;
};

// Links planted at the file's own name or in a folder on the way, dangling or not, never take a write out of
// the root; a link that stays inside the root is followed as the folder it names.
TEST_F(RootFileTest, NoLinkTakesAWriteOutOfTheRoot) {
  mkdir("drives/C/Setup");
  fs::create_symlink(outside / "x.log", root / "drives/C/Setup/dangling.log");
  std::ofstream(outside / "victim.txt") << "keep";
  fs::create_symlink(outside / "victim.txt", root / "drives/C/Setup/existing.log");
  fs::create_directory_symlink(outside, root / "drives/C/Away");
  fs::create_directory_symlink(root / "drives/E", root / "drives/C/ToE");

  struct Case {
    const char* path;
    bool opens;
  } cases[] = {
      {"C:\\Setup\\dangling.log", false},
      {"C:\\Setup\\existing.log", false},
      {"C:\\Away\\new.log", false},
      {"C:\\ToE\\new.log", true},
      {"C:\\Setup\\plain.log", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    uint32_t error = 0;
    const int fd = openWindowsFileInRoot(c.path, O_WRONLY | O_CREAT | O_TRUNC, 0600, &error);
    EXPECT_EQ(fd >= 0, c.opens);
    if (fd >= 0) {
      EXPECT_TRUE(writeAllBytes(fd, "log"));
      ::close(fd);
    } else {
      EXPECT_EQ(error, static_cast<uint32_t>(kErrorAccessDenied));
    }
  }
  EXPECT_FALSE(fs::exists(outside / "x.log"));
  EXPECT_FALSE(fs::exists(outside / "new.log"));
  EXPECT_EQ(read("../" + root.filename().string() + "-outside/victim.txt"), "keep");
  EXPECT_EQ(read("drives/E/new.log"), "log");
  EXPECT_EQ(read("drives/C/Setup/plain.log"), "log");
}

TEST_F(RootFileTest, HostPathsOutsideTheRootAndMissingFoldersAreRefused) {
  uint32_t error = 0;
  EXPECT_LT(openFileInRoot(outside / "a.txt", O_WRONLY | O_CREAT, 0600, &error), 0);
  EXPECT_EQ(error, static_cast<uint32_t>(kErrorAccessDenied));
  EXPECT_LT(openFileInRoot(root / "drives/C/missing/a.txt", O_WRONLY | O_CREAT, 0600, &error), 0);
  EXPECT_EQ(error, kErrorPathNotFound);
  EXPECT_FALSE(fs::exists(outside / "a.txt"));
}

TEST_F(RootFileTest, UniqueFilesAreCreatedBesideTheTargetOnly) {
  fs::path created;
  const int fd = createUniqueFileInRoot(root, root / "drives/C/state.dat", ".state-", &created);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(created.parent_path(), root / "drives/C");
  EXPECT_TRUE(fs::is_regular_file(created));
  fs::create_directory_symlink(outside, root / "drives/C/Away");
  EXPECT_LT(createUniqueFileInRoot(root, root / "drives/C/Away/state.dat", ".state-", &created), 0);
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace platform::machine
