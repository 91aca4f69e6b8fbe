#include "platform/machine/root_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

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

// Whole-file writes rename a new file over a regular or missing one only; a device node or a FIFO at the name is
// written in place and stays what it is (the device is a null device of the test's own, never /dev/null).
TEST_F(RootFileTest, ReplacingWritesDevicesInPlaceAndRenamesOverFilesOnly) {
  const fs::path dir = mkdir("drives/C/Out");
  const fs::path device = dir / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::string fromFifo;
  std::thread reader([&] {
    std::ifstream in(dir / "fifo", std::ios::binary);
    fromFifo.assign(std::istreambuf_iterator<char>(in), {});
  });
  put("drives/C/Out/old.txt", "old");
  fs::create_symlink(outside / "planted", dir / "link.txt");
  for (const ReplaceOptions& options : {ReplaceOptions{}, ReplaceOptions{0644, false, false, &root}}) {
    SCOPED_TRACE(options.root ? "inside the root" : "host path");
    EXPECT_EQ(replaceFileContents(device, "bytes", options), 0);
    EXPECT_EQ(replaceFileContents(dir / "old.txt", "new", options), 0);
    EXPECT_EQ(replaceFileContents(dir / "new.txt", "fresh", options), 0);
    EXPECT_EQ(replaceFileContents(dir, "x", options), EISDIR);
    struct stat st;
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(read("drives/C/Out/old.txt"), "new");
    EXPECT_EQ(read("drives/C/Out/new.txt"), "fresh");
  }
  EXPECT_EQ(replaceFileContents(dir / "fifo", "through the fifo"), 0);
  reader.join();
  EXPECT_EQ(fromFifo, "through the fifo");
  struct stat st;
  ASSERT_EQ(::lstat((dir / "fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // A link at the name inside the root is replaced, never followed.
  EXPECT_EQ(replaceFileContents(dir / "link.txt", "mine", ReplaceOptions{0600, false, false, &root}), 0);
  EXPECT_FALSE(fs::exists(outside / "planted"));
  EXPECT_FALSE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 5);  // no temporary file left
}

// A writer killed in the middle of a whole-file write (here by the file size limit's SIGXFSZ, at 64 KB of 1 MB)
// leaves the old file as it was and nothing beside it, whether the file was there before or not.
TEST_F(RootFileTest, AWriterKilledOnTheWayLeavesNothingBehind) {
  const fs::path dir = mkdir("drives/C/Killed");
  put("drives/C/Killed/old.txt", "old");
  for (const char* name : {"old.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit size{64 << 10, 64 << 10}, core{0, 0};
      ::setrlimit(RLIMIT_FSIZE, &size);
      ::setrlimit(RLIMIT_CORE, &core);
      replaceFileContents(dir / name, std::string(1 << 20, 'x'), ReplaceOptions{0644, false, false, &root});
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the write was not cut: " << status;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"old.txt"});
    EXPECT_EQ(read("drives/C/Killed/old.txt"), "old");
  }
}

// What a writer that died left beside a file where the file system has no unnamed files goes at the file's next
// write; the temporary file of a running writer and names of another form stay.
TEST_F(RootFileTest, TheNextWriteRemovesTheTemporaryFileOfAWriterThatDied) {
  const fs::path dir = mkdir("drives/C/Litter");
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = ".state.dat." + std::to_string(gone) + "-abcdEFGH";
  const std::string running = ".state.dat." + std::to_string(::getppid()) + "-abcdEFGH";
  for (const std::string& name : {dead, running, std::string(".state.dat.keep"), std::string(".other.dat.") +
                                                                                   std::to_string(gone) + "-abcdEFGH"})
    put("drives/C/Litter/" + name, "left");
  EXPECT_EQ(replaceFileContents(dir / "state.dat", "new", ReplaceOptions{0644, false, false, &root}), 0);
  EXPECT_EQ(read("drives/C/Litter/state.dat"), "new");
  EXPECT_FALSE(fs::exists(dir / dead));
  EXPECT_TRUE(fs::exists(dir / running));
  EXPECT_TRUE(fs::exists(dir / ".state.dat.keep"));
  EXPECT_TRUE(fs::exists(dir / (".other.dat." + std::to_string(gone) + "-abcdEFGH")));
}

}  // namespace
}  // namespace platform::machine
