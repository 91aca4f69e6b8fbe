#include "platform/tasks/task_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/machine/file_system.h"
#include "platform/machine/machine_clock.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/root_file.h"
#include "platform/machine/program_launch.h"
#include "platform/machine/registry.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/machine/secret_store.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/xml/dom.h"

namespace platform::tasks {

namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
namespace px = platform::xml;

constexpr const char* kNamespace = "http://schemas.microsoft.com/windows/2004/02/mit/task";
constexpr const char* kSecretKind = "tasks";
constexpr const char* kTreeKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache\\Tree\\";

// The store is the scheduler's, in the machine's own System32 whatever the calling thread's redirection.
class RedirectionOff {
 public:
  RedirectionOff() { pm::Wow64DisableWow64FsRedirection(&old_); }
  ~RedirectionOff() { pm::Wow64RevertWow64FsRedirection(old_); }
  RedirectionOff(const RedirectionOff&) = delete;
  RedirectionOff& operator=(const RedirectionOff&) = delete;

 private:
  void* old_ = nullptr;
};

std::string tasksFolder() { return pm::currentProfile().windowsFolder + "\\System32\\Tasks"; }

std::optional<fs::path> hostFolder() {
  RedirectionOff off;
  return pm::resolveWindowsPath(tasksFolder());
}

bool validName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  return name.find_first_of("\\/:*?\"<>|") == std::string_view::npos && !pm::isReservedDeviceName(name);
}

std::string u8(std::string_view ansi) { return platform::text::AnsiToUtf8(ansi); }
std::string ansi(std::string_view utf8) { return platform::text::Utf8ToAnsi(utf8); }

px::Node element(const px::Document& doc, const px::Node& parent, std::string_view name,
                 std::optional<std::string_view> text = std::nullopt) {
  px::Node e = doc.createNode(px::NodeType::Element, name, kNamespace);
  if (text) e.setText(*text);
  parent.appendChild(e);
  return e;
}

px::Node child(const px::Node& parent, std::string_view name) {
  for (const px::Node& n : parent.childNodes())
    if (n.nodeType() == px::NodeType::Element && n.baseName() == name) return n;
  return {};
}

std::string childText(const px::Node& parent, std::string_view name) {
  px::Node n = child(parent, name);
  return n ? n.text() : std::string();
}

std::string boundary(const Trigger& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00", t.beginYear, t.beginMonth, t.beginDay, t.startHour,
                t.startMinute);
  return text;
}

void readBoundary(const std::string& text, Trigger& t) {
  std::sscanf(text.c_str(), "%d-%d-%dT%d:%d", &t.beginYear, &t.beginMonth, &t.beginDay, &t.startHour, &t.startMinute);
}

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

void writeTrigger(const px::Document& doc, const px::Node& triggers, const Trigger& t) {
  const char* kind = t.kind == kTriggerAtSystemStart ? "BootTrigger"
                     : t.kind == kTriggerAtLogon     ? "LogonTrigger"
                     : t.kind == kTriggerOnce        ? "TimeTrigger"
                                                     : "CalendarTrigger";
  px::Node e = element(doc, triggers, kind);
  element(doc, e, "StartBoundary", boundary(t));
  element(doc, e, "Enabled", t.enabled ? "true" : "false");
  if (t.kind == kTriggerDaily) {
    px::Node s = element(doc, e, "ScheduleByDay");
    element(doc, s, "DaysInterval", std::to_string(std::max<int>(t.interval, 1)));
  } else if (t.kind == kTriggerWeekly) {
    px::Node s = element(doc, e, "ScheduleByWeek");
    px::Node days = element(doc, s, "DaysOfWeek");
    for (int d = 0; d < 7; ++d)
      if (t.days & (1 << d)) element(doc, days, kDayNames[d]);
    element(doc, s, "WeeksInterval", std::to_string(std::max<int>(t.interval, 1)));
  }
}

// A days or weeks interval as the writer writes it: a whole number from 1 to 65535; anything else (0, a
// negative or larger number, text) is 1, the interval the scheduler takes for it.
uint16_t readInterval(const std::string& text) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return 1;
  return static_cast<uint16_t>(value);
}

