// The task-scheduler component `TTaskScheduler` with its items `TTaskItem`, `TTriggers` and `TTrigger`, over the
// machine's task store (task_store.h) as the Task Scheduler 1.0 interfaces give it: tasks named "<name>.job",
// triggers edited as records and written back, the service "Schedule" started first. Every failure raises
// ESchedulerError, ETaskError or ETriggerError with the component's own messages. Texts are Windows-1252.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tasks/task_store.h"

namespace actions {

namespace tasks = platform::tasks;

struct ESchedulerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct ETaskError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct ETriggerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The twelve members of the flag set, in the order of the component's flag table.
enum class TaskFlag {
  Interactive, DeleteWhenDone, Disabled, Hidden, RunOnlyIfLoggedOn, StartOnlyIfIdle, SystemRequired,
  KillOnIdleEnd, RestartOnIdleResume, DontStartIfOnBatteries, KillIfGoingOnBatteries, RunIfConnectedToInternet
};
using TaskFlags = uint32_t;  // bit i: member i
constexpr TaskFlags Flag(TaskFlag f) { return 1u << static_cast<int>(f); }
uint32_t FlagsToPlatform(TaskFlags flags);
TaskFlags FlagsFromPlatform(uint32_t platformFlags);

// "<name>.job" unless the name's extension is ".job" already (case ignored).
std::string AddJobExtension(std::string_view name);

class TTaskItem;

class TTrigger {
 public:
  void SetTriggerType(int kind) { record_.kind = kind; }
  void SetBeginDate(int year, int month, int day);
  void SetStartTime(int hour, int minute);
  void SetTypeData(uint16_t interval, uint16_t days);
  void Apply();  // writes the record to its trigger of the task
  const tasks::Trigger& Record() const { return record_; }

 private:
  friend class TTriggers;
  TTrigger(TTaskItem& task, size_t index) : task_(task), index_(index) {}
  TTaskItem& task_;
  size_t index_;
  tasks::Trigger record_;  // zeroed: kind 0 (once)
};

class TTriggers {
 public:
  TTrigger& Add();
  void Clear();
  void Load();
  void ApplyAll();
  TTrigger& GetItem(size_t index);
  size_t Count() const { return items_.size(); }

 private:
  friend class TTaskItem;
  explicit TTriggers(TTaskItem& task) : task_(task) {}
  TTaskItem& task_;
  std::vector<std::unique_ptr<TTrigger>> items_;
};

class TTaskScheduler;

class TTaskItem {
 public:
  const std::string& Name() const { return name_; }  // ends in ".job"
  std::string DisplayName() const;
  void Activate();
  TaskFlags GetFlags() const;
  void SetFlags(TaskFlags flags);
  TTriggers& GetTriggers();
  void SetApplicationName(std::string_view text);
  void SetParameters(std::string_view text);
  void SetWorkingDirectory(std::string_view text);
  // NT family only; an empty password is none.
  void SetAccountInformation(std::string_view user, std::string_view password);
  void Save();

 private:
  friend class TTaskScheduler;
  friend class TTriggers;
  friend class TTrigger;
  TTaskItem(TTaskScheduler& scheduler, std::string name);
  void RequireActive() const;
  TTaskScheduler& scheduler_;
  std::string name_;
  std::optional<tasks::Task> task_;  // the task interface; none until activated
  std::optional<std::string> password_;
  TTriggers triggers_{*this};
};

enum class TTaskDuplicate { tdError, tdActivateFirst };

// Asked for each task Refresh finds before it joins the list (CanAdd starts true; false leaves the task out).
using TOnBeforeTaskAddedEvent = std::function<void(TTaskScheduler& sender, TTaskItem& task, bool& canAdd)>;

class TTaskScheduler {
 public:
  TTaskScheduler() = default;
  ~TTaskScheduler();
  bool Active() const { return connected_; }
  void SetActive(bool active) { active ? Connect() : Disconnect(); }
  bool AutoRefresh = false;
  TTaskDuplicate Duplicate = TTaskDuplicate::tdError;
  TOnBeforeTaskAddedEvent OnBeforeTaskAdded;

  bool EnsureServiceRunning();
  void Connect();
  void Disconnect() { connected_ = false; }
  void SetTargetComputer(std::string_view computer);
  std::string GetTargetComputer() const;
  TTaskItem* FindTask(std::string_view name);
  TTaskItem& CreateTask(std::string_view name);
  void DeleteTask(std::string_view name);
  // Reads the list anew: every task the scheduler can activate that OnBeforeTaskAdded lets in, sorted by name.
  void Refresh();
  // The items of the list, in its order.
  size_t Count() const { return items_.size(); }
  TTaskItem& Item(size_t index) const { return *items_.at(index); }

 private:
  friend class TTaskItem;
  void RequireConnection() const;
  // The item's place in the sorted list, or the insertion index.
  std::pair<size_t, bool> Search(const std::string& jobName) const;
  bool connected_ = false;
  std::string target_;
  std::vector<std::unique_ptr<TTaskItem>> items_;
};

// "Schedule Task" and "Delete Scheduled Task" on the component: the parameters after their expansion.
struct ScheduleTaskParameters {
  std::string name, computer, atStart, atLogon, onSchedule, day, time, internet, interactive, loggedOnOnly;
  std::string program, folder, parameters, account, password;
};
void ScheduleTaskCommand(TTaskScheduler& scheduler, const ScheduleTaskParameters& p);
void DeleteScheduledTaskCommand(TTaskScheduler& scheduler, std::string_view name, std::string_view computer);
// The hour and minute of a time in the English (United States) formats ("2:30 PM", "14:30", "12:00 AM"); nullopt
// when it cannot be read (an hour beyond 23 among them).
std::optional<std::pair<int, int>> ParseUsTime(std::string_view text);

}  // namespace actions
