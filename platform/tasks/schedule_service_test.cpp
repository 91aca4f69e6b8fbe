// The Schedule service as the machine runs it: svchost.exe hosting schedsvc.dll, started by the service manager.
#include "platform/tasks/schedule_service.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/machine/accounts.h"
#include "platform/machine/machine_clock.h"
#include "platform/machine/machine_init.h"
#include "platform/machine/profile.h"
#include "platform/machine/restart.h"
#include "platform/machine/secret_store.h"
#include "platform/machine/services.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/tasks/task_store.h"

namespace platform::tasks {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
namespace svc = platform::machine::services;

class ScheduleServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pm::installStandInPrograms(pm::machineProfile(), QEL_BIN_DIR);
    tools_ = *pm::resolveWindowsPath("C:\\Tools");
    fs::create_directories(tools_);
    fs::copy_file("/bin/sh", tools_ / "sh.exe");
  }
  void TearDown() override {
    if (auto s = svc::find("Schedule"); s && svc::running(*s)) svc::stop("Schedule");
  }
  // A task whose program appends a line to its own marker file.
  Task task(const std::string& name, Trigger trigger) {
    Task t;
    t.name = name;
    t.applicationName = "C:\\Tools\\sh.exe";
    t.parameters = "-c \"echo ran >> " + marker(name).string() + "\"";
    t.triggers.push_back(trigger);
    return t;
  }
  static Trigger kind(int k) {
    Trigger t;
    t.kind = k;
    t.beginYear = 2026, t.beginMonth = 12, t.beginDay = 1;
    return t;
  }
  fs::path marker(const std::string& name) const { return tools_ / (name + ".ran"); }
  int runs(const std::string& name) const {
    std::ifstream in(marker(name));
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // Waits for the task's program to have run `n` times (30 s only bound a hang: the service and the program
  // start slowly on a loaded machine).
  bool ranTimes(const std::string& name, int n) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (runs(name) < n && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return runs(name) == n;
  }
  // Longer than the service's look at its work, so what it would do has been done.
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(3 * kSchedulePollMs)); }

  pm::TestMachine machine;
  fs::path tools_;
};

TEST_F(ScheduleServiceTest, BootAndLogonTriggersRunAtARestartAndNotOnALaterStart) {
  ASSERT_TRUE(save(task("AtBoot", kind(kTriggerAtSystemStart))));
  ASSERT_TRUE(save(task("AtLogon", kind(kTriggerAtLogon))));
  Task disabled = task("Disabled", kind(kTriggerAtSystemStart));
  disabled.flags = kFlagDisabled;
  ASSERT_TRUE(save(disabled));
  Task offTrigger = task("OffTrigger", kind(kTriggerAtSystemStart));
  offTrigger.triggers[0].enabled = false;
  ASSERT_TRUE(save(offTrigger));
  EXPECT_EQ(runRecord("AtBoot").lastResult, kTaskHasNotRun);

  const pm::RestartReport report = pm::restartMachine();
  EXPECT_NE(std::find(report.servicesStarted.begin(), report.servicesStarted.end(), "Task Scheduler"),
            report.servicesStarted.end());
  EXPECT_TRUE(ranTimes("AtBoot", 1));
  EXPECT_TRUE(ranTimes("AtLogon", 1));
  settle();
  EXPECT_EQ(runs("Disabled"), 0);
  EXPECT_EQ(runs("OffTrigger"), 0);
  const RunRecord record = runRecord("AtBoot");
  ASSERT_TRUE(record.lastRun);
  EXPECT_LE(std::abs(*record.lastRun - pm::machineTime()), 10);
  EXPECT_EQ(record.lastResult, 0u);  // the program's exit code once it ended

  // Stopped and started again within the same boot: no boot and no log-on.
  ASSERT_EQ(svc::stop("Schedule"), 0u);
  ASSERT_EQ(svc::start("Schedule"), 0u);
  settle();
  EXPECT_EQ(runs("AtBoot"), 1);
  EXPECT_EQ(runs("AtLogon"), 1);
  // The next restart is a new boot and a new log-on.
  pm::restartMachine();
  EXPECT_TRUE(ranTimes("AtBoot", 2));
  EXPECT_TRUE(ranTimes("AtLogon", 2));
}