Trigger readTrigger(const px::Node& e) {
  Trigger t;
  const std::string kind = e.baseName();
  t.kind = kind == "BootTrigger" ? kTriggerAtSystemStart : kind == "LogonTrigger" ? kTriggerAtLogon
           : kind == "TimeTrigger"                                                ? kTriggerOnce
                                                                                  : kTriggerDaily;
  readBoundary(childText(e, "StartBoundary"), t);
  t.enabled = childText(e, "Enabled") != "false";
  if (px::Node byDay = child(e, "ScheduleByDay")) {
    t.kind = kTriggerDaily;
    t.interval = readInterval(childText(byDay, "DaysInterval"));
  } else if (px::Node byWeek = child(e, "ScheduleByWeek")) {
    t.kind = kTriggerWeekly;
    t.interval = readInterval(childText(byWeek, "WeeksInterval"));
    if (px::Node days = child(byWeek, "DaysOfWeek"))
      for (int d = 0; d < 7; ++d)
        if (child(days, kDayNames[d])) t.days |= static_cast<uint16_t>(1 << d);
  }
  return t;
}

px::Document toXml(const Task& task) {
  px::Document doc = px::Document::create();
  doc.appendChild(doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-16\""));
  px::Node root = doc.createNode(px::NodeType::Element, "Task", kNamespace);
  root.setAttribute("version", "1.1");
  doc.appendChild(root);
  px::Node info = element(doc, root, "RegistrationInfo");
  element(doc, info, "URI", "\\" + u8(task.name));
  px::Node triggers = element(doc, root, "Triggers");
  for (const Trigger& t : task.triggers) writeTrigger(doc, triggers, t);
  px::Node principals = element(doc, root, "Principals");
  px::Node principal = element(doc, principals, "Principal");
  principal.setAttribute("id", "Author");
  if (!task.account.empty()) element(doc, principal, "UserId", u8(task.account));
  element(doc, principal, "LogonType",
          task.flags & kFlagRunOnlyIfLoggedOn ? "InteractiveToken"
          : task.account.empty()             ? "S4U"
                                             : "Password");
  element(doc, principal, "RunLevel", "LeastPrivilege");
  px::Node settings = element(doc, root, "Settings");
  auto flag = [&](uint32_t bit) { return task.flags & bit ? "true" : "false"; };
  element(doc, settings, "DisallowStartIfOnBatteries", flag(kFlagDontStartIfOnBatteries));
  element(doc, settings, "StopIfGoingOnBatteries", flag(kFlagKillIfGoingOnBatteries));
  element(doc, settings, "RunOnlyIfNetworkAvailable", flag(kFlagRunIfConnectedToInternet));
  px::Node idle = element(doc, settings, "IdleSettings");
  element(doc, idle, "StopOnIdleEnd", flag(kFlagKillOnIdleEnd));
  element(doc, idle, "RestartOnIdle", flag(kFlagRestartOnIdleResume));
  element(doc, settings, "RunOnlyIfIdle", flag(kFlagStartOnlyIfIdle));
  element(doc, settings, "Enabled", task.flags & kFlagDisabled ? "false" : "true");
  element(doc, settings, "Hidden", flag(kFlagHidden));
  element(doc, settings, "WakeToRun", flag(kFlagSystemRequired));
  if (task.flags & kFlagDeleteWhenDone) element(doc, settings, "DeleteExpiredTaskAfter", "PT0S");
  px::Node actions = element(doc, root, "Actions");
  actions.setAttribute("Context", "Author");
  px::Node exec = element(doc, actions, "Exec");
  element(doc, exec, "Command", u8(task.applicationName));
  if (!task.parameters.empty()) element(doc, exec, "Arguments", u8(task.parameters));
  if (!task.workingDirectory.empty()) element(doc, exec, "WorkingDirectory", u8(task.workingDirectory));
  // The Task Scheduler 1.0 flag set as it was given (the interactive bit has no element of its own).
  char data[32];
  std::snprintf(data, sizeof data, "TaskFlags=0x%X", task.flags);
  element(doc, root, "Data", data);
  return doc;
}

}  // namespace

