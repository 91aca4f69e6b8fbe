// The administration statements in a real qelstub run on a German machine: a user put into localized builtin
// groups, a group, the Schedule service's state, a restore point begun and ended, a weekly task, a share and an
// empty access list on a registry key; read back from the machine's stores and with the machine tool. Then the
// tasks run by the Schedule service and the removals of a second run. Then access
// lists at work: copies into a folder that Everyone may only read, deletions there, a file made inside a folder
// that passes its list on, and a copy through a share that gives only reading.
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/tasks/task_store.h"
#include "platform/machine/accounts.h"
#include "platform/machine/file_share.h"
#include "platform/machine/machine_clock.h"
#include "platform/machine/machine_init.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/restore_points.h"
#include "platform/machine/security.h"
#include "platform/machine/services.h"
#include "platform/machine/shares.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

namespace acc = platform::machine::accounts;

constexpr char kAdminScript[] = R"([setup]
title = Admin Setup
publisher = Rostvale
version = 1.0
product-code = {0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F77}

[script]
Create User("svc", "Service Account", "runs the app", "S3cret!", FALSE, TRUE, FALSE, "", "administrators,""Remote Desktop Users""")
Create Group("AppOps", "operators", "")
Check Service("Schedule", "", SCHED)
Check Service("NoSuchService", "", NOSVC)
System Restore("TRUE", "", SEQ, "Installing the application", "0", "", "")
System Restore("TRUE", "", SEQ2, "Second", "0", "", "")
System Restore("FALSE", "", "", "", "", "$SEQ2$", "FALSE")
Check Process("sleeper.exe", RUNS)
Terminate Process("sleeper.exe", ENDED)
Schedule Task("Backup", "", "FALSE", "FALSE", "TRUE", "Monday and Friday", "2:30 PM", "FALSE", "FALSE|FALSE", "C:\Tools\backup.exe", "C:\Tools", "", "", "")
Schedule Task("Backup", "", "FALSE", "FALSE", "TRUE", "Monday and Friday", "2:30 PM", "FALSE", "FALSE|FALSE", "C:\Tools\backup.exe", "C:\Tools", "", "", "")
Create Share("C:\App", "App", "the app")
Set Access Control("App", TRUE, FALSE, FALSE, FALSE, "", FALSE, TRUE, TRUE, FALSE, FALSE, FALSE, TRUE, FALSE, FALSE, FALSE)
Set Access Control("HKEY_LOCAL_MACHINE\SOFTWARE\Rostvale", FALSE, FALSE, FALSE, FALSE, "", FALSE, FALSE, FALSE, TRUE, FALSE, FALSE, FALSE, TRUE, FALSE, FALSE)
Set Variable(FACTS$VOSK$VOSK$TRUE, "$SCHED$|$NOSVC$|$SEQ$|$SEQ2$|$RUNS$|$ENDED$")
Save Feature Selections("$EXEDIR$results.dat")
)";

constexpr char kAccessScript[] = R"([setup]
title = Access Setup
publisher = Rostvale
version = 1.0
product-code = {6B2F1D4C-3E5A-4F7B-9CAD-1E2F3A4B5C61}

[script]
Set Variable(NATIVE_ENGINE, TRUE)
Set Variable(DELAYUNTIL_APPLYCHANGES, FALSE)
Set Access Control("C:\Locked", FALSE, FALSE, FALSE, FALSE, "", FALSE, FALSE, FALSE, TRUE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE)
Set Access Control("C:\Locked", TRUE, FALSE, FALSE, FALSE, "", TRUE, FALSE, TRUE, FALSE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE)
Copy/Move Local Files("C:\Src", "a.txt", "C:\Locked", "", TRUE, "|FALSE")
Delete Files("C:\Locked", "old.txt", TRUE, FALSE)
Write to Text File("C:\Locked\old.txt", "new", FALSE)
Edit XML File("C:\Locked\new.xml", "UTF-8", 0, "c", "", "", 2, FALSE, FALSE, FALSE)
Read from Text File("C:\Locked\old.txt", LINE, EOF)
Set Access Control("C:\Inherit", TRUE, FALSE, FALSE, FALSE, "", FALSE, TRUE, TRUE, FALSE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE)
Write to Text File("C:\Inherit\out.txt", "$LINE$", FALSE)
Copy/Move Local Files("C:\Src", "a.txt", "C:\Inherit\Sub", "", TRUE, "|FALSE")
Create Share("C:\App", "App", "the app")
Copy/Move Local Files("C:\Src", "a.txt", "\\localhost\App", "", TRUE, "|FALSE")
)";

