#include "actions/services/task_scheduler.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include "platform/machine/file_system.h"
#include "platform/machine/windows_path.h"

#include "platform/machine/machine_init.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/machine/services.h"
#include "platform/machine/test_support.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
namespace svc = platform::machine::services;

// A machine whose Schedule service can start (the machine's svchost and schedsvc.dll in System32).
class TaskSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::machine::installStandInPrograms(platform::machine::machineProfile(), QEL_BIN_DIR);
  }
  void TearDown() override {
    if (auto s = svc::find("Schedule"); s && svc::running(*s)) svc::stop("Schedule");
  }
  ScheduleTaskParameters weekly(std::string day, std::string time) {
    ScheduleTaskParameters p;
    p.name = "Backup";
    p.onSchedule = "TRUE";
    p.day = std::move(day);
    p.time = std::move(time);
    p.interactive = "TRUE";
    p.program = "C:\\Tools\\backup.exe";
    p.folder = "C:\\Tools";
    p.parameters = "/all";
    return p;
  }
  platform::machine::TestMachine machine;
  TTaskScheduler scheduler;
};

TEST_F(TaskSchedulerTest, AWeeklyTaskIsStoredAsXmlWithTheFirstDayOnly) {
  ScheduleTaskCommand(scheduler, weekly("Monday and Friday", "2:30 PM"));
  // Started on the way (the command does not wait for it to report running); 30 s only bound a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (svc::state("Schedule") == static_cast<int>(svc::kServiceStartPending) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(svc::state("Schedule"), static_cast<int>(svc::kServiceRunning));
  auto task = tasks::load("Backup");
  ASSERT_TRUE(task);
  ASSERT_EQ(task->triggers.size(), 1u);
  EXPECT_EQ(task->triggers[0].kind, tasks::kTriggerWeekly);
  EXPECT_EQ(task->triggers[0].days, 2);  // Monday
  EXPECT_EQ(task->triggers[0].interval, 1);
  EXPECT_EQ(task->flags, tasks::kFlagRunOnlyIfLoggedOn | tasks::kFlagInteractive);
  const std::string xml = tasks::xmlOf("Backup");
  EXPECT_NE(xml.find("<DaysOfWeek>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Monday/>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<Friday/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("T14:30:00</StartBoundary>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Command>C:\\Tools\\backup.exe</Command>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<LogonType>InteractiveToken</LogonType>"), std::string::npos) << xml;
  // The file is the scheduler's, in the real System32 (not the 32-bit program's SysWOW64), UTF-16 with a BOM.
  const auto file = tasks::taskPath("Backup");
  ASSERT_TRUE(file);
  EXPECT_EQ(fs::path(*file).parent_path().parent_path().filename(), "system32");
  std::ifstream in(*file, std::ios::binary);
  char bom[2] = {};
  in.read(bom, 2);
  EXPECT_EQ(bom[0], '\xFF');
  EXPECT_EQ(bom[1], '\xFE');

  // Again with other values: still one task with one trigger, its flags replaced.
  auto second = weekly("every day", "07:05");
  second.interactive = "";
  second.loggedOnOnly = "FALSE";
  second.internet = "TRUE";
  ScheduleTaskCommand(scheduler, second);
  EXPECT_EQ(tasks::names(), std::vector<std::string>{"Backup"});
  task = tasks::load("Backup");
  ASSERT_EQ(task->triggers.size(), 1u);
  EXPECT_EQ(task->triggers[0].kind, tasks::kTriggerDaily);
  EXPECT_EQ(task->triggers[0].startHour, 7);
  EXPECT_EQ(task->triggers[0].startMinute, 5);
  EXPECT_EQ(task->flags, tasks::kFlagRunIfConnectedToInternet);
}

TEST_F(TaskSchedulerTest, TheTriggerFollowsTheStartParameters) {
  struct Case {
    const char *atStart, *atLogon, *onSchedule, *day, *time;
    int kind;
    uint16_t days;
    int hour, minute;
  } cases[] = {
      {"", "", "TRUE", "weekends", "9:00 AM", tasks::kTriggerDaily, 0, 9, 0},
      {"", "", "TRUE", "on FRIDAY", "12:00 AM", tasks::kTriggerWeekly, 32, 0, 0},
      {"", "", "TRUE", "", "25:00", tasks::kTriggerDaily, 0, 0, 0},        // an hour beyond 23: midnight
      {"", "", "TRUE", "Sunday", "12:15 PM", tasks::kTriggerWeekly, 1, 12, 15},
      {"", "", "true", "Monday", "2:30 PM", tasks::kTriggerOnce, 0, 0, 0},  // lower case is not TRUE
      {"", "TRUE", "TRUE", "Monday", "2:30 PM", tasks::kTriggerAtLogon, 0, 14, 30},
      {"TRUE", "TRUE", "", "", "", tasks::kTriggerAtSystemStart, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ScheduleTaskParameters p = weekly(c.day, c.time);
    p.atStart = c.atStart;
    p.atLogon = c.atLogon;
    p.onSchedule = c.onSchedule;
    ScheduleTaskCommand(scheduler, p);
    auto task = tasks::load("Backup");
    ASSERT_TRUE(task);
    ASSERT_EQ(task->triggers.size(), 1u);
    const auto& t = task->triggers[0];
    EXPECT_EQ(t.kind, c.kind) << c.day << " " << c.time;
    EXPECT_EQ(t.days, c.days) << c.day;
    EXPECT_EQ(t.startHour, c.hour) << c.time;
    EXPECT_EQ(t.startMinute, c.minute) << c.time;
    EXPECT_GT(t.beginYear, 2000);  // today
  }
}

TEST_F(TaskSchedulerTest, TheAccountsPasswordIsKeptOutOfTheTask) {
  auto p = weekly("Monday", "1:00 AM");
  p.account = "CORP\\svc";
  p.password = "T4sk!pw";
  ScheduleTaskCommand(scheduler, p);
  const std::string xml = tasks::xmlOf("Backup");
  EXPECT_NE(xml.find("<UserId>CORP\\svc</UserId>"), std::string::npos);
  EXPECT_EQ(xml.find("T4sk!pw"), std::string::npos);
  EXPECT_TRUE(tasks::hasPassword("backup"));
  struct stat st{};
  ASSERT_EQ(::stat((machine.root() / "secrets/tasks/BACKUP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  DeleteScheduledTaskCommand(scheduler, "Backup", "");
  EXPECT_FALSE(tasks::exists("Backup"));
  EXPECT_FALSE(tasks::hasPassword("Backup"));
  DeleteScheduledTaskCommand(scheduler, "Backup", "");  // a missing task ends quietly
}

TEST_F(TaskSchedulerTest, NothingIsCreatedWhenTheServiceCannotRunOrTheComputerIsElsewhere) {
  svc::SC_HANDLE m = svc::OpenSCManager("", "", svc::kScManagerAllAccess);
  svc::SC_HANDLE s = svc::OpenService(m, "Schedule", svc::kServiceAllAccess);
  ASSERT_TRUE(svc::ChangeServiceConfig(s, svc::kNoChange, svc::kStartDisabled, svc::kNoChange, "", ""));
  ScheduleTaskCommand(scheduler, weekly("Monday", "1:00 AM"));
  EXPECT_TRUE(tasks::names().empty());
  EXPECT_THROW(scheduler.Connect(), ESchedulerError);
  ASSERT_TRUE(svc::ChangeServiceConfig(s, svc::kNoChange, svc::kStartAuto, svc::kNoChange, "", ""));
  svc::CloseServiceHandle(s);
  svc::CloseServiceHandle(m);

  TTaskScheduler other;
  ScheduleTaskParameters p = weekly("Monday", "1:00 AM");
  p.computer = "FARAWAY";
  EXPECT_ANY_THROW(ScheduleTaskCommand(other, p));  // the statement swallows it
  EXPECT_TRUE(tasks::names().empty());
}

TEST_F(TaskSchedulerTest, TheComponentAnswersWithItsMessages) {
  EXPECT_EQ(AddJobExtension("Backup"), "Backup.job");
  EXPECT_EQ(AddJobExtension("Backup.JOB"), "Backup.JOB");
  EXPECT_THROW(scheduler.FindTask("x"), ESchedulerError);  // not connected
  scheduler.Connect();
  EXPECT_EQ(scheduler.GetTargetComputer(), "\\\\QUILLON-PC");
  TTaskItem& item = scheduler.CreateTask("Nightly");
  EXPECT_EQ(item.Name(), "Nightly.job");
  EXPECT_EQ(item.GetFlags(), Flag(TaskFlag::DontStartIfOnBatteries) | Flag(TaskFlag::KillIfGoingOnBatteries));
  try {
    scheduler.CreateTask("Nightly.job");
    FAIL();
  } catch (const ETaskError& e) {
    EXPECT_STREQ(e.what(), "Task with the name \"Nightly.job\" already exists.");
  }
  try {
    item.GetTriggers().GetItem(3);
    FAIL();
  } catch (const ETriggerError& e) {
    EXPECT_STREQ(e.what(), "Trigger index out of bounds (3)");
  }
  EXPECT_FALSE(tasks::exists("Nightly"));  // only a saved task is on disk
  try {
    item.Activate();
    FAIL();
  } catch (const ESchedulerError& e) {
    EXPECT_STREQ(e.what(), "Could not activate \"Nightly\" task.");
  }
  EXPECT_THROW(item.SetApplicationName("x"), ETaskError);  // the failed activation left it inactive
}

// Refresh reads the scheduler's tasks in name order and asks OnBeforeTaskAdded about each: a veto leaves the task
// out of the list (and out of a search of an auto-refreshing scheduler), not off the disk.
TEST_F(TaskSchedulerTest, RefreshListsTheTasksTheEventLetsIn) {
  for (const char* name : {"Nightly", "backup", "Audit"}) {
    auto p = weekly("monday", "2:30 PM");
    p.name = name;
    ScheduleTaskCommand(scheduler, p);
  }
  scheduler.Connect();
  std::vector<std::string> asked;
  scheduler.OnBeforeTaskAdded = [&](TTaskScheduler& sender, TTaskItem& task, bool& canAdd) {
    EXPECT_EQ(&sender, &scheduler);
    asked.push_back(task.Name());
    canAdd = task.Name() != "backup.job";
  };
  scheduler.Refresh();
  std::vector<std::string> listed;
  for (size_t i = 0; i < scheduler.Count(); ++i) listed.push_back(scheduler.Item(i).Name());
  EXPECT_EQ(listed, (std::vector<std::string>{"Audit.job", "Nightly.job"}));
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_TRUE(tasks::exists("backup"));
  scheduler.AutoRefresh = true;
  EXPECT_EQ(scheduler.FindTask("Audit")->Name(), "Audit.job");
  EXPECT_EQ(scheduler.Count(), 2u);
}

TEST_F(TaskSchedulerTest, RunningATaskStartsItsProgram) {
  fs::create_directories(machine.root() / "drives/C/Tools");
  fs::copy_file("/bin/sh", machine.root() / "drives/C/Tools/backup.exe");
  auto p = weekly("Monday", "1:00 AM");
  p.parameters = "-c \"echo ran > marker.txt\"";
  ScheduleTaskCommand(scheduler, p);
  int pid = 0;
  ASSERT_EQ(tasks::run("Backup", &pid), 0u);
  EXPECT_GT(pid, 0);
  const fs::path marker = machine.root() / "drives/C/Tools/marker.txt";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(tasks::run("NoSuchTask"), 1060u);
}

}  // namespace
}  // namespace actions
