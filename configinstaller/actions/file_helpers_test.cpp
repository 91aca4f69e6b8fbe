#include "configinstaller/actions/file_helpers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/com/error.h"
#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"

namespace configinstaller {
namespace {

namespace m = platform::machine;

TEST(ParseFileNameTest, TakesWhatFollowsTheLastBackslash) {
  const std::pair<const char*, const char*> cases[] = {{"C:\\setup\\update.sql", "update.sql"},
                                                       {"update.sql", "update.sql"},
                                                       {"C:\\setup\\", ""},
                                                       {"C:/setup/update.sql", "C:/setup/update.sql"},
                                                       {"", ""}};
  for (auto [path, name] : cases) EXPECT_EQ(modFile::ParseFileName(path), name) << path;
}

class FileHelpersTest : public ::testing::Test {
 protected:
  m::TestMachine machine;
  void Write(const std::string& winPath, const std::string& text) {
    std::ofstream(*m::resolveWindowsPath(winPath), std::ios::binary) << text;
  }
};

TEST_F(FileHelpersTest, FileExistsMatchesNormalFilesOnly) {
  ASSERT_TRUE(m::CreateDirectory("C:\\Plinth"));
  Write("C:\\Plinth\\a.xml", "<a/>");
  Write("C:\\Plinth\\hidden.xml", "<h/>");
  ASSERT_TRUE(m::SetFileAttributes("C:\\Plinth\\hidden.xml", m::kFileAttributeHidden));
  Write("C:\\Plinth\\system.dat", "s");
  ASSERT_TRUE(m::SetFileAttributes("C:\\Plinth\\system.dat", m::kFileAttributeSystem));
  const std::pair<const char*, bool> cases[] = {
      {"", false},  {"   ", false}, {"C:\\Plinth\\a.xml", true},     {"c:\\plinth\\A.XML", true},
      {"C:\\Plinth", false},        {"C:\\Plinth\\hidden.xml", false}, {"C:\\Plinth\\system.dat", false},
      {"C:\\Plinth\\*.xml", true},  {"C:\\Plinth\\*.dat", false},   {"C:\\Nowhere\\a.xml", false},
      {"C:\\Plinth\\missing.xml", false}};
  for (auto [name, exists] : cases) EXPECT_EQ(modFile::FileExists(name), exists) << "\"" << name << "\"";
}

TEST_F(FileHelpersTest, WriteTextFileReplacesContentAndEndsWithCrLf) {
  ASSERT_TRUE(m::CreateDirectory("C:\\Temp2"));
  Write("C:\\Temp2\\x.bat", "old content that is longer");
  modFile::WriteTextFile("C:\\Temp2\\x.bat", "net stop w3svc");
  std::ifstream in(*m::resolveWindowsPath("C:\\Temp2\\x.bat"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "net stop w3svc\r\n");
  try {
    modFile::WriteTextFile("C:\\NoSuchFolder\\x.bat", "echo");
    FAIL();
  } catch (const platform::com::ComError& e) {
    EXPECT_EQ(e.source(), "*modFile.WriteTextFile Line #: 102");
    EXPECT_NE(e.description().find("\r\nFile Name: C:\\NoSuchFolder\\x.bat\r\nText: echo"), std::string::npos);
  }
}

TEST(SysHelpersTest, MessagesTerminatorsAndUserName) {
  EXPECT_EQ(modSys::SysGetErrorText(2), "The system cannot find the file specified.\r\n");
  EXPECT_EQ(modSys::SysGetErrorText(987654), "Error code 987654 not found.");
  // The machine's table: the service manager's errors too.
  EXPECT_EQ(modSys::SysGetErrorText(1060), "The specified service does not exist as an installed service.\r\n");
  EXPECT_EQ(modSys::SysGetErrorText(1326), "Logon failure: unknown user name or bad password.\r\n");
  EXPECT_EQ(modSys::StrStripTerminator("abc"), "abc");
  EXPECT_EQ(modSys::StrStripTerminator(std::string("\0abc", 4)), "");
  EXPECT_EQ(modSys::StrStripTerminator(std::string("ab\0c", 4)), "ab");
  for (auto [name, expected] : {std::pair<std::string, std::string>{"SYSTEM", "SYSTEM"},
                                {std::string(49, 'u'), std::string(49, 'u')},
                                {std::string(50, 'u'), ""}}) {
    m::Profile p;
    p.userName = name;
    m::TestMachine machine(p);
    EXPECT_EQ(modSys::SysGetUserName(), expected);
  }
}

}  // namespace
}  // namespace configinstaller
