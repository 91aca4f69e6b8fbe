// Runs of the install engine that end otherwise than well: cancel, error answers, a held lock, a killed run,
// repair, bad packages; and msiexec.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/process.h"
#include "platform/machine/registry.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/database_api.h"
#include "platform/msi/installer.h"
#include "platform/msi/msi_test_support.h"
#include "platform/msi/package_database.h"
#include "platform/msi/registration.h"

namespace platform::msi {
namespace {

namespace m = platform::machine;
using testing::machineSnapshot;
using testing::snapshotDifference;

constexpr const char* kProduct = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kReadme = "C:\\Program Files (x86)\\Demo\\bin\\readme.txt";

struct Script {
  // Answers by message kind; a kind not listed answers 0. cancelAfter: answer 2 at that many action-data messages.
  std::map<uint32_t, int> answers;
  int cancelAfterActionData = -1;
  std::function<void()> onError;
  std::vector<std::pair<uint32_t, std::string>> seen;
};

int scriptedHandler(void* context, uint32_t type, const char* message) {
  auto* s = static_cast<Script*>(context);
  uint32_t kind = type & 0xFF000000;
  s->seen.emplace_back(type, message);
  if (kind == kMessageActionData && s->cancelAfterActionData >= 0) {
    int count = 0;
    for (const auto& [t, text] : s->seen) count += (t & 0xFF000000) == kMessageActionData;
    if (count > s->cancelAfterActionData) return kIdCancel;
  }
  if (kind == kMessageError && s->onError) s->onError();
  auto it = s->answers.find(kind);
  return it == s->answers.end() ? 0 : it->second;
}

class ScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path out = m::testTempFolder() / "packages" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    package_ = testing::placeInMachine(testing::buildPackage("basic", out), "C:\\setup\\basic.msi");
    waitPackage_ = testing::placeInMachine(testing::buildPackage("wait", out), "C:\\setup\\wait.msi");
  }
  void TearDown() override { MsiSetExternalUI(nullptr, 0, nullptr); }
  void handle(Script* s) { MsiSetExternalUI(scriptedHandler, 0x7FDF, s); }
  m::TestMachine machine_;
  std::string package_, waitPackage_;
};

TEST_F(ScenarioTest, CancelMidInstallRollsEverythingBack) {
  auto before = machineSnapshot();
  Script s;
  s.cancelAfterActionData = 1;  // after the first file
  handle(&s);
  EXPECT_EQ(MsiInstallProduct(package_, "ALLUSERS=1"), kErrorInstallUserExit);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
  EXPECT_EQ(MsiQueryProductState(kProduct), kInstallStateUnknown);
  // The handler saw the run begin, an action start with its description, and progress records.
  bool start = false, reset = false;
  for (const auto& [t, text] : s.seen) {
    start = start || ((t & 0xFF000000) == kMessageActionStart && text.find(": InstallFiles. Copying new files") != std::string::npos);
    reset = reset || ((t & 0xFF000000) == kMessageProgress && text.rfind("1: 0 2: ", 0) == 0);
  }
  EXPECT_TRUE(start);
  EXPECT_TRUE(reset);
  EXPECT_EQ(s.seen.front().first, kMessageInitialize);
}

TEST_F(ScenarioTest, ErrorAnswersAreObeyed) {
  // Writing the registry fails while the key is denied: abort undoes the run, ignore goes on without the value,
  // retry tries again (here after the denial was lifted).
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Demo";
  auto before = machineSnapshot();
  m::denyRegistryAccess(key, true);
  Script abort;
  abort.answers[kMessageError] = kIdAbort;
  handle(&abort);
  EXPECT_EQ(MsiInstallProduct(package_, "ALLUSERS=1"), kErrorInstallFailure);
  m::allowRegistryAccess("");
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
  bool flags = false;
  for (const auto& [t, text] : abort.seen)
    flags = flags || (t == (kMessageError | 0x12) && text.rfind("Error 1406.", 0) == 0);
  EXPECT_TRUE(flags);

  m::denyRegistryAccess(key, true);
  Script retry;
  retry.answers[kMessageError] = kIdRetry;
  retry.onError = [] { m::allowRegistryAccess(""); };
  handle(&retry);
  EXPECT_EQ(MsiInstallProduct(package_, "ALLUSERS=1"), kErrorSuccess);
  EXPECT_EQ(readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, "SOFTWARE\\Demo", "App").value_or(""), "Demo");
  EXPECT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

