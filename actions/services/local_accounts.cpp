#include "actions/services/local_accounts.h"

#include <array>

#include "platform/machine/accounts.h"
#include "platform/machine/profile.h"
#include "platform/text/ansi_case.h"

namespace actions {

namespace {

namespace acc = platform::machine::accounts;

constexpr const char* kLibrary = "netapi32.dll";

struct BuiltinGroup {
  const char* name;
  const char* sid;
};

constexpr std::array<BuiltinGroup, 13> kBuiltinGroups = {{
    {"Administrators", "S-1-5-32-544"},
    {"Backup Operators", "S-1-5-32-551"},
    {"Cryptographic Operators", "S-1-5-32-569"},
    {"Distributed COM Users", "S-1-5-32-562"},
    {"Event Log Readers", "S-1-5-32-573"},
    {"Guests", "S-1-5-32-546"},
    {"Network Configuration Operators", "S-1-5-32-556"},
    {"Performance Log Users", "S-1-5-32-559"},
    {"Performance Monitor Users", "S-1-5-32-558"},
    {"Power Users", "S-1-5-32-547"},
    {"Remote Desktop Users", "S-1-5-32-555"},
    {"Replicator", "S-1-5-32-552"},
    {"Users", "S-1-5-32-545"},
}};

// The machine's netapi32 holds the local user and group functions on the NT family only; the binding of a
// function that is missing raises the error that ends the statement.
void BindNetApiFunction(const char* function) {
  if (platform::machine::currentProfile().os.platformId != 2)
    throw NetApiMissing(std::string("The function ") + function + " was not found in the library " + kLibrary + ".");
}

}  // namespace

std::string BuiltinGroupSid(std::string_view groupName) {
  for (const auto& g : kBuiltinGroups)
    if (platform::text::AnsiSameText(groupName, g.name)) return g.sid;
  return {};
}

bool SidToAccountName(std::string_view sid, std::string& name) {
  std::string converted;
  if (!acc::ConvertStringSidToSid(sid, &converted)) return false;
  return acc::LookupAccountSid("", converted, &name, nullptr, nullptr);
}

uint32_t AccountNameToSid(std::string_view server, std::string_view name, std::string& sid) {
  sid.clear();
  std::string found;
  if (!acc::LookupAccountName(server, name, &found, nullptr, nullptr)) return 0;
  sid = found;
  return 0;
}

uint32_t AddLocalGroupMember(std::string_view server, std::string_view user, std::string_view group) {
  if (user.empty() || group.empty()) return 0;
  std::string sid;
  if (AccountNameToSid(server, user, sid) != 0 || sid.empty()) return 0;
  BindNetApiFunction("NetLocalGroupAddMembers");
  return acc::NetLocalGroupAddMembers(server, group, {sid});
}

uint32_t CreateLocalUser(std::string_view server, std::string_view name, std::string_view fullName,
                         std::string_view comment, std::string_view password, bool cannotChangePassword,
                         bool passwordNeverExpires, bool disabled, const std::vector<std::string>& groups) {
  BindNetApiFunction("NetUserAdd");
  acc::UserInfo user;
  user.name = name;
  user.password = password;
  user.comment = comment;
  user.fullName = fullName;
  user.flags = acc::kUfScript | (cannotChangePassword ? acc::kUfPasswdCantChange : 0) |
               (passwordNeverExpires ? acc::kUfDontExpirePasswd : 0) | (disabled ? acc::kUfAccountDisable : 0);
  user.accountExpires = acc::kTimeqForever;
  // The groups are joined whatever the creation answered: a user that exists already (a repair run's) is still
  // added to them.
  const uint32_t status = acc::NetUserAdd(server, user);
  for (const std::string& entry : groups) {
    std::string group = entry;
    const std::string sid = BuiltinGroupSid(entry);
    if (!sid.empty()) {
      if (!SidToAccountName(sid, group)) continue;
    }
    AddLocalGroupMember(server, name, group);
  }
  return status;
}

void CreateLocalGroup(std::string_view server, std::string_view name, std::string_view comment) {
  BindNetApiFunction("NetLocalGroupAdd");
  acc::NetLocalGroupAdd(server, name, comment);
}

void DeleteLocalUser(std::string_view server, std::string_view name) {
  BindNetApiFunction("NetUserDel");
  acc::NetUserDel(server, name);
}

void DeleteLocalGroup(std::string_view server, std::string_view name) {
  BindNetApiFunction("NetLocalGroupDel");
  acc::NetLocalGroupDel(server, name);
}

}  // namespace actions