// A grant to one account on a folder of a new machine: the folder keeps what it had from the drive.
constexpr char kGrantScript[] = R"([setup]
title = Grant Setup
publisher = Rostvale
version = 1.0
product-code = {6B2F1D4C-3E5A-4F7B-9CAD-1E2F3A4B5C70}

[script]
Create User("alice", "Alice", "", "Pw1!", FALSE, TRUE, FALSE, "", "users")
Write to Text File("C:\Data\Grant\a.txt", "hello", FALSE)
Set Access Control("C:\Data\Grant", FALSE, FALSE, FALSE, TRUE, "alice", TRUE, FALSE, TRUE, FALSE, FALSE, TRUE, FALSE, FALSE, FALSE, FALSE)
Read from Text File("C:\Data\Grant\a.txt", LINE, EOF)
Set Variable(FACTS$VOSK$VOSK$TRUE, "$LINE$")
Save Feature Selections("$EXEDIR$results.dat")
)";

// The removals and the scheduler with the real qelstub: a second run deletes the user and the share and ends its
// restore point with removal; the tasks the first run scheduled run when the machine boots and when its clock
// passes their time.
constexpr char kScheduleScript[] = R"([setup]
title = Admin Setup
publisher = Rostvale
version = 1.0
product-code = {0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F78}

[script]
Create User("svc", "Service Account", "", "S3cret!", FALSE, TRUE, FALSE, "", "users")
Create Share("C:\App", "App", "the app")
System Restore("TRUE", "", SEQ, "Installing the application", "0", "", "")
Schedule Task("AtBoot", "", "TRUE", "FALSE", "FALSE", "", "", "FALSE", "FALSE|FALSE", "C:\Tools\sh.exe", "C:\Tools", "-c ""echo ran >> @BOOT@""", "", "")
Schedule Task("Nightly", "", "FALSE", "FALSE", "TRUE", "every day", "2:30 PM", "FALSE", "FALSE|FALSE", "C:\Tools\sh.exe", "C:\Tools", "-c ""echo ran >> @NIGHTLY@""", "", "")
Set Variable(FACTS$VOSK$VOSK$TRUE, "$SEQ$")
Save Feature Selections("$EXEDIR$results.dat")
)";

constexpr char kRemovalScript[] = R"([setup]
title = Admin Setup
publisher = Rostvale
version = 1.0
product-code = {0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F78}

[script]
Delete User("svc", "")
Delete Share("App")
System Restore("FALSE", "", "", "", "", "@SEQ@", "TRUE")
Delete Scheduled Task("Nightly", "")
)";

class AdministrationScenario : public SetupScenario {
 protected:
  void TearDown() override {
    if (auto s = pm::services::find("Schedule"); s && pm::services::running(*s)) pm::services::stop("Schedule");
  }
  static int Tool(const std::string& arguments) {
    return std::system((std::string(QEL_BIN_DIR) + "/machine " + arguments + " >/dev/null 2>&1").c_str());
  }
  // What the machine tool prints (arguments as a shell reads them).
  static std::string ToolOutput(const std::string& arguments) {
    FILE* out = ::popen((std::string(QEL_BIN_DIR) + "/machine " + arguments + " 2>&1").c_str(), "r");
    std::string text;
    char buffer[512];
    while (out && std::fgets(buffer, sizeof buffer, out)) text += buffer;
    if (out) ::pclose(out);
    return text;
  }
};

