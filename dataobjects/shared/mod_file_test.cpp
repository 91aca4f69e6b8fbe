#include "dataobjects/shared/mod_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/error.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace dataobjects {
namespace {

namespace fs = std::filesystem;
using platform::com::ComError;

class ReadTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = *platform::machine::resolveWindowsPath("C:\\Data");
    fs::create_directories(folder_ / "Sub");
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  static ComError failure(std::string_view name) {
    try {
      modFile::ReadTextFile(name, true);
    } catch (const ComError& e) {
      return e;
    }
    ADD_FAILURE() << "no error for " << name;
    return ComError(0);
  }

  platform::machine::TestMachine machine_;
  fs::path folder_;
};

TEST_F(ReadTextFileTest, ReadsWholeFileAsStoredWithWindows1252BecomingUtf8) {
  // Line breaks of every kind, a NUL, Windows-1252 letters and the euro sign, no final line break.
  write("batch.sql", std::string("select 1\r\ngo\nx\r\0caf\xE9 \x80 \xA0", 24));
  EXPECT_EQ(modFile::ReadTextFile("C:\\Data\\batch.sql", true),
            std::string("select 1\r\ngo\nx\r\0caf\xC3\xA9 \xE2\x82\xAC \xC2\xA0", 28));
  // Names resolve without regard to case, with forward slashes, and relative to the current folder's drive.
  EXPECT_EQ(modFile::ReadTextFile("c:/DATA/BATCH.SQL", true).substr(0, 8), "select 1");
  EXPECT_EQ(modFile::ReadTextFile("\\data\\batch.sql", true).substr(0, 8), "select 1");
}

TEST_F(ReadTextFileTest, EmptyFileGivesEmptyText) {
  write("empty.txt", "");
  EXPECT_EQ(modFile::ReadTextFile("C:\\Data\\empty.txt", true), "");
}

TEST_F(ReadTextFileTest, LargeFileIsReadToItsEnd) {
  std::string big(300000, 'a');
  big[299999] = 'z';
  write("big.txt", big);
  EXPECT_EQ(modFile::ReadTextFile("C:\\Data\\big.txt", true), big);
}

TEST_F(ReadTextFileTest, FailuresCarryTheFileErrorTheShortSourceAndTheName) {
  struct Case {
    std::string name;
    int32_t number;
    std::string description;
  };
  const Case cases[] = {
      {"C:\\Data\\missing.txt", 53, "File not found"},
      {"C:\\NoSuchFolder\\x.txt", 76, "Path not found"},
      {"Q:\\x.txt", 76, "Path not found"},
      {"C:\\Data\\Sub", 75, "Path/File access error"},
      {"C:\\Data\\bad|name.txt", 52, "Bad file name or number"},
  };
  for (const Case& c : cases) {
    ComError e = failure(c.name);
    EXPECT_EQ(e.number(), c.number) << c.name;
    EXPECT_EQ(e.description(), c.description + "\r\nFile: " + c.name) << c.name;
    EXPECT_EQ(e.source(), "*modFile.ReadTextFile Line #: 100") << c.name;
  }
}

}  // namespace
}  // namespace dataobjects
