#include "actions/services/task_scheduler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/machine/file_system.h"
#include "platform/machine/machine_clock.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/machine/services.h"
#include "platform/text/ansi_case.h"

namespace actions {

namespace {

namespace pm = platform::machine;
namespace svc = platform::machine::services;

constexpr uint32_t kPlatformFlags[12] = {0x1, 0x2, 0x4, 0x200, 0x2000, 0x10, 0x1000, 0x20, 0x800, 0x40, 0x80, 0x400};

bool isNt() { return pm::currentProfile().os.platformId == 2; }

std::string Quoted(std::string_view format, std::string_view value) {
  std::string text(format);
  text.replace(text.find("%s"), 2, value);
  return text;
}

// A failing call of the scheduler's interfaces, as the class library reports an OLE error.
struct EOleError : std::runtime_error {
  explicit EOleError(uint32_t hresult) : std::runtime_error("OLE error " + Hex(hresult)) {}
  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
  }
};

constexpr uint32_t kRpcServerUnavailable = 0x800706BA;
constexpr uint32_t kFileNotFound = 0x80070002;

// The name comparisons of the component: ignoring case, and exact.
int CompareTextW(std::string_view a, std::string_view b) {
  return platform::text::AnsiUpperCase(a).compare(platform::text::AnsiUpperCase(b));
}
int CompareStrW(std::string_view a, std::string_view b) { return std::string(a).compare(std::string(b)); }

std::string DisplayOf(const std::string& jobName) {
  return jobName.size() > 4 && CompareTextW(jobName.substr(jobName.size() - 4), ".job") == 0
             ? jobName.substr(0, jobName.size() - 4)
             : jobName;
}

bool EngineBool(std::string_view text) { return platform::text::SameText(text, "TRUE") || text == "-1"; }

}  // namespace

uint32_t FlagsToPlatform(TaskFlags flags) {
  uint32_t out = 0;
  for (int i = 0; i < 12; ++i)
    if (flags & (1u << i)) out |= kPlatformFlags[i];
  return out;
}

TaskFlags FlagsFromPlatform(uint32_t platformFlags) {
  TaskFlags out = 0;
  for (int i = 0; i < 12; ++i)
    if (platformFlags & kPlatformFlags[i]) out |= 1u << i;
  return out;
}

std::string AddJobExtension(std::string_view name) {
  const std::string n(name);
  if (n.size() >= 4 && CompareTextW(n.substr(n.size() - 4), ".job") == 0) return n;
  return n + ".job";
}

// ---- TTrigger, TTriggers ----

void TTrigger::SetBeginDate(int year, int month, int day) {
  record_.beginYear = year;
  record_.beginMonth = month;
  record_.beginDay = day;
}

void TTrigger::SetStartTime(int hour, int minute) {
  record_.startHour = hour;
  record_.startMinute = minute;
}

void TTrigger::SetTypeData(uint16_t interval, uint16_t days) {
  record_.interval = interval;
  record_.days = days;
}

void TTrigger::Apply() {
  task_.RequireActive();
  auto& triggers = task_.task_->triggers;
  if (index_ >= triggers.size()) throw EOleError(0x80070057);
  triggers[index_] = record_;
}

TTrigger& TTriggers::Add() {
  task_.RequireActive();
  task_.task_->triggers.push_back(tasks::Trigger{});
  items_.push_back(std::unique_ptr<TTrigger>(new TTrigger(task_, task_.task_->triggers.size() - 1)));
  return *items_.back();
}

void TTriggers::Clear() {
  task_.RequireActive();
  task_.task_->triggers.clear();
  items_.clear();
}

void TTriggers::Load() {
  items_.clear();
  if (!task_.task_) return;
  for (size_t i = 0; i < task_.task_->triggers.size(); ++i) {
    items_.push_back(std::unique_ptr<TTrigger>(new TTrigger(task_, i)));
    items_.back()->record_ = task_.task_->triggers[i];
  }
}

void TTriggers::ApplyAll() {
  for (auto& item : items_) item->Apply();
}

TTrigger& TTriggers::GetItem(size_t index) {
  if (index >= items_.size())
    throw ETriggerError("Trigger index out of bounds (" + std::to_string(index) + ")");
  return *items_[index];
}

