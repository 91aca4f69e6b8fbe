// The statements that change the machine's security set-up, look at its processes and services, open restore
// points and schedule tasks: "Create Group", "Delete Group", "Create User", "Delete User", "Create Share",
// "Delete Share", "Set Access Control", "Create Media Center", "Delete Media Center", "Check Process",
// "Terminate Process", "Check Service", "System Restore", "Schedule Task" and "Delete Scheduled Task". They reach the machine through the context's administration
// service; the process and service queries are the engine's system helpers.
#include <optional>
#include <exception>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/platform_mode.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/registry.h"
#include "platform/machine/wow64.h"
#include "platform/text/comma_text.h"
#include "platform/text/number_text.h"

namespace engine {
namespace {

std::string Expanded(std::string_view raw) { return ExpandScriptVariables(raw); }
std::string PathExpanded(std::string_view raw) { return ExpandPathVariables(ExpandScriptVariables(raw)); }

// A translatable parameter: its translation `t` while a language is chosen, then expanded.
std::string Translated(ScriptRun& run, const Statement& statement, std::string_view raw, std::size_t t) {
  return ExpandScriptVariables(LocalizedParameter(run, statement, raw, t));
}

std::string Reason(const Statement& statement) { return std::string(statement.command) + " Action"; }

bool Bool(std::string_view raw) { return ScriptTextToBool(raw); }

// ---- Users and groups. ----

void CreateGroup(ScriptRun& run, const Statement& statement) {
  run.context.administration().CreateLocalGroup(Expanded(run.Parameter(3)), Expanded(run.Parameter(1)),
                                                Translated(run, statement, run.Parameter(2), 1));
}

void DeleteGroup(ScriptRun& run, const Statement&) {
  run.context.administration().DeleteLocalGroup(Expanded(run.Parameter(2)), Expanded(run.Parameter(1)));
}

void CreateUser(ScriptRun& run, const Statement& statement) {
  try {
    LocalUserRequest request;
    request.name = Expanded(run.Parameter(1));
    request.full_name = Translated(run, statement, run.Parameter(2), 1);
    request.comment = Translated(run, statement, run.Parameter(3), 2);
    request.password = Expanded(run.Parameter(4));
    request.cannot_change_password = Bool(run.Parameter(5));
    request.password_never_expires = Bool(run.Parameter(6));
    request.disabled = Bool(run.Parameter(7));
    request.server = Expanded(run.Parameter(8));
    // A comma text whose entries hold a group name as their first field. The field ends at the entry's first
    // comma (not at a blank), so that the names with blanks ("Remote Desktop Users") stay whole.
    for (const std::string& entry : platform::text::FromCommaText(Translated(run, statement, run.Parameter(9), 3))) {
      const std::string name = entry.substr(0, entry.find(','));
      if (!name.empty()) request.groups.push_back(name);
    }
    run.context.administration().CreateLocalUser(request);
  } catch (const std::exception&) {
  }
}

void DeleteUser(ScriptRun& run, const Statement&) {
  run.context.administration().DeleteLocalUser(Expanded(run.Parameter(2)), Expanded(run.Parameter(1)));
}

// ---- Shares and access lists. ----

void CreateShare(ScriptRun& run, const Statement& statement) {
  try {
    FsRedirectionScope redirection(run.context);
    std::string folder, server;
    SplitAtSeparator(run.Parameter(1), folder, server, "|");
    run.context.administration().CreateShare(PathExpanded(folder), PathExpanded(server),
                                             Translated(run, statement, run.Parameter(2), 1),
                                             Translated(run, statement, run.Parameter(3), 2));
  } catch (const std::exception&) {
  }
}

void DeleteShare(ScriptRun& run, const Statement& statement) {
  try {
    FsRedirectionScope redirection(run.context);
    std::string name, server;
    SplitAtSeparator(Translated(run, statement, run.Parameter(1), 1), name, server, "|");
    run.context.administration().DeleteShare(ExpandPathVariables(name), ExpandPathVariables(server));
  } catch (const std::exception&) {
  }
}

void SetAccessControl(ScriptRun& run, const Statement& statement) {
  try {
    auto flag = [&](std::size_t k) { return ScriptTextToBool(ExpandPathVariables(run.Parameter(k))); };
    AccessControlRequest request;
    request.object = ExpandPathVariables(Translated(run, statement, run.Parameter(1), 1));
    request.account = Translated(run, statement, run.Parameter(6), 2);
    request.everyone = flag(2);
    request.setup_user = flag(3);
    request.authenticated_users = flag(4);
    request.named_account = flag(5);
    request.grant_read = flag(7);
    request.grant_full = flag(8);
    request.change_entries = flag(9);
    request.empty_list = flag(10);
    request.remove_list = flag(11);
    request.file = flag(12);
    request.share = flag(13);
    request.registry_key = flag(14);
    request.service = flag(15);
    request.printer = flag(16);
    if (!request.change_entries && !request.empty_list && request.remove_list)
      run.context.WriteLog("Set Access Control: the access list of " + request.object +
                           " is removed; everyone has every right to it.");
    run.context.administration().SetAccessControl(request);
  } catch (const std::exception&) {
  }
}

// ---- Windows Media Center start-menu entries. ----

constexpr const char* kMediaCenterApplications =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Media Center\\Extensibility\\Applications\\";
constexpr const char* kMediaCenterStartMenu =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Media Center\\Extensibility\\Categories\\Start Menu\\";
constexpr std::uint32_t kMediaCenterTimeStamp = 141509460;

bool SetText(platform::machine::HKEY key, std::string_view name, const std::string& text) {
  const std::string data = text + '\0';
  return platform::machine::RegSetValueEx(key, name, platform::machine::RegType::Sz,
                                          reinterpret_cast<const std::uint8_t*>(data.data()),
                                          static_cast<std::uint32_t>(data.size())) == 0;
}

// Opens or creates a key below HKLM for reading and writing in the platform's registry view; 0 when it cannot.
platform::machine::HKEY MediaCenterKey(const std::string& path) {
  namespace pm = platform::machine;
  pm::HKEY key = 0;
  if (pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, path, 0, pm::kKeyRead | pm::kKeyWrite | pm::registryViewFlag(), &key) !=
      0)
    return 0;
  return key;
}

// An identifier names the entry's own keys: without one the statements would write into, or delete, the lists
// of every application, so an empty one does nothing.
void CreateMediaCenter(ScriptRun& run, const Statement& statement) {
  namespace pm = platform::machine;
  try {
    FsRedirectionScope redirection(run.context);
    PlatformRegistryViewScope view(run.context);
    const std::string program = PathExpanded(run.Parameter(1));
    const std::string context = Expanded(run.Parameter(2));
    const std::string image = PathExpanded(run.Parameter(3));
    const std::string id = Expanded(run.Parameter(4));
    const std::string title = Translated(run, statement, run.Parameter(5), 1);
    if (id.empty()) return;
    pm::HKEY application = MediaCenterKey(kMediaCenterApplications + id);
    if (!application) return;
    SetText(application, "Title", title);
    pm::RegCloseKey(application);
    pm::HKEY entry = MediaCenterKey(kMediaCenterStartMenu + id);
    if (!entry) return;
    SetText(entry, "AppId", id);
    SetText(entry, "Title", title);
    SetText(entry, "Run", program);
    if (!context.empty()) SetText(entry, "Context", context);
    if (!image.empty()) SetText(entry, "ImageUrl", image);
    const std::uint32_t stamp = kMediaCenterTimeStamp;
    pm::RegSetValueEx(entry, "TimeStamp", pm::RegType::Dword, reinterpret_cast<const std::uint8_t*>(&stamp), 4);
    pm::RegCloseKey(entry);
  } catch (const std::exception&) {
  }
}

void DeleteMediaCenter(ScriptRun& run, const Statement&) {
  namespace pm = platform::machine;
  try {
    FsRedirectionScope redirection(run.context);
    PlatformRegistryViewScope view(run.context);
    const std::string id = Expanded(run.Parameter(1));
    if (id.empty()) return;
    for (const char* list : {kMediaCenterStartMenu, kMediaCenterApplications}) {
      const std::string path = list + id;
      pm::HKEY key = 0;
      if (pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, path, 0, pm::kKeyRead | pm::registryViewFlag(), &key) != 0) continue;
      pm::RegCloseKey(key);
      pm::RegDeleteKeyEx(pm::HKEY_LOCAL_MACHINE, path, pm::registryViewFlag());
    }
  } catch (const std::exception&) {
  }
}

