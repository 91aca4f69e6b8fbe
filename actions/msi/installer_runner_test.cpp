#include "actions/msi/installer_runner.h"

#include "actions/services/shortcut_pins.h"
#include "platform/machine/link_properties.h"
#include "platform/machine/shell_link.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "actions/msi/installer_messages.h"
#include "actions/msi/package_edits.h"
#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_support.h"
#include "platform/msi/command_line.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/database_api.h"
#include "platform/msi/installer.h"
#include "platform/msi/msi_test_support.h"
#include "platform/msi/registration.h"
#include "platform/ui/dispatcher.h"

namespace actions::msi {
namespace {

namespace m = platform::machine;
namespace pm = platform::msi;

constexpr const char* kProduct = "{11111111-2222-3333-4444-555555555555}";

class FakeEnvironment : public MsiRunEnvironment {
 public:
  // Called with every direct write (the relay's progress variables among them).
  std::function<void(FakeEnvironment&, std::string_view, std::string_view)> onWrite;
  std::string variable(std::string_view name) override {
    std::lock_guard lock(mutex);
    auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  }
  void setVariable(std::string_view name, std::string_view value) override {
    {
      std::lock_guard lock(mutex);
      vars[std::string(name)] = std::string(value);
    }
    if (onWrite) onWrite(*this, name, value);
  }
  std::string expandPath(std::string_view text) override { return std::string(text); }
  void setThreadProgress(std::string_view text, int64_t position, int64_t, int64_t) override {
    std::lock_guard lock(mutex);
    progressTexts.push_back(std::string(text) + "@" + std::to_string(position));
  }
  std::intptr_t currentDialogWindow() override { return 0; }
  void applyPropertyQueue(const std::string& packagePath) override {
    InstanceChange none;
    ApplyMsiPropertyQueue(packagePath, none);
  }
  std::string dataFolder() override { return "C:\\setup\\data\\"; }
  std::string setupFolder() override { return "C:\\setup\\"; }
  std::string platformMode() override { return "Win32"; }
  std::string revisionCode() override { return "{77777777-0000-0000-0000-000000000000}"; }
  std::string engineCacheFolder(bool) override { return "C:\\ProgramData\\Cache\\"; }
  std::string tempFolder() override { return "C:\\Windows\\Temp\\"; }
  std::string wizardCaption() override { return "Demo - Quillon Wizard"; }
  std::string generalFailureText() override { return "General setup failure"; }
  bool silent() override { return true; }
  void waitStep(platform::ui::Dispatcher& dispatcher, const platform::ui::Worker* worker, bool silent) override {
    ++waitSteps;
    MsiRunEnvironment::waitStep(dispatcher, worker, silent);
  }

  std::vector<std::pair<std::string, std::string>> shortcutAppIds() override { return appIds; }
  std::vector<std::string> recordedPins() override { return recorded; }
  std::vector<std::string> requestedPins() override { return requested; }

  std::mutex mutex;
  std::map<std::string, std::string> vars{{"VOSK_IsCancelled", "FALSE"}, {"ALLUSERS", "TRUE"}};
  std::vector<std::pair<std::string, std::string>> appIds;
  std::vector<std::string> recorded, requested;
  std::vector<std::string> progressTexts;
  int waitSteps = 0;
};

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path out = m::testTempFolder() / "packages" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    package_ = pm::testing::placeInMachine(pm::testing::buildPackage("basic", out), "C:\\setup\\basic.msi");
  }
  void TearDown() override { pm::MsiSetExternalUI(nullptr, 0, nullptr); }
  MsiRunInputs inputs(bool install) {
    MsiRunInputs in;
    in.packagePath = package_;
    in.productCode = kProduct;
    in.install = install;
    in.installLocation = "C:\\Program Files (x86)\\Demo";
    in.variables = "TITLE,Demo,APPNAME,\"from the script\",ALLUSERS,TRUE";
    return in;
  }
  m::TestMachine machine_;
  platform::ui::Dispatcher dispatcher_;
  std::string package_;
};