// ---- TTaskItem ----

TTaskItem::TTaskItem(TTaskScheduler& scheduler, std::string name) : scheduler_(scheduler), name_(std::move(name)) {}

std::string TTaskItem::DisplayName() const { return DisplayOf(name_); }

void TTaskItem::RequireActive() const {
  if (!task_) throw ETaskError(Quoted("Task \"%s\" is not activated.", DisplayName()));
}

void TTaskItem::Activate() {
  scheduler_.RequireConnection();
  task_.reset();
  auto loaded = tasks::load(DisplayName());
  if (!loaded) throw ESchedulerError(Quoted("Could not activate \"%s\" task.", DisplayName()));
  task_ = std::move(*loaded);
  triggers_.Load();
}

TaskFlags TTaskItem::GetFlags() const {
  RequireActive();
  return FlagsFromPlatform(task_->flags);
}

void TTaskItem::SetFlags(TaskFlags flags) {
  RequireActive();
  task_->flags = FlagsToPlatform(flags);
}

TTriggers& TTaskItem::GetTriggers() {
  RequireActive();
  return triggers_;
}

void TTaskItem::SetApplicationName(std::string_view text) {
  RequireActive();
  task_->applicationName = text;
}

void TTaskItem::SetParameters(std::string_view text) {
  RequireActive();
  task_->parameters = text;
}

void TTaskItem::SetWorkingDirectory(std::string_view text) {
  RequireActive();
  task_->workingDirectory = text;
}

void TTaskItem::SetAccountInformation(std::string_view user, std::string_view password) {
  RequireActive();
  if (!isNt()) return;
  task_->account = user;
  password_ = password.empty() ? std::nullopt : std::optional<std::string>(password);
}

void TTaskItem::Save() {
  RequireActive();
  if (!tasks::save(*task_)) throw EOleError(0x80070005);
  // The password goes to the machine's credential store, never into the task's file.
  if (password_)
    tasks::storePassword(task_->name, *password_);
  else
    tasks::removePassword(task_->name);
}

// ---- TTaskScheduler ----

TTaskScheduler::~TTaskScheduler() = default;

bool TTaskScheduler::EnsureServiceRunning() {
  if (!isNt()) {
    // The 9x scheduler agent: started from the search path when it is not there.
    auto agent = pm::Process::start("mstask.exe", {});
    return agent != nullptr || pm::GetLastError() == 0;
  }
  svc::SC_HANDLE manager = svc::OpenSCManager("", "", svc::kScManagerConnect);
  if (!manager) return pm::GetLastError() == 0;
  bool ok = false;
  svc::SC_HANDLE service = svc::OpenService(manager, "Schedule", svc::kServiceQueryStatus | svc::kServiceStart);
  if (!service) service = svc::OpenService(manager, "Schedule", svc::kServiceQueryStatus);
  svc::ServiceStatus status;
  if (service && svc::QueryServiceStatus(service, &status)) {
    if (status.currentState == svc::kServiceRunning)
      ok = true;
    else
      // A service that is starting already (1056) counts as started: the start was asked for a moment ago.
      ok = svc::StartService(service, {}) || pm::GetLastError() == 0 ||
           pm::GetLastError() == svc::kErrorServiceAlreadyRunning;
  } else {
    ok = pm::GetLastError() == 0;
  }
  if (service) svc::CloseServiceHandle(service);
  svc::CloseServiceHandle(manager);
  return ok;
}

void TTaskScheduler::Connect() {
  connected_ = false;
  if (!EnsureServiceRunning()) throw ESchedulerError("Task Scheduler service is not running.");
  connected_ = true;
  target_.clear();
}

void TTaskScheduler::RequireConnection() const {
  if (!connected_) throw ESchedulerError("Task Scheduler service is not running.");
}

void TTaskScheduler::SetTargetComputer(std::string_view computer) {
  RequireConnection();
  std::string name(computer);
  if (name.starts_with("\\\\")) name = name.substr(2);
  const std::string local = pm::currentProfile().computerName;
  if (!name.empty() && !platform::text::SameText(name, local) && !platform::text::SameText(name, "localhost") &&
      name != "." && name != "127.0.0.1")
    throw EOleError(kRpcServerUnavailable);
  target_ = name;
}

