#include "platform/machine/program_launch.h"

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/machine/accounts.h"
#include "platform/machine/file_system.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/text/ansi_case.h"

namespace platform::machine {

namespace pt = platform::text;

namespace {

std::mutex pumpMutex;
std::function<void()> waitPump;
std::thread::id pumpThread;

// The id the desktop shell's process goes by: no host process stands for it (ids above the kernel's limit).
constexpr int64_t kDesktopShellId = 0x7FFF0001;

std::string extensionOf(std::string_view file) {
  size_t name = file.find_last_of("\\/:");
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || (name != std::string_view::npos && dot < name)) return {};
  return std::string(file.substr(dot));
}

bool sameText(std::string_view a, std::string_view b) { return pt::AnsiSameText(a, b); }

// The items of a parameter text, split as the program's own command-line parser will split them.
std::vector<std::string> parameterItems(std::string_view parameters) {
  auto items = CommandLineToArgv("x " + std::string(parameters));
  items.erase(items.begin());
  return items;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with, bool* found) {
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size()) {
    text.replace(at, what.size(), with);
    *found = true;
  }
}

struct LogonAccount {
  std::string sid, domain, name;
  bool administrator = false;
};

// Checks Domain\User and the password against the machine's accounts: a local account (the domain empty, ".",
// or the computer's name), enabled, not expired, whose stored password hash matches.
std::optional<LogonAccount> logOn(std::string_view domain, std::string_view user, std::string_view password) {
  const Profile profile = machineProfile();
  if (!domain.empty() && domain != "." && !sameText(domain, profile.computerName)) return std::nullopt;
  namespace acc = accounts;
  for (const acc::Account& account : acc::users()) {
    if (!sameText(account.name, user)) continue;
    if ((account.flags & acc::kUfAccountDisable) != 0) return std::nullopt;
    if (account.accountExpires != acc::kTimeqForever &&
        static_cast<int64_t>(account.accountExpires) <= static_cast<int64_t>(::time(nullptr)))
      return std::nullopt;
    if (!acc::checkPassword(account.name, password)) return std::nullopt;
    return LogonAccount{account.sid, account.domain, account.name,
                        acc::isMember(account.sid, "S-1-5-32-" + std::to_string(acc::kRidAdministrators))};
  }
  return std::nullopt;
}

std::optional<std::string> classesText(const std::string& key, std::string_view name = "") {
  return readRegistryText(HKEY_CLASSES_ROOT, key, name);
}

int finish(std::unique_ptr<Process> process, bool wait) {
  if (!process) return kLaunchCreateFailed;
  uint32_t code = wait ? WaitForProgram(*process) : process->exitCode();
  return static_cast<int32_t>(code);
}

// Starts a program with a token and the window state; -11 when it cannot be started.
int startAs(std::string_view commandLine, std::string_view environmentLines, bool wait, int showMode,
            std::optional<ProcessToken> token) {
  LaunchOptions options;  // no working folder: the current one
  options.environment = EnvironmentFromBlock(BuildEnvironmentBlock(environmentLines));
  options.showWindow = ShowModeToWindowState(showMode);
  options.token = std::move(token);
  return finish(Process::startCommandLine(commandLine, options), wait);
}

}  // namespace

int ShowModeToWindowState(int showMode) {
  switch (showMode) {
    case 0: return kSwShow;
    case 1: return kSwHide;
    case 2: return kSwShowMaximized;
    case 3: return kSwShowMinimized;
    case 4: return kSwShowMinNoActive;
    default: return kSwShowNormal;
  }
}

std::string BuildEnvironmentBlock(std::string_view lines) {
  std::string block;
  while (!lines.empty()) {
    size_t end = lines.find("\r\n");
    std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 2);
    if (line.empty()) continue;
    block.append(line);
    block.push_back('\0');
  }
  if (block.empty()) return block;
  block.append(2, '\0');
  return block;
}

std::optional<std::vector<std::string>> EnvironmentFromBlock(std::string_view block) {
  if (block.empty()) return std::nullopt;
  std::vector<std::string> entries;
  while (!block.empty() && block.front() != '\0') {
    size_t end = block.find('\0');
    entries.emplace_back(block.substr(0, end));
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
  }
  return entries;
}

void SetProgramWaitPump(std::function<void()> pump) {
  std::lock_guard lock(pumpMutex);
  waitPump = std::move(pump);
  pumpThread = std::this_thread::get_id();
}

uint32_t WaitForProgram(Process& process) {
  std::function<void()> pump;
  {
    std::lock_guard lock(pumpMutex);
    if (waitPump && pumpThread == std::this_thread::get_id()) pump = waitPump;
  }
  while (true) {
    if (pump) pump();
    if (process.wait(1000) != kWaitTimeout) break;
  }
  return process.exitCode();
}

