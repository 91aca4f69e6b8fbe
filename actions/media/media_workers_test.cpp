#include "actions/media/media_workers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "actions/media/media_test_host.h"
#include "platform/archive/archive_test_support.h"
#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace actions::media {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
using platform::archive::testing::ReadFile;
using platform::archive::testing::Run7zz;
using platform::archive::testing::WriteFile;

fs::path Host(const std::string& windows) { return *pm::resolveWindowsPath(windows); }

// Every entry below a host folder, relative, '/'-separated, as spelled on disk.
std::set<std::string> Tree(const fs::path& dir) {
  std::set<std::string> out;
  if (!fs::exists(dir)) return out;
  for (auto& e : fs::recursive_directory_iterator(dir)) out.insert(e.path().lexically_relative(dir).generic_string());
  return out;
}

TEST(MoveFolder, FreeFoldersMoveWholeTakenOnesMergeAndNothingEmptyOrOfTheSourceStays) {
  pm::TestMachine machine;
  WriteFile(Host("C:\\src\\a\\x.txt"), "x");
  ASSERT_TRUE(pm::SetFileAttributes("C:\\src\\a\\x.txt", pm::kFileAttributeHidden));
  fs::create_directories(Host("C:\\src\\a\\empty\\deeper"));
  fs::create_directories(Host("C:\\src\\nofiles\\inside"));
  WriteFile(Host("C:\\src\\b\\y.txt"), "new");
  WriteFile(Host("C:\\src\\top.txt"), "top");
  // The target holds "b" in another case, with a read-only file of the incoming name in another case again.
  WriteFile(Host("C:\\dst\\B\\Y.TXT"), "old");
  WriteFile(Host("C:\\dst\\B\\keep.txt"), "kept");
  ASSERT_TRUE(pm::SetFileAttributes("C:\\dst\\B\\Y.TXT", pm::kFileAttributeReadOnly));

  ASSERT_TRUE(CopyOrMoveFolder("C:\\src", "C:\\dst", true));
  EXPECT_EQ(Tree(Host("C:\\dst")),
            (std::set<std::string>{"B", "B/keep.txt", "B/y.txt", "a", "a/x.txt", "top.txt"}));
  EXPECT_EQ(ReadFile(Host("C:\\dst\\B\\y.txt")), "new");
  EXPECT_EQ(ReadFile(Host("C:\\dst\\a\\x.txt")), "x");
  EXPECT_EQ(pm::GetFileAttributes("C:\\dst\\a\\x.txt") & pm::kFileAttributeHidden, pm::kFileAttributeHidden);
  EXPECT_FALSE(fs::exists(Host("C:\\src")));
}

// A target that is missing or an empty folder takes the source whole; an empty target keeps its own attributes.
TEST(MoveFolder, IntoAMissingOrEmptyFolder) {
  pm::TestMachine machine;
  for (const uint32_t target : {pm::kInvalidFileAttributes, 0u, pm::kFileAttributeHidden}) {
    SCOPED_TRACE(target);
    fs::remove_all(Host("C:\\new"));
    WriteFile(Host("C:\\src\\a\\x.txt"), "x");
    WriteFile(Host("C:\\src\\top.txt"), "top");
    if (target != pm::kInvalidFileAttributes) {
      ASSERT_EQ(pm::SHCreateDirectoryEx("C:\\new\\place"), 0);
      if (target) {
        ASSERT_TRUE(pm::SetFileAttributes("C:\\new\\place", target));
      }
    }
    ASSERT_TRUE(CopyOrMoveFolder("C:\\src\\", "C:\\new\\place\\", true));
    EXPECT_EQ(Tree(Host("C:\\new\\place")), (std::set<std::string>{"a", "a/x.txt", "top.txt"}));
    const uint32_t hidden = target == pm::kInvalidFileAttributes ? 0 : target & pm::kFileAttributeHidden;
    EXPECT_EQ(pm::GetFileAttributes("C:\\new\\place") & pm::kFileAttributeHidden, hidden);
    EXPECT_FALSE(fs::exists(Host("C:\\src")));
  }
}