std::string TTaskScheduler::GetTargetComputer() const {
  if (!connected_) return {};
  return "\\\\" + pm::currentProfile().computerName;
}

std::pair<size_t, bool> TTaskScheduler::Search(const std::string& jobName) const {
  size_t low = 0, high = items_.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    const int c = CompareStrW(items_[mid]->Name(), jobName);
    if (c == 0) return {mid, true};
    if (c < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return {low, false};
}

TTaskItem* TTaskScheduler::FindTask(std::string_view name) {
  RequireConnection();
  if (AutoRefresh) Refresh();
  const std::string job = AddJobExtension(name);
  auto [index, found] = Search(job);
  if (found) return items_[index].get();
  if (!tasks::exists(DisplayOf(job))) return nullptr;
  auto item = std::unique_ptr<TTaskItem>(new TTaskItem(*this, job));
  TTaskItem* raw = item.get();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  return raw;
}

TTaskItem& TTaskScheduler::CreateTask(std::string_view name) {
  RequireConnection();
  if (AutoRefresh) Refresh();
  const std::string job = AddJobExtension(name);
  auto [index, found] = Search(job);
  const std::string exists = Quoted("Task with the name \"%s\" already exists.", name);
  if (found) {
    if (Duplicate == TTaskDuplicate::tdActivateFirst) return *items_[index];
    throw ETaskError(exists);
  }
  auto item = std::unique_ptr<TTaskItem>(new TTaskItem(*this, job));
  if (auto stored = tasks::load(DisplayOf(job))) {
    if (Duplicate == TTaskDuplicate::tdError) throw ETaskError(exists);
    item->task_ = std::move(*stored);
    item->triggers_.Load();
  } else {
    tasks::Task fresh;
    fresh.name = DisplayOf(job);
    fresh.flags = FlagsToPlatform(Flag(TaskFlag::DontStartIfOnBatteries) | Flag(TaskFlag::KillIfGoingOnBatteries));
    item->task_ = std::move(fresh);
  }
  TTaskItem& raw = *item;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  return raw;
}

void TTaskScheduler::DeleteTask(std::string_view name) {
  RequireConnection();
  const std::string job = AddJobExtension(name);
  if (auto [index, found] = Search(job); found) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  if (!tasks::remove(DisplayOf(job))) throw EOleError(kFileNotFound);
}

void TTaskScheduler::Refresh() {
  items_.clear();
  RequireConnection();
  for (const std::string& name : tasks::names()) {
    if (!tasks::exists(name)) continue;  // the scheduler cannot activate it
    auto item = std::unique_ptr<TTaskItem>(new TTaskItem(*this, AddJobExtension(name)));
    bool canAdd = true;
    if (OnBeforeTaskAdded) OnBeforeTaskAdded(*this, *item, canAdd);
    if (canAdd) items_.push_back(std::move(item));
  }
  std::stable_sort(items_.begin(), items_.end(),
                   [](const auto& a, const auto& b) { return CompareTextW(a->Name(), b->Name()) < 0; });
}

// ---- The two script commands ----

std::optional<std::pair<int, int>> ParseUsTime(std::string_view text) {
  std::string t(text);
  auto trim = [](std::string& s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  };
  trim(t);
  int marker = 0;  // 1 AM, 2 PM
  const std::string upper = platform::text::UpperCase(t);
  for (auto [suffix, m] : {std::pair{"AM", 1}, std::pair{"PM", 2}, std::pair{"A", 1}, std::pair{"P", 2}})
    if (upper.size() > std::string_view(suffix).size() && upper.ends_with(suffix)) {
      marker = m;
      t = t.substr(0, t.size() - std::string_view(suffix).size());
      trim(t);
      break;
    }
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t at = 0;
  while (at <= t.size() && count < 3) {
    size_t end = t.find(':', at);
    if (end == std::string::npos) end = t.size();
    const std::string part = t.substr(at, end - at);
    if (part.empty() || part.size() > 2 || !std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return std::nullopt;
    parts[count++] = std::stoi(part);
    at = end + 1;
    if (end == t.size()) break;
  }
  if (at < t.size() || count == 0 || (count == 1 && marker == 0)) return std::nullopt;
  int hour = parts[0];
  const int minute = parts[1], second = parts[2];
  if (minute > 59 || second > 59) return std::nullopt;
  if (marker) {
    if (hour < 1 || hour > 12) return std::nullopt;
    hour = hour % 12 + (marker == 2 ? 12 : 0);
  }
  if (hour > 23) return std::nullopt;
  return std::pair{hour, minute};
}

namespace {

// Connects and aims at the target computer; false (disconnected) when that fails.
bool ConnectTo(TTaskScheduler& scheduler, std::string_view computer) {
  if (!scheduler.EnsureServiceRunning()) return false;
  scheduler.Connect();
  try {
    scheduler.SetTargetComputer(computer);
    const std::string target = scheduler.GetTargetComputer();
    if (!target.starts_with("\\\\")) scheduler.SetTargetComputer("\\\\" + target);
  } catch (...) {
    scheduler.Disconnect();
    throw;
  }
  return true;
}

}  // namespace

void ScheduleTaskCommand(TTaskScheduler& scheduler, const ScheduleTaskParameters& p) {
  if (!ConnectTo(scheduler, p.computer)) return;
  TTaskItem* task = scheduler.FindTask(p.name);
  if (task)
    task->Activate();
  else
    task = &scheduler.CreateTask(p.name);
  task->SetWorkingDirectory(p.folder);
  task->SetParameters(p.parameters);
  task->SetApplicationName(p.program);
  // The flags are replaced: run-only-if-logged-on (an empty second part counts as true) or none, then the
  // interactive and Internet bits on top.
  task->SetFlags(EngineBool(p.loggedOnOnly.empty() ? "TRUE" : p.loggedOnOnly) ? Flag(TaskFlag::RunOnlyIfLoggedOn) : 0);
  if (p.interactive == "TRUE") task->SetFlags(task->GetFlags() | Flag(TaskFlag::Interactive));
  if (p.internet == "TRUE") task->SetFlags(task->GetFlags() | Flag(TaskFlag::RunIfConnectedToInternet));
  TTriggers& triggers = task->GetTriggers();
  triggers.Clear();
  TTrigger& trigger = triggers.Add();
  uint16_t interval = 0, days = 0;
  if (p.onSchedule == "TRUE") {
    trigger.SetTriggerType(tasks::kTriggerWeekly);
    const auto time = ParseUsTime(p.time).value_or(std::pair{0, 0});
    trigger.SetStartTime(time.first, time.second);
    interval = 1;
    static constexpr std::pair<const char*, uint16_t> kDays[] = {{"monday", 2},   {"tuesday", 4},  {"wednesday", 8},
                                                                 {"thursday", 16}, {"friday", 32}, {"saturday", 64},
                                                                 {"sunday", 1}};
    const std::string day = platform::text::AnsiLowerCase(p.day);
    for (const auto& [name, bit] : kDays)
      if (day.find(name) != std::string::npos) {
        days = bit;
        break;
      }
    if (days == 0) trigger.SetTriggerType(tasks::kTriggerDaily);
  }
  if (p.atLogon == "TRUE") trigger.SetTriggerType(tasks::kTriggerAtLogon);
  if (p.atStart == "TRUE") trigger.SetTriggerType(tasks::kTriggerAtSystemStart);
  const std::time_t now = pm::machineTime();  // today on the machine's clock
  std::tm today{};
  localtime_r(&now, &today);
  trigger.SetBeginDate(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
  const int kind = trigger.Record().kind;
  if (kind == tasks::kTriggerDaily || kind == tasks::kTriggerWeekly)
    trigger.SetTypeData(interval, kind == tasks::kTriggerWeekly ? days : 0);
  else
    trigger.SetTypeData(0, 0);
  trigger.Apply();
  triggers.ApplyAll();
  task->SetAccountInformation(p.account, p.password);
  try {
    task->Save();
  } catch (const std::exception&) {
  }
  scheduler.Disconnect();
}

void DeleteScheduledTaskCommand(TTaskScheduler& scheduler, std::string_view name, std::string_view computer) {
  if (!ConnectTo(scheduler, computer)) return;
  try {
    scheduler.DeleteTask(name);
  } catch (const std::exception&) {
  }
  scheduler.Disconnect();
}

}  // namespace actions
