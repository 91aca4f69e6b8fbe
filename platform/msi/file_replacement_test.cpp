// Files copied over what is already on the machine: versions read from the files there, companions, the
// user's changes, and the minor upgrade (a new package of an installed product with REINSTALLMODE=vomus). Files in
// use: a running program and a file held open are replaced or deleted at the restart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/process.h"
#include "platform/machine/restart.h"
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


// Files in use. The program product's hello.cmd runs until the host file it is given is gone.
class FilesInUse : public FileReplacement {
 protected:
  static constexpr const char* kProgramProduct = "{55555555-2222-3333-4444-555555555555}";
  static constexpr const char* kFolder = "C:\\Program Files (x86)\\Program Product\\";
  static std::string program() { return std::string(kFolder) + "hello.cmd"; }
  static std::string readme() { return std::string(kFolder) + "readme.txt"; }
  void SetUp() override { package_ = build("program"); }

  // Something that holds a file of the product while it lives: the product's program running, or a handle
  // opened without sharing deletion (what a program does with its own data file).
  struct Holder {
    std::string file;
    std::filesystem::path flag;
    std::unique_ptr<m::Process> process;
    m::FileHandle handle = m::kInvalidFileHandle;
    void release() {
      if (process) {
        std::filesystem::remove(flag);
        process->wait(m::kInfinite);
        process.reset();
      }
      if (handle != m::kInvalidFileHandle) m::CloseHandle(handle);
      handle = m::kInvalidFileHandle;
    }
    ~Holder() { release(); }
  };
  std::unique_ptr<Holder> hold(bool running) {
    auto h = std::make_unique<Holder>();
    if (running) {
      h->file = program();
      h->flag = m::machineRoot() / "running.flag";
      std::ofstream(h->flag) << "run";
      m::LaunchOptions quiet;
      quiet.stdoutFile = "/dev/null";
      h->process = m::Process::start(program(), {h->flag.string()}, quiet);
    } else {
      h->file = readme();
      h->handle = m::CreateFile(readme(), m::kGenericRead, m::kFileShareRead, m::kOpenExisting, 0);
    }
    return h;
  }
  // The restart with the holder gone, as a restart ends every program; nothing may be left waiting.
  void restart(Holder& holder) {
    holder.release();
    m::restartMachine();
    EXPECT_TRUE(m::pendingFileRenames().empty());
  }
  std::string package_;
};

// Replacing a held file answers 3010 and leaves the work for the restart: a running program is moved into
// C:\Config.Msi (a running image may be renamed, not deleted) and deleted at the restart with that folder; a file
// open without sharing its deletion keeps its place until the restart puts the new one waiting beside it there.
// The removal the same: 3010, and after the restart the machine is as it was before the installation.
TEST_F(FilesInUse, AReinstallAndARemovalWaitForTheRestart) {
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "a running program" : "a file held open");
    const auto before = machineSnapshot();
    ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1"), kErrorSuccess);
    const std::string installed = running ? program() : readme();
    const std::string placed = contentOf(installed);
    const std::string old = placed + "# the build before\n";
    write(installed, old);
    auto holder = hold(running);
    ASSERT_TRUE(holder->process || holder->handle != m::kInvalidFileHandle);

    ASSERT_EQ(MsiReinstallProduct(kProgramProduct, "amus"), kErrorSuccessRebootRequired);
    const auto renames = m::pendingFileRenames();
    if (running) {
      EXPECT_EQ(contentOf(installed), placed);  // the new file is in place at once
      ASSERT_EQ(renames.size(), 2u);
      EXPECT_EQ(renames[0].source.rfind("C:\\Config.Msi\\", 0), 0u) << renames[0].source;
      EXPECT_EQ(contentOf(renames[0].source), old);  // the running image, until the restart
      EXPECT_EQ(renames[0].target, "");
      EXPECT_EQ(renames[1].source, "C:\\Config.Msi");
      EXPECT_EQ(renames[1].target, "");
    } else {
      EXPECT_EQ(contentOf(installed), old);  // the held file stays until the restart
      ASSERT_EQ(renames.size(), 1u);
      EXPECT_EQ(renames[0].source, installed + ".~0");
      EXPECT_EQ(contentOf(renames[0].source), placed);
      EXPECT_EQ(renames[0].target, installed);
      EXPECT_TRUE(renames[0].replaceExisting);
    }
    restart(*holder);
    EXPECT_EQ(contentOf(installed), placed);
    EXPECT_EQ(m::GetFileAttributes("C:\\Config.Msi"), m::kInvalidFileAttributes);

    holder = hold(running);
    ASSERT_EQ(MsiConfigureProductEx(kProgramProduct, 0, kInstallStateAbsent, ""), kErrorSuccessRebootRequired);
    EXPECT_EQ(MsiQueryProductState(kProgramProduct), kInstallStateUnknown);
    EXPECT_FALSE(m::pendingFileRenames().empty());
    restart(*holder);
    EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
  }
}

