// Files copied over what is already on the machine: versions read from the files there, companions, the
// user's changes, and the minor upgrade (a new package of an installed product with REINSTALLMODE=vomus).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/database_api.h"
#include "platform/msi/installer.h"
#include "platform/msi/msi_test_support.h"
#include "platform/msi/registration.h"

namespace platform::msi {
namespace {

namespace m = platform::machine;
using testing::machineSnapshot;
using testing::snapshotDifference;

constexpr const char* kProduct = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kBin = "C:\\Program Files (x86)\\Demo\\bin\\";

std::string contentOf(const std::string& windowsPath) {
  auto host = m::resolveWindowsPath(windowsPath);
  std::ifstream in(*host, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const std::string& windowsPath, const std::string& bytes) {
  m::SHCreateDirectoryEx(windowsPath.substr(0, windowsPath.rfind('\\')));
  std::ofstream(*m::resolveWindowsPath(windowsPath), std::ios::binary) << bytes;
}

std::string versionedImage(uint16_t major) {
  m::VersionResourceSpec spec;
  spec.major = major;
  std::vector<uint8_t> image = m::buildVersionPeImage(spec);
  return std::string(image.begin(), image.end());
}

class FileReplacement : public ::testing::Test {
 protected:
  std::string build(const std::string& name) {
    std::filesystem::path out = m::testTempFolder() / "packages" /
                                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return testing::placeInMachine(testing::buildPackage(name, out), "C:\\setup\\" + name + ".msi");
  }
  m::TestMachine machine_;
};

// tool.dll says it is version 2.0 and readme.txt is its companion. A version 3.0 file on the machine stays
// under "o" and "e" and goes under "d"; the companion follows it, over the user's change.
TEST_F(FileReplacement, VersionsOnTheMachineAndCompanionFiles) {
  const std::string package = build("basic");
  testing::runSql(package, {"UPDATE `File` SET `Version` = '2.0.0.0' WHERE `File` = 'tool.dll'",
                            "UPDATE `File` SET `Version` = 'tool.dll' WHERE `File` = 'readme.txt'"});
  const std::string tool = std::string(kBin) + "tool.dll", readme = std::string(kBin) + "readme.txt";
  const std::string newer = versionedImage(3);
  write(tool, newer);
  ASSERT_EQ(MsiInstallProduct(package, "ALLUSERS=1"), kErrorSuccess);
  EXPECT_EQ(contentOf(tool), newer);           // the newer version on the machine stays
  EXPECT_EQ(contentOf(readme), "read me\r\n");  // a missing companion is copied all the same
  write(readme, "my notes");
  for (const char* mode : {"omus", "emus"}) {
    ASSERT_EQ(MsiReinstallProduct(kProduct, mode), kErrorSuccess) << mode;
    EXPECT_EQ(contentOf(tool), newer) << mode;
    EXPECT_EQ(contentOf(readme), "my notes") << mode;
  }
  ASSERT_EQ(MsiReinstallProduct(kProduct, "dmus"), kErrorSuccess);
  EXPECT_EQ(contentOf(tool), "tool bytes\n");
  EXPECT_EQ(contentOf(readme), "read me\r\n");
  // An older version on the machine is replaced by the default rules.
  write(tool, versionedImage(1));
  ASSERT_EQ(MsiReinstallProduct(kProduct, ""), kErrorSuccess);
  EXPECT_EQ(contentOf(tool), "tool bytes\n");
}

// A repair with the default "omus" keeps a file the user changed and brings back a missing one; "a" replaces
// both; "c" replaces a changed file that carries the checksum bit and only that one.
TEST_F(FileReplacement, RepairKeepsTheUsersChangesUnlessTheModeSaysOtherwise) {
  const std::string package = build("basic");
  testing::runSql(package, {"UPDATE `File` SET `Attributes` = 1024 WHERE `File` = 'readme.txt'"});
  const std::string tool = std::string(kBin) + "tool.dll", readme = std::string(kBin) + "readme.txt";
  ASSERT_EQ(MsiInstallProduct(package, "ALLUSERS=1"), kErrorSuccess);
  write(tool, "my tool");
  write(readme, "damaged");
  ASSERT_EQ(MsiReinstallProduct(kProduct, "omus"), kErrorSuccess);
  EXPECT_EQ(contentOf(tool), "my tool");
  EXPECT_EQ(contentOf(readme), "damaged");
  ASSERT_EQ(MsiReinstallProduct(kProduct, "c"), kErrorSuccess);
  EXPECT_EQ(contentOf(tool), "my tool");
  EXPECT_EQ(contentOf(readme), "read me\r\n");
  ASSERT_TRUE(m::DeleteFile(tool));
  ASSERT_EQ(MsiReinstallProduct(kProduct, "p"), kErrorSuccess);
  EXPECT_EQ(contentOf(tool), "tool bytes\n");
  write(tool, "my tool again");
  ASSERT_EQ(MsiReinstallProduct(kProduct, "amus"), kErrorSuccess);
  EXPECT_EQ(contentOf(tool), "tool bytes\n");
  // A file whose last write is later than its installation is the user's, whatever its content.
  const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
  std::filesystem::last_write_time(*m::resolveWindowsPath(tool), later);
  ASSERT_EQ(MsiReinstallProduct(kProduct, "omus"), kErrorSuccess);
  EXPECT_EQ(std::filesystem::last_write_time(*m::resolveWindowsPath(tool)), later);
}

// A repair rewrites the package's registry values of HKLM and HKCR with "m" and those of HKCU and HKU with "u".
TEST_F(FileReplacement, RegistryLettersRewriteTheirOwnHives) {
  const std::string package = build("basic");
  testing::runSql(package, {"INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) "
                            "VALUES ('UserValue', 1, 'Software\\Demo', 'Theme', 'light', 'Main')"});
  ASSERT_EQ(MsiInstallProduct(package, "ALLUSERS=1"), kErrorSuccess);
  auto set = [](m::HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    m::HKEY h = 0;
    ASSERT_EQ(m::RegOpenKeyEx(root, key, 0, m::kKeyAllAccess | m::kKeyWow64_32Key, &h), 0);
    m::RegSetValueEx(h, name, m::RegType::Sz, reinterpret_cast<const uint8_t*>(value.c_str()),
                     static_cast<uint32_t>(value.size() + 1));
    m::RegCloseKey(h);
  };
  auto machineValue = [] { return readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, "SOFTWARE\\Demo", "App"); };
  auto userValue = [] { return readText(m::HKEY_CURRENT_USER, m::kKeyWow64_32Key, "Software\\Demo", "Theme"); };
  ASSERT_EQ(userValue().value_or(""), "light");
  set(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo", "App", "changed");
  set(m::HKEY_CURRENT_USER, "Software\\Demo", "Theme", "dark");
  ASSERT_EQ(MsiReinstallProduct(kProduct, "ou"), kErrorSuccess);
  EXPECT_EQ(machineValue().value_or(""), "changed");
  EXPECT_EQ(userValue().value_or(""), "light");
  set(m::HKEY_CURRENT_USER, "Software\\Demo", "Theme", "dark");
  ASSERT_EQ(MsiReinstallProduct(kProduct, "om"), kErrorSuccess);
  EXPECT_EQ(machineValue().value_or(""), "Demo");
  EXPECT_EQ(userValue().value_or(""), "dark");
}

// Files the product did not place are judged by the machine's own times: one written after it was created is
// the user's and stays; one whose last write is older than its creation (a copy keeps its date) is replaced.
// The files the product places keep their cabinet dates.
TEST_F(FileReplacement, AFileThatWasThereBeforeIsKeptWhenWrittenAfterItsCreation) {
  const std::string package = build("basic");
  const std::string tool = std::string(kBin) + "tool.dll", readme = std::string(kBin) + "readme.txt";
  write(readme, "notes");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the edit comes a clock tick after the creation
  std::ofstream(*m::resolveWindowsPath(readme), std::ios::binary | std::ios::app) << " of my own";
  write(tool, "an old copy");
  std::filesystem::last_write_time(*m::resolveWindowsPath(tool),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
  ASSERT_EQ(MsiInstallProduct(package, "ALLUSERS=1"), kErrorSuccess);
  EXPECT_EQ(contentOf(readme), "notes of my own");
  EXPECT_EQ(contentOf(tool), "tool bytes\n");
  m::FileAttributeData data;
  ASSERT_TRUE(m::GetFileAttributesEx(tool, &data));
  EXPECT_LT(data.lastWriteTime, data.creationTime);
}

// A file already at its target whose MD5 matches the package's MsiFileHash row (wixl writes one for every
// unversioned file) is not copied again: it keeps its inode. From then on it counts as the product's, so the
// user's later edit of it stays. Without the row the same file is copied.
TEST_F(FileReplacement, AMatchingFileHashLeavesTheFileInPlace) {
  const std::string package = build("basic");
  const std::string readme = std::string(kBin) + "readme.txt";
  auto placeOldCopy = [&] {
    write(readme, "read me\r\n");
    const auto host = *m::resolveWindowsPath(readme);
    std::filesystem::last_write_time(host, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    struct stat st{};
    ::stat(host.c_str(), &st);
    return st.st_ino;
  };
  auto inode = [&] {
    struct stat st{};
    ::stat(m::resolveWindowsPath(readme)->c_str(), &st);
    return st.st_ino;
  };
  const ino_t before = placeOldCopy();
  ASSERT_EQ(MsiInstallProduct(package, "ALLUSERS=1"), kErrorSuccess);
  EXPECT_EQ(inode(), before);
  std::ofstream(*m::resolveWindowsPath(readme), std::ios::binary | std::ios::app) << "and mine";
  ASSERT_EQ(MsiReinstallProduct(kProduct, ""), kErrorSuccess);
  EXPECT_EQ(contentOf(readme), "read me\r\nand mine");
  ASSERT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);

  testing::runSql(package, {"DELETE FROM `MsiFileHash` WHERE `File_` = 'readme.txt'"});
  const ino_t again = placeOldCopy();
  ASSERT_EQ(MsiInstallProduct(package, "ALLUSERS=1"), kErrorSuccess);
  EXPECT_NE(inode(), again);
}

// The new revision of an installed product, run with REINSTALL=ALL REINSTALLMODE=vomus: its changed file and
// value replace the old ones, its new component is installed, the user's changed file stays, the product is
// registered with the new package code, version and cached package, and its removal leaves the machine as it
// was before the first revision.
TEST_F(FileReplacement, AMinorUpgradeDeliversTheNewRevision) {
  const std::string v1 = build("basic"), v2 = build("basic_v2");
  const auto before = machineSnapshot();
  ASSERT_EQ(MsiInstallProduct(v1, "ALLUSERS=1"), kErrorSuccess);
  const std::string tool = std::string(kBin) + "tool.dll", readme = std::string(kBin) + "readme.txt";
  write(tool, "my tool");
  std::string cachedBefore;
  ASSERT_EQ(MsiGetProductInfo(kProduct, "LocalPackage", &cachedBefore), kErrorSuccess);

  EXPECT_EQ(MsiInstallProduct(v2, "REINSTALL=ALL REINSTALLMODE=omus"), kErrorProductVersion);  // not without v
  ASSERT_EQ(MsiInstallProduct(v2, "REINSTALL=ALL REINSTALLMODE=vomus"), kErrorSuccess);
  EXPECT_EQ(contentOf(readme), "read me, version 2\r\n");
  EXPECT_EQ(contentOf(tool), "my tool");
  EXPECT_EQ(contentOf(std::string(kBin) + "extra.txt"), "extra\r\n");
  EXPECT_EQ(readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, "SOFTWARE\\Demo\\Counts", "Level").value_or(""), "8");

  std::string packageCode, version, cached;
  ASSERT_EQ(MsiGetProductInfo(kProduct, "PackageCode", &packageCode), kErrorSuccess);
  MSIHANDLE db = 0, si = 0;
  ASSERT_EQ(MsiOpenDatabase(v2, 0, &db), kErrorSuccess);
  ASSERT_EQ(MsiGetSummaryInformation(db, 0, &si), kErrorSuccess);
  std::string v2Code;
  uint32_t type = 0;
  int32_t number = 0;
  ASSERT_EQ(MsiSummaryInfoGetProperty(si, 9, &type, &number, nullptr, &v2Code), kErrorSuccess);
  MsiCloseHandle(si);
  MsiCloseHandle(db);
  EXPECT_EQ(packageCode, v2Code);
  ASSERT_EQ(MsiGetProductInfo(kProduct, "VersionString", &version), kErrorSuccess);
  EXPECT_EQ(version, "1.3.0");
  EXPECT_EQ(readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key,
                     std::string(kUninstallKey) + "\\" + kProduct, "DisplayVersion").value_or(""), "1.3.0");
  ASSERT_EQ(MsiGetProductInfo(kProduct, "LocalPackage", &cached), kErrorSuccess);
  EXPECT_EQ(cached, cachedBefore);
  EXPECT_EQ(contentOf(cached), contentOf(v2));

  // A repair from the registered source now uses the new revision: the added file comes back.
  ASSERT_TRUE(m::DeleteFile(std::string(kBin) + "extra.txt"));
  ASSERT_EQ(MsiReinstallProduct(kProduct, ""), kErrorSuccess);
  EXPECT_EQ(contentOf(std::string(kBin) + "extra.txt"), "extra\r\n");

  ASSERT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

}  // namespace
}  // namespace platform::msi
