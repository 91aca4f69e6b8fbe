// Local users and groups of the emulated machine (the SAM database and the network-management and account-lookup
// calls over it). The store is accounts.db in the machine root (schema in README.md). Users get the machine SID
// (the profile user's SID without its last part) plus a relative id counted from 1000; the builtin groups are the
// fixed S-1-5-32-<rid> SIDs, named in the language of the profile; well-known accounts (Everyone, SYSTEM, ...) are
// answered by lookups but not stored. The profile user (RID 500 by default) and Guest are in the store from the
// start. Passwords are kept as salted libcrypt hashes, never as text.
//
// Names, comments and passwords are Windows-1252 text, as the engine holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine::accounts {

// Network-management and account status codes.
inline constexpr uint32_t kErrorBadNetPath = 53;
inline constexpr uint32_t kErrorNoneMapped = 1332;
inline constexpr uint32_t kErrorInvalidSid = 1337;
inline constexpr uint32_t kErrorSpecialAccount = 1371;
inline constexpr uint32_t kErrorMemberInAlias = 1378;
inline constexpr uint32_t kErrorAliasExists = 1379;
inline constexpr uint32_t kErrorNoSuchMember = 1387;
inline constexpr uint32_t kNerrBadUsername = 2202;
inline constexpr uint32_t kNerrGroupNotFound = 2220;
inline constexpr uint32_t kNerrUserNotFound = 2221;
inline constexpr uint32_t kNerrGroupExists = 2223;
inline constexpr uint32_t kNerrUserExists = 2224;

// User flags (usri2_flags).
inline constexpr uint32_t kUfScript = 0x1;
inline constexpr uint32_t kUfAccountDisable = 0x2;
inline constexpr uint32_t kUfPasswdCantChange = 0x40;
inline constexpr uint32_t kUfNormalAccount = 0x200;
inline constexpr uint32_t kUfDontExpirePasswd = 0x10000;
inline constexpr uint32_t kTimeqForever = 0xFFFFFFFF;  // an account that never expires

// Builtin group relative ids (S-1-5-32-<rid>).
inline constexpr int kRidAdministrators = 544;
inline constexpr int kRidUsers = 545;
inline constexpr int kRidGuests = 546;
inline constexpr int kRidPowerUsers = 547;

enum class SidUse { User = 1, Group = 2, Domain = 3, Alias = 4, WellKnownGroup = 5 };

// The level-2 user record's fields that the store keeps.
struct UserInfo {
  std::string name;
  std::string password;
  uint32_t privilege = 1;  // USER_PRIV_USER
  std::string comment;
  uint32_t flags = kUfScript;
  std::string fullName;
  uint32_t accountExpires = kTimeqForever;
};

struct Account {
  std::string sid;
  std::string name;
  std::string domain;
  SidUse use = SidUse::User;
  std::string fullName;
  std::string comment;
  uint32_t flags = 0;
  uint32_t accountExpires = kTimeqForever;
};

// The calls answer NERR/Win32 codes: 5 when the user is not an elevated administrator, 53 for another server
// (the server empty, "\\<computer>", "<computer>", "localhost" or "." is this machine).
uint32_t NetUserAdd(std::string_view server, const UserInfo& user);
uint32_t NetUserDel(std::string_view server, std::string_view name);
uint32_t NetLocalGroupAdd(std::string_view server, std::string_view name, std::string_view comment);
uint32_t NetLocalGroupDel(std::string_view server, std::string_view name);
// Adds members given by SID text. 2220 no such group, 1387 a SID the machine does not know, 1378 a member already.
uint32_t NetLocalGroupAddMembers(std::string_view server, std::string_view group,
                                 const std::vector<std::string>& memberSids);

// Account lookups; false with the last error (1332 not mapped, 1337 bad SID, 53 another system). A name may be
// "NAME", "DOMAIN\NAME" (the computer, BUILTIN or its localized name, NT AUTHORITY), letter case ignored.
bool LookupAccountName(std::string_view system, std::string_view name, std::string* sid, std::string* domain,
                       SidUse* use);
bool LookupAccountSid(std::string_view system, std::string_view sid, std::string* name, std::string* domain,
                      SidUse* use);
// Checks and canonicalises "S-1-..." text (also the two-letter aliases BA, BU, BG, WD, AU, SY); 1337 otherwise.
bool ConvertStringSidToSid(std::string_view text, std::string* sid);

// The machine SID (S-1-5-21-a-b-c).
std::string machineSid();
// The builtin group's name in a language (1031 German; any other: English); empty for an unknown rid.
std::string builtinGroupName(int rid, uint16_t languageId);
// Every user and every local group (builtin ones first), in name order.
std::vector<Account> users();
std::vector<Account> groups();
// The SIDs of a group's members.
std::vector<std::string> membersOf(std::string_view groupSid);
// Whether the account is a member of the group.
bool isMember(std::string_view accountSid, std::string_view groupSid);
// The SIDs the profile user's token holds: the user, Everyone, Authenticated Users, Interactive, and every
// group the user is a member of (Administrators only while the token is elevated: otherwise it is deny-only).
std::vector<std::string> profileUserSids();
// True when the stored hash of the user's password matches.
bool checkPassword(std::string_view name, std::string_view password);
// Brings the profile user in line with the profile (name, SID, membership of Administrators and Users).
void syncProfileUser();

}  // namespace platform::machine::accounts
