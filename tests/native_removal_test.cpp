// Removal and rollback of a natively installed product with the real qelstub: install then uninstall, and a run
// killed in the middle of Install Files whose next start rolls it back, leave the machine as `machine snapshot`
// saw it before.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "platform/db/connection.h"
#include "platform/machine/assembly_cache.h"
#include "platform/machine/ini_file.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/process.h"
#include "platform/machine/services.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

namespace svc = platform::machine::services;

constexpr char kProduct[] = "{6B2F1D4C-3E5A-4F7B-9CAD-1E2F3A4B5C60}";
// What the removal says in LASTERROR when it had to give up steps, and the free room that makes it so.
constexpr char kRemovalIncomplete[] =
    "Not every change of the product could be removed; run the removal again to finish it";
constexpr std::uint64_t kRemovalRoom = 256 << 10;

// REMOVE=TRUE removes the product; REPAIR=TRUE runs the setup without changing anything.
// `moreFiles` are file-table lines of header 10, `replaces` statements run before the first Create Folder.
// The statements of every other native action: a started service, a shortcut, a file type, an ODBC driver
// with a data source, environment and INI changes, an assembly in the cache and one as files.
constexpr char kEveryAction[] = R"(  Install Service(*.exe, "C:\Services\QelDemo", "", QelDemoSvc, "Qel Demo Service", "Holds start pending", 0, FALSE, "", "", 1, 1, "", "", "--start-pending 1500") @header=12
  Control Service(QelDemoSvc, "", 0, TRUE)
  Create Shortcut("$TARGETDIR$bin\app.exe", Removal App, "C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Removal", "The app", "", "$TARGETDIR$bin", "", "", "")
  Create File Type(Qel.Removal, "$TARGETDIR$bin\app.exe", "Removal document", "$TARGETDIR$bin\app.exe", 0, ".abc,.abd", open)
  Install ODBC Driver(Qel Removal Driver, "", "", "$TARGETDIR$odbc", "", "UnixODBCDriver=SQLite3") @header=15
  Create ODBC DSN(QelRemoval, Qel Removal Driver, TRUE, "Database=[DSNDB]")
  Set Environment(Path, ";C:\Apps\Removal\bin", 0, 1, TRUE, TRUE)
  Set Environment(QelFirst, "C:\Apps\Removal;", 0, 0, TRUE, FALSE)
  Edit INI File("C:\Shared", "shared.ini", 0, Main, Name, new)
  Edit INI File("C:\Shared", "shared.ini", 3, Main, List, b)
  Install Assembly(*.dll, TRUE, "", FALSE, FALSE, FALSE, FALSE, "", FALSE, FALSE, FALSE, FALSE) @header=13
  Install Assembly(*.dll, FALSE, "$TARGETDIR$assemblies", FALSE, FALSE, FALSE, FALSE, "", FALSE, FALSE, FALSE, FALSE) @header=14
)";

// With FAIL=TRUE on the command line (a silent run's presets are the script's to read, not to change): every
// action with its errors ignored (at a reinstallation the service exists and runs), then a step that fails and
// aborts the run.
const std::string kEveryActionThenFailure = std::string("  If(CMDLINE, 1, FAIL=TRUE, FALSE)\n"
                                                        "    Set Variable(NATIVE_ERROR, IGNORE)\n"
                                                        "  End\n") +
                                            kEveryAction +
                                            "  If(CMDLINE, 1, FAIL=TRUE, FALSE)\n"
                                            "    Set Variable(NATIVE_ERROR, ABORT)\n"
                                            "    Write Registry(0, 7, SOFTWARE\\Bad, V, x, TRUE, FALSE)\n"
                                            "  End\n";