TEST_F(RunnerTest, InstallsWithTheQueueAndRemovesAgain) {
  auto before = pm::testing::machineSnapshot();
  FakeEnvironment env;
  QueueMsiProperty("APPNAME", "it's queued");
  std::string error;
  EXPECT_EQ(RunWindowsInstaller(inputs(true), env, dispatcher_, &error), 1) << error;
  EXPECT_EQ(pm::MsiQueryProductState(kProduct), pm::kInstallStateDefault);
  EXPECT_EQ(pm::readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, "SOFTWARE\\Demo", "App").value_or(""), "it$QUOTE$s queued");
  std::string uninstall = std::string(pm::kUninstallKey) + "\\" + kProduct;
  EXPECT_EQ(pm::readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, uninstall, "SystemComponent").value_or(""), "1");
  EXPECT_EQ(pm::readText(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_32Key, uninstall, "InstallLocation").value_or(""),
            "C:\\Program Files (x86)\\Demo");
  EXPECT_EQ(env.variable("VOSK_thFinished"), "TRUE");
  EXPECT_GT(env.waitSteps, 0);  // the environment's wait (the wizard's loop in the engine) served the run
  EXPECT_EQ(m::GetFileAttributes(std::string("C:\\Windows\\Temp\\") + kProduct), 0xFFFFFFFFu);  // hand-over file gone
  EXPECT_EQ(MsiHandler().caption, "Demo");
  // Again: a reinstall; then the removal.
  EXPECT_EQ(RunWindowsInstaller(inputs(true), env, dispatcher_, &error), 1) << error;
  EXPECT_EQ(RunWindowsInstaller(inputs(false), env, dispatcher_, &error), 1) << error;
  EXPECT_EQ(pm::MsiQueryProductState(kProduct), pm::kInstallStateUnknown);
  // The data folder the run made stays (the setup's own), the rest is as before.
  m::RemoveDirectory("C:\\setup\\data");
  auto after = pm::testing::machineSnapshot();
  before.erase("F C/setup/basic.msi");  // the package itself was edited
  after.erase("F C/setup/basic.msi");
  EXPECT_EQ(pm::testing::snapshotDifference(before, after), "");
}

// The previous installation's pins come off before the run; this run's go on after a successful install, the
// previous ones again after a failed removal.
TEST_F(RunnerTest, PinStepsAroundTheRun) {
  const std::string pinned = "C:\\Users\\Administrator\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\"
                             "User Pinned\\TaskBar\\";
  m::SHCreateDirectoryEx("C:\\Demo");
  std::ofstream(*m::resolveWindowsPath("C:\\Demo\\demo.exe")) << "program";
  m::ShellLink link;
  link.target = "C:\\Demo\\demo.exe";
  ASSERT_TRUE(m::saveShellLink("C:\\Demo\\Old.lnk", link));
  ASSERT_TRUE(m::saveShellLink("C:\\Demo\\Demo.lnk", link));
  PinShortcut("C:\\Demo\\Old.lnk", "", true, false, false, true);
  ASSERT_NE(m::GetFileAttributes(pinned + "Old.lnk"), 0xFFFFFFFFu);

  FakeEnvironment env;
  env.recorded = {"C:\\Demo\\Old.lnk|7|"};
  env.requested = {"C:\\Demo\\Demo.lnk|7X|", "C:\\Demo\\Old.lnk||"};
  env.appIds = {{"C:\\Demo\\Demo.lnk", "Rostvale.Demo"}};
  std::string error;
  ASSERT_EQ(RunWindowsInstaller(inputs(true), env, dispatcher_, &error), 1) << error;
  EXPECT_EQ(m::GetFileAttributes(pinned + "Old.lnk"), 0xFFFFFFFFu);
  EXPECT_NE(m::GetFileAttributes(pinned + "Demo.lnk"), 0xFFFFFFFFu);
  EXPECT_NE(m::GetFileAttributes(pinned + "..\\StartMenu\\Demo.lnk"), 0xFFFFFFFFu);
  EXPECT_EQ(m::linkTextProperty(*m::loadShellLink("C:\\Demo\\Demo.lnk"), m::kAppUserModelFormat, 5), "Rostvale.Demo");
  {
    std::lock_guard lock(env.mutex);
    EXPECT_NE(std::find(env.progressTexts.begin(), env.progressTexts.end(), "Pin to Tas&kbar@3"), env.progressTexts.end());
  }

  // A removal that fails (its package is gone) puts the recorded pins back.
  PinShortcut("C:\\Demo\\Demo.lnk", "", true, false, false, false);
  MsiRunInputs removal = inputs(false);
  removal.packagePath = "C:\\setup\\gone.msi";
  EXPECT_EQ(RunWindowsInstaller(removal, env, dispatcher_, &error), -1);
  EXPECT_NE(m::GetFileAttributes(pinned + "Old.lnk"), 0xFFFFFFFFu);
  EXPECT_EQ(m::GetFileAttributes(pinned + "Demo.lnk"), 0xFFFFFFFFu);
}

