#include "platform/machine/process_token.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/machine/profile.h"

namespace platform::machine {

namespace {

std::optional<ProcessToken> ownToken;
std::optional<int> ownShowWindow;
std::optional<std::string> ownCommandLine;

// Runs when the library is loaded, before main: takes the parent's token and show state out of the environment.
// A token text that does not parse is dropped (the process then runs as the profile's user).
__attribute__((constructor)) void takeStartupValuesFromEnvironment() {
  const std::string tokenName(kProcessTokenVariable);
  if (const char* value = std::getenv(tokenName.c_str())) {
    ownToken = parseProcessToken(value);
    ::unsetenv(tokenName.c_str());
  }
  const std::string showName(kShowWindowVariable);
  if (const char* value = std::getenv(showName.c_str())) {
    std::string_view text(value);
    int state = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), state);
    if (ec == std::errc() && end == text.data() + text.size() && state >= 0 && state <= 11) ownShowWindow = state;
    ::unsetenv(showName.c_str());
  }
  const std::string lineName(kCommandLineVariable);
  if (char* value = std::getenv(lineName.c_str())) {
    ownCommandLine = value;
    for (char* c = value; *c; ++c) *c = '*';
    ::unsetenv(lineName.c_str());
  }
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool usesIntegrityLevels(const Profile& profile) { return profile.os.platformId == 2 && profile.os.major >= 6; }

}  // namespace

bool ProcessToken::hasPrivilege(std::string_view name) const {
  return std::find(privileges.begin(), privileges.end(), name) != privileges.end();
}

bool ProcessToken::removePrivilege(std::string_view name) {
  auto it = std::find(privileges.begin(), privileges.end(), name);
  if (it == privileges.end()) return false;
  privileges.erase(it);
  return true;
}

const std::vector<std::string>& administratorPrivileges() {
  static const std::vector<std::string> list = {
      "SeIncreaseQuotaPrivilege",      "SeSecurityPrivilege",           "SeTakeOwnershipPrivilege",
      "SeLoadDriverPrivilege",         "SeSystemProfilePrivilege",      "SeSystemtimePrivilege",
      "SeProfileSingleProcessPrivilege", "SeIncreaseBasePriorityPrivilege", "SeCreatePagefilePrivilege",
      "SeBackupPrivilege",             "SeRestorePrivilege",            "SeShutdownPrivilege",
      "SeDebugPrivilege",              "SeSystemEnvironmentPrivilege",  "SeChangeNotifyPrivilege",
      "SeRemoteShutdownPrivilege",     "SeUndockPrivilege",             "SeManageVolumePrivilege",
      "SeImpersonatePrivilege",        "SeCreateGlobalPrivilege",       "SeIncreaseWorkingSetPrivilege",
      "SeTimeZonePrivilege",           "SeCreateSymbolicLinkPrivilege"};
  return list;
}

const std::vector<std::string>& standardUserPrivileges() {
  static const std::vector<std::string> list = {"SeShutdownPrivilege", "SeChangeNotifyPrivilege",
                                                "SeUndockPrivilege", "SeIncreaseWorkingSetPrivilege",
                                                "SeTimeZonePrivilege"};
  return list;
}

ProcessToken logonToken(const Profile& profile, std::string sid, std::string domain, std::string userName,
                        bool administrator) {
  ProcessToken token;
  token.userSid = std::move(sid);
  token.domain = std::move(domain);
  token.userName = std::move(userName);
  const bool integrity = usesIntegrityLevels(profile);
  // From NT 6 on, an administrator's interactive log-on gets the filtered token.
  token.elevated = administrator && !integrity;
  token.administrator = token.elevated;
  token.integrityRid = integrity ? kIntegrityMedium : 0;
  token.privileges = token.elevated ? administratorPrivileges() : standardUserPrivileges();
  return token;
}

ProcessToken profileUserToken(const Profile& profile) {
  ProcessToken token;
  token.userSid = profile.userSid;
  token.domain = profile.computerName;
  token.userName = profile.userName;
  const bool integrity = usesIntegrityLevels(profile);
  token.elevated = profile.administrator && (!integrity || profile.elevated);
  token.administrator = token.elevated;
  token.integrityRid = !integrity ? 0 : token.elevated ? kIntegrityHigh : kIntegrityMedium;
  token.privileges = token.elevated ? administratorPrivileges() : standardUserPrivileges();
  return token;
}

const std::optional<ProcessToken>& inheritedProcessToken() { return ownToken; }

ProcessToken currentProcessToken() {
  if (ownToken) return *ownToken;
  return profileUserToken(machineProfile());
}

void applyProcessToken(Profile& profile) {
  if (!ownToken) return;
  profile.userSid = ownToken->userSid;
  profile.userName = ownToken->userName;
  profile.elevated = ownToken->elevated;
  profile.administrator = ownToken->administrator;
}

// "1|SID|DOMAIN|USER|elevated|administrator|integrity|privilege,privilege,..."; account names cannot hold "|"
// or ",".
std::string formatProcessToken(const ProcessToken& token) {
  std::string text = "1|" + token.userSid + "|" + token.domain + "|" + token.userName + "|" +
                     (token.elevated ? "1" : "0") + "|" + (token.administrator ? "1" : "0") + "|" +
                     std::to_string(token.integrityRid) + "|";
  for (size_t i = 0; i < token.privileges.size(); ++i) text += (i ? "," : "") + token.privileges[i];
  return text;
}

std::optional<ProcessToken> parseProcessToken(std::string_view text) {
  auto parts = split(text, '|');
  if (parts.size() != 8 || parts[0] != "1" || parts[1].empty()) return std::nullopt;
  auto flag = [](std::string_view v) -> std::optional<bool> {
    if (v == "1") return true;
    if (v == "0") return false;
    return std::nullopt;
  };
  auto elevated = flag(parts[4]), administrator = flag(parts[5]);
  uint32_t integrity = 0;
  auto [end, ec] = std::from_chars(parts[6].data(), parts[6].data() + parts[6].size(), integrity);
  if (!elevated || !administrator || ec != std::errc() || end != parts[6].data() + parts[6].size())
    return std::nullopt;
  ProcessToken token;
  token.userSid = std::string(parts[1]);
  token.domain = std::string(parts[2]);
  token.userName = std::string(parts[3]);
  token.elevated = *elevated;
  token.administrator = *administrator;
  token.integrityRid = integrity;
  token.privileges.clear();
  if (!parts[7].empty())
    for (auto name : split(parts[7], ',')) token.privileges.emplace_back(name);
  return token;
}

std::optional<int> startupShowWindow() { return ownShowWindow; }

const std::optional<std::string>& startupCommandLine() { return ownCommandLine; }

}  // namespace platform::machine
