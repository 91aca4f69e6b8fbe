#include "platform/archive/qel/qel_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <set>

#include "platform/archive/archive_test_support.h"
#include "platform/machine/test_support.h"

namespace platform::archive {
namespace {

using namespace testing;

int gPasswordAsked = 0;
int32_t SecretPassword(char* buffer) {
  ++gPasswordAsked;
  std::strcpy(buffer, "secret");
  return 1;
}
int32_t NoPassword(char*) {
  ++gPasswordAsked;
  return 0;
}

int gOverwriteAsked = 0;
int32_t KeepExisting(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  ++gOverwriteAsked;
  return 1;
}
int32_t ReplaceExisting(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  ++gOverwriteAsked;
  return 4;
}

std::vector<std::pair<std::string, int64_t>> gProgress;
int32_t RecordProgress(const char* name, int64_t done, int64_t) {
  gProgress.emplace_back(name, done);
  return 1;
}
int32_t StopAtOnce(const char*, int64_t, int64_t) { return 0; }

// The files below `dir`, relative, with '/' separators.
std::set<std::string> Tree(const fs::path& dir) {
  std::set<std::string> out;
  if (!fs::exists(dir)) return out;
  for (auto& e : fs::recursive_directory_iterator(dir)) out.insert(e.path().lexically_relative(dir).generic_string());
  return out;
}

class QelArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ScratchDir();
    a = MakeArchives(dir);
    dest = dir / "out";
    gPasswordAsked = gOverwriteAsked = 0;
    gProgress.clear();
  }
  struct Listed {
    intptr_t handle = 0;
    std::map<std::string, QelArchiveEntry> byName;
  };
  Listed List(const fs::path& archive, const char* password = "", QelPasswordCallback cb = nullptr) {
    Listed l;
    QelArchiveEntry* entries = nullptr;
    int32_t count = -1;
    l.handle = OpenListArchive(archive.c_str(), 0, cb, 0, 0, 0, password, &entries, &count);
    for (int32_t i = 0; l.handle && i < count; ++i) l.byName[entries[i].Name] = entries[i];
    return l;
  }
  int32_t Extract(const fs::path& archive, const char* password = "", const std::vector<std::string>* names = nullptr,
                  int32_t flag = 0, QelProgressCallback progress = nullptr, QelOverwriteCallback overwrite = nullptr,
                  QelPasswordCallback pw = nullptr) {
    std::vector<std::string> copy = names ? *names : std::vector<std::string>{};
    std::vector<char*> ptrs;
    for (auto& n : copy) ptrs.push_back(n.data());
    TSZW_TARGETFILES targets{ptrs.data(), static_cast<int32_t>(ptrs.size())};
    return ExtractArchive(archive.c_str(), 1, dest.c_str(), names ? &targets : nullptr, flag, password, pw,
                          progress, nullptr, overwrite);
  }
  fs::path dir, dest;
  Archives a;
};

TEST_F(QelArchive, ListsEntriesWithSizesTimesAndAttributes) {
  Listed l = List(a.plain);
  ASSERT_NE(l.handle, 0);
  EXPECT_EQ(GetLastArchiveError(), 0);
  ASSERT_EQ(l.byName.size(), 5u);
  const QelArchiveEntry& data = l.byName.at("sub/data.bin");
  EXPECT_EQ(data.Size, 5000);
  EXPECT_EQ(data.Attributes & 0x10u, 0u);
  EXPECT_NE(l.byName.at("sub").Attributes & 0x10u, 0u);
  EXPECT_TRUE(l.byName.count("sub/deeper/caf\xC3\xA9.txt"));
  // Written a moment ago: a FILETIME after 2020.
  EXPECT_GT(data.FileTime, 132223104000000000ull);
  CloseListArchive(l.handle);
  CloseListArchive(l.handle);  // a second close is ignored
}

