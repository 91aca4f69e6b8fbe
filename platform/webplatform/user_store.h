// The platform's user database: users, roles, sessions and organisations (database "vessik") and configuration
// values per application (database "vessikwebservices"), on SQLite or PostgreSQL through platform/db. The
// connection string of "vessik" is the CNString value of application "UserServices" (scrambled as the
// configuration installer stores it); "vessikwebservices" is reached with the same string naming that database.
// Every value travels as a bound parameter. Passwords are kept as yescrypt hashes, session keys only as their
// SHA-256; neither appears in an error text.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

namespace platform::webplatform {

inline constexpr std::string_view kUserDatabase = "vessik";
inline constexpr std::string_view kConfigurationDatabase = "vessikwebservices";
// The session lifetime unless the caller names another.
inline constexpr std::chrono::minutes kDefaultSessionLifetime{480};

struct User {
  int64_t id = 0;
  std::string login;
  std::string unit;  // UPC of the user's own unit, may be empty
};

struct Organization {
  std::string upc, name, parentUpc;
};

// The connection string of the user database: CNString of "UserServices" unscrambled and trimmed. Empty when
// the value is absent.
std::string userDatabaseConnectionString();
// The same connection string naming another database (its Initial Catalog or Database).
std::string withDatabase(std::string_view connectionString, std::string_view database);

class UserStore {
 public:
  // The store on the connection string of "vessik" (empty: userDatabaseConnectionString()); each database is
  // opened on first use and fails then with the database layer's error when it does not open.
  explicit UserStore(std::string connectionString = {});

  // Creates both databases when the server lacks them, and their tables when missing. Existing rows stay.
  static void createDatabases(const std::string& connectionString);

  // Users and roles (administration: the tool). Logins compare without regard to case.
  int64_t addUser(std::string_view login, std::optional<std::string_view> password, std::string_view unit);
  std::optional<User> findUser(std::string_view login);
  std::vector<User> users();  // in login order
  void setPassword(std::string_view login, std::optional<std::string_view> password);
  void addRole(std::string_view login, std::string_view application, std::string_view role);
  void removeRole(std::string_view login, std::string_view application, std::string_view role);
  std::vector<std::pair<std::string, std::string>> rolesOf(int64_t userId);  // (application, role)
  // What the platform's procedure usp_CreateAdminUser does: the network login (no password) exists, made when
  // missing, and holds role "Admin" in application "RUDOWeb", the platform's own administration site.
  void createAdminUser(std::string_view login);
  void addOrganization(const Organization& org);
  std::vector<Organization> organizations();

  // Sessions. newSession gives a key of 128 random bits as 32 hexadecimal digits; userOfSession fails with
  // kSessionInvalid for an unknown, ended or expired key.
  std::string newSession(int64_t userId, std::chrono::seconds lifetime = kDefaultSessionLifetime);
  std::string signIn(std::string_view login, std::string_view password);
  void endSession(std::string_view key);
  User userOfSession(std::string_view key);

  bool hasRole(int64_t userId, std::string_view application, std::string_view role);
  bool hasApplicationAccess(int64_t userId, std::string_view application);

  // The tree of `upc` as nested Organization elements (text), or nullopt when the unit is unknown or not the
  // user's unit or below it.
  std::optional<std::string> organizationTree(const User& user, std::string_view upc);
  std::optional<Organization> organization(std::string_view upc);

  // Configuration values of an application, in name order.
  std::vector<std::pair<std::string, std::string>> configuration(std::string_view application);
  std::string configurationValue(std::string_view application, std::string_view name);
  // Stores the values in one transaction.
  void setConfiguration(std::string_view application, const std::vector<std::pair<std::string, std::string>>& values);

 private:
  db::Connection& userDb();
  db::Connection& configDb();
  std::string connectionString_;
  std::shared_ptr<db::Connection> users_;
  std::shared_ptr<db::Connection> config_;
};

// The organisations of the application's fixture units (W1AA00 with W1AAA0, W1AAB0 and W1AAA1 below) and one
// user per kind of caller, with roles in application "Pellamy" and no password: admin (W1AA00, Admin), clerk1
// (W1AA00, Unit Clerk), manager (W1AA00, ATRRS Manager and Unit Clerk), viewer (W1AAA0, Viewer). Existing users
// keep their rows.
void addFixtureDirectory(UserStore& store);

}  // namespace platform::webplatform
