#include "platform/machine/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(*resolveWindowsPath(path), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(IniFileTest, ProfileStringsReadAndWriteSectionsAndKeysIgnoringCase) {
  TestMachine machine;
  std::ofstream(*resolveWindowsPath("C:\\App.ini"), std::ios::binary)
      << "; settings\r\n[Main]\r\nName = \"Quoted value\"\r\nCount=3\r\n\r\n[Other]\r\nx=1\r\n";
  EXPECT_EQ(GetPrivateProfileString("main", "NAME", "def", "C:\\App.ini"), "Quoted value");
  EXPECT_EQ(GetPrivateProfileString("Main", "Missing", "def", "C:\\App.ini"), "def");
  EXPECT_EQ(GetPrivateProfileString("Main", "x", "def", "C:\\App.ini"), "def");  // another section's key
  EXPECT_EQ(GetPrivateProfileKeys("MAIN", "C:\\App.ini"), (std::vector<std::string>{"Name", "Count"}));

  ASSERT_TRUE(WritePrivateProfileString("MAIN", "count", "4", "C:\\App.ini"));   // replaced in place
  ASSERT_TRUE(WritePrivateProfileString("Main", "Added", "yes", "C:\\App.ini"));  // after the last key
  ASSERT_TRUE(WritePrivateProfileString("New", "k", "v", "C:\\App.ini"));         // a new section at the end
  EXPECT_EQ(Read("C:\\App.ini"), "; settings\r\n[Main]\r\nName = \"Quoted value\"\r\ncount=4\r\nAdded=yes\r\n\r\n"
                                 "[Other]\r\nx=1\r\n[New]\r\nk=v\r\n");
  ASSERT_TRUE(DeletePrivateProfileKey("main", "ADDED", "C:\\App.ini"));
  ASSERT_TRUE(DeletePrivateProfileSection("other", "C:\\App.ini"));
  EXPECT_EQ(Read("C:\\App.ini"), "; settings\r\n[Main]\r\nName = \"Quoted value\"\r\ncount=4\r\n\r\n[New]\r\nk=v\r\n");
}

TEST(IniFileTest, ABareFileNameIsInTheWindowsFolderAsWininitIs) {
  TestMachine machine;
  ASSERT_TRUE(WritePrivateProfileString("Rename", "NUL", "C:\\PROGRA~1\\OLD.DLL", "wininit.ini"));
  EXPECT_EQ(Read("C:\\Windows\\wininit.ini"), "[Rename]\r\nNUL=C:\\PROGRA~1\\OLD.DLL\r\n");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", "C:\\Missing\\x.ini"));
}

}  // namespace
}  // namespace platform::machine