TEST_F(ScenarioTest, AHeldLockAnswers1618) {
  int fd = ::open((m::machineRoot() / "installer.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(MsiInstallProduct(package_, ""), kErrorInstallAlreadyRunning);
  ::close(fd);
  EXPECT_EQ(MsiInstallProduct(package_, ""), kErrorSuccess);
}

TEST_F(ScenarioTest, BadPackagesAndCommandLines) {
  auto before = machineSnapshot();
  EXPECT_EQ(MsiInstallProduct("C:\\setup\\missing.msi", ""), kErrorInstallPackageOpenFailed);
  auto host = m::resolveWindowsPath("C:\\setup\\broken.msi");
  std::ofstream(*host) << "not a package";
  EXPECT_EQ(MsiInstallProduct("C:\\setup\\broken.msi", ""), kErrorInstallPackageInvalid);
  EXPECT_EQ(MsiInstallProduct(package_, "A=\"open"), kErrorInvalidCommandLine);
  EXPECT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorUnknownProduct);
  m::DeleteFile("C:\\setup\\broken.msi");
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

TEST_F(ScenarioTest, RepairRestoresAMissingFileFromTheRegisteredSource) {
  ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1"), kErrorSuccess);
  ASSERT_TRUE(m::DeleteFile(kReadme));
  EXPECT_EQ(MsiReinstallProduct(kProduct, ""), kErrorSuccess);
  EXPECT_NE(m::GetFileAttributes(kReadme), 0xFFFFFFFF);
  // Without the source there is nothing to repair from.
  ASSERT_TRUE(m::DeleteFile(kReadme));
  ASSERT_TRUE(m::MoveFile(package_, "C:\\setup\\moved.msi"));
  EXPECT_EQ(MsiReinstallProduct(kProduct, ""), kErrorNoSource);
  EXPECT_EQ(MsiSourceListAddSource(kProduct, "", "C:\\setup"), kErrorSuccess);
  ASSERT_TRUE(m::MoveFile("C:\\setup\\moved.msi", package_));
  EXPECT_EQ(MsiReinstallProduct(kProduct, "a"), kErrorSuccess);
  EXPECT_NE(m::GetFileAttributes(kReadme), 0xFFFFFFFF);
  // A second install of the installed product reinstalls.
  EXPECT_EQ(MsiInstallProduct(package_, "REINSTALL=ALL REINSTALLMODE=vomus"), kErrorSuccess);
}

TEST_F(ScenarioTest, AKilledRunIsRolledBackByTheNextCall) {
  // The package's program waits: we kill msiexec while it does. It holds the run until the test releases it
  // (or two minutes pass), however slow the machine is.
  const std::string flags = (m::testTempFolder() / ("waiter-" + m::machineRoot().filename().string())).string();
  const std::string marker = flags + "-started", release = flags + "-release";
  auto waiter = m::resolveWindowsPath("C:\\setup\\waiter.exe");
  std::ofstream(*waiter) << "#!/bin/sh\ntouch '" << marker << "'\ni=0\nwhile [ ! -e '" << release
                         << "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\nrm -f '" << marker << "' '"
                         << release << "'\n";
  ::chmod(waiter->c_str(), 0755);
  struct Release {  // ends the waiter, which removes both files, also when the test stops early
    const std::string& marker;
    const std::string& release;
    ~Release() {
      if (std::filesystem::exists(marker)) std::ofstream{release};
    }
  };
  auto before = machineSnapshot();
  auto process = m::Process::start("msiexec", {"/i", waitPackage_, "/qn"});
  ASSERT_TRUE(process);
  {
    Release waiterEnds{marker, release};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(std::filesystem::exists(marker));
    process->terminate(1);
    process->wait(m::kInfinite);
  }
  EXPECT_NE(m::GetFileAttributes("C:\\Program Files (x86)\\Waiter\\readme.txt"), 0xFFFFFFFF);
  EXPECT_NE(m::GetFileAttributes("C:\\Config.Msi\\rollback.rbs"), 0xFFFFFFFF);
  // Any installer call first undoes what the killed run left.
  EXPECT_EQ(MsiInstallProduct("C:\\setup\\missing.msi", ""), kErrorInstallPackageOpenFailed);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

TEST_F(ScenarioTest, MsiexecInstallsAndRemovesByProductCode) {
  auto before = machineSnapshot();
  auto install = m::Process::start("msiexec", {"/i", package_, "/qn", "ALLUSERS=1", "APPNAME=From msiexec"});
  ASSERT_TRUE(install);
  install->wait(m::kInfinite);
  EXPECT_EQ(install->exitCode(), 0u);
  EXPECT_EQ(readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, "SOFTWARE\\Demo", "App").value_or(""), "From msiexec");
  auto again = m::Process::start("msiexec", {"/i", "C:\\setup\\missing.msi", "/qn"});
  again->wait(m::kInfinite);
  EXPECT_EQ(again->exitCode(), kErrorInstallPackageOpenFailed);
  auto remove = m::Process::start("msiexec", {"/x", kProduct, "/qn"});
  remove->wait(m::kInfinite);
  EXPECT_EQ(remove->exitCode(), 0u);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

// Damaged packages through msiexec: every sector of the package zeroed in turn, or filled with 0xFF. msiexec
// never dies of one; it installs what is still a package (removed again here) or answers 1620, and a refusal
// leaves the machine as it was.
TEST_F(ScenarioTest, DamagedPackagesAreRefusedWithoutACrash) {
  std::string bytes;
  {
    std::ifstream in(*m::resolveWindowsPath(package_), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 4096u);
  const std::string damaged = "C:\\setup\\damaged.msi";
  // The machine apart from the damaged package itself.
  auto snapshot = [] {
    auto s = machineSnapshot();
    std::erase_if(s, [](const auto& entry) { return entry.first.find("setup/damaged.msi") != std::string::npos; });
    return s;
  };
  const auto before = snapshot();
  int refused = 0;
  for (char fill : {'\0', '\xFF'}) {
    for (size_t at = 0; at < bytes.size(); at += 512) {
      std::string copy = bytes;
      std::fill(copy.begin() + static_cast<long>(at), copy.begin() + static_cast<long>(std::min(at + 512, copy.size())), fill);
      std::ofstream(*m::resolveWindowsPath(damaged), std::ios::binary | std::ios::trunc) << copy;
      auto run = m::Process::start("msiexec", {"/i", damaged, "/qn", "ALLUSERS=1"});
      ASSERT_TRUE(run);
      run->wait(m::kInfinite);
      const uint32_t code = run->exitCode();
      const std::string what = "sector " + std::to_string(at / 512) + " filled with " + std::to_string(fill & 0xFF);
      if (code == kErrorSuccess) {
        EXPECT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess) << what;
      } else {
        EXPECT_EQ(code, kErrorInstallPackageInvalid) << what;
        ++refused;
      }
      EXPECT_EQ(snapshotDifference(before, snapshot()), "") << what;
    }
  }
  EXPECT_GT(refused, 0);
}

// A summary property stored with another type than the installer expects (the package code as a number, its
// type word changed in the property set): read as absent, not as text, and such a package is refused.
TEST_F(ScenarioTest, ASummaryPropertyOfAnotherTypeReadsAsAbsent) {
  std::string bytes;
  {
    std::ifstream in(*m::resolveWindowsPath(package_), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The summary stream: byte order, version, system, class, section count (28 bytes), then the format id of the
  // summary information and the section's offset; the section holds its size, its count and (id, offset) pairs.
  const std::string formatId("\xE0\x85\x9F\xF2\xF9\x4F\x68\x10\xAB\x91\x08\x00\x2B\x27\xB3\xD9", 16);
  const size_t id = bytes.find(formatId);
  ASSERT_NE(id, std::string::npos);
  auto word = [&bytes](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  const size_t section = id - 28 + word(id + 16);
  size_t typeAt = 0;
  for (uint32_t i = 0; i < word(section + 4); ++i)
    if (word(section + 8 + 8 * i) == 9) typeAt = section + word(section + 12 + 8 * i);
  ASSERT_NE(typeAt, 0u);
  ASSERT_EQ(word(typeAt), 30u);  // VT_LPSTR
  bytes[typeAt] = 3;             // VT_I4: the text's length becomes the number
  const std::string odd = "C:\\setup\\odd.msi";
  std::ofstream(*m::resolveWindowsPath(odd), std::ios::binary) << bytes;

  // Read in this process (the probe, which runs before any open, refuses the package on its own).
  uint32_t error = 0;
  auto opened = PackageDatabase::openUnprobed(*m::resolveWindowsPath(odd), OpenMode::ReadOnly, &error);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(opened->summaryString(9), "");
  EXPECT_EQ(opened->summaryString(7), "Intel;1033");
  opened.reset();
  auto before = machineSnapshot();
  auto run = m::Process::start("msiexec", {"/i", odd, "/qn", "ALLUSERS=1"});
  ASSERT_TRUE(run);
  run->wait(m::kInfinite);
  EXPECT_EQ(run->exitCode(), kErrorInstallPackageInvalid);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

// A package whose file, folder or shortcut names climb out of their folders ("..", a path, a drive) is refused
// with 1620 and an error naming the table and the name, before anything is changed; msiexec answers the same.
TEST_F(ScenarioTest, NamesThatLeaveTheirFolderAreRefused) {
  struct Case {
    const char* table;
    const char* column;
    const char* keyColumn;
    const char* key;
    const char* name;
  };
  const Case cases[] = {
      {"File", "FileName", "File", "readme.txt", "..\\..\\..\\evil.txt"},
      {"File", "FileName", "File", "tool.dll", "TOOL.DLL|..\\tool.dll"},
      {"File", "FileName", "File", "tool.dll", ".."},
      {"Directory", "DefaultDir", "Directory", "INSTALLDIR", "..\\..\\Windows"},
      {"Directory", "DefaultDir", "Directory", "MenuDir", "EDITS|Edits:.."},
      {"Directory", "DefaultDir", "Directory", "MenuDir", ". ."},
      {"Shortcut", "Name", "Shortcut", "ReadmeShortcut", "..\\..\\..\\Readme"},
      {"Shortcut", "Name", "Shortcut", "ReadmeShortcut", "C:Readme"},
  };
  const std::filesystem::path out = m::testTempFolder() / "packages" / "names";
  const std::filesystem::path built = testing::buildPackage("edits", out);
  auto before = machineSnapshot();
  for (const Case& c : cases) {
    const std::string package = testing::placeInMachine(built, "C:\\setup\\names.msi");
    MSIHANDLE db = 0, view = 0, rec = 0;
    ASSERT_EQ(MsiOpenDatabase(package, kDbOpenTransact, &db), kErrorSuccess);
    const std::string sql = std::string("SELECT `") + c.column + "` FROM `" + c.table + "` WHERE `" + c.keyColumn + "`='" +
                            c.key + "'";
    ASSERT_EQ(MsiDatabaseOpenView(db, sql, &view), kErrorSuccess) << sql;
    ASSERT_EQ(MsiViewExecute(view, 0), kErrorSuccess);
    ASSERT_EQ(MsiViewFetch(view, &rec), kErrorSuccess) << sql;
    ASSERT_EQ(MsiRecordSetString(rec, 1, c.name), kErrorSuccess);
    ASSERT_EQ(MsiViewModify(view, kModifyUpdate, rec), kErrorSuccess);
    MsiCloseHandle(rec);
    MsiViewClose(view);
    MsiCloseHandle(view);
    ASSERT_EQ(MsiDatabaseCommit(db), kErrorSuccess);
    MsiCloseHandle(db);

    Script s;
    handle(&s);
    EXPECT_EQ(MsiInstallProduct(package, "ALLUSERS=1"), kErrorInstallPackageInvalid) << c.name;
    const std::string expected = std::string("Error 1620. The installation package is invalid: the ") + c.column +
                                 " '" + c.name + "' of its " + c.table + " table is not a plain file name.";
    bool said = false;
    for (const auto& [t, text] : s.seen) said = said || ((t & 0xFF000000) == kMessageError && text == expected);
    EXPECT_TRUE(said) << expected;
    auto msiexec = m::Process::start("msiexec", {"/i", package, "/qn", "ALLUSERS=1"});
    ASSERT_TRUE(msiexec);
    msiexec->wait(m::kInfinite);
    EXPECT_EQ(msiexec->exitCode(), kErrorInstallPackageInvalid) << c.name;
    m::DeleteFile(package);
    EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "") << c.name;
  }
}

}  // namespace
}  // namespace platform::msi

namespace platform::msi {
namespace {

TEST_F(ScenarioTest, APatchReplacesFilesAndAddsValuesAndGoesWithTheProduct) {
  auto before = machineSnapshot();
  std::filesystem::path out = m::testTempFolder() / "packages" / "patch";
  std::filesystem::path built = testing::buildPackage("basic_patch", out);
  std::filesystem::path msp = out / "basic_patch.msp";
  std::filesystem::rename(built, msp);
  std::string patch = testing::placeInMachine(msp, "C:\\setup\\basic.msp");
  // Not installed yet: the patch has no target.
  EXPECT_EQ(MsiApplyPatch(patch, "", 0, ""), kErrorPatchTargetNotFound);  // the template names no product yet
  MSIHANDLE db = 0, si = 0;
  ASSERT_EQ(MsiOpenDatabase(patch, kDbOpenTransact, &db), kErrorSuccess);
  ASSERT_EQ(MsiGetSummaryInformation(db, 1, &si), kErrorSuccess);
  MsiSummaryInfoSetProperty(si, 7, kVtLpstr, 0, 0, std::string("{99999999-0000-0000-0000-000000000000};") + kProduct);
  MsiSummaryInfoPersist(si);
  MsiDatabaseCommit(db);
  MsiCloseHandle(si);
  MsiCloseHandle(db);
  EXPECT_EQ(MsiApplyPatch(patch, "", 0, ""), kErrorPatchTargetNotFound);

  ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1"), kErrorSuccess);
  ASSERT_EQ(MsiApplyPatch(patch, "", 0, ""), kErrorSuccess);
  auto host = m::resolveWindowsPath(kReadme);
  std::ifstream in(*host, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "patched read me\r\n");
  EXPECT_NE(m::GetFileAttributes("C:\\Program Files (x86)\\Demo\\bin\\tool.dll"), 0xFFFFFFFF);
  EXPECT_EQ(readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, "SOFTWARE\\Demo", "Patched").value_or(""), "yes");
  std::string version;
  MsiGetProductInfo(kProduct, "VersionString", &version);
  EXPECT_EQ(version, "1.2.4");
  // The source list still names the first installation's source: a repair works after the patch.
  ASSERT_TRUE(m::DeleteFile(kReadme));
  EXPECT_EQ(MsiReinstallProduct(kProduct, ""), kErrorSuccess);
  EXPECT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  m::DeleteFile(patch);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

}  // namespace
}  // namespace platform::msi

namespace platform::msi {
namespace {

// Adds rows to the package with '?' parameters.
void addRows(const std::string& package, const std::string& sql, const std::vector<std::vector<std::string>>& rows) {
  MSIHANDLE db = 0;
  ASSERT_EQ(MsiOpenDatabase(package, kDbOpenTransact, &db), kErrorSuccess);
  for (const auto& row : rows) {
    MSIHANDLE view = 0, rec = MsiCreateRecord(static_cast<uint32_t>(row.size()));
    for (size_t i = 0; i < row.size(); ++i) {
      char* end = nullptr;
      long n = std::strtol(row[i].c_str(), &end, 10);
      if (!row[i].empty() && *end == '\0') MsiRecordSetInteger(rec, static_cast<uint32_t>(i + 1), static_cast<int32_t>(n));
      else MsiRecordSetString(rec, static_cast<uint32_t>(i + 1), row[i]);
    }
    ASSERT_EQ(MsiDatabaseOpenView(db, sql, &view), kErrorSuccess);
    ASSERT_EQ(MsiViewExecute(view, rec), kErrorSuccess) << sql;
    MsiCloseHandle(view);
    MsiCloseHandle(rec);
  }
  MsiDatabaseCommit(db);
  MsiCloseHandle(db);
}

TEST_F(ScenarioTest, CustomActionKinds) {
  const std::string ca = "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES (?, ?, ?, ?)";
  const std::string seq = "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES (?, ?, ?)";
  addRows(package_, ca, {{"SetApp", "51", "APPNAME", "set by [ProductName]"},
                         {"MoveDir", "35", "INSTALLDIR", "[ProgramFilesFolder]Elsewhere"},
                         {"Dll", "1", "Missing", "Entry"},
                         {"DllIgnored", "65", "Missing", "Entry"},
                         {"Script", "6", "Missing", "Main"},
                         {"Stop", "19", "", "Stopped by [ProductName]."}});
  addRows(package_, seq, {{"SetApp", "", "1001"}, {"MoveDir", "", "1002"}, {"DllIgnored", "", "1003"},
                          {"Dll", "FAILDLL", "1004"}, {"Script", "FAILSCRIPT", "1005"}, {"Stop", "FAILSTOP", "1006"}});
  auto before = machineSnapshot();
  Script s;
  handle(&s);
  struct Case {
    const char* property;
    uint32_t code;
    const char* message;
  } failures[] = {{"FAILDLL=1", kErrorDllCustomActionFailed, "Error 1723."},
                  {"FAILSCRIPT=1", kErrorScriptCustomActionFailed, "Error 1720."},
                  {"FAILSTOP=1", kErrorInstallFailure, "Stopped by Demo Product."}};
  for (const Case& c : failures) {
    s.seen.clear();
    EXPECT_EQ(MsiInstallProduct(package_, std::string("ALLUSERS=1 ") + c.property), c.code) << c.property;
    bool told = false;
    for (const auto& [t, text] : s.seen) told = told || ((t & 0xFF000000) == kMessageError && text.rfind(c.message, 0) == 0);
    EXPECT_TRUE(told) << c.message;
    EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "") << c.property;
  }
  ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1"), kErrorSuccess);
  EXPECT_EQ(readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, "SOFTWARE\\Demo", "App").value_or(""), "set by Demo Product");
  EXPECT_EQ(readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, "SOFTWARE\\Demo", "Path").value_or(""),
            "C:\\Program Files (x86)\\Elsewhere\\");
  EXPECT_NE(m::GetFileAttributes("C:\\Program Files (x86)\\Elsewhere\\bin\\readme.txt"), 0xFFFFFFFF);
  ASSERT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

TEST_F(ScenarioTest, AdvertiseThenInstallThenRemove) {
  auto before = machineSnapshot();
  ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1 ADVERTISE=ALL"), kErrorSuccess);
  EXPECT_EQ(MsiQueryProductState(kProduct), kInstallStateAdvertised);
  EXPECT_EQ(m::GetFileAttributes(kReadme), 0xFFFFFFFFu);
  ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1 ADDLOCAL=ALL ADVERTISE=\"\""), kErrorSuccess);
  EXPECT_EQ(MsiQueryProductState(kProduct), kInstallStateDefault);
  EXPECT_NE(m::GetFileAttributes(kReadme), 0xFFFFFFFFu);
  ASSERT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
  // An advertised product is removed by its registration alone.
  ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1 ADVERTISE=ALL"), kErrorSuccess);
  ASSERT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

}  // namespace
}  // namespace platform::msi

namespace platform::msi {
namespace {

TEST_F(ScenarioTest, APerUserInstallationRegistersForTheUserAndGoesAgain) {
  auto before = machineSnapshot();
  ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=\"\""), kErrorSuccess);
  EXPECT_EQ(MsiQueryProductState(kProduct), kInstallStateDefault);
  std::string packed = packGuid(kProduct);
  EXPECT_TRUE(keyExists(m::HKEY_CURRENT_USER, kInstallerView, "Software\\Microsoft\\Installer\\Products\\" + packed));
  EXPECT_FALSE(keyExists(m::HKEY_LOCAL_MACHINE, kInstallerView, "SOFTWARE\\Classes\\Installer\\Products\\" + packed));
  EXPECT_TRUE(keyExists(m::HKEY_LOCAL_MACHINE, kInstallerView,
                        userContext().userDataKey + "\\Products\\" + packed + "\\InstallProperties"));
  EXPECT_EQ(readText(m::HKEY_CURRENT_USER, m::kKeyWow64_32Key, std::string(kUninstallKey) + "\\" + kProduct, "DisplayName")
                .value_or(""), "Demo Product");
  ASSERT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

}  // namespace
}  // namespace platform::msi