std::optional<std::string> AssociatedCommand(std::string_view file, std::string_view parameters,
                                             std::string_view verb) {
  std::string extension = extensionOf(file);
  if (extension.empty()) return std::nullopt;
  std::string type = classesText(extension).value_or("");
  if (type.empty()) type = extension;  // a type may keep its verbs under the extension's own key
  std::string shell = type + "\\shell";
  std::string chosen(verb);
  if (chosen.empty()) {
    chosen = classesText(shell).value_or("");
    if (chosen.empty() && classesText(shell + "\\open\\command")) chosen = "open";
    if (chosen.empty()) {
      HKEY key = 0;
      if (RegOpenKeyEx(HKEY_CLASSES_ROOT, shell, 0, kKeyRead, &key) != kErrorSuccess) return std::nullopt;
      RegEnumKeyEx(key, 0, &chosen);
      RegCloseKey(key);
    }
    if (chosen.empty()) return std::nullopt;
  }
  auto command = classesText(shell + "\\" + chosen + "\\command");
  if (!command || command->empty()) return std::nullopt;
  std::string line = ExpandEnvironmentStrings(*command);
  bool namesFile = false, namesParameters = false;
  replaceAll(line, "%*", parameters, &namesParameters);
  replaceAll(line, "%1", file, &namesFile);
  replaceAll(line, "%L", file, &namesFile);
  replaceAll(line, "%l", file, &namesFile);
  if (!namesFile) line += " \"" + std::string(file) + "\"";
  if (!namesParameters && !parameters.empty()) line += " " + std::string(parameters);
  return line;
}

