// qelstub in installer mode: "Apply Changes" runs a real package through the Windows Installer stand-in.
#include "platform/machine/pending_renames.h"
#include "platform/machine/restart.h"
#include "tests/scenario_support.h"

#include <chrono>
#include <thread>

#include "platform/msi/database_api.h"
#include "platform/msi/installer.h"
#include "platform/msi/msi_test_support.h"
#include "platform/msi/registration.h"

namespace scenarios {
namespace {

namespace msi = platform::msi;

constexpr const char* kProduct = "{44444444-2222-3333-4444-555555555555}";

class InstallerMode : public SetupScenario {
 protected:
  void BuildPackageSetup(const std::string& applyParameters, const std::string& appValue = "it's $TARGETDIR$") {
    BuildSetup(std::string("[setup]\ntitle = Script Product\nproduct-code = ") + kProduct +
               "\nrevision-code = {44444444-CCCC-3333-4444-555555555555}\n[script]\n"
               "Set Variable(ALLUSERS, TRUE)\n"
               "Set Variable(DBPASSWORD, s3cret)\n"
               "Set Variable(APPVALUE, \"" + appValue + "\")\n"
               "Write Registry(HKEY_LOCAL_MACHINE, SOFTWARE\\Script Product, Queued, $APPVALUE$, REG_SZ, x, y) @header=1A2B3C4D\n"
               "Apply Changes(Progress, RESULT, " + applyParameters + ")\n"
               "Set Variable(OUTCOME$VOSK$VOSK$TRUE, \"$RESULT$|$LASTERROR$\")\n"
               "Save Feature Selections(\"C:\\outcome.dat\")\n");
    BuildResources({{"readme.txt", "hello"}});
    // The package's own program: copies the hand-over file it is given to C:\handover.txt.
    std::ofstream reader(setup_dir_ / "reader.exe");
    reader << "#!/bin/sh\nsrc=$('" << QEL_BIN_DIR << "/machine' path \"$1\")\n"
           << "dst=$('" << QEL_BIN_DIR << "/machine' path 'C:\\handover.txt')\ncp \"$src\" \"$dst\"\n";
    reader.close();
    fs::permissions(setup_dir_ / "reader.exe", fs::perms::owner_all);
    fs::path built = msi::testing::buildPackage("script", setup_dir_ / "built");
    fs::copy_file(built, setup_dir_ / "setup.msi", fs::copy_options::overwrite_existing);
  }
};

TEST_F(InstallerMode, ApplyChangesInstallsThePackageWithTheQueuedValues) {
  auto before = msi::testing::machineSnapshot();
  BuildPackageSetup("TRUE, FALSE");
  const RunResult result = Run({"/s", "/l=C:\\setup.log"});
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  // The runner's block, then the installer's own log in the same file; the password stays out of both.
  const std::vector<std::string> log = ReadLog("C:\\setup.log");
  auto at = [&log](const std::string& start) {
    for (std::size_t i = 0; i < log.size(); ++i)
      if (log[i].rfind(start, 0) == 0) return static_cast<long>(i);
    return -1L;
  };
  EXPECT_GE(at("=== Script Product"), 0);
  EXPECT_GT(at("*** MSI Database ***"), at("*** Variables ***"));
  EXPECT_GT(at("Action "), at("*** MSI Directory ***"));
  EXPECT_GE(at("Property(S): P1A2B3C4D_2 = it$QUOTE$s"), 0);
  for (const std::string& line : log) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  fs::remove(Host("C:\\setup.log"));
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "COMPLETE|");
  EXPECT_EQ(msi::MsiQueryProductState(kProduct), msi::kInstallStateDefault);
  EXPECT_EQ(msi::readText(pm::HKEY_LOCAL_MACHINE, pm::kKeyWow64_32Key, "SOFTWARE\\Script Product", "Reached").value_or(""),
            "TRUE");
  EXPECT_EQ(msi::readText(pm::HKEY_LOCAL_MACHINE, pm::kKeyWow64_32Key, "SOFTWARE\\Script Product", "Queued").value_or(""),
            "it$QUOTE$s C:\\Program Files (x86)\\Script Product\\");
  // The package's program read the hand-over records: name, value, "$ex"; reserved names are left out.
  std::ifstream handOver(Host("C:\\handover.txt"), std::ios::binary);
  const std::string records(std::istreambuf_iterator<char>(handOver), {});
  EXPECT_EQ(records.rfind("SourceDir\r\n", 0), 0u) << records;
  EXPECT_NE(records.find("\r\n$ex\r\nAPPVALUE\r\nit's C:\\Program Files (x86)\\Script Product\\\r\n$ex\r\n"),
            std::string::npos) << records;
  EXPECT_NE(records.find("\r\n$ex\r\nP1A2B3C4D_2\r\n"), std::string::npos);
  EXPECT_EQ(records.find("\r\nALLUSERS\r\n"), std::string::npos);
  EXPECT_EQ(records.find("\r\nSUPPORTDIR\r\n"), std::string::npos);
  fs::remove(Host("C:\\handover.txt"));
  std::ifstream file(Host("C:\\Program Files (x86)\\Script Product\\readme.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "read me\r\n");
  // Again: the installed product is reinstalled.
  EXPECT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "COMPLETE|");

  // The removal takes everything of the product away again.
  BuildPackageSetup("FALSE, TRUE");
  EXPECT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "COMPLETE|");
  EXPECT_EQ(msi::MsiQueryProductState(kProduct), msi::kInstallStateUnknown);
  auto after = msi::testing::machineSnapshot();
  std::string difference;
  for (const std::string& line : {msi::testing::snapshotDifference(before, after)}) difference = line;
  // What the setup program itself leaves (its folder, its outcome file, the engine's own entries) is not the
  // installer's: only the installer's traces are looked for.
  for (const char* trace : {"Script Product", "Installer\\Products", "UserData", "Config.Msi", "Installer\\Folders",
                            "C/Windows/Installer/", "UpgradeCodes", "44444444"})
    EXPECT_EQ(difference.find(trace), std::string::npos) << trace << "\n" << difference;
}

// A package that stops with an error of its own: the silent run answers it, nothing stays, and the result says
// why the installer failed.
// A package that schedules a restart (ScheduleReboot) or forces one (ForceReboot) installs and answers 3010: the
// setup passes REBOOT=R (ReallySuppress), so even a forced restart is left to it; "Apply Changes" gives REBOOT and
// no restart was asked of the machine.
TEST_F(InstallerMode, APackageThatAsksForARestartGivesReboot) {
  for (const char* action : {"ScheduleReboot", "ForceReboot"}) {
    SCOPED_TRACE(action);
    BuildPackageSetup("TRUE, FALSE");
    msi::MSIHANDLE db = 0, view = 0;
    ASSERT_EQ(msi::MsiOpenDatabase("C:\\Setup\\setup.msi", msi::kDbOpenTransact, &db), 0u);
    const std::string sql = std::string("INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('") +
                            action + "', '', 6590)";
    ASSERT_EQ(msi::MsiDatabaseOpenView(db, sql, &view), 0u);
    ASSERT_EQ(msi::MsiViewExecute(view, 0), 0u);
    msi::MsiCloseHandle(view);
    msi::MsiDatabaseCommit(db);
    msi::MsiCloseHandle(db);
    EXPECT_EQ(Run({"/s"}).exit_code, 0);
    EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "REBOOT|");
    EXPECT_EQ(msi::MsiQueryProductState(kProduct), msi::kInstallStateDefault);
    EXPECT_FALSE(pm::pendingShutdownRequest());
    msi::MsiConfigureProductEx(kProduct, 0, msi::kInstallStateAbsent, "");
  }
}