namespace platform::msi {
namespace {

TEST_F(ScenarioTest, CreateFolderRemoveFileAndRemoveRegistryRows) {
  addRows(package_, "INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES (?, ?, ?)",
          {{"LOGDIR", "INSTALLDIR", "logs"}});
  addRows(package_, "INSERT INTO `CreateFolder` (`Directory_`, `Component_`) VALUES (?, ?)", {{"LOGDIR", "Main"}});
  addRows(package_, "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES (?, ?)", {{"CreateFolders", "3700"}});
  addRows(package_, "INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) VALUES (?, ?, ?, ?, ?)",
          {{"OldFiles", "Main", "*.old", "BINDIR", "1"}});
  addRows(package_, "CREATE TABLE `RemoveRegistry` (`RemoveRegistry` CHAR(72) NOT NULL, `Root` SHORT NOT NULL, "
                    "`Key` CHAR(255) NOT NULL LOCALIZABLE, `Name` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL "
                    "PRIMARY KEY `RemoveRegistry`)", {{}});
  addRows(package_, "INSERT INTO `RemoveRegistry` (`RemoveRegistry`, `Root`, `Key`, `Name`, `Component_`) VALUES (?, ?, ?, ?, ?)",
          {{"Stale", "2", "SOFTWARE\\Demo", "Stale", "Main"}});
  // What an older version left behind.
  m::SHCreateDirectoryEx("C:\\Program Files (x86)\\Demo\\bin");
  std::ofstream(*m::resolveWindowsPath("C:\\Program Files (x86)\\Demo\\bin\\tool.old")) << "old";
  m::HKEY key = 0;
  ASSERT_EQ(m::RegCreateKeyEx(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo", 0, m::kKeyAllAccess | m::kKeyWow64_32Key, &key), 0);
  m::RegSetValueEx(key, "Stale", m::RegType::Sz, reinterpret_cast<const uint8_t*>("x"), 2);
  m::RegCloseKey(key);
  auto before = machineSnapshot();
  ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1"), kErrorSuccess);
  EXPECT_NE(m::GetFileAttributes("C:\\Program Files (x86)\\Demo\\logs"), 0xFFFFFFFFu);
  EXPECT_EQ(m::GetFileAttributes("C:\\Program Files (x86)\\Demo\\bin\\tool.old"), 0xFFFFFFFFu);
  EXPECT_FALSE(readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, "SOFTWARE\\Demo", "Stale"));
  ASSERT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  // The folders that were there before stay; what the installation removed on purpose stays removed, and the
  // key it emptied goes with the product's values.
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()),
            "- F C/Program Files (x86)/Demo/bin/tool.old\n"
            "- K HKLM\\SOFTWARE\\Wow6432Node\\Demo\n"
            "- V HKLM\\SOFTWARE\\Wow6432Node\\Demo :: Stale\n");
}

TEST_F(ScenarioTest, ASharedComponentStaysUntilItsLastProductGoes) {
  // A second product with the same component.
  std::string second = "C:\\setup\\second.msi";
  ASSERT_TRUE(m::CopyFile(package_, second, false));
  MSIHANDLE db = 0, view = 0, si = 0;
  ASSERT_EQ(MsiOpenDatabase(second, kDbOpenTransact, &db), kErrorSuccess);
  for (const char* sql : {"UPDATE `Property` SET `Value`='{66666666-2222-3333-4444-555555555555}' WHERE `Property`='ProductCode'",
                          "UPDATE `Property` SET `Value`='{66666666-AAAA-3333-4444-555555555555}' WHERE `Property`='UpgradeCode'"}) {
    ASSERT_EQ(MsiDatabaseOpenView(db, sql, &view), kErrorSuccess);
    ASSERT_EQ(MsiViewExecute(view, 0), kErrorSuccess);
    MsiCloseHandle(view);
  }
  MsiGetSummaryInformation(db, 1, &si);
  MsiSummaryInfoSetProperty(si, 9, kVtLpstr, 0, 0, "{66666666-BBBB-3333-4444-555555555555}");
  MsiSummaryInfoPersist(si);
  MsiCloseHandle(si);
  MsiDatabaseCommit(db);
  MsiCloseHandle(db);
  auto before = machineSnapshot();
  ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1"), kErrorSuccess);
  ASSERT_EQ(MsiInstallProduct(second, "ALLUSERS=1"), kErrorSuccess);
  ASSERT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  EXPECT_NE(m::GetFileAttributes(kReadme), 0xFFFFFFFFu);  // the other product still uses it
  EXPECT_EQ(readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, "SOFTWARE\\Demo", "App").value_or(""), "Demo");
  ASSERT_EQ(MsiConfigureProductEx("{66666666-2222-3333-4444-555555555555}", 0, kInstallStateAbsent, ""), kErrorSuccess);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

// A package of one incompressible 2 MB file on a small disk (the whole machine root on a tmpfs), with room for
// the extraction and the file but not the cached package, for less than the extraction, and for everything. A
// run either installs with its cached package in place or fails with 1603, an error that names the full disk
// and the machine as it was.
TEST(FullDisk, AnInstallThatRunsOutOfSpaceFailsAndLeavesNothing) {
  m::TestMachine machine;
  const std::filesystem::path dir = m::testTempFolder() / "packages" / "full-disk";
  std::filesystem::create_directories(dir);
  {
    std::ofstream wxs(dir / "big.wxs");
    wxs << R"(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{77777777-2222-3333-4444-555555555555}" Name="Big Product" Language="1033" Version="1.0.0"
           Manufacturer="Quillon" UpgradeCode="{77777777-AAAA-3333-4444-555555555555}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="data.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFilesFolder"><Directory Id="INSTALLDIR" Name="Big">
      <Component Id="Main" Guid="{77777777-BBBB-3333-4444-555555555555}">
        <File Id="big.bin" Source="big.bin" KeyPath="yes"/>
        <RegistryValue Root="HKLM" Key="SOFTWARE\Big\Settings" Name="Path" Type="string" Value="[INSTALLDIR]"/>
      </Component>
    </Directory></Directory></Directory>
    <Feature Id="Complete" Level="1"><ComponentRef Id="Main"/></Feature>
  </Product>
</Wix>
)";
    std::ofstream big(dir / "big.bin", std::ios::binary);
    uint64_t x = 88172645463325252ull;  // xorshift: bytes no cabinet compresses
    for (int i = 0; i < (2 << 20) / 8; ++i) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      big.write(reinterpret_cast<const char*>(&x), 8);
    }
  }
  ASSERT_EQ(std::system(("cd '" + dir.string() + "' && wixl -o big.msi big.wxs").c_str()), 0);
  const std::string package = testing::placeInMachine(dir / "big.msi", "C:\\setup\\big.msi");
  const std::string product = "{77777777-2222-3333-4444-555555555555}";
  m::SmallDisk disk(machine.root(), 32 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  const uint64_t mb = 1 << 20;
  int failed = 0, installed = 0;
  for (uint64_t free : {3 * mb, mb, 16 * mb}) {
    disk.fill(free);
    auto before = machineSnapshot();
    Script s;
    MsiSetExternalUI(scriptedHandler, 0x7FDF, &s);
    const uint32_t rc = MsiInstallProduct(package, "ALLUSERS=1");
    MsiSetExternalUI(nullptr, 0, nullptr);
    const std::string what = std::to_string(free / mb) + " MB free";
    if (rc == kErrorSuccess) {
      ++installed;
      std::string cached;
      EXPECT_EQ(MsiGetProductInfo(product, "LocalPackage", &cached), kErrorSuccess) << what;
      auto cachedHost = m::resolveWindowsPath(cached);
      std::error_code ec;
      EXPECT_TRUE(cachedHost && std::filesystem::file_size(*cachedHost, ec) == std::filesystem::file_size(dir / "big.msi"))
          << what << ": " << cached;
      disk.unfill();
      EXPECT_EQ(MsiConfigureProductEx(product, 0, kInstallStateAbsent, ""), kErrorSuccess) << what;
    } else {
      ++failed;
      EXPECT_EQ(rc, kErrorInstallFailure) << what;
      std::string errors;
      for (const auto& [type, text] : s.seen)
        if ((type & 0xFF000000) == kMessageError) errors += text + "\n";
      EXPECT_NE(errors.find("There is not enough space on the disk C:"), std::string::npos) << what << "\n" << errors;
      EXPECT_EQ(errors.find("corrupt"), std::string::npos) << what << "\n" << errors;
      disk.unfill();
    }
    EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "") << what;
    EXPECT_EQ(m::GetFileAttributes("C:\\Config.Msi"), 0xFFFFFFFFu) << what;
  }
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(installed, 1);
}

}  // namespace
}  // namespace platform::msi