TEST_F(AdministrationScenario, AGermanMachineGetsItsUserGroupsTaskShareAndAccessList) {
  pm::Profile profile = pm::currentProfile();
  profile.languageId = 1031;
  pm::initializeMachine(profile);
  ASSERT_EQ(Tool("init"), 0);
  ASSERT_EQ(Tool("restart"), 0);  // a boot: Schedule runs
  fs::create_directories(Host("C:\\App"));
  fs::create_directories(Host("C:\\Work"));
  fs::copy_file("/bin/sleep", Host("C:\\Work\\sleeper.exe"));
  auto sleeper = pm::Process::start("C:\\Work\\sleeper.exe", {"30"});
  ASSERT_TRUE(sleeper);
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale", 0, pm::kKeyAllAccess, &key), 0);
  pm::RegCloseKey(key);
  BuildSetup(kAdminScript);
  BuildResources({{"readme.txt", "hello"}});
  const RunResult run = Run({"/s"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;

  const std::string seq = std::to_string(pm::restore::list().empty() ? 0 : pm::restore::list()[0].sequenceNumber);
  EXPECT_EQ(StateVariable(setup_dir_ / "results.dat", "FACTS"), "RUNNING|NOTINSTALLED|" + seq + "|" + seq + "|TRUE|TRUE");
  // The user, never expiring, in Administratoren and Remotedesktopbenutzer.
  std::string sid;
  ASSERT_TRUE(acc::LookupAccountName("", "svc", &sid, nullptr, nullptr));
  EXPECT_TRUE(acc::isMember(sid, "S-1-5-32-544"));
  EXPECT_TRUE(acc::isMember(sid, "S-1-5-32-555"));
  EXPECT_TRUE(acc::checkPassword("svc", "S3cret!"));
  EXPECT_TRUE(acc::LookupAccountName("", "AppOps", nullptr, nullptr, nullptr));
  // One open restore point (the nested begin went into the first, its end closed one level).
  ASSERT_EQ(pm::restore::list().size(), 1u);
  EXPECT_TRUE(pm::restore::list()[0].open);
  EXPECT_EQ(sleeper->wait(5000), pm::kWaitObject0);
  // One task with one weekly trigger on Monday at 14:30.
  auto task = platform::tasks::load("Backup");
  ASSERT_TRUE(task);
  ASSERT_EQ(task->triggers.size(), 1u);
  EXPECT_EQ(task->triggers[0].days, 2);
  EXPECT_EQ(task->triggers[0].startHour, 14);
  EXPECT_EQ(task->triggers[0].startMinute, 30);
  // The share and its folder (written through the share once its list gives Everyone full access).
  ASSERT_TRUE(pm::shares::NetShareGetInfo("", "App"));
  pm::FileHandle h = pm::CreateFile("\\\\QUILLON-PC\\App\\x.txt", pm::kGenericWrite, 0, pm::kCreateAlways, 0);
  ASSERT_NE(h, pm::kInvalidFileHandle);
  pm::CloseHandle(h);
  EXPECT_TRUE(fs::exists(Host("C:\\App\\x.txt")));
  // The empty list: the machine tool is refused the key.
  EXPECT_NE(Tool("reg query HKLM\\\\SOFTWARE\\\\Rostvale /reg:32"), 0);
  EXPECT_EQ(Tool("reg query HKLM\\\\SOFTWARE\\\\Microsoft /reg:32"), 0);
}

TEST_F(AdministrationScenario, AccessListsRefuseCopiesDeletionsAndWritesThroughAReadOnlyShare) {
  for (const char* folder : {"C:\\Src", "C:\\Locked", "C:\\Inherit", "C:\\App"}) fs::create_directories(Host(folder));
  std::ofstream(Host("C:\\Src\\a.txt")) << "a";
  std::ofstream(Host("C:\\Locked\\old.txt")) << "old";
  PrepareNativeSetup(kAccessScript, "{6B2F1D4C-3E5A-4F7B-9CAD-1E2F3A4B5C61}");
  const RunResult run = Run({"/s", "/l=C:\\Setup\\setup.log"});
  // The refused copies are errors a silent run cannot ask about: passed over, and the run exits 1603.
  ASSERT_EQ(run.exit_code, 1603) << run.stderr_text;

  // The two refused copies are native errors of the log; Delete Files reports nothing and the file stays.
  std::string log;
  for (const std::string& line : ReadLog("C:\\Setup\\setup.log")) log += line + "\n";
  EXPECT_NE(log.find("< Access is denied.\n\nC:\\Locked\\a.txt >"), std::string::npos) << log;
  EXPECT_NE(log.find("< Access is denied.\n\n\\\\localhost\\App\\a.txt >"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(Host("C:\\Locked\\a.txt")));
  EXPECT_TRUE(fs::exists(Host("C:\\Locked\\old.txt")));
  EXPECT_FALSE(fs::exists(Host("C:\\App\\a.txt")));
  EXPECT_EQ(ToolOutput("acl show 'C:\\Locked\\old.txt'"), "O:BAD:(A;ID;0x1200a9;;;WD)\n");
  // Write to Text File and Edit XML File leave the read-only folder as it was; the line read from it goes into a
  // new file of the inheriting folder, which takes that folder's entry.
  std::ifstream old_file(Host("C:\\Locked\\old.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old_file), {}), "old");
  EXPECT_FALSE(fs::exists(Host("C:\\Locked\\new.xml")));
  std::ifstream out_file(Host("C:\\Inherit\\out.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out_file), {}), "old\r\n");
  // C:\Inherit adds Everyone's full access to what it has from the drive, and passes both on.
  const std::string drive = "(A;ID;0x1f01ff;;;BA)(A;ID;0x1f01ff;;;SY)(A;ID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)";
  EXPECT_EQ(ToolOutput("acl show 'C:\\Inherit\\out.txt'"), "O:BAD:(A;ID;0x1f01ff;;;WD)" + drive + "\n");
  // The folder made for the copy and the copied file hold the entry of the folder above, marked inherited.
  EXPECT_EQ(ToolOutput("acl show 'C:\\Inherit\\Sub'"),
            "O:BAD:(A;OICIID;0x1f01ff;;;WD)(A;OICIID;0x1f01ff;;;BA)(A;OICIID;0x1f01ff;;;SY)(A;OICIID;0x1200a9;;;BU)"
            "(A;OICIID;0x1301bf;;;AU)\n");
  EXPECT_EQ(ToolOutput("acl show 'C:\\Inherit\\Sub\\a.txt'"), "O:BAD:(A;ID;0x1f01ff;;;WD)" + drive + "\n");
  EXPECT_EQ(ToolOutput("acl show share App"), "O:BAD:(A;OICI;0x1200a9;;;WD)\n");
}

TEST_F(AdministrationScenario, AGrantToOneAccountKeepsWhatTheFolderHadFromTheDrive) {
  fs::create_directories(Host("C:\\Data\\Grant"));
  BuildSetup(kGrantScript);
  BuildResources({{"readme.txt", "hello"}});
  const RunResult run = Run({"/s"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(StateVariable(setup_dir_ / "results.dat", "FACTS"), "hello") << "the administrator still reads the file";
  std::string alice;
  ASSERT_TRUE(acc::LookupAccountName("", "alice", &alice, nullptr, nullptr));
  const std::string drive = "(A;OICIID;0x1f01ff;;;BA)(A;OICIID;0x1f01ff;;;SY)(A;OICIID;0x1200a9;;;BU)(A;OICIID;0x1301bf;;;AU)";
  EXPECT_EQ(ToolOutput("acl show 'C:\\Data\\Grant'"), "O:BAD:(A;OICI;0x1200a9;;;" + alice + ")" + drive + "\n");
  EXPECT_EQ(ToolOutput("acl show 'C:\\'").substr(0, 30), "O:SYD:(A;OICI;0x1f01ff;;;BA)(A");
}

TEST_F(AdministrationScenario, TheSchedulerRunsTheTasksAndASecondRunRemovesWhatTheFirstMade) {
  ASSERT_EQ(Tool("init"), 0);
  ASSERT_EQ(Tool("restart"), 0);
  fs::create_directories(Host("C:\\App"));
  fs::create_directories(Host("C:\\Tools"));
  fs::copy_file("/bin/sh", Host("C:\\Tools\\sh.exe"));
  const fs::path boot = Host("C:\\Tools") / "boot.ran", nightly = Host("C:\\Tools") / "nightly.ran";
  std::string script = kScheduleScript;
  script.replace(script.find("@BOOT@"), 6, boot.string());
  script.replace(script.find("@NIGHTLY@"), 9, nightly.string());
  BuildSetup(script);
  BuildResources({{"readme.txt", "hello"}});
  RunResult run = Run({"/s"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  const std::string seq = StateVariable(setup_dir_ / "results.dat", "FACTS");
  ASSERT_EQ(pm::restore::list().size(), 1u);
  EXPECT_EQ(std::to_string(pm::restore::list()[0].sequenceNumber), seq);
  EXPECT_TRUE(acc::LookupAccountName("", "svc", nullptr, nullptr, nullptr));
  ASSERT_TRUE(pm::shares::NetShareGetInfo("", "App"));

  auto lines = [](const fs::path& file) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  auto waitFor = [&](const fs::path& file, int n) {
    for (int i = 0; i < 200 && lines(file) < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return lines(file) == n;
  };
  // Nothing runs at scheduling; the boot task at the next boot, the daily one when the clock reaches 14:30.
  EXPECT_EQ(lines(boot), 0);
  ASSERT_EQ(Tool("restart"), 0);
  EXPECT_TRUE(waitFor(boot, 1));
  EXPECT_EQ(lines(nightly), 0);
  const std::string today = pm::formatLocalTime(pm::machineTime()).substr(0, 10);
  ASSERT_EQ(Tool("clock set " + today + "T14:29:57"), 0);
  EXPECT_TRUE(waitFor(nightly, 1));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(lines(nightly), 1);
  EXPECT_EQ(lines(boot), 1);
  const platform::tasks::RunRecord record = platform::tasks::runRecord("Nightly");
  ASSERT_TRUE(record.lastRun);
  EXPECT_EQ(pm::formatLocalTime(*record.lastRun).substr(0, 16), today + "T14:30");
  // On demand through the machine tool: the service starts it and records its result.
  ASSERT_EQ(Tool("tasks run AtBoot"), 0);
  EXPECT_TRUE(waitFor(boot, 2));

  script = kRemovalScript;
  script.replace(script.find("@SEQ@"), 5, seq);
  BuildSetup(script);
  run = Run({"/s"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_FALSE(acc::LookupAccountName("", "svc", nullptr, nullptr, nullptr));
  EXPECT_FALSE(pm::shares::NetShareGetInfo("", "App"));
  EXPECT_EQ(pm::CreateFile("\\\\QUILLON-PC\\App\\y.txt", pm::kGenericWrite, 0, pm::kCreateAlways, 0),
            pm::kInvalidFileHandle);
  EXPECT_TRUE(fs::is_directory(Host("C:\\App")));  // the folder stays
  EXPECT_TRUE(pm::restore::list().empty());
  EXPECT_FALSE(platform::tasks::exists("Nightly"));
  EXPECT_TRUE(platform::tasks::exists("AtBoot"));
}

}  // namespace
}  // namespace scenarios