std::optional<std::string> taskPath(std::string_view name) {
  if (!validName(name)) return std::nullopt;
  auto folder = hostFolder();
  if (!folder) return std::nullopt;
  return (*folder / u8(name)).string();
}

bool exists(std::string_view name) {
  auto path = taskPath(name);
  std::error_code ec;
  return path && fs::is_regular_file(*path, ec);
}

std::optional<Task> load(std::string_view name) {
  auto path = taskPath(name);
  if (!path || !exists(name)) return std::nullopt;
  px::Document doc = px::Document::create();
  if (!doc.load(*path)) return std::nullopt;
  px::Node root = doc.documentElement();
  if (!root || root.baseName() != "Task") return std::nullopt;
  Task task;
  task.name = name;
  if (px::Node triggers = child(root, "Triggers"))
    for (const px::Node& t : triggers.childNodes())
      if (t.nodeType() == px::NodeType::Element) task.triggers.push_back(readTrigger(t));
  if (px::Node principals = child(root, "Principals"))
    if (px::Node principal = child(principals, "Principal")) task.account = ansi(childText(principal, "UserId"));
  if (px::Node actions = child(root, "Actions"))
    if (px::Node exec = child(actions, "Exec")) {
      task.applicationName = ansi(childText(exec, "Command"));
      task.parameters = ansi(childText(exec, "Arguments"));
      task.workingDirectory = ansi(childText(exec, "WorkingDirectory"));
    }
  const std::string data = childText(root, "Data");
  if (data.starts_with("TaskFlags="))
    task.flags = static_cast<uint32_t>(std::strtoul(data.c_str() + 10, nullptr, 16));
  if (px::Node settings = child(root, "Settings"))
    if (childText(settings, "Enabled") == "false") task.flags |= kFlagDisabled;
  return task;
}

bool save(const Task& task) {
  auto path = taskPath(task.name);
  if (!path) return false;
  std::error_code ec;
  fs::create_directories(fs::path(*path).parent_path(), ec);
  try {
    toXml(task).save(*path, px::SaveFormat::Indented);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool remove(std::string_view name) {
  auto path = taskPath(name);
  std::error_code ec;
  if (!path || !fs::remove(*path, ec)) return false;
  removePassword(name);
  pm::RegDeleteKeyEx(pm::HKEY_LOCAL_MACHINE, kTreeKey + std::string(name), pm::kKeyWow64_64Key);
  return true;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  auto folder = hostFolder();
  std::error_code ec;
  if (!folder) return out;
  for (const auto& entry : fs::directory_iterator(*folder, ec))
    if (entry.is_regular_file()) out.push_back(ansi(entry.path().filename().string()));
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return platform::text::AnsiUpperCase(a) < platform::text::AnsiUpperCase(b);
  });
  return out;
}

std::string xmlOf(std::string_view name) {
  auto path = taskPath(name);
  if (!path || !exists(name)) return {};
  px::Document doc = px::Document::create();
  return doc.load(*path) ? doc.xml() : std::string();
}

void storePassword(std::string_view name, std::string_view password) {
  pm::storeSecret(kSecretKind, platform::text::AnsiUpperCase(name), password);
}

void removePassword(std::string_view name) { pm::removeSecret(kSecretKind, platform::text::AnsiUpperCase(name)); }

bool hasPassword(std::string_view name) {
  return pm::readSecret(kSecretKind, platform::text::AnsiUpperCase(name)).has_value();
}

namespace {

void setRecord(std::string_view name, const std::optional<std::time_t>& started, uint32_t result,
               uint32_t processId = 0) {
  pm::HKEY key = 0;
  if (pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, kTreeKey + std::string(name), 0,
                         pm::kKeyWrite | pm::kKeyWow64_64Key, &key) != 0)
    return;
  if (started) {
    const std::string text = pm::formatLocalTime(*started);
    pm::RegSetValueEx(key, "LastRunTime", pm::RegType::Sz, reinterpret_cast<const uint8_t*>(text.c_str()),
                      static_cast<uint32_t>(text.size() + 1));
    pm::RegSetValueEx(key, "LastRunProcessId", pm::RegType::Dword, reinterpret_cast<const uint8_t*>(&processId),
                      sizeof processId);
  }
  pm::RegSetValueEx(key, "LastTaskResult", pm::RegType::Dword, reinterpret_cast<const uint8_t*>(&result),
                    sizeof result);
  pm::RegCloseKey(key);
}