TEST_F(QelArchive, ListingFailures) {
  struct Case {
    fs::path archive;
    const char* password;
    QelPasswordCallback cb;
    int32_t error;
  } cases[] = {
      {a.missing, "", nullptr, QEL_ERROR_NOT_FOUND},
      {dir / "src" / "readme.txt", "", nullptr, QEL_ERROR_CANNOT_OPEN},  // not an archive
      {dir, "", nullptr, QEL_ERROR_CANNOT_OPEN},                         // a folder
      {a.encryptedHeaders, "", nullptr, QEL_ERROR_CANNOT_OPEN},
      {a.encryptedHeaders, "wrong", nullptr, QEL_ERROR_CANNOT_OPEN},
      {a.encryptedHeaders, "", NoPassword, QEL_ERROR_CANNOT_OPEN},
      {a.encrypted, "wrong", nullptr, QEL_ERROR_CANNOT_OPEN},  // headers readable, password checked anyway
      {a.encrypted, "sec\nret", nullptr, QEL_ERROR_CANNOT_OPEN},
  };
  for (const auto& c : cases) {
    QelArchiveEntry* entries = reinterpret_cast<QelArchiveEntry*>(1);
    int32_t count = 7;
    EXPECT_EQ(OpenListArchive(c.archive.c_str(), 0, c.cb, 0, 0, 0, c.password, &entries, &count), 0)
        << c.archive << " " << c.password;
    EXPECT_EQ(GetLastArchiveError(), c.error) << c.archive << " " << c.password;
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(count, 0);
  }
}

TEST_F(QelArchive, PasswordsFromArgumentOrCallback) {
  Listed byArg = List(a.encryptedHeaders, "secret");
  EXPECT_NE(byArg.handle, 0);
  EXPECT_EQ(byArg.byName.size(), 5u);
  CloseListArchive(byArg.handle);
  Listed byCallback = List(a.encryptedHeaders, "", SecretPassword);
  EXPECT_NE(byCallback.handle, 0);
  EXPECT_EQ(gPasswordAsked, 1);
  CloseListArchive(byCallback.handle);
  Listed plain = List(a.plain, "", SecretPassword);
  EXPECT_NE(plain.handle, 0);
  EXPECT_EQ(gPasswordAsked, 1);  // not asked when nothing is encrypted
  CloseListArchive(plain.handle);
  // Content-only encryption: the names are readable without a password.
  Listed noPassword = List(a.encrypted);
  EXPECT_NE(noPassword.handle, 0);
  CloseListArchive(noPassword.handle);
  // Extracting content-only encryption without a password asks the callback, once, and the answer decodes it.
  gPasswordAsked = 0;
  ASSERT_EQ(Extract(a.encrypted, "", nullptr, 0, nullptr, nullptr, SecretPassword), 1) << GetLastArchiveError();
  EXPECT_EQ(gPasswordAsked, 1);
  EXPECT_EQ(ReadFile(dest / "sub" / "data.bin"), std::string(5000, 'x'));
}

TEST_F(QelArchive, ExtractsEverythingKeepingFolders) {
  for (const fs::path& archive : {a.plain, a.encrypted, a.encryptedHeaders}) {
    fs::remove_all(dest);
    ASSERT_EQ(Extract(archive, "secret"), 1) << archive << " " << GetLastArchiveError();
    EXPECT_EQ(Tree(dest), (std::set<std::string>{"readme.txt", "sub", "sub/data.bin", "sub/deeper",
                                                 "sub/deeper/caf\xC3\xA9.txt"}));
    EXPECT_EQ(ReadFile(dest / "sub" / "data.bin"), std::string(5000, 'x'));
  }
}

// A link that points at something inside the extraction passes the check of the work folder and arrives as the
// same link, next to the files below it.
TEST_F(QelArchive, KeepsLinksThatStayInside) {
  const fs::path src = dir / "inside";
  WriteFile(src / "top.txt", "top");
  WriteFile(src / "a" / "b" / "deep.txt", "deep");
  fs::create_symlink("deep.txt", src / "a" / "b" / "alias");
  fs::create_directory_symlink("b", src / "a" / "to-b");
  const fs::path archive = dir / "inside.7z";
  ASSERT_EQ(Run7zz({"a", "-t7z", "-snl", archive.string(), "."}, src), 0);
  ASSERT_EQ(Extract(archive), 1) << GetLastArchiveError();
  EXPECT_EQ(fs::read_symlink(dest / "a" / "b" / "alias"), "deep.txt");
  EXPECT_EQ(fs::read_symlink(dest / "a" / "to-b"), "b");
  EXPECT_EQ(ReadFile(dest / "a" / "to-b" / "deep.txt"), "deep");
}

// A new target folder is the checked work folder renamed (with an ordinary folder's mode); into an existing one
// the items move in, folders that exist on both sides merged. No work folder is left in either case.
TEST_F(QelArchive, NewAndExistingTargetsLeaveNoWorkFolder) {
  fs::remove_all(dest);
  ASSERT_EQ(Extract(a.plain), 1) << GetLastArchiveError();
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(dest).permissions()), 0777 & ~mask);
  WriteFile(dest / "sub" / "mine.txt", "kept");
  fs::remove(dest / "readme.txt");
  ASSERT_EQ(Extract(a.plain, "", nullptr, 0, nullptr, ReplaceExisting), 1) << GetLastArchiveError();
  EXPECT_EQ(Tree(dest), (std::set<std::string>{"readme.txt", "sub", "sub/data.bin", "sub/deeper",
                                               "sub/deeper/caf\xC3\xA9.txt", "sub/mine.txt"}));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("qel-extract"), std::string::npos) << e.path();
}

