// SQL Server logins of a SQLite server folder: kept in the folder's master.db (table qel_logins: name, yescrypt
// hash of the password through libcrypt). A folder with logins admits a connection only with a login and its
// password, or with integrated security (the machine profile's user); a folder without logins admits any.
#pragma once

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

// Checks a connection's credentials against the folder's logins: passes when the folder has none, when
// integrated security is asked for, or when the login exists and the password matches its hash. Otherwise
// throws DbError (native 18456, SQL state 28000) "Login failed for user '<name>'.".
void checkSqlLogin(const std::string& folder, std::string_view user, std::string_view password, bool integrated);

}  // namespace platform::db