TEST_F(ScheduleServiceTest, ATimeTriggerRunsOnceWhenTheMachineClockPassesIt) {
  const std::time_t due = *pm::parseLocalTime("2026-12-28T14:30:00");
  Trigger once = kind(kTriggerOnce);
  once.beginDay = 28, once.startHour = 14, once.startMinute = 30;
  ASSERT_TRUE(save(task("Once", once)));
  Trigger daily = kind(kTriggerDaily);
  daily.startHour = 9;  // every day at 09:00, not passed
  ASSERT_TRUE(save(task("Daily", daily)));
  ASSERT_EQ(pm::setMachineTime(due - 2), 0);
  ASSERT_EQ(svc::start("Schedule"), 0u);
  EXPECT_TRUE(ranTimes("Once", 1));
  settle();
  EXPECT_EQ(runs("Once"), 1);
  EXPECT_EQ(runs("Daily"), 0);
  const RunRecord record = runRecord("Once");
  ASSERT_TRUE(record.lastRun);
  EXPECT_GE(*record.lastRun, due);
  EXPECT_LT(*record.lastRun, due + 10);

  // The clock set back before the time passes it once more.
  ASSERT_EQ(pm::setMachineTime(due - 3), 0);
  EXPECT_TRUE(ranTimes("Once", 2));
}

TEST_F(ScheduleServiceTest, ATaskWhoseAccountCannotLogOnDoesNotRunAndRecordsTheFailure) {
  Task t = task("Locked", kind(kTriggerOnce));
  t.account = "nobody";
  ASSERT_TRUE(save(t));
  storePassword("Locked", "wrong");
  int pid = 0;
  EXPECT_EQ(run("Locked", &pid), 1326u);
  EXPECT_EQ(runRecord("Locked").lastResult, 0x8007052Eu);
  EXPECT_EQ(runs("Locked"), 0);
  // The profile's own user runs without a stored password (run only while logged on).
  t.account = pm::machineProfile().userName;
  ASSERT_TRUE(save(t));
  removePassword("Locked");
  EXPECT_EQ(run("Locked", &pid), 0u);
  EXPECT_TRUE(ranTimes("Locked", 1));
}

TEST_F(ScheduleServiceTest, ARunOnDemandGoesThroughTheServiceWhichRecordsTheExitCode) {
  Task t = task("OnDemand", kind(kTriggerOnce));
  t.parameters = "-c \"echo ran >> " + marker("OnDemand").string() + "; exit 4\"";
  ASSERT_TRUE(save(t));
  EXPECT_FALSE(requestRun("NoSuchTask"));
  ASSERT_EQ(svc::start("Schedule"), 0u);
  ASSERT_TRUE(requestRun("OnDemand"));
  EXPECT_TRUE(ranTimes("OnDemand", 1));
  RunRecord record;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((record = runRecord("OnDemand")).lastResult != 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(record.lastResult, 4u);
  EXPECT_NE(record.processId, 0u);
  EXPECT_TRUE(takeRunRequests().empty());
}

TEST_F(ScheduleServiceTest, WithoutItsLibraryTheServiceDoesNotStart) {
  void* old = nullptr;
  pm::Wow64DisableWow64FsRedirection(&old);
  fs::remove(*pm::resolveWindowsPath("C:\\Windows\\System32\\schedsvc.dll"));
  pm::Wow64RevertWow64FsRedirection(old);
  // The process starts, reports stopped with 126 (the module was not found) and ends: the start fails.
  std::vector<std::string> started;
  EXPECT_EQ(svc::start("Schedule", &started), 126u);
  EXPECT_TRUE(started.empty());
  auto s = svc::find("Schedule");
  ASSERT_TRUE(s);
  EXPECT_FALSE(svc::running(*s));
}

}  // namespace
}  // namespace platform::tasks
