#include "platform/machine/shell_folders.h"

#include <gtest/gtest.h>

#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/text/ansi_case.h"
#include "platform/machine/file_version.h"
#include "platform/machine/test_support.h"

namespace platform::machine {
namespace {

bool isFolder(const std::string& path) {
  uint32_t a = GetFileAttributes(path);
  return a != kInvalidFileAttributes && (a & kFileAttributeDirectory);
}

TEST(MachineLayoutTest, NewRootHasTheWindows7Layout) {
  TestMachine machine;
  for (const char* folder :
       {"C:\\Windows\\System32\\drivers\\etc", "C:\\Windows\\SysWOW64", "C:\\Program Files\\Common Files",
        "C:\\Program Files (x86)\\Common Files", "C:\\Users\\Administrator\\Desktop",
        "C:\\Users\\Administrator\\Documents", "C:\\Users\\Administrator\\AppData\\Roaming",
        "C:\\Users\\Administrator\\AppData\\Local\\Temp", "C:\\Users\\Public\\Desktop", "C:\\ProgramData",
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", "C:\\inetpub\\wwwroot", "D:\\"})
    EXPECT_TRUE(isFolder(folder)) << folder;
  EXPECT_EQ(GetFileAttributes("C:\\ProgramData"), kFileAttributeDirectory | kFileAttributeHidden);
  EXPECT_EQ(GetDriveType("D:\\"), static_cast<uint32_t>(DriveType::CdRom));
  void* old = nullptr;
  Wow64DisableWow64FsRedirection(&old);
  auto winver = readFileVersionInfo(*resolveWindowsPath("C:\\Windows\\System32\\winver.exe"));
  Wow64RevertWow64FsRedirection(old);
  ASSERT_TRUE(winver && winver->readable);
  EXPECT_EQ(winver->fileVersionMS, (6u << 16) | 1u);
  EXPECT_EQ(winver->translations.at(0) & 0xFFFF, 1033u);
}

TEST(MachineLayoutTest, WindowsXpProfileGetsDocumentsAndSettings) {
  Profile xp;
  xp.os.major = 5;
  xp.os.minor = 1;
  xp.os.build = 2600;
  xp.os.csdVersion = "Service Pack 3";
  xp.machine64Bit = false;
  TestMachine machine(xp);
  for (const char* folder : {"C:\\Documents and Settings\\Administrator\\My Documents",
                             "C:\\Documents and Settings\\Administrator\\Local Settings\\Temp",
                             "C:\\Documents and Settings\\All Users\\Application Data"})
    EXPECT_TRUE(isFolder(folder)) << folder;
  EXPECT_FALSE(isFolder("C:\\Windows\\SysWOW64"));
  std::string path;
  EXPECT_EQ(SHGetFolderPath(kCsidlLocalAppData, &path), kSOk);
  EXPECT_EQ(path, "C:\\Documents and Settings\\Administrator\\Local Settings\\Application Data");
  EXPECT_EQ(SHGetFolderPath(kCsidlSystem, &path), kSOk);
  EXPECT_EQ(path, "C:\\Windows\\system32");
  EXPECT_EQ(GetTempPath(), "C:\\Documents and Settings\\Administrator\\Local Settings\\Temp\\");
}

TEST(SpecialFolderTest, AnswersByCsidlForAWow64Process) {
  TestMachine machine;
  struct Case {
    int csidl;
    const char* path;
  } cases[] = {
      {kCsidlDesktop, "C:\\Users\\Administrator\\Desktop"},
      {kCsidlPersonal, "C:\\Users\\Administrator\\Documents"},
      {kCsidlAppData, "C:\\Users\\Administrator\\AppData\\Roaming"},
      {kCsidlLocalAppData, "C:\\Users\\Administrator\\AppData\\Local"},
      {kCsidlCommonAppData, "C:\\ProgramData"},
      {kCsidlCommonDocuments, "C:\\Users\\Public\\Documents"},
      {kCsidlCommonPrograms, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {kCsidlWindows, "C:\\Windows"},
      {kCsidlSystem, "C:\\Windows\\SysWOW64"},
      {kCsidlSystemX86, "C:\\Windows\\SysWOW64"},
      {kCsidlProgramFiles, "C:\\Program Files (x86)"},
      {kCsidlProgramFilesX86, "C:\\Program Files (x86)"},
      {kCsidlProgramFilesCommon, "C:\\Program Files (x86)\\Common Files"},
      {kCsidlFonts, "C:\\Windows\\Fonts"},
      {kCsidlProfile, "C:\\Users\\Administrator"},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(SHGetFolderPath(c.csidl, &path), kSOk) << c.csidl;
    EXPECT_EQ(path, c.path) << c.csidl;
  }
  std::string path;
  EXPECT_EQ(SHGetFolderPath(0x04, &path), kEFail);  // printers: no file-system folder
  EXPECT_EQ(SHGetFolderPath(0x7F, &path), kEInvalidArg);
  EXPECT_EQ(GetTempPath(), "C:\\Users\\Administrator\\AppData\\Local\\Temp\\");
  EXPECT_EQ(ExpandEnvironmentStrings("%ProgramFiles%\\App;%programw6432%;%NOPE%;100%"),
            "C:\\Program Files (x86)\\App;C:\\Program Files;%NOPE%;100%");
}

TEST(SpecialFolderTest, RegistryRedirectsAFolder) {
  TestMachine machine;
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                           0, kKeyAllAccess, &key),
            kErrorSuccess);
  const char value[] = "%USERPROFILE%\\My Own Docs";
  ASSERT_EQ(RegSetValueEx(key, "Personal", RegType::ExpandSz, reinterpret_cast<const uint8_t*>(value), sizeof value),
            kErrorSuccess);
  RegCloseKey(key);
  std::string path;
  EXPECT_EQ(SHGetFolderPath(kCsidlPersonal, &path), kSFalse);  // named, but not there yet
  EXPECT_EQ(path, "C:\\Users\\Administrator\\My Own Docs");
  EXPECT_EQ(SHGetFolderPath(kCsidlPersonal | kCsidlFlagCreate, &path), kSOk);
  EXPECT_TRUE(isFolder(path));
}

TEST(MachineEnvironmentTest, TheRegistryVariablesLayerAsWindowsBuildsAProcessBlock) {
  TestMachine machine;
  auto set = [](HKEY root, const char* key, const char* name, RegType type, const std::string& value) {
    HKEY handle = 0;
    ASSERT_EQ(RegCreateKeyEx(root, key, 0, 0xF003F, &handle), 0);
    ASSERT_EQ(RegSetValueEx(handle, name, type, reinterpret_cast<const uint8_t*>(value.c_str()),
                            static_cast<uint32_t>(value.size() + 1)),
              0);
    RegCloseKey(handle);
  };
  const char* system = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  set(HKEY_LOCAL_MACHINE, system, "QelTools", RegType::ExpandSz, "%SystemRoot%\\Tools");
  set(HKEY_LOCAL_MACHINE, system, "QelBoth", RegType::Sz, "system");
  set(HKEY_CURRENT_USER, "Environment", "QelBoth", RegType::Sz, "user");
  set(HKEY_CURRENT_USER, "Environment", "Path", RegType::Sz, "C:\\UserBin");
  auto value = [](const std::string& name) {
    for (const auto& [k, v] : machineEnvironment())
      if (platform::text::AnsiSameText(k, name)) return v;
    return std::string("<absent>");
  };
  EXPECT_EQ(value("QelTools"), "C:\\Windows\\Tools");
  EXPECT_EQ(value("QelBoth"), "user");
  EXPECT_EQ(value("Path"), "C:\\Windows\\system32;C:\\Windows;C:\\Windows\\System32\\Wbem;"
                           "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\;C:\\UserBin");
  EXPECT_EQ(value("USERNAME"), currentProfile().userName);  // the user's, not the system key's SYSTEM
  EXPECT_EQ(ExpandEnvironmentStrings("%QELTOOLS%\\x"), "C:\\Windows\\Tools\\x");
}

}  // namespace
}  // namespace platform::machine