namespace {

std::mutex gHiddenOutputMutex;
HiddenOutputSink gHiddenOutputSink;

// The output files of a hidden program: a private folder (0700) of the host's temporary folder, removed with it.
class HiddenOutput {
 public:
  explicit HiddenOutput(bool capture) {
    if (!capture) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "qel-hidden-XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder_ = pattern;
  }
  ~HiddenOutput() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  HiddenOutput(const HiddenOutput&) = delete;
  HiddenOutput& operator=(const HiddenOutput&) = delete;
  void route(LaunchOptions& options) const {
    options.stdoutFile = folder_.empty() ? std::filesystem::path("/dev/null") : folder_ / "out";
    options.stderrFile = folder_.empty() ? std::filesystem::path("/dev/null") : folder_ / "err";
  }
  void hand(std::string_view program) const {
    if (folder_.empty()) return;
    std::string text;
    for (const char* name : {"out", "err"}) {
      std::ifstream in(folder_ / name, std::ios::binary);
      text.append(std::istreambuf_iterator<char>(in), {});
    }
    std::lock_guard lock(gHiddenOutputMutex);
    if (!text.empty() && gHiddenOutputSink) gHiddenOutputSink(program, text);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

void SetHiddenOutputSink(HiddenOutputSink sink) {
  std::lock_guard lock(gHiddenOutputMutex);
  gHiddenOutputSink = std::move(sink);
}

int ShellRunProgram(std::string_view file, std::string_view parameters, std::string_view folder, bool show,
                    bool wait) {
  LaunchOptions options;
  options.workingDirectory = std::string(folder);
  options.showWindow = show ? kSwShow : kSwHide;
  const HiddenOutput hidden(!show && wait);
  if (!show) hidden.route(options);
  const std::string extension = extensionOf(file);
  std::unique_ptr<Process> process;
  if (extension.empty() || sameText(extension, ".exe") || sameText(extension, ".com")) {
    // The program reads the parameters as they were given, after its quoted name.
    options.commandLine = "\"" + std::string(file) + "\"" + (parameters.empty() ? "" : " " + std::string(parameters));
    process = Process::start(file, parameterItems(parameters), options);
  } else if (sameText(extension, ".bat") || sameText(extension, ".cmd")) {
    std::vector<std::string> items = {"/c", std::string(file)};
    for (auto& item : parameterItems(parameters)) items.push_back(std::move(item));
    process = Process::start("cmd.exe", items, options);
  } else {
    for (std::string_view verb : {std::string_view("open"), std::string_view()}) {
      if (auto command = AssociatedCommand(file, parameters, verb))
        process = Process::startCommandLine(*command, options);
      if (process) break;
    }
  }
  if (!process) return kLaunchNotStarted;
  const int code = finish(std::move(process), wait);
  if (!show) hidden.hand(file);
  return code;
}

int RunProgramAs(std::string_view domain, std::string_view user, std::string_view password,
                 std::string_view commandLine, std::string_view folder, std::string_view environmentLines, bool wait,
                 int showMode) {
  if (!user.empty() && machineProfile().os.platformId == 2)
    return RunWithLogon(domain, user, password, commandLine, folder, environmentLines, wait, showMode);
  return startAs(commandLine, environmentLines, wait, showMode, std::nullopt);
}

std::optional<ProcessToken> LogonUserToken(std::string_view domain, std::string_view user, std::string_view password) {
  auto account = logOn(domain, user, password);
  if (!account) return std::nullopt;
  return logonToken(machineProfile(), account->sid, account->domain, account->name, account->administrator);
}

int RunWithLogon(std::string_view domain, std::string_view user, std::string_view password,
                 std::string_view commandLine, std::string_view /*folder*/, std::string_view environmentLines,
                 bool wait, int showMode) {
  auto token = LogonUserToken(domain, user, password);
  if (!token) return kLaunchCreateFailed;
  return startAs(commandLine, environmentLines, wait, showMode, std::move(*token));
}

const std::vector<std::string>& DesktopRemovedPrivileges() {
  static const std::vector<std::string> list = {
      "SeCreateGlobalPrivilege",        "SeBackupPrivilege",          "SeCreatePagefilePrivilege",
      "SeCreateSymbolicLinkPrivilege",  "SeDebugPrivilege",           "SeImpersonatePrivilege",
      "SeIncreaseBasePriorityPrivilege", "SeIncreaseQuotaPrivilege",  "SeLoadDriverPrivilege",
      "SeManageVolumePrivilege",        "SeProfileSingleProcessPrivilege", "SeRemoteShutdownPrivilege",
      "SeRestorePrivilege",             "SeSecurityPrivilege",        "SeSystemEnvironmentPrivilege",
      "SeSystemProfilePrivilege",       "SeSystemtimePrivilege",      "SeTakeOwnershipPrivilege"};
  return list;
}

bool RemoveTokenPrivileges(ProcessToken& token) {
  for (const auto& name : DesktopRemovedPrivileges()) token.removePrivilege(name);
  return true;
}

bool EnableDebugPrivilege() { return currentProcessToken().hasPrivilege("SeDebugPrivilege"); }

std::optional<DesktopShell> DesktopShellProcess() {
  const Profile profile = machineProfile();
  if (profile.desktopShell == "none") return std::nullopt;
  DesktopShell shell;
  shell.processId = kDesktopShellId;
  // A protected process answers limited queries only, whoever asks.
  shell.processAccess = profile.desktopShellProcess == "protected"
                            ? kProcessQueryLimitedInformation | kSynchronize
                            : kProcessAllAccess;
  // The shell runs as the profile's user with the standard (filtered) token.
  shell.token = profileUserToken(profile);
  shell.token.elevated = false;
  shell.token.administrator = false;
  shell.token.integrityRid = profile.desktopShell == "high" ? kIntegrityHigh : kIntegrityMedium;
  shell.token.privileges = standardUserPrivileges();
  shell.tokenAccess = profile.desktopShellToken == "query_only" ? kTokenQuery | kReadControl : kTokenAllAccess;
  shell.tokenLevel = profile.desktopShellToken == "identification" ? kSecurityIdentification : kPrimaryToken;
  return shell;
}

bool GetProcessIntegrityRid(int64_t processId, uint32_t* rid) {
  const Profile profile = machineProfile();
  if (profile.os.platformId != 2 || profile.os.major < 6) return false;
  if (processId == static_cast<int64_t>(::getpid())) {
    *rid = currentProcessToken().integrityRid;
    return true;
  }
  auto shell = DesktopShellProcess();
  if (!shell || processId != shell->processId || !Grants(shell->processAccess, kProcessQueryLimitedInformation))
    return false;
  *rid = shell->token.integrityRid;
  return true;
}

bool Grants(uint32_t granted, uint32_t desired) { return (granted & desired) == desired; }

std::optional<ProcessToken> DuplicatePrimaryToken(const ProcessToken& token, int tokenLevel) {
  // An impersonation token below impersonation level cannot be raised to a primary token.
  if (tokenLevel != kPrimaryToken && tokenLevel < kSecurityImpersonation) return std::nullopt;
  return token;
}

int RunAsDesktopUser(std::string_view commandLine, std::string_view folder, std::string_view environmentLines,
                     bool wait, int showMode) {
  const Profile profile = machineProfile();
  if (profile.os.platformId == 2 && profile.os.major > 5) {
    uint32_t own = 0, integrity = 0;
    const bool elevated = GetProcessIntegrityRid(::getpid(), &own) && own == kIntegrityHigh;
    auto shell = elevated ? DesktopShellProcess() : std::nullopt;
    // Without a desktop shell at medium integrity (none runs, or UAC is off and it runs elevated too) or the debug
    // privilege, the program starts as this process's user, as RunProgramAs starts it.
    if (shell && GetProcessIntegrityRid(shell->processId, &integrity) && integrity == kIntegrityMedium &&
        EnableDebugPrivilege()) {
      if (!Grants(shell->processAccess, kProcessAllAccess)) return kLaunchOpenShellFailed;
      if (!Grants(shell->tokenAccess, kDesktopTokenAccess)) return kLaunchOpenTokenFailed;
      auto token = DuplicatePrimaryToken(shell->token, shell->tokenLevel);
      if (!token) return kLaunchDuplicateFailed;
      RemoveTokenPrivileges(*token);
      return startAs(commandLine, environmentLines, wait, showMode, std::move(*token));
    }
  }
  return RunProgramAs("", "", "", commandLine, folder, environmentLines, wait, showMode);
}

}  // namespace platform::machine