// ---- Processes, services, restore points. ----

void CheckProcess(ScriptRun& run, const Statement& statement) {
  StoreResult(run.Parameter(2), IsProcessRunning(Expanded(run.Parameter(1))) ? "TRUE" : "FALSE", Reason(statement));
}

// Ends the first process of that name on this machine; processes of the host are not reached.
void TerminateProcess(ScriptRun& run, const Statement& statement) {
  const std::string result = std::string(run.Parameter(2));
  const std::string name = Expanded(run.Parameter(1));
  std::string answer = "TRUE";
  if (GetMachineProcessIdByName(name) != 0) {
    EnablePrivilege("SeDebugPrivilege", true);
    const std::int64_t pid = GetMachineProcessIdByName(name);
    if (pid != 0 && !ExitRemoteProcess(pid, 0))
      answer = "FALSE";
    else
      answer = GetMachineProcessIdByName(name) == 0 ? "TRUE" : "FALSE";
  }
  if (!result.empty()) StoreResult(result, answer, Reason(statement));
}

std::string ServiceStateName(int state) {
  switch (state) {
    case 1: return "STOPPED";
    case 2: return "STARTING";
    case 3: return "STOPPING";
    case 4: return "RUNNING";
    case 5: return "CONTINUE_PENDING";
    case 6: return "PAUSE_PENDING";
    case 7: return "PAUSED";
    default: return "NOTINSTALLED";
  }
}

