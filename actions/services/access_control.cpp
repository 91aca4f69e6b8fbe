#include "actions/services/access_control.h"

#include <algorithm>
#include <stdexcept>

#include "platform/machine/accounts.h"
#include "platform/machine/profile.h"
#include "platform/machine/security.h"
#include "platform/machine/shares.h"

namespace actions {

namespace {

namespace pm = platform::machine;
namespace sec = platform::machine::security;

constexpr uint32_t kShareAccessAll = 255;
constexpr uint32_t kReadAndExecute = 0x1200A9;
constexpr uint32_t kAllAccess = 0x1F01FF;

bool isNt() { return pm::currentProfile().os.platformId == 2; }

std::string AccountSid(std::string_view account) {
  std::string sid;
  if (account.starts_with("S-1-") || account.starts_with("s-1-")) {
    if (!pm::accounts::ConvertStringSidToSid(account, &sid)) throw std::runtime_error("bad SID");
    return sid;
  }
  if (!pm::accounts::LookupAccountName("", account, &sid, nullptr, nullptr))
    throw std::runtime_error("unknown account");
  return sid;
}

// The account's entries go, then its new allow entries come after the other explicit ones and before the inherited
// ones, in the order Windows keeps a list (so an inherited deny never outweighs an explicit grant).
void Grant(sec::SecurityDescriptor& sd, const std::string& sid, bool full, bool printer) {
  sd.daclPresent = true;
  std::erase_if(sd.dacl, [&](const sec::Ace& a) { return a.sid == sid; });
  std::vector<sec::Ace> added;
  if (printer) {
    if (full) {
      added.push_back({true, 0, 0xF000C, sid});
      added.push_back({true, static_cast<uint8_t>(sec::kObjectInherit | sec::kInheritOnly), 0xF0010, sid});
    } else {
      added.push_back({true, 0, 0x20008, sid});
    }
  } else {
    const uint32_t mask = isNt() ? (full ? kAllAccess : kReadAndExecute) : (full ? 0xB7 : 0x81);
    added.push_back({true, static_cast<uint8_t>(sec::kObjectInherit | sec::kContainerInherit), mask, sid});
  }
  auto firstInherited = std::find_if(sd.dacl.begin(), sd.dacl.end(),
                                     [](const sec::Ace& a) { return (a.flags & sec::kInheritedAce) != 0; });
  sd.dacl.insert(firstInherited, added.begin(), added.end());
}

}  // namespace

void CreateShare(std::string_view folder, std::string_view server, std::string_view name, std::string_view remark) {
  pm::shares::ShareInfo share;
  share.name = name;
  share.remark = remark;
  share.path = folder;
  share.permissions = kShareAccessAll;
  share.maxUses = pm::shares::kShareUnlimited;
  if (uint32_t e = pm::shares::NetShareAdd(server, share)) throw std::runtime_error("NetShareAdd " + std::to_string(e));
  // Everyone may read through the share; more is for the script to grant with Set Access Control.
  sec::SecurityDescriptor sd = sec::defaultDescriptor();
  Grant(sd, "S-1-1-0", false, false);
  sec::SetSecurity(sec::ObjectKind::Share, name, sd);
}

void DeleteShare(std::string_view name, std::string_view server) {
  if (uint32_t e = pm::shares::NetShareDel(server, name)) throw std::runtime_error("NetShareDel " + std::to_string(e));
  sec::forgetSecurity(sec::ObjectKind::Share, name);
}

void SetAccessControl(const AccessControlParameters& p) {
  std::optional<sec::ObjectKind> kind;
  if (p.file) kind = sec::ObjectKind::File;
  if (p.share) kind = sec::ObjectKind::Share;
  if (p.registryKey) kind = sec::ObjectKind::RegistryKey;
  if (p.service) kind = sec::ObjectKind::Service;
  if (p.printer) kind = sec::ObjectKind::Printer;
  if (!kind) return;
  if (!sec::objectKey(*kind, p.object)) throw std::runtime_error("no such object");
  sec::SecurityDescriptor sd = sec::GetSecurity(*kind, p.object).value_or(sec::defaultDescriptor());
  auto apply = [&] { sec::SetSecurity(*kind, p.object, sd); };
  const bool printer = *kind == sec::ObjectKind::Printer;
  if (p.changeEntries) {
    std::vector<std::string> sids;
    if (p.everyone) sids.push_back("S-1-1-0");
    if (p.setupUser) sids.push_back(pm::currentProfile().userSid);
    if (p.authenticatedUsers) sids.push_back("S-1-5-11");
    if (p.namedAccount) sids.push_back(AccountSid(p.account));
    for (const std::string& sid : sids) {
      if (p.grantRead) Grant(sd, sid, false, printer);
      apply();
      if (p.grantFull) Grant(sd, sid, true, printer);
      apply();
    }
  } else if (p.emptyList) {
    sd.daclAutoInherited = false;  // the object's own list from now on
    sd.daclPresent = true;
    apply();
    sd.daclPresent = false;
    apply();
    sd.daclPresent = true;
    sd.dacl.clear();
    apply();
  } else if (p.removeList) {
    sd.daclAutoInherited = false;
    sd.daclPresent = true;
    apply();
    sd.daclPresent = false;
    sd.dacl.clear();
    apply();
  }
}

}  // namespace actions
