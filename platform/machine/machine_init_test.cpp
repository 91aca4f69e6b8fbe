#include "platform/machine/machine_init.h"

#include <gtest/gtest.h>

#include "platform/machine/registry.h"
#include "platform/machine/test_support.h"

namespace platform::machine {
namespace {

// A value as text: strings without their terminator, DWORDs in decimal; "<missing>" when absent.
std::string read(HKEY root, std::string_view path, std::string_view name, uint32_t view = kKeyWow64_64Key) {
  HKEY key = 0;
  if (RegOpenKeyEx(root, path, 0, kKeyRead | view, &key) != kErrorSuccess) return "<missing>";
  RegType type{};
  uint32_t size = 0;
  std::string data;
  long status = RegQueryValueEx(key, name, &type, nullptr, &size);
  data.resize(size);
  if (status == kErrorSuccess) status = RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t*>(data.data()), &size);
  RegCloseKey(key);
  if (status != kErrorSuccess) return "<missing>";
  if (type == RegType::Dword) return std::to_string(*reinterpret_cast<const uint32_t*>(data.data()));
  if (!data.empty() && data.back() == '\0') data.pop_back();
  return data;
}

constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kNt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

TEST(MachineInit, TheDefaultMachineHoldsWhatWindows7SP1x64Holds) {
  TestMachine machine;
  struct Case { HKEY root; const char* path; const char* name; uint32_t view; const char* expected; };
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", kKeyWow64_64Key, "C:\\Program Files"},
      {HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", kKeyWow64_32Key, "C:\\Program Files (x86)"},
      {HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", 0, "C:\\Program Files (x86)"},  // 32-bit engine
      {HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir", kKeyWow64_32Key, "C:\\Program Files (x86)\\Common Files"},
      {HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir (x86)", kKeyWow64_64Key, "C:\\Program Files (x86)"},
      {HKEY_LOCAL_MACHINE, kNt, "CurrentVersion", kKeyWow64_32Key, "6.1"},
      {HKEY_LOCAL_MACHINE, kNt, "CurrentBuildNumber", kKeyWow64_64Key, "7601"},
      {HKEY_LOCAL_MACHINE, kNt, "CSDVersion", kKeyWow64_64Key, "Service Pack 1"},
      {HKEY_LOCAL_MACHINE, kNt, "ProductName", kKeyWow64_32Key, "Windows 7 Professional"},
      {HKEY_LOCAL_MACHINE, kNt, "SystemRoot", kKeyWow64_64Key, "C:\\Windows"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion", 0, "7"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\InetStp", "MinorVersion", kKeyWow64_64Key, "5"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot", 0, "%SystemDrive%\\inetpub\\wwwroot"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\.NETFramework", "InstallRoot", kKeyWow64_32Key,
       "C:\\Windows\\Microsoft.NET\\Framework\\"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\.NETFramework", "InstallRoot", kKeyWow64_64Key,
       "C:\\Windows\\Microsoft.NET\\Framework64\\"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v2.0", "50727", 0, "50727-50727"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v4.0", "30319", 0, "30319-30319"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v1.1", "4322", 0, "<missing>"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full", "Install", 0, "1"},
      {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", "ComputerName", 0,
       "QUILLON-PC"},
      {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\Environment", "ComSpec", 0,
       "%SystemRoot%\\system32\\cmd.exe"},
      {HKEY_CURRENT_USER, "Environment", "TEMP", 0, "%USERPROFILE%\\AppData\\Local\\Temp"},
      {HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\", "AppData", 0,
       "C:\\Users\\Administrator\\AppData\\Roaming"},
      {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", "Personal", 0,
       "%USERPROFILE%\\Documents"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Common AppData",
       0, "C:\\ProgramData"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", 0, "8.0.7601.17514"},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", 0, "C:\\"},
      {HKEY_LOCAL_MACHINE,
       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FolderDescriptions\\"
       "{A3918781-E5F2-4890-B3D9-A7E54332328C}",
       "RelativePath", 0, "<missing>"},  // before Windows 8
  };
  for (const auto& c : cases)
    EXPECT_EQ(read(c.root, c.path, c.name, c.view), c.expected) << c.path << " " << c.name << " view " << c.view;
}

TEST(MachineInit, TheProfileChoosesWhatIsWritten) {
  Profile p;
  p.os = {5, 1, 2600, 2, "Service Pack 3", 3, 0, ProductType::Workstation, 0x0100};
  p.machine64Bit = false;
  p.iisVersion = "";
  p.dotNetVersions = {"1.1"};
  p.userName = "Kim";
  TestMachine machine(p);
  EXPECT_EQ(read(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", kKeyWow64_32Key), "C:\\Program Files");
  EXPECT_EQ(read(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir (x86)"), "<missing>");
  EXPECT_EQ(read(HKEY_LOCAL_MACHINE, kNt, "ProductName"), "Windows XP");
  EXPECT_EQ(read(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\InetStp", "MajorVersion"), "<missing>");
  EXPECT_EQ(read(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\.NETFramework\\Policy\\v1.1", "4322"), "3706-4322");
  EXPECT_EQ(read(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData"),
            "C:\\Documents and Settings\\Kim\\Application Data");
  EXPECT_EQ(machineFolders(p).userTemp, "C:\\Documents and Settings\\Kim\\Local Settings\\Temp");
}

TEST(MachineInit, ANonElevatedProfileStillGetsItsMachineKeys) {
  Profile p;
  p.elevated = false;
  TestMachine machine(p);
  EXPECT_EQ(read(HKEY_LOCAL_MACHINE, kNt, "CurrentVersion"), "6.1");
}

}  // namespace
}  // namespace platform::machine

namespace platform::machine {
namespace {

TEST(MachineInit, AProfileWithoutIisTakesTheWebServerKeysAway) {
  TestMachine machine;  // IIS 7.5
  Profile without;
  without.iisVersion = "";
  initializeMachine(without);
  for (uint32_t view : {kKeyWow64_64Key, kKeyWow64_32Key}) {
    HKEY key = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\InetStp", 0, kKeyRead | view, &key),
              kErrorFileNotFound)
        << view;
  }
}

}  // namespace
}  // namespace platform::machine