TEST_F(QelArchive, ExtractsChosenEntriesAndFlat) {
  const std::vector<std::string> one = {"sub/deeper/caf\xC3\xA9.txt"};
  ASSERT_EQ(Extract(a.plain, "", &one), 1);
  EXPECT_EQ(Tree(dest), (std::set<std::string>{"sub", "sub/deeper", "sub/deeper/caf\xC3\xA9.txt"}));
  fs::remove_all(dest);
  const std::vector<std::string> two = {"readme.txt", "sub/data.bin"};
  ASSERT_EQ(Extract(a.plain, "", &two, 1), 1);
  EXPECT_EQ(Tree(dest), (std::set<std::string>{"readme.txt", "data.bin"}));
  fs::remove_all(dest);
  const std::vector<std::string> none;
  EXPECT_EQ(Extract(a.empty, "", &none), 1);
  EXPECT_EQ(Extract(a.plain, "", &none), 1);
  EXPECT_TRUE(Tree(dest).empty()) << ::testing::PrintToString(Tree(dest));
}

// 7zz runs in the work folder, not in the caller's current folder: archive and target names relative to the
// caller's folder still mean what they mean to the caller, for a whole archive and for chosen entries.
TEST_F(QelArchive, RelativeNamesAreTheCallersOwn) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  char chosen[] = "sub/data.bin";
  char* names[] = {chosen};
  const TSZW_TARGETFILES one{names, 1};
  const int32_t whole = ExtractArchive("encrypted.7z", 1, "rel/all", nullptr, 0, "secret", nullptr, nullptr, nullptr,
                                       nullptr);
  const int32_t whole_error = GetLastArchiveError();
  const int32_t listed = ExtractArchive("plain.7z", 1, "rel/one", &one, 0, "", nullptr, nullptr, nullptr, nullptr);
  const int32_t listed_error = GetLastArchiveError();
  fs::current_path(before);
  EXPECT_EQ(whole, 1) << whole_error;
  EXPECT_EQ(ReadFile(dir / "rel" / "all" / "sub" / "data.bin"), std::string(5000, 'x'));
  EXPECT_EQ(listed, 1) << listed_error;
  EXPECT_EQ(Tree(dir / "rel" / "one"), (std::set<std::string>{"sub", "sub/data.bin"}));
}

TEST_F(QelArchive, RefusesUnsafeArchivesAndWritesNothing) {
  struct Case {
    fs::path archive;
    int32_t error;
  } cases[] = {
      {a.traversal, QEL_ERROR_UNSAFE_ENTRY},
      {a.absolute, QEL_ERROR_UNSAFE_ENTRY},
      {a.outsideLink, QEL_ERROR_UNSAFE_ENTRY},
      {a.corrupt, QEL_ERROR_DATA},
      {a.missing, QEL_ERROR_NOT_FOUND},
  };
  for (const auto& c : cases) {
    fs::remove_all(dest);
    EXPECT_EQ(Extract(c.archive), 0) << c.archive;
    EXPECT_EQ(GetLastArchiveError(), c.error) << c.archive;
    EXPECT_TRUE(Tree(dest).empty()) << c.archive;  // no file and no leftover work folder
  }
  EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
  EXPECT_FALSE(fs::exists(dir / "absolute.txt"));
}

TEST_F(QelArchive, RefusesBadTargetNames) {
  for (std::string name : {"../readme.txt", "/readme.txt", "nothere.txt", ""}) {
    const std::vector<std::string> list = {name};
    EXPECT_EQ(Extract(a.plain, "", &list), 0) << name;
    EXPECT_EQ(GetLastArchiveError(), QEL_ERROR_ILLEGAL_PATH) << name;
  }
}

TEST_F(QelArchive, WrongPasswordFailsExtraction) {
  EXPECT_EQ(Extract(a.encrypted, "wrong"), 0);
  EXPECT_EQ(GetLastArchiveError(), QEL_ERROR_CANNOT_OPEN);
  EXPECT_EQ(Extract(a.encrypted, ""), 0);  // no password at all: the data cannot be read
  EXPECT_NE(GetLastArchiveError(), 0);
  EXPECT_TRUE(Tree(dest).empty());
}