// The distribution of an extracted block: names taken in another case are replaced (never a second spelling), a
// listed spelling that differs from the archive's still finds its file, a file listed twice reaches both folders,
// the rest of the block keeps its place without the folders that no file is left in, and the extraction folder goes.
TEST(ExtractMedia, DistributionReplacesOtherSpellingsAndKeepsTheRest) {
  pm::TestMachine machine;
  const fs::path staging = machine.root() / "staging";
  WriteFile(staging / "Block1" / "d" / "f.txt", "f");
  WriteFile(staging / "Block1" / "d" / "G.txt", "g");
  WriteFile(staging / "Block1" / "d" / "caf\xC3\xA9.txt", "c");  // listed in the setup's code page
  WriteFile(staging / "Block1" / "rest" / "r.txt", "r");
  fs::create_directories(staging / "Block1" / "hollow");
  ASSERT_EQ(Run7zz({"a", "-t7z", "-ppw", Host("C:\\Block1.7zip").string(), "Block1"}, staging), 0);
  WriteFile(Host("C:\\data\\app\\one\\F.TXT"), "older");
  ASSERT_TRUE(pm::SetFileAttributes("C:\\data\\app\\one\\F.TXT", pm::kFileAttributeReadOnly));

  testing::TestMediaHost host;
  host.media_files = {"Block1", "d\\f.txt", "app\\one", "Block1", "D\\g.TXT", "app\\one",
                      "block1", "d\\f.txt", "app\\two", "Other",  "d\\f.txt", "app\\other",
                      "Block1", "d\\caf\xE9.txt", "app\\one"};
  ExtractMediaInputs in;
  in.archive = "C:\\Block1.7zip";
  in.password = "pw";
  in.dataFolder = "C:\\data";
  in.archiveIsLocal = true;
  in.tempFolder = pm::CreatePrivateFolder("C:\\", "vosk");
  ASSERT_FALSE(in.tempFolder.empty());
  const ExtractMediaResult r = RunExtractMedia(host, in);
  ASSERT_TRUE(r.result);
  EXPECT_EQ(Tree(Host("C:\\data")),
            (std::set<std::string>{"app", "app/one", "app/one/caf\xC3\xA9.txt", "app/one/f.txt", "app/one/g.TXT",
                                   "app/two", "app/two/f.txt",
                                   "Block1", "Block1/rest", "Block1/rest/r.txt"}));
  EXPECT_EQ(ReadFile(Host("C:\\data\\app\\one\\f.txt")), "f");
  EXPECT_EQ(ReadFile(Host("C:\\data\\app\\one\\g.TXT")), "g");
  EXPECT_EQ(ReadFile(Host("C:\\data\\app\\one\\caf\xE9.txt")), "c");
  EXPECT_EQ(ReadFile(Host("C:\\data\\Block1\\rest\\r.txt")), "r");
  EXPECT_FALSE(fs::exists(Host(in.tempFolder)));
  EXPECT_TRUE(fs::exists(Host("C:\\Block1.7zip")));  // a local archive stays
}

// When every listed file moves directly, what the distribution learnt of the extraction's folders decides which of
// them the rest of the block still needs: a folder all of whose files left goes, one that keeps a file stays, and a
// folder with a folder inside is looked at as before, as is one whose files left partly through a link to it.
TEST(ExtractMedia, TheRestOfTheBlockKeepsOnlyFoldersThatStillHoldFiles) {
  pm::TestMachine machine;
  const fs::path staging = machine.root() / "staging";
  for (const char* file : {"all/a.txt", "all/b.txt", "some/c.txt", "some/d.txt", "nest/e.txt", "nest/inner/f.txt",
                           "nest2/g.txt", "real/h.txt", "real/i.txt"})
    WriteFile(staging / "Block1" / file, file);
  fs::create_directories(staging / "Block1" / "nest2" / "empty");
  fs::create_directories(staging / "Block1" / "hollow");
  fs::create_directory_symlink("real", staging / "Block1" / "alias");
  ASSERT_EQ(Run7zz({"a", "-t7z", "-snl", Host("C:\\Block1.7zip").string(), "Block1"}, staging), 0);

  testing::TestMediaHost host;
  for (const char* file : {"all\\a.txt", "all\\b.txt", "some\\c.txt", "nest\\e.txt", "nest2\\g.txt", "real\\h.txt",
                           "alias\\i.txt"})
    host.media_files.insert(host.media_files.end(), {"Block1", file, "app"});
  ExtractMediaInputs in;
  in.archive = "C:\\Block1.7zip";
  in.dataFolder = "C:\\data";
  in.archiveIsLocal = true;
  in.tempFolder = pm::CreatePrivateFolder("C:\\", "vosk");
  ASSERT_FALSE(in.tempFolder.empty());
  ASSERT_TRUE(RunExtractMedia(host, in).result);
  EXPECT_EQ(Tree(Host("C:\\data")),
            (std::set<std::string>{"app", "app/a.txt", "app/b.txt", "app/c.txt", "app/e.txt", "app/g.txt", "app/h.txt",
                                   "app/i.txt", "Block1", "Block1/some", "Block1/some/d.txt", "Block1/nest",
                                   "Block1/nest/inner", "Block1/nest/inner/f.txt", "Block1/alias"}));
  EXPECT_EQ(ReadFile(Host("C:\\data\\Block1\\some\\d.txt")), "some/d.txt");
  EXPECT_FALSE(fs::exists(Host(in.tempFolder)));
}

}  // namespace
}  // namespace actions::media