std::string Source(const std::string& moreFiles = "", const std::string& replaces = "",
                   const std::string& everyAction = kEveryAction) {
  return R"([setup]
title = Native Removal
publisher = Rostvale
version = 1.0
product-code = {6B2F1D4C-3E5A-4F7B-9CAD-1E2F3A4B5C60}
revision-code = {6B2F1D4C-3E5A-4F7B-9CAD-1E2F3A4B5C6F}

[file-table]
10 | app.exe | bin\
10 | notes.txt | bin\
)" + moreFiles + R"(11 | counter.dll | com\
12 | qelsvc.exe |
13 | Qel.Shared.dll | Qel.Shared, Version=1.0.0.0
14 | Qel.Files.dll |
15 | qelodbc.so |

[script]
Set Variable(NATIVE_ENGINE, TRUE)
Set Variable(TARGETDIR, "C:\Apps\Removal\")
If(REPAIR, 0, TRUE, FALSE)
  Set Variable(RESULT, NOTHING)
Else If(REMOVE, 0, TRUE, FALSE)
  Control Service(QelDemoSvc, "", 1, TRUE)
  Apply Changes(progress, RESULT, FALSE, TRUE)
Else
  Write Registry(0, 2, SOFTWARE\Rostvale\Removal\Deep, List, a, FALSE, APPEND)
  Write Registry(0, 2, SOFTWARE\Rostvale\Removal, Folder, "$TARGETDIR$", TRUE, FALSE)
)" + replaces + R"(  Create Folder("$TARGETDIR$logs\deeper")
  Install Files(*.*, "", "$TARGETDIR$", FALSE, FALSE, FALSE, TRUE, "", FALSE, FALSE, FALSE, FALSE) @header=10
  Install Files(*.dll, "", "$TARGETDIR$", FALSE, FALSE, FALSE, TRUE, "", TRUE, TRUE, FALSE, FALSE) @header=11
  Copy/Move Local Files("$TARGETDIR$bin", "notes.txt", "$TARGETDIR$copy", "readme.txt", TRUE, "|FALSE")
)" + everyAction + R"(  Apply Changes(progress, RESULT, TRUE, FALSE)
End
Set Variable(OUTCOME$VOSK$VOSK$TRUE, "$RESULT$ $LASTERROR$")
Save Feature Selections("C:\Setup\results.dat")
)";
}

