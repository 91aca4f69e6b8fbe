#include "platform/archive/archive_wrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/archive/archive_test_support.h"
#include "platform/text/date_time.h"

namespace platform::archive {
namespace {

using namespace testing;

class ArchiveWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ScratchDir();
    a = MakeArchives(dir);
    dest = (dir / "out").string();
  }
  fs::path dir;
  std::string dest;
  Archives a;
};

TEST_F(ArchiveWrapper, ListsNamesWithBackslashesAndAnsiText) {
  std::string error = "stale";
  std::vector<std::string> names{"stale"}, attributes, sizes, packed, dates;
  ASSERT_TRUE(ListArchiveFiles(a.plain.string(), "", error, &names, &attributes, &sizes, &packed, &dates));
  EXPECT_EQ(error, "");
  ASSERT_EQ(names.size(), 5u);
  EXPECT_NE(std::find(names.begin(), names.end(), "sub\\deeper\\caf\xE9.txt"), names.end());
  const std::size_t data = std::find(names.begin(), names.end(), "sub\\data.bin") - names.begin();
  ASSERT_LT(data, names.size());
  EXPECT_EQ(sizes[data], "5000");
  EXPECT_EQ(std::stoul(attributes[data]) & 0x10u, 0u);
  EXPECT_EQ(dates.size(), 5u);
  EXPECT_NE(dates[data].find('/'), std::string::npos);
  EXPECT_EQ(packed.size(), 5u);
}

TEST_F(ArchiveWrapper, ListingErrorTexts) {
  struct Case {
    fs::path archive;
    const char* password;
    std::string_view text;
  } cases[] = {
      {a.missing, "", kTextArchiveNotFound},
      {a.encrypted, "wrong", kTextCannotOpenArchive},
      {a.encryptedHeaders, "", kTextCannotOpenArchive},
      {dir / "src" / "readme.txt", "", kTextCannotOpenArchive},
  };
  for (const auto& c : cases) {
    std::string error;
    std::vector<std::string> names;
    EXPECT_FALSE(ListArchiveFiles(c.archive.string(), c.password, error, &names)) << c.archive;
    EXPECT_EQ(error, c.text) << c.archive;
  }
}

TEST_F(ArchiveWrapper, ExtractsWholeArchives) {
  for (const fs::path& archive : {a.plain, a.encrypted, a.encryptedHeaders}) {
    fs::remove_all(dest);
    std::string error;
    ASSERT_TRUE(ExtractArchiveFiles(archive.string(), "secret", dest, true, true, error, nullptr)) << error;
    EXPECT_EQ(ReadFile(fs::path(dest) / "sub" / "deeper" / "caf\xC3\xA9.txt"), "unicode name\n");
  }
  std::string error;
  EXPECT_TRUE(ExtractArchiveFiles(a.empty.string(), "", dest, true, true, error, nullptr)) << error;
}

// A whole extraction takes every entry, also one whose name Windows-1252 cannot hold (as a list of engine names it
// became "?" and named no entry).
TEST_F(ArchiveWrapper, WholeExtractionKeepsNamesWindows1252CannotHold) {
  WriteFile(dir / "cjk" / "\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon");
  ASSERT_EQ(Run7zz({"a", "-bd", (dir / "cjk.7z").string(), "\xE6\x97\xA5\xE6\x9C\xAC.txt"}, dir / "cjk"), 0);
  std::string error;
  ASSERT_TRUE(ExtractArchiveFiles((dir / "cjk.7z").string(), "", dest, true, true, error, nullptr)) << error;
  EXPECT_EQ(ReadFile(fs::path(dest) / "\xE6\x97\xA5\xE6\x9C\xAC.txt"), "nihon");
}

