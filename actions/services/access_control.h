// Network shares and access lists for the setup scripts, over the machine's share table and security
// descriptors (platform/machine shares.h, security.h): what the share and access-control statements ask of the
// security library they were written for.
#pragma once

#include <string>
#include <string_view>

namespace actions {

// A disk share of `folder` on `server` (empty: this machine), unlimited users, no password. Its access list
// gives Everyone read access. Errors are thrown (the statement swallows them).
void CreateShare(std::string_view folder, std::string_view server, std::string_view name, std::string_view remark);
void DeleteShare(std::string_view name, std::string_view server);

struct AccessControlParameters {
  std::string object, account;
  bool everyone = false, setupUser = false, authenticatedUsers = false, namedAccount = false;
  bool grantRead = false, grantFull = false;
  bool changeEntries = false, emptyList = false, removeList = false;
  bool file = false, share = false, registryKey = false, service = false, printer = false;
};

// Opens the object (the last kind chosen), then changes the chosen accounts' entries, leaves an empty list or
// removes the list, applying after each step. Nothing happens without a kind. Errors are thrown.
void SetAccessControl(const AccessControlParameters& p);

}  // namespace actions
