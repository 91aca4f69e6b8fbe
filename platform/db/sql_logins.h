// SQL Server logins of a SQLite server folder: kept in the folder's master.db (table qel_logins: name, yescrypt
// hash of the password through libcrypt). A folder with logins admits a connection only with a login and its
// password, or with integrated security (the machine profile's user); a folder without logins admits any.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::db {

// SQL Server's native error of a refused login.
inline constexpr int kLoginFailedNative = 18456;

// Creates the login, or sets its password when it exists. The password is kept only as its hash.
void createSqlLogin(const std::string& folder, std::string_view name, std::string_view password);
// Removes the login; false when there was none.
bool dropSqlLogin(const std::string& folder, std::string_view name);
// The names of the folder's logins, sorted.
std::vector<std::string> sqlLogins(const std::string& folder);

// What an admitted login rested on, so that a connection kept for reuse can tell whether it still holds.
struct SqlLoginProof {
  std::string folder, user;
  bool always = false;  // integrated security, or no folder: nothing to check again
  std::string hash;     // the hash the password matched; empty when the folder had no logins
  std::string stamp;    // the login store's files as they were before the check (loginStoreStamp)
  bool racy = false;    // ... so recently written that an equal stamp proves nothing yet
};

// Checks a connection's credentials against the folder's logins: passes when the folder has none, when
// integrated security is asked for, or when the login exists and the password matches its hash. Otherwise
// throws DbError (native 18456, SQL state 28000) "Login failed for user '<name>'.".
SqlLoginProof checkSqlLogin(const std::string& folder, std::string_view user, std::string_view password,
                            bool integrated);

// Whether the login of an earlier check would still be admitted with the same password. While the login store
// is unchanged, without reading it; after a change, when the login still has the very hash it matched (or the
// folder still has no logins), and the proof then rests on the store as it is now. False otherwise: the caller
// checks the password again.
bool sqlLoginStillAdmitted(SqlLoginProof& proof);

// The state of the folder's login store (its master database and write-ahead log: identity, size and times), a
// text that differs after any write to it, except a write within the same tick of the kernel's file clock:
// *racy is set when a file was written in the last second or two, and an equal stamp then proves nothing.
std::string loginStoreStamp(const std::string& folder, bool* racy = nullptr);

// How many password hashes this process has computed to check a login.
uint64_t sqlLoginHashChecks();

}  // namespace platform::db
