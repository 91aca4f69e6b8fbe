#include "platform/machine/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/machine/file_test_fixture.h"
#include "platform/machine/pending_renames.h"

namespace platform::machine {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class FileSystemTest : public testing::FileRootTest {};

TEST(WindowsMaskTest, FollowsWindowsWildcardRules) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"setup.exe", "*.*", true},     {"README", "*.*", true},         {"README", "*", true},
      {"README", "*.", true},         {"readme.txt", "*.", false},     {"a.txt", "*.txt", true},
      {"A.TXT", "*.txt", true},       {"a.b.txt", "*.txt", true},      {"a.txt.bak", "*.txt", false},
      {"file.txt", "file??.txt", true}, {"file12.txt", "file??.txt", true}, {"file123.txt", "file??.txt", false},
      {"abc", "a?c", true},           {"ac", "a?c", false},            {"a.c", "a?c", false},
      {"abc", "abc.", true},          {"abc.d", "abc.", false},        {"abc", "abc.*", true},
      {"abcd", "abc.*", false},       {"data.tar.gz", "*.gz", true},   {"data.tar.gz", "data.*", true},
      {"x", "?", true},               {"xy", "?", false},              {"x", "??", true},
      {"Qel1.tmp", "QEL*.TMP", true}, {"caf\xE9.txt", "CAF\xC9.*", true}, {"a", "b*", false},
      {".", "*", true},               {"..", "*.*", true},             {"ab", "*b*", true},
  };
  for (const auto& c : cases) EXPECT_EQ(matchesWindowsMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST_F(FileSystemTest, AttributesLiveInTheSideStoreAndMirrorReadOnly) {
  auto host = put("drives/C/App/app.ini");
  mkdir("drives/C/App/Sub");
  EXPECT_EQ(GetFileAttributes("C:\\App\\app.ini"), kFileAttributeArchive);
  EXPECT_EQ(GetFileAttributes("c:\\app\\sub"), kFileAttributeDirectory);
  EXPECT_EQ(GetFileAttributes("C:\\App\\missing.ini"), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(GetFileAttributes("C:\\Nope\\missing.ini"), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);

  ASSERT_TRUE(SetFileAttributes("C:\\APP\\APP.INI", kFileAttributeReadOnly | kFileAttributeHidden | 0x10));
  EXPECT_EQ(GetFileAttributes("C:\\App\\app.ini"), kFileAttributeReadOnly | kFileAttributeHidden);
  struct stat st;
  ASSERT_EQ(::stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_FALSE(DeleteFile("C:\\App\\app.ini"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);

  ASSERT_TRUE(SetFileAttributes("C:\\App\\app.ini", kFileAttributeNormal));
  EXPECT_EQ(GetFileAttributes("C:\\App\\app.ini"), kFileAttributeNormal);
  ASSERT_EQ(::stat(host.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  ASSERT_TRUE(SetCompression("C:\\App\\Sub", true));
  EXPECT_EQ(GetFileAttributes("C:\\App\\Sub"), kFileAttributeDirectory | kFileAttributeCompressed);

  // A new file in the place of a deleted one does not inherit the old attributes.
  ASSERT_TRUE(SetFileAttributes("C:\\App\\app.ini", kFileAttributeSystem));
  ASSERT_TRUE(DeleteFile("C:\\App\\app.ini"));
  fs::remove(host);
  put("drives/C/App/app.ini");
  EXPECT_EQ(GetFileAttributes("C:\\App\\app.ini"), kFileAttributeArchive);
}

TEST_F(FileSystemTest, CopyKeepsAttributesAndRefusesWhatWindowsRefuses) {
  put("drives/C/src/a.dll", "new contents");
  put("drives/C/dst/a.dll", "old");
  ASSERT_TRUE(SetFileAttributes("C:\\src\\a.dll", kFileAttributeHidden));
  EXPECT_FALSE(CopyFile("C:\\src\\a.dll", "C:\\dst\\a.dll", true));
  EXPECT_EQ(GetLastError(), kErrorFileExists);
  EXPECT_FALSE(CopyFile("C:\\src\\none.dll", "C:\\dst\\a.dll", false));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_FALSE(CopyFile("C:\\src\\a.dll", "C:\\nowhere\\a.dll", false));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
  EXPECT_FALSE(CopyFile("C:\\src", "C:\\dst\\x", false));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_FALSE(CopyFile("C:\\src\\a.dll", "C:\\SRC\\A.DLL", false));
  EXPECT_EQ(GetLastError(), kErrorSharingViolation);

  ASSERT_TRUE(CopyFile("C:\\src\\a.dll", "E:\\A.DLL", false));
  EXPECT_EQ(read("drives/E/A.DLL"), "new contents");
  EXPECT_EQ(GetFileAttributes("E:\\a.dll"), kFileAttributeHidden | kFileAttributeArchive);

  ASSERT_TRUE(SetFileAttributes("C:\\dst\\a.dll", kFileAttributeReadOnly));
  EXPECT_FALSE(CopyFile("C:\\src\\a.dll", "C:\\dst\\a.dll", false));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(read("drives/C/dst/a.dll"), "old");
}

// The copy has the source's permission bits whatever the process's umask takes away, and a host link at the
// source's name is followed.
TEST_F(FileSystemTest, CopyKeepsTheSourcesPermissionsAndFollowsALinkedSource) {
  mkdir("drives/C/dst");
  const mode_t saved = ::umask(027);
  for (const mode_t mode : {0755, 0644, 0666, 0600, 0444, 04755}) {
    SCOPED_TRACE(std::to_string(mode));
    put("drives/C/src/m.bin", "bits");
    ASSERT_EQ(::chmod((root / "drives/C/src/m.bin").c_str(), mode), 0);
    ASSERT_TRUE(CopyFile("C:\\src\\m.bin", "C:\\dst\\m.bin", false));
    struct stat st{};
    ASSERT_EQ(::stat((root / "drives/C/dst/m.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    ::chmod((root / "drives/C/dst/m.bin").c_str(), 0644);
    fs::remove(root / "drives/C/dst/m.bin");
    fs::remove(root / "drives/C/src/m.bin");
  }
  ::umask(saved);
  put("drives/C/src/real.bin", "through the link");
  fs::create_symlink(root / "drives/C/src/real.bin", root / "drives/C/src/link.bin");
  ASSERT_TRUE(CopyFile("C:\\src\\link.bin", "C:\\dst\\copy.bin", false));
  EXPECT_EQ(read("drives/C/dst/copy.bin"), "through the link");
  EXPECT_FALSE(fs::is_symlink(root / "drives/C/dst/copy.bin"));
}

TEST_F(FileSystemTest, CancelledCopyLeavesTheTargetAsItWas) {
  put("drives/C/big.bin", std::string(3 << 20, 'b'));
  put("drives/C/out/big.bin", "previous");
  std::vector<uint64_t> seen;
  auto cancelAfterFirstChunk = [&](uint64_t total, uint64_t done, uint32_t reason) -> uint32_t {
    EXPECT_EQ(total, 3u << 20);
    seen.push_back(done);
    return reason == kCallbackChunkFinished ? kProgressCancel : kProgressContinue;
  };
  EXPECT_FALSE(CopyFileEx("C:\\big.bin", "C:\\out\\big.bin", cancelAfterFirstChunk, nullptr, 0));
  EXPECT_EQ(GetLastError(), kErrorRequestAborted);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], 0u);
  EXPECT_EQ(read("drives/C/out/big.bin"), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "drives/C/out"), {}), 1);

  std::atomic<bool> cancel{true};
  EXPECT_FALSE(CopyFileEx("C:\\big.bin", "C:\\out\\new.bin", nullptr, &cancel, 0));
  EXPECT_EQ(GetLastError(), kErrorRequestAborted);
  EXPECT_FALSE(fs::exists(root / "drives/C/out/new.bin"));

  cancel = false;
  uint64_t last = 0;
  ASSERT_TRUE(CopyFileEx("C:\\big.bin", "C:\\out\\big.bin",
                         [&](uint64_t, uint64_t done, uint32_t) { last = done; return kProgressContinue; },
                         &cancel, 0));
  EXPECT_EQ(last, 3u << 20);
  EXPECT_EQ(read("drives/C/out/big.bin").size(), 3u << 20);
  // Over an existing file and under a new name alike, nothing but the target is left in the folder.
  ASSERT_TRUE(CopyFile("C:\\big.bin", "C:\\out\\other.bin", false));
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "drives/C/out"), {}), 2);
}

TEST_F(FileSystemTest, AttributeRowsGoWithTheirOwnEntryOnly) {
  // Names that share the folder's name as a prefix must not be taken along when the folder moves or is made anew.
  put("drives/C/App/a/x");
  for (const char* name : {"a0", "a-b", "ab", "a.b"}) put("drives/C/App/"s + name);
  for (const char* path : {"C:\\App\\a", "C:\\App\\a\\x", "C:\\App\\a0", "C:\\App\\a-b", "C:\\App\\ab", "C:\\App\\a.b"})
    ASSERT_TRUE(SetFileAttributes(path, kFileAttributeHidden)) << path;
  ASSERT_TRUE(MoveFile("C:\\App\\a", "C:\\App\\z"));
  EXPECT_EQ(GetFileAttributes("C:\\App\\z"), kFileAttributeDirectory | kFileAttributeHidden);
  EXPECT_EQ(GetFileAttributes("C:\\App\\z\\x"), kFileAttributeHidden);
  ASSERT_TRUE(CreateDirectory("C:\\App\\a"));
  EXPECT_EQ(GetFileAttributes("C:\\App\\a"), kFileAttributeDirectory);
  for (const char* path : {"C:\\App\\a0", "C:\\App\\a-b", "C:\\App\\ab", "C:\\App\\a.b"})
    EXPECT_EQ(GetFileAttributes(path), kFileAttributeHidden) << path;
  // Back to the default: no row is needed, and a copy made there later gets only its own.
  ASSERT_TRUE(SetFileAttributes("C:\\App\\ab", kFileAttributeArchive));
  EXPECT_EQ(GetFileAttributes("C:\\App\\ab"), kFileAttributeArchive);
  ASSERT_TRUE(CopyFile("C:\\App\\a0", "C:\\App\\ab", false));
  EXPECT_EQ(GetFileAttributes("C:\\App\\ab"), kFileAttributeHidden | kFileAttributeArchive);
}

TEST_F(FileSystemTest, MoveRenamesReplacesAndCrossesDrivesOnlyWhenAllowed) {
  put("drives/C/a/one.txt", "1");
  put("drives/C/a/two.txt", "2");
  mkdir("drives/C/a/dir");
  ASSERT_TRUE(SetFileAttributes("C:\\a\\one.txt", kFileAttributeHidden));
  EXPECT_FALSE(MoveFileEx("C:\\a\\one.txt", "C:\\a\\two.txt", 0));
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  ASSERT_TRUE(MoveFileEx("C:\\a\\one.txt", "C:\\a\\TWO.txt", kMoveFileReplaceExisting));
  EXPECT_EQ(read("drives/C/a/two.txt"), "1");
  EXPECT_EQ(GetFileAttributes("C:\\a\\two.txt"), kFileAttributeHidden);

  EXPECT_FALSE(MoveFileEx("C:\\a\\two.txt", "E:\\two.txt", 0));
  EXPECT_EQ(GetLastError(), kErrorNotSameDevice);
  ASSERT_TRUE(MoveFileEx("C:\\a\\two.txt", "E:\\two.txt", kMoveFileCopyAllowed));
  EXPECT_FALSE(fs::exists(root / "drives/C/a/two.txt"));
  EXPECT_EQ(read("drives/E/two.txt"), "1");
  EXPECT_EQ(GetFileAttributes("E:\\two.txt"), kFileAttributeHidden);
  EXPECT_FALSE(MoveFileEx("C:\\a\\dir", "E:\\dir", kMoveFileCopyAllowed));
  EXPECT_EQ(GetLastError(), kErrorNotSameDevice);

  ASSERT_TRUE(MoveFileEx("C:\\a\\dir", "C:\\a\\Dir", 0));  // a change of case only
  EXPECT_TRUE(fs::is_directory(root / "drives/C/a/Dir"));
  EXPECT_FALSE(MoveFileEx("C:\\a", "C:\\a\\Dir\\inner", 0));
}

TEST_F(FileSystemTest, DirectoriesAndDeletion) {
  EXPECT_TRUE(CreateDirectory("C:\\Data"));
  EXPECT_FALSE(CreateDirectory("c:\\data"));
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  EXPECT_FALSE(CreateDirectory("C:\\No\\Such"));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
  put("drives/C/Data/f.txt");
  EXPECT_FALSE(RemoveDirectory("C:\\Data"));
  EXPECT_EQ(GetLastError(), kErrorDirNotEmpty);
  EXPECT_FALSE(RemoveDirectory("C:\\Data\\f.txt"));
  EXPECT_EQ(GetLastError(), kErrorDirectory);
  EXPECT_FALSE(DeleteFile("C:\\Data"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_TRUE(DeleteFile("C:\\DATA\\F.TXT"));
  EXPECT_FALSE(DeleteFile("C:\\Data\\f.txt"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_TRUE(RemoveDirectory("C:\\Data\\"));
  EXPECT_FALSE(fs::exists(root / "drives/C/Data"));

  put("drives/C/Tree/file.txt");
  EXPECT_EQ(SHCreateDirectoryEx("c:\\tree\\A\\b\\C"), 0u);
  EXPECT_TRUE(fs::is_directory(root / "drives/C/Tree/A/b/C"));
  EXPECT_EQ(SHCreateDirectoryEx("C:\\Tree\\a\\B"), kErrorAlreadyExists);
  EXPECT_EQ(SHCreateDirectoryEx("C:\\Tree\\file.txt"), kErrorFileExists);
  EXPECT_EQ(SHCreateDirectoryEx("C:\\Tree\\file.txt\\sub"), kErrorPathNotFound);
  EXPECT_EQ(SHCreateDirectoryEx("Tree\\x"), kErrorBadPathname);
  EXPECT_EQ(SHCreateDirectoryEx("C:\\Tree\\bad|name"), kErrorInvalidName);
}

std::vector<std::string> listNames(const std::string& mask) {
  std::vector<std::string> names;
  FindData d;
  FindHandle h = FindFirstFile(mask, &d);
  if (h == kInvalidHandleValue) return names;
  do names.push_back(d.fileName); while (FindNextFile(h, &d));
  EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST_F(FileSystemTest, FindEnumeratesWithMasksInNtfsOrder) {
  put("drives/C/Setup/b.txt");
  put("drives/C/Setup/A.TXT", "12345");
  put("drives/C/Setup/c.log");
  put("drives/C/Setup/Program Files List.txt");
  mkdir("drives/C/Setup/sub");
  using V = std::vector<std::string>;
  EXPECT_EQ(listNames("C:\\setup\\*.txt"), (V{"A.TXT", "b.txt", "Program Files List.txt"}));
  EXPECT_EQ(listNames("C:\\Setup\\*"), (V{".", "..", "A.TXT", "b.txt", "c.log", "Program Files List.txt", "sub"}));
  EXPECT_EQ(listNames("C:\\Setup\\*."), (V{".", "..", "sub"}));
  EXPECT_EQ(listNames("C:\\*"), (V{"Setup"}));
  EXPECT_EQ(listNames("C:\\Setup\\sub"), (V{"sub"}));
  EXPECT_EQ(listNames("C:\\Setup\\progra~1.txt"), (V{"Program Files List.txt"}));
  EXPECT_EQ(listNames("C:\\Setup\\*.lis"), (V{}));

  FindData d;
  ASSERT_NE(FindFirstFile("C:\\Setup\\a.txt", &d), kInvalidHandleValue);
  EXPECT_EQ(d.fileSize, 5u);
  EXPECT_EQ(d.attributes, kFileAttributeArchive);
  EXPECT_EQ(d.alternateFileName, "");
  ASSERT_TRUE(SetFileAttributes("C:\\Setup\\b.txt", kFileAttributeHidden | kFileAttributeReadOnly));
  ASSERT_TRUE(SetFileAttributes("C:\\Setup\\sub", kFileAttributeSystem));
  ASSERT_NE(FindFirstFile("C:\\Setup\\B.*", &d), kInvalidHandleValue);
  EXPECT_EQ(d.attributes, kFileAttributeHidden | kFileAttributeReadOnly);
  ASSERT_NE(FindFirstFile("C:\\Setup\\s*", &d), kInvalidHandleValue);
  EXPECT_EQ(d.attributes, kFileAttributeSystem | kFileAttributeDirectory);
  ASSERT_NE(FindFirstFile("C:\\Setup\\Program*", &d), kInvalidHandleValue);
  EXPECT_EQ(d.alternateFileName, "PROGRA~1.TXT");
  EXPECT_EQ(FindFirstFile("C:\\Setup\\*.doc", &d), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(FindFirstFile("C:\\Setup\\", &d), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(FindFirstFile("C:\\Nowhere\\*", &d), kInvalidHandleValue);
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

TEST_F(FileSystemTest, TempNamesAndPrivateFolders) {
  mkdir("drives/C/Temp");
  std::string name;
  uint32_t n = GetTempFileName("C:\\Temp", "qelstub", 0, &name);
  ASSERT_NE(n, 0u);
  char expected[32];
  std::snprintf(expected, sizeof expected, "C:\\Temp\\qel%X.tmp", n);
  EXPECT_EQ(name, expected);
  EXPECT_TRUE(fs::exists(*resolveWindowsPath(name)));
  uint32_t second = GetTempFileName("C:\\Temp\\", "qel", 0, &name);
  EXPECT_NE(second, n);
  EXPECT_EQ(GetTempFileName("C:\\Temp", "ab", 0x1234A, &name), 0x234Au);
  EXPECT_EQ(name, "C:\\Temp\\ab234A.tmp");
  EXPECT_FALSE(fs::exists(*resolveWindowsPath(name)));
  EXPECT_EQ(GetTempFileName("C:\\NoTemp", "ab", 0, &name), 0u);
  EXPECT_EQ(GetLastError(), kErrorDirectory);

  std::string folder = CreatePrivateFolder("c:\\temp", "qel");
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(folder.starts_with("C:\\Temp\\qel") && folder.ends_with("\\"));
  struct stat st;
  ASSERT_EQ(::stat(resolveWindowsPath(folder)->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(CreatePrivateFolder("C:\\Temp", "qel"), folder);
}

TEST_F(FileSystemTest, PathNamesDrivesAndFreeSpace) {
  mkdir("drives/C/Program Files/Common Files");
  EXPECT_EQ(GetShortPathName("c:\\program files\\common files"), "C:\\PROGRA~1\\COMMON~1");
  EXPECT_EQ(GetLongPathName("C:\\PROGRA~1\\common~1"), "C:\\Program Files\\Common Files");
  EXPECT_EQ(GetLongPathName("C:\\PROGRA~1\\none"), "");
  EXPECT_EQ(GetFullPathName("C:\\a\\..\\b\\.\\c\\"), "C:\\b\\c\\");
  EXPECT_EQ(GetDriveType("C:\\"), static_cast<uint32_t>(DriveType::Fixed));
  EXPECT_EQ(GetDriveType("d:"), static_cast<uint32_t>(DriveType::CdRom));
  EXPECT_EQ(GetDriveType("Q:\\"), static_cast<uint32_t>(DriveType::NoRootDir));
  EXPECT_EQ(GetDriveType("\\\\FILESRV\\Public\\"), static_cast<uint32_t>(DriveType::Remote));
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4));
  uint64_t avail = 0, total = 0, free = 0;
  ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\Program Files", &avail, &total, &free));
  EXPECT_GT(total, 0u);
  EXPECT_LE(avail, free);
  EXPECT_FALSE(GetDiskFreeSpaceEx("Q:\\", &avail, &total, &free));

  std::string label;
  uint32_t serial = 0;
  ASSERT_TRUE(GetVolumeInformation("E:\\", &label, &serial));
  EXPECT_EQ(label, "Data");
  EXPECT_EQ(serial, 0xEu);
  fs::remove(root / "drives/D");  // the CD-ROM drive without a disc
  EXPECT_FALSE(GetVolumeInformation("D:\\", &label, &serial));
  EXPECT_EQ(GetLastError(), kErrorNotReady);
  EXPECT_EQ(GetDriveType("D:\\"), static_cast<uint32_t>(DriveType::CdRom));
}

TEST_F(FileSystemTest, DelayedOperationsWaitForTheRestart) {
  put("drives/C/app/old.dll", "old");
  put("drives/C/app/new.dll", "new");
  put("drives/C/app/locked.dll", "locked");
  put("drives/C/app/stay.dll", "stay");
  put("drives/C/app/target.dll", "target");
  ASSERT_TRUE(SetFileAttributes("C:\\app\\old.dll", kFileAttributeReadOnly));
  ASSERT_TRUE(MoveFileEx("C:\\app\\old.dll", "", kMoveFileDelayUntilReboot));
  ASSERT_TRUE(MoveFileEx("C:\\app\\new.dll", "C:\\app\\locked.dll",
                         kMoveFileDelayUntilReboot | kMoveFileReplaceExisting));
  ASSERT_TRUE(MoveFileEx("C:\\app\\stay.dll", "C:\\app\\target.dll", kMoveFileDelayUntilReboot));
  EXPECT_FALSE(MoveFileEx("C:\\app\\stay.dll", "C:\\x", kMoveFileDelayUntilReboot | kMoveFileCopyAllowed));
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(kErrorInvalidParameter));
  EXPECT_EQ(read("drives/C/app/old.dll"), "old");  // nothing happens before the restart

  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, kKeyRead, &key), kErrorSuccess);
  std::vector<uint8_t> bytes(4096);
  uint32_t size = static_cast<uint32_t>(bytes.size());
  RegType type = RegType::None;
  ASSERT_EQ(RegQueryValueEx(key, kPendingFileRenameValue, &type, bytes.data(), &size), kErrorSuccess);
  RegCloseKey(key);
  EXPECT_EQ(type, RegType::MultiSz);
  std::string expected = "\\??\\C:\\app\\old.dll\0\0"s + "\\??\\C:\\app\\new.dll\0!\\??\\C:\\app\\locked.dll\0"s +
                         "\\??\\C:\\app\\stay.dll\0\\??\\C:\\app\\target.dll\0\0"s;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + size), expected);

  EXPECT_EQ(applyPendingFileRenames(), 2);  // the third target exists and may not be replaced
  EXPECT_FALSE(fs::exists(root / "drives/C/app/old.dll"));
  EXPECT_FALSE(fs::exists(root / "drives/C/app/new.dll"));
  EXPECT_EQ(read("drives/C/app/locked.dll"), "new");
  EXPECT_EQ(read("drives/C/app/stay.dll"), "stay");
  EXPECT_TRUE(pendingFileRenames().empty());
  EXPECT_EQ(applyPendingFileRenames(), 0);
}

TEST(PendingRenameCodingTest, DecodesWhatWindowsWritesAndSurvivesOddValues) {
  std::string raw = "\\??\\C:\\a\0\0\\??\\C:\\b\0!\\??\\C:\\c\0\0"s;
  auto ops = decodePendingRenames(std::vector<uint8_t>(raw.begin(), raw.end()));
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].source, "C:\\a");
  EXPECT_EQ(ops[0].target, "");
  EXPECT_EQ(ops[1].target, "C:\\c");
  EXPECT_TRUE(ops[1].replaceExisting);
  auto back = encodePendingRenames(ops);
  EXPECT_EQ(std::string(back.begin(), back.end()), raw);
  std::string odd = "\\??\\C:\\lonely"s;  // no terminators, no partner
  EXPECT_TRUE(decodePendingRenames(std::vector<uint8_t>(odd.begin(), odd.end())).empty());
}

}  // namespace
}  // namespace platform::machine