TEST_F(QelArchive, ProgressAndStop) {
  ASSERT_EQ(Extract(a.plain, "", nullptr, 0, RecordProgress), 1);
  ASSERT_FALSE(gProgress.empty());
  EXPECT_EQ(gProgress.back().second, 5000 + 6 + 13);  // the last report is the whole size
  fs::remove_all(dest);
  EXPECT_EQ(Extract(a.plain, "", nullptr, 0, StopAtOnce), 0);
  EXPECT_EQ(GetLastArchiveError(), QEL_ERROR_STOPPED);
  EXPECT_TRUE(Tree(dest).empty());
}

TEST_F(QelArchive, OverwriteCallbackDecidesForExistingFiles) {
  WriteFile(dest / "readme.txt", "mine");
  ASSERT_EQ(Extract(a.plain, "", nullptr, 0, nullptr, KeepExisting), 1);
  EXPECT_EQ(ReadFile(dest / "readme.txt"), "mine");
  EXPECT_EQ(gOverwriteAsked, 1);
  EXPECT_EQ(ReadFile(dest / "sub" / "data.bin"), std::string(5000, 'x'));  // new files are written
  ASSERT_EQ(Extract(a.plain, "", nullptr, 0, nullptr, ReplaceExisting), 1);
  EXPECT_EQ(ReadFile(dest / "readme.txt"), "hello\n");
  EXPECT_EQ(gOverwriteAsked, 1 + 3);  // readme.txt, data.bin and the third file exist by now
}

// The listed sizes of what is to be extracted are checked against the target's free space before 7zz runs: a
// small archive of a large file is refused at once on a small disk, and nothing is written; entries that fit are
// extracted from the same archive.
TEST_F(QelArchive, RefusesWhatTheTargetDiskCannotHoldBeforeExtracting) {
  WriteFile(dir / "big" / "small.txt", "small");
  {
    std::ofstream(dir / "big" / "zeros.bin").close();
    fs::resize_file(dir / "big" / "zeros.bin", 64 << 20);  // sparse: 64 MB of zeros, a few KB packed
  }
  ASSERT_EQ(Run7zz({"a", "-bd", "-mx1", (dir / "big.7z").string(), "small.txt", "zeros.bin"}, dir / "big"), 0);
  fs::create_directories(dest);
  platform::machine::SmallDisk disk(dest, 4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  EXPECT_EQ(Extract(dir / "big.7z"), 0);
  EXPECT_EQ(GetLastArchiveError(), QEL_ERROR_DISK_FULL);
  EXPECT_TRUE(Tree(dest).empty());
  const std::vector<std::string> small = {"small.txt"};
  ASSERT_EQ(Extract(dir / "big.7z", "", &small), 1) << GetLastArchiveError();
  EXPECT_EQ(ReadFile(dest / "small.txt"), "small");
}

TEST_F(QelArchive, NeverWritesThroughALinkInTheTarget) {
  fs::create_directories(dest);
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dest / "sub");
  EXPECT_EQ(Extract(a.plain), 0);
  EXPECT_EQ(GetLastArchiveError(), QEL_ERROR_UNSAFE_ENTRY);
  EXPECT_TRUE(Tree(dir / "elsewhere").empty());
}

TEST_F(QelArchive, PasswordNeverOnTheCommandLine) {
  // A stand-in program that logs its arguments, then runs the real 7zz.
  const fs::path log = dir / "argv.log", tool = dir / "7zz-logging";
  WriteFile(tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log.string() + "'\nexec 7zz \"$@\"\n");
  fs::permissions(tool, fs::perms::owner_all);
  setenv("QEL_7ZZ", tool.c_str(), 1);
  Listed l = List(a.encryptedHeaders, "secret");
  const int32_t extracted = Extract(a.encrypted, "secret");
  unsetenv("QEL_7ZZ");
  EXPECT_NE(l.handle, 0);
  CloseListArchive(l.handle);
  EXPECT_EQ(extracted, 1);
  const std::string args = ReadFile(log);
  EXPECT_NE(args.find("-t7z"), std::string::npos);  // the stand-in really ran
  EXPECT_EQ(args.find("secret"), std::string::npos);
}

TEST_F(QelArchive, MissingToolIsReported) {
  setenv("QEL_7ZZ", (dir / "no-such-7zz").c_str(), 1);
  EXPECT_EQ(Extract(a.plain), 0);
  unsetenv("QEL_7ZZ");
  EXPECT_EQ(GetLastArchiveError(), QEL_ERROR_TOOL);
}

}  // namespace
}  // namespace platform::archive
