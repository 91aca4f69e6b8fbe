#include "actions/msi/engine_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/machine/file_test_fixture.h"
#include "platform/machine/profile.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class EngineLogTest : public platform::machine::testing::FileRootTest {};

TEST_F(EngineLogTest, WritesUtf16LittleEndianLinesWithoutByteOrderMark) {
  put("drives/C/logs/setup.log", "stale contents of an earlier run");
  EngineLog log;
  log.setPath("C:\\Logs\\setup.log");
  log.write("<Quillon>");
  log.write("");
  log.write("  caf\xE9 \x80");  // Windows-1252 e-acute and the euro sign
  EXPECT_EQ(read("drives/C/logs/setup.log"),
            "<\0Q\0u\0i\0l\0l\0o\0n\0>\0\r\0\n\0"s
            "\r\0\n\0"s
            " \0 \0c\0a\0f\0\xE9\0 \0\xAC\x20\r\0\n\0"s);
  struct stat st;
  ASSERT_EQ(::stat((root / "drives/C/logs/setup.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A link planted at the log's path, dangling or naming a file outside the root, is neither followed nor written
// through, for the first line, later lines and the runner's blocks alike.
TEST_F(EngineLogTest, LinksAtTheLogPathAreNotFollowed) {
  const fs::path outside = root.parent_path() / (root.filename().string() + "-outside");
  fs::remove_all(outside);
  fs::create_directories(outside);
  mkdir("drives/C/Setup");
  fs::create_symlink(outside / "x.log", root / "drives/C/Setup/x.log");
  std::ofstream(outside / "victim.log") << "keep";
  fs::create_symlink(outside / "victim.log", root / "drives/C/Setup/y.log");
  for (const char* path : {"C:\\Setup\\x.log", "C:\\Setup\\y.log"}) {
    EngineLog log;
    log.setPath(path);
    log.write("<Quillon>");
    log.write("second");
    log.writeBlock({"=== A ==="});
  }
  EXPECT_FALSE(fs::exists(outside / "x.log"));
  std::ifstream in(outside / "victim.log");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  fs::remove_all(outside);
}

TEST_F(EngineLogTest, WithoutPathNothingIsWritten) {
  EngineLog log;
  log.write("<Quillon>");
  log.writeBlock({"=== x ==="});
  EXPECT_TRUE(log.firstWritePending());
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(root / "drives/C"), {}), 0);
}

TEST_F(EngineLogTest, RunnerBlockSharesTheFirstWriteAndRecreatesTheFile) {
  EngineLog log;
  log.setPath("C:\\New\\Folder\\run.log");
  log.write("<Quillon>");  // the folder is missing: the line is lost, the first write is spent
  EXPECT_FALSE(log.firstWritePending());
  EXPECT_FALSE(fs::exists(root / "drives/C/New"));

  log.writeBlock({"=== A ===", ""});  // creates the folder and the file
  log.write("x");
  EXPECT_EQ(read("drives/C/New/Folder/run.log"), "=\0=\0=\0 \0A\0 \0=\0=\0=\0\r\0\n\0\r\0\n\0x\0\r\0\n\0"s);

  log.writeBlock({"B"});  // appends
  EXPECT_EQ(read("drives/C/New/Folder/run.log").size(), 26u + 6u + 6u);

  fs::remove(root / "drives/C/New/Folder/run.log");
  log.write("lost");
  EXPECT_FALSE(fs::exists(root / "drives/C/New/Folder/run.log"));
  log.writeBlock({"C"});
  EXPECT_EQ(read("drives/C/New/Folder/run.log"), "C\0\r\0\n\0"s);
}

TEST_F(EngineLogTest, Windows9xWritesAnsiText) {
  auto profile = platform::machine::currentProfile();
  profile.os.platformId = 1;
  profile.os.major = 4;
  profile.os.minor = 10;
  platform::machine::setCurrentProfile(profile);
  EngineLog log;
  log.setPath("C:\\setup.log");
  log.write("<Quillon>");
  log.write("caf\xE9");
  EXPECT_EQ(read("drives/C/setup.log"), "<Quillon>\r\ncaf\xE9\r\n");
}

}  // namespace
}  // namespace actions