// Without REBOOT=R a scheduled restart answers 3010 after the whole sequence. ForceReboot stops the sequence
// where it stands: what ran so far stays (the files), the rest (registry values, the product's registration)
// waits; the machine is asked for the restart, the answer is 1641, and the log-on after `restartMachine` runs the
// package again with AFTERREBOOT=1, which (ForceReboot conditioned on NOT AFTERREBOOT) goes to its end.
TEST_F(InstallerMode, ForceRebootStopsTheRunAndTheRestartFinishesIt) {
  const std::string product = "{11111111-2222-3333-4444-555555555555}";
  for (const auto& [action, code] : {std::pair<const char*, uint32_t>{"ScheduleReboot", 3010u}, {"ForceReboot", 1641u}}) {
    SCOPED_TRACE(action);
    const std::string package = msi::testing::placeInMachine(msi::testing::buildPackage("basic", setup_dir_ / "built"),
                                                             "C:\\Setup\\basic.msi");
    msi::testing::runSql(package, {std::string("INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) "
                                               "VALUES ('") + action + "', 'NOT AFTERREBOOT AND NOT REMOVE', 4500)"});
    EXPECT_EQ(msi::MsiInstallProduct(package, "ALLUSERS=1"), code);
    const auto level = [] {
      return msi::readText(pm::HKEY_LOCAL_MACHINE, pm::kKeyWow64_32Key, "SOFTWARE\\Demo\\Counts", "Level");
    };
    EXPECT_TRUE(fs::exists(Host("C:\\Program Files (x86)\\Demo\\bin\\readme.txt")));
    EXPECT_EQ(pm::pendingShutdownRequest().has_value(), code == 1641u);
    if (code == 1641u) {
      EXPECT_FALSE(level());
      EXPECT_EQ(msi::MsiQueryProductState(product), msi::kInstallStateUnknown);
      EXPECT_FALSE(fs::exists(Host("C:\\Config.Msi")));
      const auto report = pm::restartMachine();
      ASSERT_EQ(report.started.size(), 1u);
      EXPECT_NE(report.started[0].find("AFTERREBOOT=\"1\""), std::string::npos) << report.started[0];
      EXPECT_FALSE(pm::pendingShutdownRequest());
    }
    EXPECT_EQ(level().value_or(""), "7");
    EXPECT_EQ(msi::MsiQueryProductState(product), msi::kInstallStateDefault);
    EXPECT_EQ(msi::MsiConfigureProductEx(product, 0, msi::kInstallStateAbsent, ""), msi::kErrorSuccess);
  }
}

