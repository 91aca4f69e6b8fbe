#include "platform/machine/shell_link.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {
namespace {

TEST(ShellLinkTest, WritesAFileExplorerReadsAndReadsItBack) {
  TestMachine machine;
  ASSERT_EQ(SHCreateDirectoryEx("C:\\Program Files\\Tessaly"), 0u);
  {
    std::ofstream(*resolveWindowsPath("C:\\Program Files\\Tessaly\\Plinth.exe")) << "program";
  }
  ShellLink link;
  link.target = "C:\\Program Files\\Tessaly\\Plinth.exe";
  link.workingDirectory = "C:\\Program Files\\Tessaly";
  link.arguments = "CNString, \"Caf\xE9\", localhost";
  link.description = "Configure the database";
  link.iconLocation = "C:\\Program Files\\Tessaly\\Plinth.exe";
  link.iconIndex = 2;
  link.showCommand = kShowMaximized;
  std::string error;
  ASSERT_TRUE(saveShellLink("C:\\Program Files\\Tessaly\\Configure.lnk", link, &error)) << error;

  std::ifstream in(*resolveWindowsPath("C:\\Program Files\\Tessaly\\Configure.lnk"), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 0x4Cu);
  EXPECT_EQ(bytes[0], 0x4C);
  EXPECT_EQ(bytes[4], 0x01);                     // the link class id begins 00021401
  EXPECT_EQ(bytes[0x14] & 0xFF, 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80);  // the flags that apply

  auto back = loadShellLink("c:\\program files\\tessaly\\configure.lnk", &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->target, link.target);
  EXPECT_EQ(back->workingDirectory, link.workingDirectory);
  EXPECT_EQ(back->arguments, link.arguments);  // a Windows-1252 letter survives the UTF-16 strings
  EXPECT_EQ(back->description, link.description);
  EXPECT_EQ(back->iconLocation, link.iconLocation);
  EXPECT_EQ(back->iconIndex, 2);
  EXPECT_EQ(back->showCommand, kShowMaximized);
  EXPECT_EQ(back->relativePath, ".\\Plinth.exe");
  EXPECT_EQ(back->targetSize, 7u);
  EXPECT_EQ(back->driveType, 3u);  // fixed
  EXPECT_NE(back->writeTime, 0u);
}

TEST(ShellLinkTest, KeepsExtraDataBlocksAndRefusesWhatIsNoLink) {
  ShellLink link;
  link.target = "D:\\setup.exe";
  link.extraData.push_back({0xA0000009, {1, 2, 3, 4, 5}});
  auto back = decodeShellLink(encodeShellLink(link));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->extraData.size(), 1u);
  EXPECT_EQ(back->extraData[0].signature, 0xA0000009u);
  EXPECT_EQ(back->extraData[0].data, (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  std::string error;
  std::vector<uint8_t> bytes = encodeShellLink(link);
  EXPECT_FALSE(decodeShellLink(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40), &error));
  EXPECT_FALSE(error.empty());
  bytes[5] ^= 0xFF;
  EXPECT_FALSE(decodeShellLink(bytes, &error));
  bytes = encodeShellLink(link);
  bytes.resize(bytes.size() - 6);  // the extra block cut short
  EXPECT_FALSE(decodeShellLink(bytes, &error));
}

TEST(ShellLinkTest, ARelativePathClimbsOutOfTheLinkFolder) {
  TestMachine machine;
  ASSERT_EQ(SHCreateDirectoryEx("C:\\Links"), 0u);
  ShellLink link;
  link.target = "C:\\Apps\\Tool\\tool.exe";
  ASSERT_TRUE(saveShellLink("C:\\Links\\tool.lnk", link));
  auto back = loadShellLink("C:\\Links\\tool.lnk");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->relativePath, "..\\Apps\\Tool\\tool.exe");
  EXPECT_EQ(back->targetSize, 0u);  // the target does not exist
  EXPECT_FALSE(saveShellLink("C:\\Missing\\tool.lnk", link));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

}  // namespace
}  // namespace platform::machine