TEST_F(ArchiveWrapper, ExtractionFailures) {
  std::string error;
  EXPECT_FALSE(ExtractArchiveFiles(a.missing.string(), "", dest, true, true, error, nullptr));
  EXPECT_EQ(error, kTextArchiveNotFound);  // from the listing step
  EXPECT_FALSE(ExtractArchiveFiles(a.encrypted.string(), "wrong", dest, true, true, error, nullptr));
  EXPECT_EQ(error, kTextCannotOpenArchive);
  EXPECT_FALSE(ExtractArchiveFiles(a.traversal.string(), "", dest, true, true, error, nullptr));
  EXPECT_EQ(error, "#1005");
  EXPECT_FALSE(ExtractArchiveFiles(a.corrupt.string(), "", dest, true, true, error, nullptr));
  EXPECT_EQ(error, "#1006");
  const std::vector<std::string> bad = {"..\\readme.txt"};
  EXPECT_FALSE(ExtractArchiveFiles(a.plain.string(), "", dest, true, true, error, &bad));
  EXPECT_EQ(error, "#1002");
  EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
}

TEST_F(ArchiveWrapper, FileListAndFlagAndOverwrite) {
  const std::vector<std::string> files = {"sub\\deeper\\caf\xE9.txt", "readme.txt"};
  std::string error;
  ASSERT_TRUE(ExtractArchiveFiles(a.plain.string(), "", dest, false, true, error, &files)) << error;
  EXPECT_TRUE(fs::exists(fs::path(dest) / "caf\xC3\xA9.txt"));  // Flag false: no folders
  WriteFile(fs::path(dest) / "readme.txt", "mine");
  ASSERT_TRUE(ExtractArchiveFiles(a.plain.string(), "", dest, false, false, error, &files)) << error;
  EXPECT_EQ(ReadFile(fs::path(dest) / "readme.txt"), "mine");  // overwrite-all off: kept
  ASSERT_TRUE(ExtractArchiveFiles(a.plain.string(), "", dest, false, true, error, &files)) << error;
  EXPECT_EQ(ReadFile(fs::path(dest) / "readme.txt"), "hello\n");
}

TEST(ArchiveWrapperCallbacks, DefaultPasswordIsHandedOutOnce) {
  char buffer[QEL_PASSWORD_BUFFER_SIZE];
  SetArchivePassword("p\xE4ss");
  ASSERT_EQ(ArchivePasswordCallback(buffer), 1);
  EXPECT_STREQ(buffer, "p\xC3\xA4ss");  // the library gets UTF-8
  EXPECT_EQ(ArchivePasswordCallback(buffer), 0);
  SetArchivePassword(std::string(5000, 'k'));  // never written past the buffer
  ASSERT_EQ(ArchivePasswordCallback(buffer), 1);
  EXPECT_EQ(std::strlen(buffer), QEL_PASSWORD_BUFFER_SIZE - 1u);
  SetArchiveOverwriteAll(true);
  EXPECT_EQ(ArchiveOverwriteCallback(0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 4);
  SetArchiveOverwriteAll(false);
  EXPECT_EQ(ArchiveOverwriteCallback(0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(ArchiveQueryCallback(0, 0), 1);
  EXPECT_EQ(ArchiveProgressCallback("x", 1, 2), 1);
}

TEST(ArchiveWrapperCallbacks, CodesAndTimes) {
  EXPECT_EQ(ArchiveErrorCodeText(1003), "#1003");
  EXPECT_EQ(ArchiveListErrorText(1002), kTextIllegalWildcardPath);
  EXPECT_EQ(ArchiveListErrorText(1234), kTextGeneralFailure);
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-12-27 13:05:09 UTC; MS-DOS times drop the odd second.
  const std::uint64_t ft = 116444736000000000ull + 1798376709ull * 10000000ull;
  EXPECT_EQ(text::DateTimeToStr(ArchiveEntryDateTime(ft)), "12/27/2026 1:05:08 PM");
  EXPECT_EQ(ArchiveEntryDateTime(0), 0.0);  // before 1980: no MS-DOS form
}

}  // namespace
}  // namespace platform::archive