// A removal while the package's program runs: the installer moves the running image aside (it may be renamed,
// not deleted) and leaves its deletion to the restart, so "Apply Changes" gives REBOOT; `machine restart` (every
// program has ended by then) finishes it and nothing of the product is left.
TEST_F(InstallerMode, ARemovalOfARunningProgramGivesRebootAndTheRestartFinishesIt) {
  const std::string product = "{55555555-2222-3333-4444-555555555555}";
  auto build = [&](const std::string& applyParameters) {
    BuildSetup("[setup]\ntitle = Program Product\nproduct-code = " + product +
               "\nrevision-code = {55555555-CCCC-3333-4444-555555555555}\n[script]\n"
               "Set Variable(ALLUSERS, TRUE)\n"
               "Apply Changes(Progress, RESULT, " + applyParameters + ")\n"
               "Set Variable(OUTCOME$VOSK$VOSK$TRUE, \"$RESULT$|$LASTERROR$\")\n"
               "Save Feature Selections(\"C:\\outcome.dat\")\n");
    BuildResources({{"readme.txt", "hello"}});
    fs::copy_file(msi::testing::buildPackage("program", setup_dir_ / "built"), setup_dir_ / "setup.msi",
                  fs::copy_options::overwrite_existing);
  };
  build("TRUE, FALSE");
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  ASSERT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "COMPLETE|");
  const std::string folder = "C:\\Program Files (x86)\\Program Product";
  const fs::path flag = machine_.root() / "running.flag";
  std::ofstream(flag) << "run";
  pm::LaunchOptions quiet;
  quiet.stdoutFile = "/dev/null";
  auto program = pm::Process::start(folder + "\\hello.cmd", {flag.string()}, quiet);
  ASSERT_TRUE(program);

  build("FALSE, TRUE");
  const RunResult removal = Run({"/s"});
  EXPECT_EQ(removal.exit_code, 0) << removal.stderr_text;
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "REBOOT|");
  EXPECT_EQ(msi::MsiQueryProductState(product), msi::kInstallStateUnknown);
  EXPECT_FALSE(fs::exists(Host(folder)));
  EXPECT_TRUE(fs::exists(Host("C:\\Config.Msi")));  // the running image, until the restart
  EXPECT_FALSE(pm::pendingFileRenames().empty());

  fs::remove(flag);
  program->wait(pm::kInfinite);
  ASSERT_EQ(std::system((std::string(QEL_BIN_DIR) + "/machine restart >/dev/null").c_str()), 0);
  EXPECT_TRUE(pm::pendingFileRenames().empty());
  EXPECT_FALSE(fs::exists(Host("C:\\Config.Msi")));
}

