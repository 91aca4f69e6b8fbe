#include "actions/services/system_info.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine/accounts.h"
#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/test_support.h"

namespace actions {
namespace {

namespace machine = platform::machine;

machine::Profile windows98(uint32_t build, std::string csd) {
  machine::Profile p;
  p.os.platformId = 1;
  p.os.major = 4;
  p.os.minor = 10;
  p.os.build = build;
  p.os.csdVersion = std::move(csd);
  p.machine64Bit = false;
  return p;
}

void putFile(const std::string& windowsPath, const std::vector<uint8_t>& bytes) {
  auto host = *machine::resolveWindowsPath(windowsPath);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(SystemInfoTest, OsVersionAndServicePack) {
  struct Case {
    machine::Profile profile;
    bool nt;
    int major, minor, sp;
  };
  machine::Profile win7;
  machine::Profile sp10 = win7;
  sp10.os.csdVersion = "Service Pack 10";
  machine::Profile sp2 = win7;
  sp2.os.csdVersion = "Service Pack 2, v.3244";  // the build digits do not count
  machine::Profile bare = win7;
  bare.os.csdVersion = "SP3";
  machine::Profile rtm = win7;
  rtm.os.csdVersion = "";
  Case cases[] = {
      {win7, true, 6, 1, 1},   {sp10, true, 6, 1, 10},
      {sp2, true, 6, 1, 2},    {rtm, true, 6, 1, 0},    {bare, true, 6, 1, 3},
      {windows98(2222, " A "), false, 4, 11, 0}, {windows98(1998, ""), false, 4, 10, 0},
  };
  for (const auto& c : cases) {
    machine::TestMachine m(c.profile, false);
    machine::setCurrentProfile(c.profile);
    bool nt = false;
    int major = 0, minor = 0, sp = -1;
    QueryOSVersion(nt, major, minor, sp);
    EXPECT_EQ(nt, c.nt);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor) << c.profile.os.build;
    EXPECT_EQ(sp, c.sp) << c.profile.os.csdVersion;
  }
}

TEST(SystemInfoTest, FileVersionsFromVersionResources) {
  machine::TestMachine m;
  machine::VersionResourceSpec spec;
  spec.major = 2;
  spec.minor = 5;
  spec.release = 301;
  spec.build = 7;
  auto image = machine::buildVersionPeImage(spec);
  putFile("C:\\App\\lib.dll", image);
  putFile("C:\\App\\cut.dll", std::vector<uint8_t>(image.begin(), image.begin() + 0x200 + 96));
  putFile("C:\\App\\plain.txt", {'h', 'i'});
  int major, minor, release, build;
  uint32_t ms, ls;
  EXPECT_TRUE(QueryFileVersion("c:\\app\\LIB.DLL", major, minor, release, build, ms, ls));
  EXPECT_EQ((std::vector<int>{major, minor, release, build}), (std::vector<int>{2, 5, 301, 7}));
  EXPECT_EQ(ms, 0x00020005u);
  EXPECT_EQ(ls, (301u << 16) | 7u);
  EXPECT_TRUE(QueryFileVersion("C:\\App\\cut.dll", major, minor, release, build, ms, ls));
  EXPECT_EQ(ms | ls | uint32_t(major | minor | release | build), 0u);
  EXPECT_FALSE(QueryFileVersion("C:\\App\\plain.txt", major, minor, release, build, ms, ls));
  EXPECT_FALSE(QueryFileVersion("C:\\App\\missing.dll", major, minor, release, build, ms, ls));
  EXPECT_EQ(ms, 0u);
}

TEST(SystemInfoTest, LanguageComesFromWinver) {
  machine::Profile german;
  german.languageId = 1031;
  machine::TestMachine m(german);
  std::string name;
  int id = 0;
  QuerySystemLanguage(name, id);
  EXPECT_EQ(id, 1031);
  EXPECT_EQ(name, "German (Germany)");
}

TEST(SystemInfoTest, FoldersFollowTheRegistryView) {
  machine::TestMachine m;
  InitializeSystemInfo();
  EXPECT_EQ(registryViewFlag(), kRegistryView32);
  EXPECT_EQ(WorkFolder(), "C:\\Users\\Administrator\\AppData\\Local\\Crossmere\\");
  EXPECT_NE(machine::GetFileAttributes(WorkFolder()), machine::kInvalidFileAttributes);
  EXPECT_EQ(GetSpecialFolder(machine::kCsidlProgramFiles), "C:\\Program Files (x86)\\");
  setRegistryViewFlag(kRegistryView64);
  EXPECT_EQ(GetSpecialFolder(machine::kCsidlProgramFiles), "C:\\Program Files\\");
  EXPECT_EQ(GetSpecialFolder(machine::kCsidlProgramFilesCommon), "C:\\Program Files\\Common Files\\");
  setRegistryViewFlag(kRegistryView32);
  EXPECT_EQ(GetSpecialFolder(machine::kCsidlPersonal), "C:\\Users\\Administrator\\Documents\\");
  EXPECT_EQ(GetSpecialFolder(0x04), "");
  EXPECT_EQ(QueryBootDir(), "C:\\");

  // Start screen: nothing before Windows 8, the registry's relative path, then the folder itself.
  EXPECT_EQ(GetStartScreenFolder(), "");
  machine::HKEY key = 0;
  ASSERT_EQ(machine::RegCreateKeyEx(machine::HKEY_LOCAL_MACHINE,
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FolderDescriptions\\"
                                    "{A3918781-E5F2-4890-B3D9-A7E54332328C}",
                                    0, machine::kKeyAllAccess | kRegistryView32, &key),
            machine::kErrorSuccess);
  const char rel[] = "Microsoft\\Windows\\Application Shortcuts";
  machine::RegSetValueEx(key, "RelativePath", machine::RegType::Sz, reinterpret_cast<const uint8_t*>(rel), sizeof rel);
  machine::RegCloseKey(key);
  EXPECT_EQ(GetStartScreenFolder(), "C:\\Users\\Administrator\\AppData\\Local\\Microsoft\\Windows\\Application Shortcuts\\");
  ASSERT_TRUE(machine::CreateDirectory("C:\\Users\\Administrator\\AppData\\Local\\Microsoft\\Windows\\Immersive Application Shortcuts"));
  EXPECT_EQ(GetStartScreenFolder(),
            "C:\\Users\\Administrator\\AppData\\Local\\Microsoft\\Windows\\Immersive Application Shortcuts\\");
}

// Without the registry's ProgramFilesDir and CommonFilesDir the program folders come from the shell, as it
// names them (no backslash added), like every other folder.
TEST(SystemInfoTest, ProgramFoldersFallBackToTheShellsFolderPath) {
  machine::TestMachine m;
  InitializeSystemInfo();
  machine::HKEY key = 0;
  ASSERT_EQ(machine::RegOpenKeyEx(machine::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0,
                                  machine::kKeyAllAccess | kRegistryView32, &key),
            machine::kErrorSuccess);
  ASSERT_EQ(machine::RegDeleteValue(key, "ProgramFilesDir"), machine::kErrorSuccess);
  ASSERT_EQ(machine::RegDeleteValue(key, "CommonFilesDir"), machine::kErrorSuccess);
  machine::RegCloseKey(key);
  for (const int csidl : {machine::kCsidlProgramFiles, machine::kCsidlProgramFilesCommon}) {
    std::string named;
    machine::SHGetFolderPath(csidl, &named);
    EXPECT_FALSE(named.empty());
    EXPECT_EQ(GetSpecialFolder(csidl), named) << csidl;
  }
}

TEST(SystemInfoTest, LongShortPathsAndCompression) {
  machine::TestMachine m;
  EXPECT_EQ(ExpandLongPath("\"C:\\PROGRA~1\\COMMON~1\\\""), "C:\\Program Files\\Common Files");
  EXPECT_EQ(ExpandLongPath("c:\\users\\ADMINI~1\\documents"), "c:\\Users\\Administrator\\Documents");
  EXPECT_EQ(ExpandLongPath("\"C:\\PROGRA~1\\NoSuch\\\""), "C:\\PROGRA~1\\NoSuch");
  EXPECT_EQ(ExpandLongPath("C:\\"), "C:");
  machine::SetCurrentDirectory("C:\\Users");
  EXPECT_EQ(ExpandLongPath("administrator"), "Administrator");
  EXPECT_EQ(GetShortPath("C:\\Program Files\\Common Files"), "C:\\PROGRA~1\\COMMON~1");
  EXPECT_EQ(GetShortPath("C:\\Nowhere"), "");
  SetNtfsCompression("C:\\Users\\Public", true);
  EXPECT_TRUE(machine::GetFileAttributes("C:\\Users\\Public") & machine::kFileAttributeCompressed);
  SetNtfsCompression("C:\\Users\\Public", false);
  EXPECT_FALSE(machine::GetFileAttributes("C:\\Users\\Public") & machine::kFileAttributeCompressed);
  SetNtfsCompression("C:\\Nowhere", true);  // reports nothing
}

TEST(SystemInfoTest, CdRomDrivesUsersAndGroups) {
  machine::TestMachine m;
  EXPECT_EQ(FindCdRomDrive(), "D:\\");
  auto ns = machine::currentFileNamespace();
  auto drives = ns->drives();
  drives.set({'E', machine::DriveType::CdRom, "drives/E", "", 0});
  ns->setDrives(drives);
  EXPECT_EQ(FindCdRomDrive(), "D:\\");
  drives.remove('D');
  drives.remove('E');
  ns->setDrives(drives);
  EXPECT_EQ(FindCdRomDrive(), "");

  EXPECT_EQ(QueryComputerName(), "QUILLON-PC");
  EXPECT_EQ(QueryUserName(true), "Administrator");
  EXPECT_EQ(QueryUserName(false), "QUILLON-PC");
  std::string owner, org;
  QueryRegisteredOwner(owner, org);
  EXPECT_EQ(owner, "Administrator");
  EXPECT_TRUE(IsAdminsMember() && IsUsersMember() && !IsGuestsMember() && !IsPowerUsersMember());
  EXPECT_TRUE(IsElevatedAdmin());

  machine::Profile p = machine::currentProfile();
  p.elevated = false;
  machine::setCurrentProfile(p);
  EXPECT_FALSE(IsProcessElevated());
  EXPECT_FALSE(IsElevatedAdmin());
  p.os.major = 5;  // before Vista there is no elevation to read
  machine::setCurrentProfile(p);
  EXPECT_FALSE(IsProcessElevated());
  EXPECT_TRUE(IsElevatedAdmin());
  // Both come from the accounts and the token: a user outside Administrators is neither, whatever the profile's
  // elevation says.
  p = machine::Profile{};
  p.administrator = false;
  machine::setCurrentProfile(p);
  machine::accounts::syncProfileUser();
  EXPECT_FALSE(IsAdminsMember());
  EXPECT_FALSE(IsProcessElevated());
  EXPECT_FALSE(IsElevatedAdmin());

  machine::setCurrentProfile(windows98(2222, ""));
  EXPECT_TRUE(IsAdminsMember());
  EXPECT_FALSE(IsUsersMember() || IsGuestsMember() || IsPowerUsersMember());
  EXPECT_TRUE(IsElevatedAdmin());
  EXPECT_EQ(QueryUserName(false), "");
}

TEST(SystemInfoTest, ScreenColoursAndMemory) {
  machine::Profile p;
  p.screenWidth = 1920;
  p.screenHeight = 1200;
  p.colorDepth = 16;
  machine::TestMachine m(p, false);
  machine::setCurrentProfile(p);
  int w = 0, h = 0, bits = 0;
  QueryScreenSize(w, h);
  QueryDisplayColors(bits);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1200);
  EXPECT_EQ(bits, 16);
  int64_t totalPhys, totalPage, totalVirtual, freePhys, freePage, freeVirtual;
  QueryMemoryStatus(true, totalPhys, totalPage, totalVirtual);
  QueryMemoryStatus(false, freePhys, freePage, freeVirtual);
  EXPECT_GT(totalPhys, 0);
  EXPECT_LE(totalPhys, 0xFFFFFFFFLL);
  EXPECT_LE(freePhys, totalPhys);
  EXPECT_GE(totalPage, totalPhys);
  EXPECT_EQ(totalVirtual, 0x7FFE0000LL);  // a 32-bit process's user address space
  EXPECT_LT(freeVirtual, totalVirtual);
}

}  // namespace
}  // namespace actions