// The principal's token, nullopt with *error set when the account cannot log on.
std::optional<pm::ProcessToken> principalToken(const Task& task, uint32_t* error) {
  const pm::Profile profile = pm::machineProfile();
  if (task.account.empty()) return pm::profileUserToken(profile);
  std::string domain, user = task.account;
  if (auto slash = user.find('\\'); slash != std::string::npos) {
    domain = user.substr(0, slash);
    user = user.substr(slash + 1);
  }
  if (auto password = pm::readSecret(kSecretKind, platform::text::AnsiUpperCase(task.name))) {
    if (auto token = pm::LogonUserToken(domain, user, *password)) return token;
  } else if (platform::text::SameText(user, profile.userName) &&
             (domain.empty() || domain == "." || platform::text::SameText(domain, profile.computerName))) {
    return pm::profileUserToken(profile);
  }
  *error = 1326;  // the user name or password is incorrect
  return std::nullopt;
}

}  // namespace

std::unique_ptr<pm::Process> start(const Task& task, uint32_t* error) {
  uint32_t failure = 0;
  auto token = principalToken(task, &failure);
  std::unique_ptr<pm::Process> process;
  if (token) {
    pm::LaunchOptions options;
    options.workingDirectory = task.workingDirectory;
    options.token = std::move(token);
    process = pm::Process::startCommandLine(
        pm::quoteArgument(task.applicationName) + (task.parameters.empty() ? "" : " " + task.parameters), options);
    if (!process) failure = pm::GetLastError();
  }
  setRecord(task.name, pm::machineTime(), process ? kTaskRunning : 0x80070000u | failure,
            process ? static_cast<uint32_t>(process->pid()) : 0);
  if (error) *error = failure;
  return process;
}

RunRecord runRecord(std::string_view name) {
  RunRecord record;
  pm::HKEY key = 0;
  if (pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, kTreeKey + std::string(name), 0, pm::kKeyRead | pm::kKeyWow64_64Key,
                       &key) != 0)
    return record;
  uint8_t buffer[64] = {};
  uint32_t size = sizeof buffer - 1;
  pm::RegType type = pm::RegType::None;
  if (pm::RegQueryValueEx(key, "LastRunTime", &type, buffer, &size) == 0 && type == pm::RegType::Sz)
    record.lastRun = pm::parseLocalTime(reinterpret_cast<const char*>(buffer));
  uint32_t result = 0;
  size = sizeof result;
  if (pm::RegQueryValueEx(key, "LastTaskResult", &type, reinterpret_cast<uint8_t*>(&result), &size) == 0 &&
      type == pm::RegType::Dword && size == sizeof result)
    record.lastResult = result;
  size = sizeof result;
  if (pm::RegQueryValueEx(key, "LastRunProcessId", &type, reinterpret_cast<uint8_t*>(&result), &size) == 0 &&
      type == pm::RegType::Dword && size == sizeof result)
    record.processId = result;
  pm::RegCloseKey(key);
  return record;
}

namespace {

fs::path requestFolder() { return pm::machineRoot() / "services" / "Schedule.requests"; }

}  // namespace

bool requestRun(std::string_view name) {
  if (!exists(name)) return false;
  std::error_code ec;
  fs::create_directories(requestFolder(), ec);
  // Named by the time it was asked, so the service takes them in order.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::string id = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  pm::ReplaceOptions options;
  options.mode = 0600;
  const fs::path root = pm::machineRoot();
  options.root = &root;
  return pm::replaceFileContents(requestFolder() / id, std::string(name), options) == 0;
}

std::vector<std::string> takeRunRequests() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(requestFolder(), ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> names;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string name((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(file, ec);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

void recordResult(std::string_view name, uint32_t result) { setRecord(name, std::nullopt, result); }

uint32_t run(std::string_view name, int* pid) {
  auto task = load(name);
  if (!task) return 1060;
  uint32_t error = 0;
  auto process = start(*task, &error);
  if (!process) return error;
  if (pid) *pid = process->pid();
  return 0;
}

}  // namespace platform::tasks