TEST_F(InstallerMode, AFailingPackageLeavesNothingAndGivesTheReason) {
  BuildPackageSetup("TRUE, FALSE", "please fail");
  const std::string package = "C:\\Setup\\setup.msi";
  msi::MSIHANDLE db = 0, view = 0;
  ASSERT_EQ(msi::MsiOpenDatabase(package, msi::kDbOpenTransact, &db), 0u);
  for (const char* sql : {"INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) VALUES ('Stop', 19, 'The package refuses: [P1A2B3C4D_2].')",
                          "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('Stop', 'P1A2B3C4D_2 >< \"fail\"', 4600)"}) {
    ASSERT_EQ(msi::MsiDatabaseOpenView(db, sql, &view), 0u) << sql;
    ASSERT_EQ(msi::MsiViewExecute(view, 0), 0u) << sql;
    msi::MsiCloseHandle(view);
  }
  msi::MsiDatabaseCommit(db);
  msi::MsiCloseHandle(db);
  auto before = msi::testing::machineSnapshot();
  EXPECT_EQ(Run({"/s"}).exit_code, 1603);  // the script sets no exit code of its own
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "ERROR|Fatal error during installation");
  EXPECT_EQ(msi::MsiQueryProductState(kProduct), msi::kInstallStateUnknown);
  std::string difference = msi::testing::snapshotDifference(before, msi::testing::machineSnapshot());
  // (The engine's own cache folder and the package program's copy of the hand-over file are not the installer's.)
  for (const char* trace : {"Script Product", "Installer\\Products", "UserData", "Config.Msi", "UpgradeCodes",
                            "C/Windows/Installer/"})
    EXPECT_EQ(difference.find(trace), std::string::npos) << trace << "\n" << difference;
}