// A rollback meets files in use too. A reinstall over the running program that then fails puts the old image
// back at once (it may be renamed). A first installation whose own program is still running when the run fails
// cannot delete it: it goes at the restart with its folder. A file placed to wait for the restart is taken back
// with its operation. After the restart the machine is as before in every case.
TEST_F(FilesInUse, ARollbackLeavesFilesInUseForTheRestart) {
  const std::filesystem::path flag = m::machineRoot() / "started.flag";
  testing::runSql(package_, {"INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('Fail', 19, '', "
                    "'The package stops here.')",
                    "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('Fail', "
                    "'FAIL', 6550)",
                    // The program starts (not waited for) once its files are in place.
                    "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('Start', 210, "
                    "'hello.cmd', '" + flag.string() + "')",
                    "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('Start', "
                    "'START', 6500)"});
  const auto before = machineSnapshot();
  {
    SCOPED_TRACE("a first installation that started its program");
    std::ofstream(flag) << "run";
    EXPECT_EQ(MsiInstallProduct(package_, "ALLUSERS=1 START=1 FAIL=1"), kErrorInstallFailure);
    EXPECT_EQ(MsiQueryProductState(kProgramProduct), kInstallStateUnknown);
    EXPECT_EQ(m::GetFileAttributes(readme()), m::kInvalidFileAttributes);
    bool programWaits = false, folderWaits = false;
    for (const auto& op : m::pendingFileRenames()) {
      programWaits = programWaits || (op.source == program() && op.target.empty());
      folderWaits = folderWaits || (op.source + "\\" == kFolder && op.target.empty() && programWaits);
    }
    EXPECT_TRUE(programWaits && folderWaits);
    std::filesystem::remove(flag);
    for (int i = 0; i < 200 && !m::pendingFileRenames().empty(); ++i) {
      if (m::shareConflict(*m::resolveWindowsPath(program()), m::kDeleteAccess, true) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    m::restartMachine();
    EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
  }
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "a reinstall over the running program" : "a reinstall over a file held open");
    ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1"), kErrorSuccess);
    const std::string installed = running ? program() : readme();
    const std::string old = contentOf(installed) + "# the build before\n";
    write(installed, old);
    const auto installedState = machineSnapshot();
    auto holder = hold(running);
    EXPECT_EQ(MsiInstallProduct(package_, "REINSTALL=ALL REINSTALLMODE=amus FAIL=1"), kErrorInstallFailure);
    EXPECT_EQ(contentOf(installed), old);
    EXPECT_TRUE(m::pendingFileRenames().empty());
    holder->release();
    EXPECT_EQ(snapshotDifference(installedState, machineSnapshot()), "");
    ASSERT_EQ(MsiConfigureProductEx(kProgramProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  }
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

}  // namespace
}  // namespace platform::msi