class NativeRemoval : public SetupScenario {
 protected:
  // A run that failed half-way may leave the demo service running: it must not outlive the test.
  void TearDown() override {
    if (svc::find("QelDemoSvc")) svc::stop("QelDemoSvc");
  }
  void Prepare(const std::string& source) {
    PrepareNativeSetup(source, kProduct);
    fs::copy_file(std::string(QEL_BIN_DIR) + "/libplatform_com_test_server.so", setup_dir_ / "data" / "counter.dll");
    fs::copy_file(std::string(QEL_BIN_DIR) + "/platform_machine_test_service", setup_dir_ / "data" / "qelsvc.exe");
    std::ofstream(setup_dir_ / "data" / "qelodbc.so") << "driver";
    for (const char* name : {"Qel.Shared", "Qel.Files"}) {
      pm::AssemblyManifest manifest;
      manifest.name = name;
      manifest.publicKeyToken = "0123456789abcdef";
      const auto image = pm::buildAssemblyImage(manifest);
      std::ofstream(setup_dir_ / "data" / (std::string(name) + ".dll"), std::ios::binary)
          .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // Another product's INI file, which the installation edits.
    fs::create_directories(Host("C:\\Shared"));
    std::ofstream(Host("C:\\Shared\\shared.ini"), std::ios::binary) << "[Main]\r\nList=a\r\nName=old\r\n";
    // A value of another product that the installation replaces.
    pm::HKEY key = 0;
    ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Rostvale\\Shared", 0, 0xF003F, &key), 0);
    ASSERT_EQ(pm::RegSetValueEx(key, "Replaced", pm::RegType::Sz, reinterpret_cast<const uint8_t*>("old"), 4), 0);
    pm::RegCloseKey(key);
    RunDoingNothing();
  }
  // What every start of the engine leaves (its work folder, the program's compatibility mark, the state of its
  // persisted variables in the engine cache): the snapshots are taken after such a run.
  void RunDoingNothing() {
    const RunResult nothing = Run({"/s", "REPAIR=TRUE"});
    ASSERT_EQ(nothing.exit_code, 0) << nothing.stderr_text;
    ASSERT_EQ(Outcome(), "NOTHING ");
  }
  std::string Outcome() { return StateVariable(setup_dir_ / "results.dat", "OUTCOME"); }

  // Starts an installation (logging to C:\Setup\install.log) and kills it the moment `file` exists; false when
  // the file did not come within a minute.
  bool KillInstallationOnceThere(const std::string& file) {
    pm::LaunchOptions options;
    options.stderrFile = stderr_file_;
    auto process = pm::Process::start(kProgram, {"/s", "/l=C:\\Setup\\install.log"}, options);
    if (!process) return false;
    bool there = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!there && std::chrono::steady_clock::now() < deadline) {
      there = fs::exists(Host(file));
      if (!there) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(process->pid(), SIGKILL);
    process->wait(pm::kInfinite);
    return there;
  }

  // `machine snapshot` of the machine, leaving out the setup's own folder (media, logs, results).
  std::string Snapshot(const std::string& name) {
    const fs::path file = machine_.root() / (name + ".snapshot");
    const std::string command = std::string(QEL_BIN_DIR) + "/machine snapshot '" + file.string() + "' '/skip:C:\\Setup'";
    if (std::system(command.c_str()) != 0) return "machine snapshot failed";
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The lines of `after` that differ from `before`, as diff marks them.
  static std::string Difference(const std::string& before, const std::string& after) {
    auto lines = [](const std::string& text) {
      std::vector<std::string> out;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) out.push_back(line);
      return out;
    };
    const auto a = lines(before), b = lines(after);
    std::string text;
    for (const auto& line : a)
      if (std::find(b.begin(), b.end(), line) == b.end()) text += "< " + line + "\n";
    for (const auto& line : b)
      if (std::find(a.begin(), a.end(), line) == a.end()) text += "> " + line + "\n";
    return text;
  }
  // The command of the product's Uninstall entry (for all users or the user), nullopt without one.
  static std::optional<std::string> UninstallCommand() {
    const std::string entry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Native Removal";
    for (pm::HKEY root : {pm::HKEY_LOCAL_MACHINE, pm::HKEY_CURRENT_USER})
      for (uint32_t view : {0u, pm::kKeyWow64_32Key})
        if (auto command = pm::readRegistryText(root, entry, "UninstallString", view)) return command;
    return std::nullopt;
  }
  // The bytes the machine root's files hold.
  std::uintmax_t RootBytes() const {
    std::uintmax_t used = 0;
    for (const auto& e : fs::recursive_directory_iterator(machine_.root()))
      if (e.is_regular_file()) used += e.file_size();
    return used;
  }
  // The engine's copy in the cache that an Uninstall command starts.
  static std::string CachedProgram(const std::string& command) { return command.substr(1, command.find('"', 1) - 1); }
  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(NativeRemoval, InstallThenUninstallLeavesTheMachineAsItWas) {
  Prepare(Source());
  const std::string before = Snapshot("before");
  const std::string database = (machine_.root() / "removal.db").string();
  ASSERT_EQ(Run({"/s", "DSNDB=" + database, "/l=C:\\Setup\\install.log"}).exit_code, 0);
  ASSERT_EQ(Outcome(), "COMPLETE ");
  EXPECT_TRUE(fs::exists(Host("C:\\Apps\\Removal\\bin\\app.exe")));
  EXPECT_NE(Difference(before, Snapshot("installed")), "");
  EXPECT_EQ(svc::state("QelDemoSvc"), static_cast<int>(svc::kServiceRunning));
  EXPECT_TRUE(fs::exists(Host("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Removal\\Removal App.lnk")));
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_CLASSES_ROOT, ".abd", ""), "Qel.Removal");
  EXPECT_EQ(pm::GetPrivateProfileString("Main", "List", "", "C:\\Shared\\shared.ini"), "b, a");
  EXPECT_EQ(pm::findCachedAssemblies(*pm::parseAssemblyReference("Qel.Shared")).size(), 1u);
  EXPECT_TRUE(fs::exists(Host("C:\\Apps\\Removal\\assemblies\\Qel.Files.dll")));
  {
    // The new data source answers a query.
    auto connection = std::make_shared<platform::db::Connection>();
    connection->Open("Provider=MSDASQL;DSN=QelRemoval");
    auto rows = connection->Execute("select 40 + 2");
    EXPECT_EQ(rows->Fields(0).GetValue().toInteger(), 42);
  }
  {
    // A program started afterwards sees the environment the installation changed.
    std::ofstream(Host("C:\\Setup\\env.bat")) << "@echo %QelFirst%|%Path%\r\n";
    pm::LaunchOptions options;
    options.stdoutFile = machine_.root() / "env.txt";
    fs::copy_file(std::string(QEL_BIN_DIR) + "/cmd", Host("C:\\Setup\\cmd.exe"));  // the machine's cmd.exe
    auto cmd = pm::Process::start("C:\\Setup\\cmd.exe", {"/c", "C:\\Setup\\env.bat"}, options);
    ASSERT_TRUE(cmd);
    cmd->wait(pm::kInfinite);
    std::ifstream in(*options.stdoutFile);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.substr(0, line.find('|')), "C:\\Apps\\Removal;");
    EXPECT_NE(line.find(";C:\\Apps\\Removal\\bin"), std::string::npos) << line;
  }

  ASSERT_EQ(Run({"/s", "REMOVE=TRUE", "MODIFY=FALSE", "/l=C:\\Setup\\remove.log"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE ");
  const auto log = ReadLog("C:\\Setup\\remove.log");
  EXPECT_TRUE(Contains(log, "      <NATIVE UNINSTALL>"));
  EXPECT_TRUE(Contains(log, "        <Unshare Self Registering File>"));
  for (const char* kind : {"Delete Service", "Delete ODBC Driver", "Remove ODBC DSN", "Delete Environment",
                           "Remove INI Entry", "Restore INI Entry", "Remove Assembly"})
    EXPECT_TRUE(Contains(log, std::string("        <") + kind + ">")) << kind;
  RunDoingNothing();
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

// The installation pins its shortcut to the taskbar and the Start menu after the shortcut exists; the removal
// unpins what the installation recorded before the shortcut goes.
TEST_F(NativeRemoval, TheInstallationsPinsComeOffAtTheRemoval) {
  Prepare(Source("", "",
                 "  Create Shortcut(\"$TARGETDIR$bin\\app.exe\", Pinned App, \"C:\\ProgramData\\Microsoft\\Windows\\Start "
                 "Menu\\Programs\\Removal\", \"The app\", \"\", \"$TARGETDIR$bin\", \"\", \"\", \"0|7X\")\n"));
  const std::string pinned =
      "C:\\Users\\Administrator\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\";
  // A used profile has the shell's folders of pinned items; the first pin would make them.
  for (const char* place : {"TaskBar", "StartMenu"}) fs::create_directories(Host(pinned + place));
  const std::string before = Snapshot("before");
  ASSERT_EQ(Run({"/s", "/l=C:\\Setup\\install.log"}).exit_code, 0);
  ASSERT_EQ(Outcome(), "COMPLETE ");
  EXPECT_TRUE(fs::exists(Host(pinned + "TaskBar\\Pinned App.lnk")));
  EXPECT_TRUE(fs::exists(Host(pinned + "StartMenu\\Pinned App.lnk")));

  // The removal stops the demo service, which this variant does not install: that error is settled as ignored.
  ASSERT_EQ(Run({"/s", "REMOVE=TRUE", "MODIFY=FALSE", "NATIVE_ERROR=IGNORE", "/l=C:\\Setup\\remove.log"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE ");
  EXPECT_FALSE(fs::exists(Host(pinned + "TaskBar\\Pinned App.lnk")));
  EXPECT_FALSE(fs::exists(Host(pinned + "StartMenu\\Pinned App.lnk")));
  RunDoingNothing();
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

// The machine holds the image of every program it runs: a reinstallation over the running demo service cannot
// delete its executable, so the old image is moved aside (a running image may be renamed) and deleted at the
// restart, the new one is placed, and the result is REBOOT; `machine restart` (services stop first) applies it.
TEST_F(NativeRemoval, AReinstallationOverARunningServiceWaitsForTheRestart) {
  Prepare(Source());
  ASSERT_EQ(Run({"/s", "DSNDB=C:\\Apps\\dsn.db"}).exit_code, 0);
  ASSERT_EQ(Outcome(), "COMPLETE ");
  ASSERT_TRUE(svc::running(*svc::find("QelDemoSvc")));
  const std::string installed = "C:\\Services\\QelDemo\\qelsvc.exe";
  const auto size = fs::file_size(Host(installed));
  std::ofstream(setup_dir_ / "data" / "qelsvc.exe", std::ios::binary | std::ios::app) << "new build";
  // (Creating and starting its own service again fails as "exists" and "running": settled by the rule.)
  ASSERT_EQ(Run({"/s", "DSNDB=C:\\Apps\\dsn.db", "NATIVE_ERROR=IGNORE"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "REBOOT ");
  EXPECT_EQ(fs::file_size(Host(installed)), size + 9);
  EXPECT_EQ(fs::file_size(Host(installed + ".0")), size);  // the running image, moved aside
  const auto renames = pm::pendingFileRenames();
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].source, installed + ".0");
  EXPECT_EQ(renames[0].target, "");
  ASSERT_EQ(std::system((std::string(QEL_BIN_DIR) + "/machine restart >/dev/null").c_str()), 0);
  EXPECT_TRUE(pm::pendingFileRenames().empty());
  EXPECT_FALSE(fs::exists(Host(installed + ".0")));
  EXPECT_EQ(fs::file_size(Host(installed)), size + 9);
}

// The same reinstallation, rolled back by a failure after it replaced the running executable: the old executable
// is back at once, its running image (moved aside) still goes at the restart, and after `machine restart` the
// machine is as the first installation left it: what the reinstallation found there already (its shortcut, data
// source, cached assembly) stays.
TEST_F(NativeRemoval, ARollbackAfterReplacingARunningServiceWaitsForTheRestart) {
  Prepare(Source("", "", kEveryActionThenFailure));
  const std::string installed = "C:\\Services\\QelDemo\\qelsvc.exe";
  ASSERT_EQ(Run({"/s", "DSNDB=C:\\Apps\\dsn.db"}).exit_code, 0);
  ASSERT_EQ(Outcome(), "COMPLETE ");
  ASSERT_TRUE(svc::running(*svc::find("QelDemoSvc")));
  const auto size = fs::file_size(Host(installed));
  std::ofstream(setup_dir_ / "data" / "qelsvc.exe", std::ios::binary | std::ios::app) << "new build";
  RunDoingNothing();
  const std::string first = Snapshot("installed");
  EXPECT_EQ(Run({"/s", "DSNDB=C:\\Apps\\dsn.db", "FAIL=TRUE"}).exit_code, 1603);
  EXPECT_EQ(fs::file_size(Host(installed)), size);  // the old executable is back
  const auto renames = pm::pendingFileRenames();
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].source, installed + ".0");
  ASSERT_EQ(std::system((std::string(QEL_BIN_DIR) + "/machine restart >/dev/null").c_str()), 0);
  EXPECT_TRUE(pm::pendingFileRenames().empty());
  EXPECT_EQ(fs::file_size(Host(installed)), size);
  RunDoingNothing();
  // (The undo logs keep the rolled-back run's entries, as a replay never rewrites them: a later removal finds
  // their changes undone already.)
  std::string difference;
  std::istringstream lines(Difference(first, Snapshot("restarted")));
  for (std::string line; std::getline(lines, line);)
    if (line.find(".native.") == std::string::npos) difference += line + "\n";
  EXPECT_EQ(difference, "");
}

// A removal after such a reinstallation, before the restart: the moved-aside image keeps the service's folder
// from going, so that folder goes at the restart after it, the result is REBOOT, and after `machine restart`
// nothing of the product is left.
TEST_F(NativeRemoval, ARemovalAfterReplacingARunningServiceWaitsForTheRestart) {
  Prepare(Source());
  const std::string before = Snapshot("before");
  const std::string installed = "C:\\Services\\QelDemo\\qelsvc.exe";
  ASSERT_EQ(Run({"/s", "DSNDB=C:\\Apps\\dsn.db"}).exit_code, 0);
  ASSERT_EQ(Outcome(), "COMPLETE ");
  ASSERT_TRUE(svc::running(*svc::find("QelDemoSvc")));
  std::ofstream(setup_dir_ / "data" / "qelsvc.exe", std::ios::binary | std::ios::app) << "new build";
  ASSERT_EQ(Run({"/s", "DSNDB=C:\\Apps\\dsn.db", "NATIVE_ERROR=IGNORE"}).exit_code, 0);
  ASSERT_EQ(Outcome(), "REBOOT ");
  ASSERT_EQ(Run({"/s", "REMOVE=TRUE", "MODIFY=FALSE"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "REBOOT ");
  EXPECT_FALSE(fs::exists(Host(installed)));
  EXPECT_TRUE(fs::exists(Host(installed + ".0")));
  ASSERT_EQ(std::system((std::string(QEL_BIN_DIR) + "/machine restart >/dev/null").c_str()), 0);
  EXPECT_TRUE(pm::pendingFileRenames().empty());
  RunDoingNothing();
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

// Two installations of the product started at once on one machine, then its removal: the machine is as before.
// (Each run appends its entries at its end; the one that made the product's folder may append them after the other
// run's entries for the folders inside it.)
TEST_F(NativeRemoval, TwoInstallationsAtOnceThenARemovalLeaveNothing) {
  Prepare(Source());
  const std::string before = Snapshot("before");
  std::vector<std::unique_ptr<pm::Process>> runs;
  for (int i = 0; i < 2; ++i) {
    pm::LaunchOptions options;
    options.stderrFile = machine_.root() / ("run" + std::to_string(i) + ".err");
    runs.push_back(pm::Process::start(kProgram, {"/s", "DSNDB=C:\\Apps\\dsn.db", "NATIVE_ERROR=IGNORE"}, options));
    ASSERT_TRUE(runs.back());
  }
  for (auto& run : runs) {
    run->wait(pm::kInfinite);
    EXPECT_EQ(run->exitCode(), 0u);
  }
  // (The second run's own service exists and runs already: settled by the rule, as its removal's stop may be.)
  ASSERT_EQ(Run({"/s", "REMOVE=TRUE", "MODIFY=FALSE", "NATIVE_ERROR=IGNORE"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE ");
  RunDoingNothing();
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

// A removal on a full disk cannot delete the registry's keys and values: the steps it had to give up keep the
// product registered (its Uninstall entry, engine cache and undo logs), LASTERROR says so and the run exits 1603,
// so that the removal run again once there is room finishes the job.
TEST_F(NativeRemoval, ARemovalThatCouldNotUndoEverythingCanBeRunAgain) {
  Prepare(Source());
  const std::string before = Snapshot("before");
  const std::uintmax_t used = RootBytes();
  pm::SmallDisk disk(machine_.root(), used + (256 << 20));
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  const std::string database = (machine_.root() / "removal.db").string();
  ASSERT_EQ(Run({"/s", "DSNDB=" + database}).exit_code, 0);
  ASSERT_EQ(Outcome(), "COMPLETE ");
  const auto command = UninstallCommand();
  ASSERT_TRUE(command);
  const std::string cached = CachedProgram(*command);
  ASSERT_TRUE(fs::exists(Host(cached)));

  // The setup's own folder (its program, logs and results) keeps room of its own; the machine keeps room for the
  // start (the support folder) but not for the registry's changes.
  pm::SmallDisk media(setup_dir_, fs::file_size(setup_dir_ / "setup.exe") + (64 << 20));
  ASSERT_TRUE(media.mounted()) << media.skipReason();
  disk.fill(kRemovalRoom);
  const RunResult full = Run({"/s", "REMOVE=TRUE", "MODIFY=FALSE", "/l=C:\\Setup\\full.log"});
  disk.unfill();
  EXPECT_EQ(full.exit_code, 1603) << full.stderr_text;
  EXPECT_EQ(Outcome(), std::string("COMPLETE ") + kRemovalIncomplete);
  EXPECT_EQ(UninstallCommand(), command);
  EXPECT_TRUE(fs::exists(Host(cached)));
  EXPECT_TRUE(Contains(ReadLog("C:\\Setup\\full.log"), "        <NATIVE ERROR>"));

  // (Its exit code is 1603 all the same: the script's own Control Service stops the service that the first removal
  // stopped already, an error the silent run passes over.)
  Run({"/s", "REMOVE=TRUE", "MODIFY=FALSE", "/l=C:\\Setup\\again.log"});
  EXPECT_EQ(Outcome(), "COMPLETE ");
  EXPECT_FALSE(UninstallCommand());
  EXPECT_FALSE(fs::exists(Host(cached)));
  RunDoingNothing();
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

// An installation whose engine copy does not fit into the engine cache is still COMPLETE for the script, but
// writes no Uninstall entry that would start a missing program (nor one cut short that an earlier run left), and
// its log says why; its removal from the setup media leaves the machine as it was.
TEST_F(NativeRemoval, NoUninstallEntryPointsAtAnEngineThatIsNotInTheCache) {
  Prepare(Source());
  const std::string before = Snapshot("before");
  const std::uintmax_t used = RootBytes();
  pm::SmallDisk disk(machine_.root(), used + (64 << 20));
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  // What an engine killed in the middle of its copy would have left in the cache: the first megabyte.
  const fs::path cache = Host("C:\\ProgramData\\{6B2F1D4C-3E5A-4F7B-9CAD-1E2F3A4B5C6F}");
  fs::create_directories(cache);
  {
    std::ifstream in(setup_dir_ / "setup.exe", std::ios::binary);
    std::string head(1 << 20, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(cache / "setup.exe", std::ios::binary) << head;
  }
  // Room for the installation, not for a second copy of setup.exe (the engine).
  disk.fill(fs::file_size(setup_dir_ / "setup.exe") - (1 << 20));
  const std::string database = (machine_.root() / "removal.db").string();
  ASSERT_EQ(Run({"/s", "DSNDB=" + database, "/l=C:\\Setup\\small.log"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE ");
  EXPECT_FALSE(UninstallCommand());
  const auto log = ReadLog("C:\\Setup\\small.log");
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find("no Uninstall entry: the engine is missing from") != std::string::npos;
  }));

  disk.unfill();
  ASSERT_EQ(Run({"/s", "REMOVE=TRUE", "MODIFY=FALSE"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE ");
  RunDoingNothing();
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

// A machine root named relative to the setup's current folder reaches the programs the setup starts in folders
// of their own: the self-registration (regsvr32 in the file's folder) registers the library's classes.
TEST_F(NativeRemoval, ARelativeMachineRootReachesTheProgramsTheSetupStarts) {
  Prepare(Source());
  // Relative to the folder the setup starts in (the machine's current folder).
  const fs::path startFolder = Host(pm::currentFileNamespace()->currentDirectory());
  const std::string relative = fs::relative(machine_.root(), startFolder).string();
  ASSERT_FALSE(fs::path(relative).is_absolute());
  const std::string database = (machine_.root() / "removal.db").string();
  ASSERT_EQ(Run({"/s", "DSNDB=" + database}, {"QEL_MACHINE_ROOT=" + relative}).exit_code, 0);
  ASSERT_EQ(Outcome(), "COMPLETE ");
  EXPECT_TRUE(pm::readRegistryText(pm::HKEY_CLASSES_ROOT, "QelTest.Counter\\CLSID", ""));
}

// The id of a running child of `parent` whose command line holds `word`, 0 when there is none.
int ChildWith(int parent, const std::string& word) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    int ppid = 0;
    if (!(stat >> pid >> comm >> state >> ppid) || ppid != parent) continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (line.find(word) != std::string::npos) return std::stoi(name);
  }
  return 0;
}

// A run killed while a shared library's self-registration runs, after the library was copied and before its
// count is written (the test holds the registry's write lock meanwhile, so that nothing else is written), is
// rolled back at the next start: the library, its folders and its registration (which the orphaned regsvr32
// finishes) go, as every change had its undo entry first. The library waits at its loading while the test's hold
// file exists, so regsvr32 is found however short its registration would be.
TEST_F(NativeRemoval, AKillDuringASharedLibrarysRegistrationIsRolledBack) {
  Prepare(Source());
  const std::string before = Snapshot("before");
  const std::string database = (machine_.root() / "removal.db").string();
  const fs::path hold = machine_.root() / "hold-registration";
  std::ofstream(hold) << "held";
  struct Release {
    fs::path file;
    ~Release() { fs::remove(file); }
  } release{hold};
  pm::LaunchOptions options;
  options.stderrFile = stderr_file_;
  options.addEnvironment = {"QEL_TEST_HOLD_WHILE=" + hold.string()};
  auto process = pm::Process::start(kProgram, {"/s", "DSNDB=" + database}, options);
  ASSERT_TRUE(process);
  int regsvr32 = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (regsvr32 == 0 && std::chrono::steady_clock::now() < deadline)
    regsvr32 = ChildWith(process->pid(), "counter.dll");
  ASSERT_NE(regsvr32, 0) << "the library's registration never started";
  EXPECT_FALSE(pm::readRegistryText(pm::HKEY_CLASSES_ROOT, "QelTest.Counter\\CLSID", ""))
      << "regsvr32 was not held at the library's loading";
  sqlite3* registry = nullptr;
  ASSERT_EQ(sqlite3_open(pm::registryDatabasePath(machine_.root()).c_str(), &registry), SQLITE_OK);
  sqlite3_busy_timeout(registry, 10000);
  ASSERT_EQ(sqlite3_exec(registry, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  ::kill(process->pid(), SIGKILL);
  process->wait(pm::kInfinite);
  sqlite3_exec(registry, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(registry);
  fs::remove(hold);
  while (::kill(regsvr32, 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(pm::readRegistryText(pm::HKEY_CLASSES_ROOT, "QelTest.Counter\\CLSID", ""));
  for (uint32_t view : {pm::kKeyWow64_32Key, pm::kKeyWow64_64Key}) {
    pm::HKEY key = 0;
    if (pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls", 0,
                         0x20019 | view, &key) != 0)
      continue;
    pm::RegType type{};
    uint32_t size = 0;
    EXPECT_NE(pm::RegQueryValueEx(key, "C:\\Apps\\Removal\\com\\counter.dll", &type, nullptr, &size), 0)
        << "the count was written before the kill";
    pm::RegCloseKey(key);
  }

  ASSERT_EQ(Run({"/s", "REPAIR=TRUE", "/l=C:\\Setup\\next.log"}).exit_code, 0);
  EXPECT_TRUE(Contains(ReadLog("C:\\Setup\\next.log"), "      <NATIVE ROLLBACK>"));
  EXPECT_FALSE(pm::readRegistryText(pm::HKEY_CLASSES_ROOT, "QelTest.Counter\\CLSID", ""));
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

TEST_F(NativeRemoval, AKilledInstallationIsRolledBackAtTheNextStart) {
  Prepare(Source("10 | big.bin | bin\\\n",
                 "  Write Registry(0, 2, SOFTWARE\\Rostvale\\Shared, Replaced, new, TRUE, FALSE)\n"));
  {
    // A big file keeps Install Files busy long enough to kill the run in the middle of it.
    std::ofstream out(setup_dir_ / "data" / "big.bin", std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 300; ++i) out << block;
  }
  const std::string before = Snapshot("before");
  ASSERT_TRUE(KillInstallationOnceThere("C:\\Apps\\Removal\\bin\\notes.txt"));
  ASSERT_FALSE(fs::exists(Host("C:\\Apps\\Removal\\bin\\big.bin"))) << "the run ended before it was killed";
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Shared", "Replaced",
                                 pm::kKeyWow64_32Key),
            "new");

  ASSERT_EQ(Run({"/s", "REPAIR=TRUE", "/l=C:\\Setup\\next.log"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "NOTHING ");
  const auto log = ReadLog("C:\\Setup\\next.log");
  EXPECT_TRUE(Contains(log, "      <NATIVE ROLLBACK>"));
  EXPECT_TRUE(Contains(log, "        <Restore Registry>"));
  EXPECT_TRUE(Contains(log, "          < C:\\Apps\\Removal\\bin\\app.exe >"));
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

// The access lists of the files Install Files makes are committed together, every 50 ms: a run killed among many
// small files leaves some of them without their stored list. The next start rolls them back with the rest, and
// neither a file nor a list of one is left.
TEST_F(NativeRemoval, AKillAmongManySmallFilesLeavesNoFileAndNoListBehind) {
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += "10 | s" + std::to_string(i) + ".txt | many\\\n";
  Prepare(Source(lines));
  for (int i = 0; i < 400; ++i) std::ofstream(setup_dir_ / "data" / ("s" + std::to_string(i) + ".txt")) << i;
  const std::string before = Snapshot("before");
  auto storedLists = [&] {
    sqlite3* db = nullptr;
    int64_t rows = -1;
    if (sqlite3_open_v2((machine_.root() / "security.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* q = nullptr;
      sqlite3_prepare_v2(db, "SELECT count(*) FROM descriptor WHERE kind = 1 AND object LIKE '%/Apps/Removal/many/%'",
                         -1, &q, nullptr);
      if (q && sqlite3_step(q) == SQLITE_ROW) rows = sqlite3_column_int64(q, 0);
      sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return rows;
  };
  ASSERT_TRUE(KillInstallationOnceThere("C:\\Apps\\Removal\\many\\s100.txt"));
  int64_t copied = 0;
  for (const auto& entry : fs::directory_iterator(Host("C:\\Apps\\Removal\\many"))) copied += entry.is_regular_file();
  ASSERT_LT(copied, 400) << "the run ended before it was killed";
  std::printf("killed with %lld of 400 files copied, %lld of them with a stored list\n", static_cast<long long>(copied),
              static_cast<long long>(storedLists()));

  ASSERT_EQ(Run({"/s", "REPAIR=TRUE", "/l=C:\\Setup\\next.log"}).exit_code, 0);
  EXPECT_TRUE(Contains(ReadLog("C:\\Setup\\next.log"), "      <NATIVE ROLLBACK>"));
  EXPECT_FALSE(fs::exists(Host("C:\\Apps\\Removal")));
  EXPECT_EQ(storedLists(), 0);
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

TEST_F(NativeRemoval, AFailedActionOfAFirstInstallationIsRolledBackWithItsLogs) {
  // A registry root outside 0-3 fails its step; with NATIVE_ERROR "ABORT" the run ends and rolls back.
  Prepare(Source("", "", "  Set Variable(NATIVE_ERROR, ABORT)\n  Write Registry(0, 7, SOFTWARE\\Bad, V, x, TRUE, FALSE)\n"));
  const std::string before = Snapshot("before");
  ASSERT_EQ(Run({"/s", "/l=C:\\Setup\\install.log"}).exit_code, 1603);
  const auto log = ReadLog("C:\\Setup\\install.log");
  EXPECT_TRUE(Contains(log, "      <NATIVE ROLLBACK>"));
  EXPECT_TRUE(Contains(log, "        <Unshare Self Registering File>"));
  EXPECT_FALSE(fs::exists(Host("C:\\Apps\\Removal")));
  RunDoingNothing();
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

}  // namespace
}  // namespace scenarios