// The product is installed (here by its package alone) but the setup saved no state, as after a kill between the
// package install and the state save: the maintenance run's TARGETDIR is the default target root with the
// product title, not the program files folder itself.
TEST_F(InstallerMode, AMaintenanceRunWithoutStateTargetsTheProductFolder) {
  BuildPackageSetup("TRUE, FALSE");
  // The package carries the setup's revision code as its package code, as the setup's own packages do.
  msi::MSIHANDLE db = 0, summary = 0;
  ASSERT_EQ(msi::MsiOpenDatabase("C:\\Setup\\setup.msi", msi::kDbOpenTransact, &db), 0u);
  ASSERT_EQ(msi::MsiGetSummaryInformation(db, 1, &summary), 0u);
  ASSERT_EQ(msi::MsiSummaryInfoSetProperty(summary, 9, msi::kVtLpstr, 0, 0, "{44444444-CCCC-3333-4444-555555555555}"), 0u);
  ASSERT_EQ(msi::MsiSummaryInfoPersist(summary), 0u);
  msi::MsiCloseHandle(summary);
  ASSERT_EQ(msi::MsiDatabaseCommit(db), 0u);
  msi::MsiCloseHandle(db);
  std::ofstream(Host(std::string("C:\\Setup\\") + kProduct)) << "records";  // for the package's hand-over reader
  ASSERT_EQ(msi::MsiInstallProduct("C:\\Setup\\setup.msi", "ALLUSERS=1 MSINTEMP=C:\\Setup\\"), 0u);
  BuildSetup(std::string("[setup]\ntitle = Script Product\nproduct-code = ") + kProduct +
             "\nrevision-code = {44444444-CCCC-3333-4444-555555555555}\n[script]\n"
             "Set Variable(OUTCOME$VOSK$VOSK$TRUE, \"$MAINTENANCE$|$TARGETDIR$\")\n"
             "Save Feature Selections(\"C:\\outcome.dat\")\n");
  const RunResult result = Run({"/s"});
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "TRUE|C:\\Program Files (x86)\\Script Product\\");
}

