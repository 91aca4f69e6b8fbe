// The administration statements in a real qelstub run on a German machine: a user put into localized builtin
// groups, a group, the Schedule service's state, a restore point begun and ended, a weekly task, a share and an
// empty access list on a registry key; read back from the machine's stores and with the machine tool.
#include <cstdlib>

#include "actions/services/task_store.h"
#include "platform/machine/accounts.h"
#include "platform/machine/file_share.h"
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

class AdministrationScenario : public SetupScenario {
 protected:
  void TearDown() override {
    if (auto s = pm::services::find("Schedule"); s && pm::services::running(*s)) pm::services::stop("Schedule");
  }
  static int Tool(const std::string& arguments) {
    return std::system((std::string(QEL_BIN_DIR) + "/machine " + arguments + " >/dev/null 2>&1").c_str());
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
  auto task = actions::tasks::load("Backup");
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

}  // namespace
}  // namespace scenarios
