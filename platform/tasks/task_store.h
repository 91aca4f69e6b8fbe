// The task store of the machine's Task Scheduler: one task XML (the Task Scheduler 2.0 schema) per task in
// %windir%\System32\Tasks\<name>, written with platform/xml. The account's password is in the machine's secret
// store (kind "tasks", 0600), never in the XML; when a task last ran and with what result is kept in the
// scheduler's registry key (TaskCache\Tree\<name>). `machine tasks` lists, shows and runs the tasks.
//
// Texts are Windows-1252; the XML file is UTF-16 as Windows writes it.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/process.h"

namespace platform::tasks {

// Task Scheduler 1.0 flag bits.
inline constexpr uint32_t kFlagInteractive = 0x1;
inline constexpr uint32_t kFlagDeleteWhenDone = 0x2;
inline constexpr uint32_t kFlagDisabled = 0x4;
inline constexpr uint32_t kFlagStartOnlyIfIdle = 0x10;
inline constexpr uint32_t kFlagKillOnIdleEnd = 0x20;
inline constexpr uint32_t kFlagDontStartIfOnBatteries = 0x40;
inline constexpr uint32_t kFlagKillIfGoingOnBatteries = 0x80;
inline constexpr uint32_t kFlagHidden = 0x200;
inline constexpr uint32_t kFlagRunIfConnectedToInternet = 0x400;
inline constexpr uint32_t kFlagRestartOnIdleResume = 0x800;
inline constexpr uint32_t kFlagSystemRequired = 0x1000;
inline constexpr uint32_t kFlagRunOnlyIfLoggedOn = 0x2000;

// Trigger kinds (TASK_TRIGGER_TYPE).
inline constexpr int kTriggerOnce = 0, kTriggerDaily = 1, kTriggerWeekly = 2, kTriggerMonthlyDate = 3,
                     kTriggerMonthlyDow = 4, kTriggerOnIdle = 5, kTriggerAtSystemStart = 6, kTriggerAtLogon = 7;

// The TASK_TRIGGER record's fields that the store keeps.
struct Trigger {
  int kind = kTriggerOnce;
  int beginYear = 0, beginMonth = 0, beginDay = 0;
  int startHour = 0, startMinute = 0;
  uint16_t interval = 0;  // days or weeks (the type data's first word)
  uint16_t days = 0;      // weekly: the day bits (Sunday 1, Monday 2, ... Saturday 64)
  bool enabled = true;    // the trigger's own Enabled
};

struct Task {
  std::string name;  // without ".job"
  std::string applicationName, parameters, workingDirectory;
  std::string account;  // empty: none set
  uint32_t flags = 0;
  std::vector<Trigger> triggers;
  bool enabled() const { return (flags & kFlagDisabled) == 0; }
};

// Last results (SCHED_S_*): the task is running, has not run yet.
inline constexpr uint32_t kTaskRunning = 0x41301;
inline constexpr uint32_t kTaskHasNotRun = 0x41303;

struct RunRecord {
  std::optional<std::time_t> lastRun;  // machine time of the last start
  uint32_t processId = 0;              // the last start's process
  uint32_t lastResult = kTaskHasNotRun;  // running, or the exit code of the last run, or the start's error
};

// The host file of a task, nullopt when the name cannot name one.
std::optional<std::string> taskPath(std::string_view name);
bool exists(std::string_view name);
// nullopt when there is no such task (or its file cannot be read).
std::optional<Task> load(std::string_view name);
// Writes the task's XML (replacing an older one); false on failure.
bool save(const Task& task);
bool remove(std::string_view name);
// Every task name, sorted.
std::vector<std::string> names();
// The XML as stored (UTF-8), empty when none.
std::string xmlOf(std::string_view name);
void storePassword(std::string_view name, std::string_view password);
void removePassword(std::string_view name);
bool hasPassword(std::string_view name);
// Starts the task's program as a real process of the machine under the task's principal: without an account the
// profile user's token; with an account and a stored password that account's log-on token (1326 when the
// password no longer matches); with an account and no password (run only while logged on) the profile user's
// token when the account is that user, else 1326. nullptr with the Win32 error in *error. The start is recorded
// (last run time at the machine's clock, result running, or the error).
std::unique_ptr<platform::machine::Process> start(const Task& task, uint32_t* error);
// The same by name; 0 or the error (1060 when the task does not exist). `pid` receives the process id.
uint32_t run(std::string_view name, int* pid = nullptr);

RunRecord runRecord(std::string_view name);

// Runs on demand through the Schedule service (so the result is recorded when the program ends): a request in
// services/Schedule.requests/ that the service takes at its next look. False when the task does not exist or
// the request cannot be written.
bool requestRun(std::string_view name);
// The service's side: the names asked for, oldest first; the requests are gone afterwards.
std::vector<std::string> takeRunRequests();
// Records a run's end: its exit code as the last result.
void recordResult(std::string_view name, uint32_t result);

}  // namespace platform::tasks