// A damaged package (one sector of a package zeroed; some of these make libmsi read through a wild pointer)
// ends "Apply Changes" with the installer's 1620 text; the setup itself ends normally and nothing of the product
// reaches the machine.
TEST_F(InstallerMode, ADamagedPackageFailsTheRunWithoutACrash) {
  BuildPackageSetup("TRUE, FALSE");
  std::string bytes;
  {
    std::ifstream in(msi::testing::buildPackage("basic", setup_dir_ / "built"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 14u * 512);
  auto before = msi::testing::machineSnapshot();
  int refused = 0;
  for (size_t sector = 9; sector <= 13; ++sector) {
    std::string copy = bytes;
    std::fill_n(copy.begin() + static_cast<long>(sector * 512), 512, '\0');
    std::ofstream(setup_dir_ / "setup.msi", std::ios::binary | std::ios::trunc) << copy;
    const RunResult result = Run({"/s"});
    const std::string outcome = StateVariable(Host("C:\\outcome.dat"), "OUTCOME");
    // The setup ends normally: 0 when the package installed, 1603 (its script sets no code) when it was refused.
    ASSERT_EQ(result.exit_code, outcome == "COMPLETE|" ? 0 : 1603) << "sector " << sector << "\n" << result.stderr_text;
    if (outcome == "COMPLETE|") {
      msi::MsiConfigureProductEx("{11111111-2222-3333-4444-555555555555}", 0, msi::kInstallStateAbsent, "");
      continue;
    }
    ++refused;
    EXPECT_EQ(outcome, "ERROR|" + msi::installerErrorText(1620).substr(0, msi::installerErrorText(1620).size() - 1))
        << "sector " << sector;
    const std::string difference = msi::testing::snapshotDifference(before, msi::testing::machineSnapshot());
    for (const char* trace : {"Installer\\Products", "UserData", "Config.Msi", "C/Windows/Installer/", "Demo"})
      EXPECT_EQ(difference.find(trace), std::string::npos) << trace << "\n" << difference;
  }
  EXPECT_GT(refused, 0);
}

// The setup is killed while its package's last program runs, after the product's registration is written; the
// next start installs the product afresh: the killed run's journal is replayed before the product's state is
// asked, so the run does not "reinstall" a product that the replay then removes.
TEST_F(InstallerMode, AKilledInstallIsInstalledAfreshAtTheNextStart) {
  BuildPackageSetup("TRUE, FALSE");
  const fs::path flags = setup_dir_ / "waiter";
  const fs::path started = flags.string() + "-started", release = flags.string() + "-release",
                 once = flags.string() + "-once";
  {
    // Waits (at most two minutes) the first time only.
    std::ofstream waiter(setup_dir_ / "waiter.exe");
    waiter << "#!/bin/sh\n[ -e '" << once.string() << "' ] && exit 0\ntouch '" << once.string() << "' '"
           << started.string() << "'\ni=0\nwhile [ ! -e '" << release.string()
           << "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\nexit 0\n";
  }
  fs::permissions(setup_dir_ / "waiter.exe", fs::perms::owner_all);
  msi::MSIHANDLE db = 0, view = 0;
  ASSERT_EQ(msi::MsiOpenDatabase("C:\\Setup\\setup.msi", msi::kDbOpenTransact, &db), 0u);
  int publish = 0;
  ASSERT_EQ(msi::MsiDatabaseOpenView(db, "SELECT `Sequence` FROM `InstallExecuteSequence` WHERE `Action`='PublishProduct'", &view), 0u);
  ASSERT_EQ(msi::MsiViewExecute(view, 0), 0u);
  msi::MSIHANDLE record = 0;
  ASSERT_EQ(msi::MsiViewFetch(view, &record), 0u);
  publish = msi::MsiRecordGetInteger(record, 1);
  msi::MsiCloseHandle(record);
  msi::MsiCloseHandle(view);
  ASSERT_GT(publish, 0);
  for (const std::string& sql : {std::string("INSERT INTO `Property` (`Property`, `Value`) VALUES ('WAITER', 'C:\\Setup\\waiter.exe')"),
                                std::string("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('Wait', 50, 'WAITER', '')"),
                                "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('Wait', 'NOT REMOVE', " +
                                    std::to_string(publish + 1) + ")"}) {
    ASSERT_EQ(msi::MsiDatabaseOpenView(db, sql, &view), 0u) << sql;
    ASSERT_EQ(msi::MsiViewExecute(view, 0), 0u) << sql;
    msi::MsiCloseHandle(view);
  }
  msi::MsiDatabaseCommit(db);
  msi::MsiCloseHandle(db);

  struct Release {  // the waiter ends, also when the test stops early
    fs::path file;
    ~Release() { std::ofstream{file}; }
  } ends{release};
  pm::LaunchOptions options;
  options.stderrFile = stderr_file_;
  auto setup = pm::Process::start(kProgram, {"/s"}, options);
  ASSERT_TRUE(setup);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(fs::exists(started));
  setup->terminate(1);
  setup->wait(pm::kInfinite);
  std::ofstream{release};
  // The killed run had registered the product.
  ASSERT_TRUE(msi::readText(pm::HKEY_LOCAL_MACHINE, pm::kKeyWow64_64Key,
                            "SOFTWARE\\Classes\\Installer\\Products\\" + msi::packGuid(kProduct), "ProductName"));
  ASSERT_TRUE(fs::exists(Host("C:\\Config.Msi\\rollback.rbs")));

  const RunResult again = Run({"/s"});
  EXPECT_EQ(again.exit_code, 0) << again.stderr_text;
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "COMPLETE|");
  EXPECT_TRUE(fs::exists(Host("C:\\Program Files (x86)\\Script Product\\readme.txt")));
  std::string cached;
  EXPECT_EQ(msi::MsiGetProductInfo(kProduct, "LocalPackage", &cached), 0u);
  EXPECT_TRUE(!cached.empty() && fs::exists(Host(cached))) << cached;
  EXPECT_FALSE(fs::exists(Host("C:\\Config.Msi")));
  // The Uninstall entry points at a product that can be removed.
  BuildPackageSetup("FALSE, TRUE");
  EXPECT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "COMPLETE|");
  EXPECT_EQ(msi::MsiQueryProductState(kProduct), msi::kInstallStateUnknown);
  EXPECT_FALSE(fs::exists(Host("C:\\Program Files (x86)\\Script Product\\readme.txt")));
}

}  // namespace
}  // namespace scenarios