void CheckService(ScriptRun& run, const Statement& statement) {
  const int state = GetServiceState(Expanded(run.Parameter(2)), Expanded(run.Parameter(1)));
  StoreResult(run.Parameter(3), ServiceStateName(state), Reason(statement));
}

// The restore point types of the type codes 0 to 3; any other code is an application install.
int RestorePointType(std::string_view code) {
  switch (platform::text::TryStrToInt64(code).value_or(0)) {
    case 1: return 12;  // modify settings
    case 2: return 1;   // application uninstall
    case 3: return 10;  // device driver install
    default: return 0;  // application install
  }
}

void SystemRestore(ScriptRun& run, const Statement& statement) {
  MachineAdministration& restore = run.context.administration();
  if (Bool(run.Parameter(1))) {
    const std::string description = Translated(run, statement, run.Parameter(4), 1);
    const std::string result = std::string(run.Parameter(3));
    const std::int64_t sequence = restore.BeginRestorePoint(description, RestorePointType(Expanded(run.Parameter(5))));
    const std::string status = restore.RestoreStatusName();
    StoreResult(result, status.empty() ? std::to_string(sequence) : status, Reason(statement));
    return;
  }
  const auto sequence = platform::text::TryStrToInt64(Expanded(run.Parameter(6)));
  if (!sequence) return;
  restore.EndRestorePoint(*sequence, false);
  if (Bool(run.Parameter(7))) restore.RemoveRestorePoint(*sequence);
}

// ---- Scheduled tasks. ----

void ScheduleTask(ScriptRun& run, const Statement& statement) {
  try {
    FsRedirectionScope redirection(run.context);
    ScheduleTaskRequest request;
    request.name = ExpandPathVariables(Translated(run, statement, run.Parameter(1), 1));
    auto p = [&](std::size_t k) { return ExpandPathVariables(run.Parameter(k)); };
    request.computer = p(2);
    request.at_start = p(3);
    request.at_logon = p(4);
    request.on_schedule = p(5);
    request.day = p(6);
    request.time = p(7);
    request.internet = p(8);
    SplitAtSeparator(p(9), request.interactive, request.logged_on_only, "|");
    request.program = p(10);
    request.folder = p(11);
    request.parameters = p(12);
    request.account = p(13);
    request.password = p(14);
    run.context.administration().ScheduleTask(request);
  } catch (const std::exception&) {
  }
}

void DeleteScheduledTask(ScriptRun& run, const Statement& statement) {
  try {
    run.context.administration().DeleteScheduledTask(
        ExpandPathVariables(Translated(run, statement, run.Parameter(1), 1)), ExpandPathVariables(run.Parameter(2)));
  } catch (const std::exception&) {
  }
}

}  // namespace

void RegisterAdministrationStatements(StatementRegistry& registry) {
  registry.Register("Create Group", CreateGroup);
  registry.Register("Delete Group", DeleteGroup);
  registry.Register("Create User", CreateUser);
  registry.Register("Delete User", DeleteUser);
  registry.Register("Create Share", CreateShare);
  registry.Register("Delete Share", DeleteShare);
  registry.Register("Set Access Control", SetAccessControl);
  registry.Register("Create Media Center", CreateMediaCenter);
  registry.Register("Delete Media Center", DeleteMediaCenter);
  registry.Register("Check Process", CheckProcess);
  registry.Register("Terminate Process", TerminateProcess);
  registry.Register("Check Service", CheckService);
  registry.Register("System Restore", SystemRestore);
  registry.Register("Schedule Task", ScheduleTask);
  registry.Register("Delete Scheduled Task", DeleteScheduledTask);
}

}  // namespace engine