TEST_F(RunnerTest, ACancelBeforeTheRunIsACancel) {
  FakeEnvironment env;
  env.vars["VOSK_IsCancelled"] = "TRUE";
  std::string error;
  EXPECT_EQ(RunWindowsInstaller(inputs(true), env, dispatcher_, &error), 0);
  EXPECT_NE(pm::MsiQueryProductState(kProduct), pm::kInstallStateDefault);
}

TEST_F(RunnerTest, AHeldInstallerIsWaitedFor) {
  int fd = ::open((m::machineRoot() / "installer.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  FakeEnvironment env;
  // The lock is let go once the runner has shown its second wait, however long the machine took to get there.
  std::thread release([fd, &env] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto waits = [&env] {
      std::lock_guard lock(env.mutex);
      return std::count_if(env.progressTexts.begin(), env.progressTexts.end(),
                           [](const std::string& t) { return t.rfind("Windows Installer.", 0) == 0; });
    };
    while (waits() < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(fd);
  });
  std::string error;
  EXPECT_EQ(RunWindowsInstaller(inputs(true), env, dispatcher_, &error), 1) << error;
  release.join();
  std::vector<std::string> dots;
  for (const std::string& t : env.progressTexts)
    if (t.rfind("Windows Installer.", 0) == 0) dots.push_back(t);
  ASSERT_GE(dots.size(), 2u);
  EXPECT_EQ(dots[0], "Windows Installer.@100");
  EXPECT_EQ(dots[1], "Windows Installer..@100");
}

TEST_F(RunnerTest, ACancelDuringTheRunRollsBackAndIsACancel) {
  auto before = pm::testing::machineSnapshot();
  FakeEnvironment env;
  // The user confirms Cancel while the first file is copied (the progress dialog's timer copies it).
  env.onWrite = [](FakeEnvironment& e, std::string_view name, std::string_view value) {
    if (name == "VOSK_thProgressText" && value.rfind("File: ", 0) == 0) {
      std::lock_guard lock(e.mutex);
      e.vars["VOSK_IsCancelled"] = "TRUE";
      e.vars["VOSK_thCancelled"] = "TRUE";
    }
  };
  std::string error;
  EXPECT_EQ(RunWindowsInstaller(inputs(true), env, dispatcher_, &error), 0);
  EXPECT_EQ(error, "User cancelled installation");
  EXPECT_EQ(pm::MsiQueryProductState(kProduct), pm::kInstallStateUnknown);
  m::RemoveDirectory("C:\\setup\\data");
  auto after = pm::testing::machineSnapshot();
  before.erase("F C/setup/basic.msi");
  after.erase("F C/setup/basic.msi");
  EXPECT_EQ(pm::testing::snapshotDifference(before, after), "");
}

TEST_F(RunnerTest, TheHandOverFileLeavesOutReservedNamesAndForgedRecords) {
  // The package's own program copies the hand-over file it is given.
  auto reader = m::resolveWindowsPath("C:\\setup\\reader.exe");
  std::string copy = (m::testTempFolder() / "handover-copy").string();
  std::ofstream(*reader) << "#!/bin/sh\ncp \"$(" << QEL_BIN_DIR << "/machine path \"$1\")\" '" << copy << "'\n";
  ::chmod(reader->c_str(), 0700);
  pm::MSIHANDLE db = 0, view = 0;
  ASSERT_EQ(pm::MsiOpenDatabase(package_, pm::kDbOpenTransact, &db), 0u);
  for (const char* sql : {"INSERT INTO `Property` (`Property`, `Value`) VALUES ('READER', 'C:\\setup\\reader.exe')",
                          "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('Read', 50, 'READER', '\"C:\\Windows\\Temp\\[ProductCode]\"')",
                          "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('Read', 4100)"}) {
    ASSERT_EQ(pm::MsiDatabaseOpenView(db, sql, &view), 0u) << sql;
    ASSERT_EQ(pm::MsiViewExecute(view, 0), 0u) << sql;
    pm::MsiCloseHandle(view);
  }
  pm::MsiDatabaseCommit(db);
  pm::MsiCloseHandle(db);
  FakeEnvironment env;
  MsiRunInputs in = inputs(true);
  in.variables = "TITLE,Demo,SUPPORTDIR,C:\\Temp\\qel1\\,GOOD,kept,FORGE,\"x\r\n$ex\r\nALLUSERS\r\n1\"";
  in.changeList = "P00000001_1,\"queued value\"";
  std::string error;
  ASSERT_EQ(RunWindowsInstaller(in, env, dispatcher_, &error), 1) << error;
  std::ifstream file(copy, std::ios::binary);
  std::string records(std::istreambuf_iterator<char>(file), {});
  EXPECT_EQ(records, "SourceDir\r\nC:\\setup\\data\\\r\n$ex\r\nMEDIAPACKAGEPATH\r\n\\setup\\\r\n$ex\r\n"
                     "P00000001_1\r\nqueued value\r\n$ex\r\nTITLE\r\nDemo\r\n$ex\r\nGOOD\r\nkept\r\n$ex\r\n");
  EXPECT_EQ(m::GetFileAttributes(std::string("C:\\Windows\\Temp\\") + kProduct), 0xFFFFFFFFu);
}

TEST(RunnerOn9x, RemovesThroughAPackageSession) {
  m::Profile profile;
  profile.os.major = 4;
  profile.os.minor = 90;
  profile.os.build = 3000;
  profile.os.platformId = 1;
  profile.os.csdVersion = "";
  profile.machine64Bit = false;
  m::TestMachine machine(profile);
  platform::ui::Dispatcher dispatcher;
  std::filesystem::path out = m::testTempFolder() / "packages" / "nine-x";
  std::string package = pm::testing::placeInMachine(pm::testing::buildPackage("basic", out), "C:\\setup\\basic.msi");
  ASSERT_EQ(pm::MsiInstallProduct(package, "ALLUSERS=1"), 0u);
  FakeEnvironment env;
  MsiRunInputs in;
  in.packagePath = package;
  in.productCode = kProduct;
  in.install = false;
  std::string error;
  EXPECT_EQ(RunWindowsInstaller(in, env, dispatcher, &error), 1) << error;
  EXPECT_EQ(pm::MsiQueryProductState(kProduct), pm::kInstallStateUnknown);
  EXPECT_EQ(m::GetFileAttributes("C:\\Program Files\\Demo\\bin\\readme.txt"), 0xFFFFFFFFu);
}

TEST(MsiCommandLine, ComposesEachMode) {
  MsiCommandLineParts p;
  p.install = true;
  p.installLocation = "C:\\Program Files\\A \"B\"";
  p.dataFolder = "C:\\SETUP\\DATA\\";
  p.mediaFolder = "\\SETUP\\";
  p.sourceList = "C:\\SETUP\\;C:\\SETUP\\DATA\\";
  EXPECT_EQ(ComposeMsiCommandLine(p),
            "ADDLOCAL=ALL ALLUSERS=\"\" ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 "
            "ARPINSTALLLOCATION=\"C:\\Program Files\\A \"\"B\"\"\" SRCDIR=C:\\SETUP\\DATA\\ "
            "SOURCELIST=C:\\SETUP\\;C:\\SETUP\\DATA\\ MEDIAPACKAGEPATH=\\SETUP\\ REBOOT=R ");
  p.installed = true;
  p.allUsers = true;
  EXPECT_EQ(ComposeMsiCommandLine(p).substr(0, 46), "REINSTALL=ALL REINSTALLMODE=vomus ALLUSERS=1 A");
  p.advertisedBefore = true;
  EXPECT_EQ(ComposeMsiCommandLine(p).substr(0, 38), "ADDLOCAL=ALL ADVERTISE=\"\" ALLUSERS=1 A");
  p.install = false;
  p.quoteB = true;
  p.disableRollback = true;
  EXPECT_EQ(ComposeMsiCommandLine(p), "REMOVE=ALL ALLUSERS=1 DISABLEROLLBACK=1 SRCDIR=\"C:\\SETUP\\DATA\\\" "
                                      "SOURCELIST=C:\\SETUP\\;C:\\SETUP\\DATA\\ MEDIAPACKAGEPATH=\"\\SETUP\\\" REBOOT=R ");
  // What the engine parses back is what was meant.
  auto parsed = pm::parsePropertyCommandLine(ComposeMsiCommandLine(p));
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)[3].second, "C:\\SETUP\\DATA\\");
}

TEST(ReservedNames, AreComparedWithoutCase) {
  EXPECT_TRUE(IsReservedInstallerProperty("ALLUSERS"));
  EXPECT_TRUE(IsReservedInstallerProperty("supportdir"));
  EXPECT_TRUE(IsReservedInstallerProperty("SourceDir"));
  EXPECT_FALSE(IsReservedInstallerProperty("TARGETDIR"));
}

}  // namespace
}  // namespace actions::msi
