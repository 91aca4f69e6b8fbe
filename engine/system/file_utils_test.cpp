#include "engine/system/file_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;

TEST(PathText, Table) {
  struct Case {
    const char *path, *include, *exclude, *name_no_ext, *ext;
  };
  const Case cases[] = {
      {"", "", "", "", ""},
      {"C:\\", "C:\\", "C:", "", ""},
      {"C:\\x\\setup.msi", "C:\\x\\setup.msi\\", "C:\\x\\setup.msi", "setup", "msi"},
      {"C:\\x\\README", "C:\\x\\README\\", "C:\\x\\README", "README", ""},
      {"a.b.c", "a.b.c\\", "a.b.c", "a.b", "c"},
      {"C:\\dir.x\\name", "C:\\dir.x\\name\\", "C:\\dir.x\\name", "name", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IncludeBackslash(c.path), c.include) << c.path;
    EXPECT_EQ(ExcludeBackslash(c.path), c.exclude) << c.path;
    EXPECT_EQ(ExtractFileNameNoExt(c.path), c.name_no_ext) << c.path;
    EXPECT_EQ(ExtractFileExtNoDot(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(DriveRootOf("c:\\a\\b"), "c:\\");
  EXPECT_EQ(DriveRootOf("\\\\srv\\share\\a"), "\\\\srv\\share\\");
  EXPECT_EQ(DriveRootOf("relative\\a"), "");
}

class FileTree : public ::testing::Test {
 protected:
  void Make(const std::string& windows_path, bool folder = false) {
    const auto host = *pm::resolveWindowsPath(windows_path);
    if (folder) {
      fs::create_directories(host);
    } else {
      fs::create_directories(host.parent_path());
      std::ofstream(host) << "x";
    }
  }
  bool Exists(const std::string& windows_path) { return pm::GetFileAttributes(windows_path) != pm::kInvalidFileAttributes; }

  pm::TestMachine machine;
};

TEST_F(FileTree, ListingsPutSubFoldersFirst) {
  Make("C:\\T\\a.txt");
  Make("C:\\T\\b.log");
  Make("C:\\T\\sub\\b.txt");
  Make("C:\\T\\sub\\deep\\c.txt");
  Make("C:\\T\\hidden\\h.txt");
  pm::SetFileAttributes("C:\\T\\hidden", pm::kFileAttributeHidden);
  pm::SetFileAttributes("C:\\T\\a.txt", pm::kFileAttributeHidden);

  EXPECT_EQ(FindFilesByMask("C:\\T\\*.txt", true),
            (std::vector<std::string>{"C:\\T\\hidden\\h.txt", "C:\\T\\sub\\deep\\c.txt", "C:\\T\\sub\\b.txt",
                                      "C:\\T\\a.txt"}));
  EXPECT_EQ(FindFilesByMask("C:\\T\\*.txt", false), (std::vector<std::string>{"C:\\T\\a.txt"}));
  // Hidden folders are not entered; hidden files are listed.
  EXPECT_EQ(ListFilesByMask("C:\\T\\*.txt", true),
            (std::vector<std::string>{"C:\\T\\sub\\deep\\c.txt", "C:\\T\\sub\\b.txt", "C:\\T\\a.txt"}));
  EXPECT_EQ(ListSubFolders("C:\\T\\", true), (std::vector<std::string>{"C:\\T\\sub\\deep", "C:\\T\\sub"}));
  EXPECT_EQ(ListSubFolders("C:\\T", false), (std::vector<std::string>{"C:\\T\\sub"}));
  EXPECT_TRUE(FindFilesByMask("C:\\Missing\\*.*", true).empty());
}

TEST_F(FileTree, DeleteFolderContents) {
  Make("C:\\D\\a.txt");
  Make("C:\\D\\sub\\b.txt");
  pm::SetFileAttributes("C:\\D\\a.txt", pm::kFileAttributeReadOnly);
  DeleteFolderContents("C:\\D\\", false);
  EXPECT_FALSE(Exists("C:\\D\\a.txt"));
  EXPECT_TRUE(Exists("C:\\D\\sub\\b.txt"));
  DeleteFolderContents("C:\\D", true);
  EXPECT_FALSE(Exists("C:\\D\\sub"));
  EXPECT_TRUE(DirectoryExistsAnsi("C:\\D"));
}

TEST_F(FileTree, DeletingNeverFollowsLinksOrEmptiesARoot) {
  Make("C:\\Keep\\precious.txt");
  Make("C:\\D\\x.txt");
  fs::create_directory_symlink(*pm::resolveWindowsPath("C:\\Keep"), *pm::resolveWindowsPath("C:\\D\\link"));
  RemoveFolderTree("C:\\D");
  EXPECT_FALSE(Exists("C:\\D"));
  EXPECT_TRUE(Exists("C:\\Keep\\precious.txt"));

  for (const char* root : {"", "C:", "C:\\", "\\\\server\\share"}) DeleteFolderContents(root, true);
  EXPECT_TRUE(Exists("C:\\Keep\\precious.txt"));
}

TEST_F(FileTree, ForceDirectoriesReportsWhatItMade) {
  Make("C:\\F", true);
  std::vector<std::string> created;
  EXPECT_TRUE(ForceDirectoriesAnsi("C:\\F\\a\\b\\", &created));
  EXPECT_EQ(created, (std::vector<std::string>{"C:\\F\\a", "C:\\F\\a\\b"}));
  EXPECT_TRUE(ForceDirectoriesAnsi("C:\\F\\a", &created));  // exists: nothing more made
  EXPECT_EQ(created.size(), 2u);
  EXPECT_FALSE(ForceDirectoriesAnsi("Q:\\no\\drive"));
  EXPECT_FALSE(ForceDirectoriesAnsi(""));
}

TEST_F(FileTree, FileAndFolderTestsAndFreeSpace) {
  Make("C:\\E\\f.txt");
  EXPECT_TRUE(FileExistsAnsi("c:\\e\\F.TXT"));
  EXPECT_FALSE(FileExistsAnsi("C:\\E"));
  EXPECT_TRUE(DirectoryExistsAnsi("C:\\E"));
  EXPECT_FALSE(DirectoryExistsAnsi("C:\\E\\f.txt"));
  EXPECT_TRUE(WideFileExists(u"C:\\E\\f.txt"));
  EXPECT_GT(GetDiskFreeBytes("C:\\E\\f.txt"), 0);
  EXPECT_EQ(GetDiskFreeBytes("Q:\\"), 0);
  EXPECT_EQ(GetLongPathNameWide("c:\\e\\f.txt", true), u"f.txt");
}

TEST(BrowseForFolder, CancelledOrHeadlessGivesNothing) {
  std::string folder = "stale";
  EXPECT_FALSE(BrowseForFolder("Pick", u"", folder, 0));
  EXPECT_EQ(folder, "");
  SetFolderPicker([](std::string_view, std::string_view, std::string& chosen) {
    chosen = "C:\\Chosen";
    return true;
  });
  EXPECT_TRUE(BrowseForFolder("Pick", u"C:\\", folder, 0));
  EXPECT_EQ(folder, "C:\\Chosen");
  SetFolderPicker([](std::string_view, std::string_view, std::string&) { return false; });
  EXPECT_FALSE(BrowseForFolder("Pick", u"C:\\", folder, 0));
  EXPECT_EQ(folder, "");
  SetFolderPicker(nullptr);
}

TEST(ProgramArguments, ModuleFileNameTruncates) {
  SetProgramArguments({"C:\\Setup\\setup.exe", "/s"});
  EXPECT_EQ(ParamStrSafe(0), "C:\\Setup\\setup.exe");
  EXPECT_EQ(ParamStrSafe(1), "/s");
  EXPECT_EQ(ParamStrSafe(2), "");
  EXPECT_EQ(ParamCount(), 1u);
  char buffer[8];
  EXPECT_EQ(GetModuleFileNameSafe(buffer, sizeof buffer), 122u);
  EXPECT_STREQ(buffer, "C:\\Setu");
  char big[64];
  EXPECT_EQ(GetModuleFileNameSafe(big, sizeof big), 18u);
  EXPECT_STREQ(big, "C:\\Setup\\setup.exe");
}

}  // namespace
}  // namespace engine
