// Local users and groups for the setup scripts, over the machine's network-management calls
// (platform/machine/accounts.h). The five calls are bound from netapi32.dll on first use: a machine whose
// netapi32 lacks them (the Windows 9x family) makes the call raise NetApiMissing, which the statements let end
// the run. Builtin groups written in English are turned into the machine's names through their SIDs.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace actions {

// A network-management library or function the machine does not have.
struct NetApiMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The status of the user creation (0, or the network-management code). An account that existed before the call
// is not added to the groups.
uint32_t CreateLocalUser(std::string_view server, std::string_view name, std::string_view fullName,
                         std::string_view comment, std::string_view password, bool cannotChangePassword,
                         bool passwordNeverExpires, bool disabled, const std::vector<std::string>& groups);
void CreateLocalGroup(std::string_view server, std::string_view name, std::string_view comment);
void DeleteLocalUser(std::string_view server, std::string_view name);
void DeleteLocalGroup(std::string_view server, std::string_view name);
// 0 also when nothing was tried (an empty name, a user that cannot be looked up).
uint32_t AddLocalGroupMember(std::string_view server, std::string_view user, std::string_view group);
// The SID text of one of the thirteen builtin groups by its English name (case ignored); empty otherwise.
std::string BuiltinGroupSid(std::string_view groupName);
bool SidToAccountName(std::string_view sid, std::string& name);
// 0 with the SID, or the lookup's error with an empty SID.
uint32_t AccountNameToSid(std::string_view server, std::string_view name, std::string& sid);

}  // namespace actions
