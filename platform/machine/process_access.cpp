#include "platform/machine/process_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/machine/accounts.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/machine/services.h"
#include "platform/text/ansi_case.h"

namespace platform::machine {

namespace {

std::optional<ProcessToken> handedToken(int pid) {
  const auto text = startupEnvironmentValue(pid, kProcessTokenVariable);
  return text ? parseProcessToken(*text) : std::nullopt;
}

ProcessToken serviceAccountToken(std::string_view account) {
  ProcessToken token;
  token.domain = "NT AUTHORITY";
  token.integrityRid = kIntegritySystem;
  token.privileges = administratorPrivileges();
  std::string name(account);
  if (name.starts_with(".\\")) name.erase(0, 2);
  if (name.empty() || text::AnsiSameText(name, "LocalSystem")) {
    token.userSid = "S-1-5-18";
    token.userName = "SYSTEM";
  } else if (text::AnsiSameText(name, "NT AUTHORITY\\LocalService")) {
    token.userSid = "S-1-5-19";
    token.userName = "LOCAL SERVICE";
    token.elevated = token.administrator = false;
    token.privileges = standardUserPrivileges();
  } else if (text::AnsiSameText(name, "NT AUTHORITY\\NetworkService")) {
    token.userSid = "S-1-5-20";
    token.userName = "NETWORK SERVICE";
    token.elevated = token.administrator = false;
    token.privileges = standardUserPrivileges();
  } else {
    std::string sid;
    if (!accounts::LookupAccountName("", name, &sid, nullptr, nullptr)) sid = "S-1-5-18";
    token.userSid = sid;
    token.userName = name;
    token.domain = machineProfile().computerName;
  }
  return token;
}

}  // namespace

std::string readProcessFile(int pid, const char* name) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string content;
  char buffer[8192];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return content;
}

std::optional<std::string> startupEnvironmentValue(int pid, std::string_view name) {
  // What the process was started with: taking a variable out later does not change it.
  const std::string environment = readProcessFile(pid, "environ");
  for (size_t at = 0; at < environment.size();) {
    size_t end = environment.find('\0', at);
    if (end == std::string::npos) end = environment.size();
    std::string_view entry(environment.data() + at, end - at);
    at = end + 1;
    if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name))
      return std::string(entry.substr(name.size() + 1));
  }
  return std::nullopt;
}

std::optional<ProcessToken> processTokenOf(int pid) {
  if (pid <= 0) return std::nullopt;
  if (const uint64_t start = hostProcessStartTime(pid); start == 0 || !hostProcessLives(pid, start)) return std::nullopt;
  if (auto service = services::serviceOfProcess(pid)) return serviceAccountToken(service->account);
  if (auto token = handedToken(pid)) return token;
  return profileUserToken(machineProfile());
}

bool OpenProcessAllowed(int pid, const ProcessToken& caller) {
  const std::optional<ProcessToken> target = processTokenOf(pid);
  if (!target) return false;
  if (caller.hasPrivilege("SeDebugPrivilege")) return true;
  return target->userSid == caller.userSid && target->integrityRid <= caller.integrityRid;
}

}  // namespace platform::machine
