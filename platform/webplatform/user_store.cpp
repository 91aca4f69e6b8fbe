#include "platform/webplatform/user_store.h"

#include <crypt.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "platform/com/error.h"
#include "platform/db/connection_string.h"
#include "platform/db/procedure_registry.h"
#include "platform/db/recordset.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/text/ansi_codepage.h"
#include "platform/webplatform/web_platform_interfaces.h"
#include "platform/xml/dom.h"

namespace platform::webplatform {

namespace {

using com::ComError;
using db::Value;

constexpr std::string_view kSource = "UserServicesBO.UserStore";

// The tables. Unquoted lower-case names (the same on both dialects); times are Unix seconds.
constexpr const char* kUserTables[] = {
    "create table if not exists rudo_user (user_id bigint primary key, login varchar(128) not null, "
    "login_key varchar(128) not null unique, user_password varchar(255), unit varchar(16))",
    "create table if not exists rudo_user_role (user_id bigint not null, role varchar(64) not null, "
    "Application varchar(64) not null, primary key (user_id, role, Application))",
    "create table if not exists rudo_session (session_hash varchar(64) primary key, user_id bigint not null, "
    "created_at bigint not null, expires_at bigint not null)",
    "create table if not exists rudo_organization (UPC varchar(16) primary key, Name varchar(128) not null, "
    "ParentUPC varchar(16))",
};
constexpr const char* kConfigurationTables[] = {
    "create table if not exists configuration_value (Application varchar(64) not null, Name varchar(128) not null, "
    "Value text, primary key (Application, Name))",
};

// usp_CreateAdminUser of vessikwebservices (what createAdminUser does, for callers in other processes such as the
// configuration installer): the login as a network login (no password) when it is new, with role Admin of
// "RUDOWeb"; an empty login makes nothing. The test of the new login is a HAVING: the aggregate gives its one
// row even when a WHERE leaves none, which inserted an existing login again. On SQLite it is kept in the database file; the login only ever travels
// as the bound @Login.
db::Procedure CreateAdminUserProcedure() {
  db::Procedure p;
  p.name = "usp_CreateAdminUser";
  p.parameters = {{"Login", db::adVarWChar, db::adParamInput, 128, {}}};
  p.statements = {
      {"insert into vessik.dbo.rudo_user (user_id, login, login_key, user_password, unit) "
       "select coalesce(max(user_id), 0) + 1, :Login, lower(:Login), null, null from vessik.dbo.rudo_user "
       "having :Login <> '' and not exists (select 1 from vessik.dbo.rudo_user where login_key = lower(:Login))",
       true},
      {"insert into vessik.dbo.rudo_user_role (user_id, role, Application) "
       "select u.user_id, 'Admin', 'RUDOWeb' from vessik.dbo.rudo_user u where u.login_key = lower(:Login) "
       "and not exists (select 1 from vessik.dbo.rudo_user_role r where r.user_id = u.user_id "
       "and r.role = 'Admin' and r.Application = 'RUDOWeb')",
       true},
  };
  return p;
}

// The same procedure as a PostgreSQL function, for the server behind a SQL Server name, where both databases
// are schemas of one PostgreSQL database (platform/db rewrites the three-part names, in the body too, to
// them): its statements with the login as the function's one parameter.
std::string CreateAdminUserFunction() {
  const db::Procedure p = CreateAdminUserProcedure();
  std::string body;
  for (const auto& statement : p.statements) {
    std::string sql = statement.sql;
    for (std::size_t at; (at = sql.find(":Login")) != std::string::npos;) sql.replace(at, 6, "$1");
    body += sql + ";\n";
  }
  return "create or replace function " + p.name + "(varchar) returns void language sql as $body$\n" + body +
         "$body$";
}

[[noreturn]] void fail(int32_t number, std::string description) {
  throw ComError(number, std::string(kSource), std::move(description));
}

std::string foldLogin(std::string_view login) {
  std::string out(login);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Runs one statement with its values bound in order; returns its rows.
std::shared_ptr<db::Recordset> run(db::Connection& cn, std::string_view sql, std::initializer_list<Value> values) {
  db::Command cmd(std::shared_ptr<db::Connection>(&cn, [](db::Connection*) {}), std::string(sql));
  for (const Value& v : values) {
    const bool number = v.integer() != nullptr;
    cmd.GetParameters().Append(cmd.CreateParameter({}, number ? db::adBigInt : db::adVarWChar, db::adParamInput,
                                                   number ? 0 : 4000, v));
  }
  return cmd.Execute();
}

std::string text(const db::Recordset& rs, std::string_view field) {
  const Value& v = rs.Fields(field).GetValue();
  return v.isNull() ? std::string() : v.toText();
}

std::string sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    fail(com::kEFail, "The session key could not be hashed.");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string randomKey() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(com::kEFail, "No random bytes for a session key.");
    }
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string hashPassword(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) fail(com::kEFail, "No salt for the password.");
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* hash = crypt_r(std::string(password).c_str(), salt, &data);
  if (!hash || hash[0] == '*') fail(com::kEFail, "The password could not be hashed.");
  return hash;
}

bool passwordMatches(std::string_view password, const std::string& stored) {
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char* hash = crypt_r(std::string(password).c_str(), stored.c_str(), &data);
  return hash && hash[0] != '*' && stored == hash;
}

std::shared_ptr<db::Connection> open(const std::string& cs) {
  auto cn = std::make_shared<db::Connection>();
  cn->Open(cs);
  return cn;
}

// Runs fn in a local transaction unless the connection takes part in a COM+ transaction already.
template <class Fn>
void inTransaction(db::Connection& cn, Fn&& fn) {
  if (cn.Enlisted()) return fn();
  cn.BeginTrans();
  try {
    fn();
  } catch (...) {
    cn.RollbackTrans();
    throw;
  }
  cn.CommitTrans();
}

}  // namespace

std::string userDatabaseConnectionString() {
  auto stored = machine::readRegistryText(machine::HKEY_LOCAL_MACHINE, "Software\\UserServices", "CNString");
  if (!stored) return {};
  // The configuration installer's rotation of the Windows-1252 codes within 1 to 128, undone.
  std::string plain;
  plain.reserve(stored->size());
  for (unsigned char c : *stored) plain += static_cast<char>(((static_cast<int>(c) - 47 - 1) & 127) + 1);
  size_t b = plain.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  plain = plain.substr(b, plain.find_last_not_of(' ') - b + 1);
  return text::AnsiToUtf8(plain);
}

std::string withDatabase(std::string_view connectionString, std::string_view database) {
  db::ConnectionString cs = db::ConnectionString::parse(connectionString);
  bool set = false;
  for (std::string_view key : db::cs_keys::kDatabase)
    if (cs.has(key)) {
      cs.set(key, database);
      set = true;
    }
  if (!set) cs.set("Initial Catalog", database);
  return cs.has("Driver") || cs.has("DSN") ? cs.toOdbcString() : cs.toString();
}

UserStore::UserStore(std::string connectionString) {
  if (connectionString.empty()) connectionString = userDatabaseConnectionString();
  if (connectionString.empty())
    fail(kNotFound, "The user database is not configured (CNString of application UserServices).");
  connectionString_ = std::move(connectionString);
}

db::Connection& UserStore::userDb() {
  if (!users_) users_ = open(withDatabase(connectionString_, kUserDatabase));
  return *users_;
}

db::Connection& UserStore::configDb() {
  if (!config_) config_ = open(withDatabase(connectionString_, kConfigurationDatabase));
  return *config_;
}

void UserStore::createDatabases(const std::string& connectionString) {
  for (std::string_view database : {kUserDatabase, kConfigurationDatabase}) {
    const std::string cs = withDatabase(connectionString, database);
    std::shared_ptr<db::Connection> cn;
    try {
      cn = open(cs);
    } catch (const ComError&) {
      // Not there yet: created from the server's default database.
      db::ConnectionString server = db::ConnectionString::parse(connectionString);
      const bool odbc = server.has("Driver") || server.has("DSN");
      for (std::string_view key : db::cs_keys::kDatabase) server.erase(key);
      if (odbc) server.set("Database", "postgres");
      auto admin = open(server.toString());
      admin->Execute("create database " + std::string(database));
      admin->Close();
      cn = open(cs);
    }
    if (database == kUserDatabase)
      for (const char* sql : kUserTables) cn->Execute(sql);
    else
      for (const char* sql : kConfigurationTables) cn->Execute(sql);
    if (database == kConfigurationDatabase && cn->Provider() == "SQLite") db::storeProcedure(*cn, CreateAdminUserProcedure());
    // A SQL Server name (no ODBC driver named) that is not the SQLite stand-in: PostgreSQL behind a client
    // alias, whose databases are schemas of one database and so reach each other.
    const db::ConnectionString given = db::ConnectionString::parse(connectionString);
    if (database == kConfigurationDatabase && cn->Provider() != "SQLite" && !given.has("Driver") && !given.has("DSN"))
      cn->Execute(CreateAdminUserFunction());
    cn->Close();
  }
}

int64_t UserStore::addUser(std::string_view login, std::optional<std::string_view> password, std::string_view unit) {
  if (login.empty()) fail(kBadRequest, "A user needs a login.");
  if (findUser(login)) fail(kBadRequest, "The login exists already: " + std::string(login));
  Value hash = password ? Value(hashPassword(*password)) : Value();
  run(userDb(),
      "insert into rudo_user (user_id, login, login_key, user_password, unit) "
      "select coalesce(max(user_id), 0) + 1, ?, ?, ?, ? from rudo_user",
      {Value(login), Value(foldLogin(login)), hash, unit.empty() ? Value() : Value(unit)});
  return findUser(login)->id;
}

std::optional<User> UserStore::findUser(std::string_view login) {
  auto rs = run(userDb(), "select user_id, login, unit from rudo_user where login_key = ?", {Value(foldLogin(login))});
  if (rs->Eof()) return std::nullopt;
  return User{rs->Fields("user_id").GetValue().toInteger(), text(*rs, "login"), text(*rs, "unit")};
}

std::vector<User> UserStore::users() {
  std::vector<User> out;
  auto rs = run(userDb(), "select user_id, login, unit from rudo_user order by login_key", {});
  for (; !rs->Eof(); rs->MoveNext())
    out.push_back(User{rs->Fields("user_id").GetValue().toInteger(), text(*rs, "login"), text(*rs, "unit")});
  return out;
}

void UserStore::setPassword(std::string_view login, std::optional<std::string_view> password) {
  auto user = findUser(login);
  if (!user) fail(kNotFound, "No such user: " + std::string(login));
  run(userDb(), "update rudo_user set user_password = ? where user_id = ?",
      {password ? Value(hashPassword(*password)) : Value(), Value(user->id)});
}

void UserStore::addRole(std::string_view login, std::string_view application, std::string_view role) {
  auto user = findUser(login);
  if (!user) fail(kNotFound, "No such user: " + std::string(login));
  if (hasRole(user->id, application, role)) return;
  run(userDb(), "insert into rudo_user_role (user_id, role, Application) values (?, ?, ?)",
      {Value(user->id), Value(role), Value(application)});
}

void UserStore::removeRole(std::string_view login, std::string_view application, std::string_view role) {
  auto user = findUser(login);
  if (!user) fail(kNotFound, "No such user: " + std::string(login));
  run(userDb(), "delete from rudo_user_role where user_id = ? and role = ? and Application = ?",
      {Value(user->id), Value(role), Value(application)});
}

std::vector<std::pair<std::string, std::string>> UserStore::rolesOf(int64_t userId) {
  std::vector<std::pair<std::string, std::string>> out;
  auto rs = run(userDb(), "select Application, role from rudo_user_role where user_id = ? order by Application, role",
                {Value(userId)});
  for (; !rs->Eof(); rs->MoveNext()) out.emplace_back(text(*rs, "Application"), text(*rs, "role"));
  return out;
}

void UserStore::createAdminUser(std::string_view login) {
  if (!findUser(login)) addUser(login, std::nullopt, "");
  addRole(login, "RUDOWeb", "Admin");
}

void UserStore::addOrganization(const Organization& org) {
  if (org.upc.empty()) fail(kBadRequest, "An organisation needs a UPC.");
  run(userDb(), "delete from rudo_organization where UPC = ?", {Value(org.upc)});
  run(userDb(), "insert into rudo_organization (UPC, Name, ParentUPC) values (?, ?, ?)",
      {Value(org.upc), Value(org.name), org.parentUpc.empty() ? Value() : Value(org.parentUpc)});
}

std::vector<Organization> UserStore::organizations() {
  std::vector<Organization> out;
  auto rs = run(userDb(), "select UPC, Name, ParentUPC from rudo_organization order by UPC", {});
  for (; !rs->Eof(); rs->MoveNext()) out.push_back({text(*rs, "UPC"), text(*rs, "Name"), text(*rs, "ParentUPC")});
  return out;
}

std::optional<Organization> UserStore::organization(std::string_view upc) {
  auto rs = run(userDb(), "select UPC, Name, ParentUPC from rudo_organization where UPC = ?", {Value(upc)});
  if (rs->Eof()) return std::nullopt;
  return Organization{text(*rs, "UPC"), text(*rs, "Name"), text(*rs, "ParentUPC")};
}

std::string UserStore::newSession(int64_t userId, std::chrono::seconds lifetime) {
  const std::string key = randomKey();
  const int64_t t = now();
  run(userDb(), "delete from rudo_session where expires_at <= ?", {Value(t)});
  run(userDb(), "insert into rudo_session (session_hash, user_id, created_at, expires_at) values (?, ?, ?, ?)",
      {Value(sha256Hex(key)), Value(userId), Value(t), Value(t + static_cast<int64_t>(lifetime.count()))});
  return key;
}

std::string UserStore::signIn(std::string_view login, std::string_view password) {
  auto rs = run(userDb(), "select user_id, user_password from rudo_user where login_key = ?", {Value(foldLogin(login))});
  // Users without a password sign in through the network, never here.
  if (rs->Eof() || rs->Fields("user_password").IsNull() || !passwordMatches(password, text(*rs, "user_password")))
    fail(kSignInRefused, std::string(kSignInRefusedText));
  return newSession(rs->Fields("user_id").GetValue().toInteger());
}

void UserStore::endSession(std::string_view key) {
  run(userDb(), "delete from rudo_session where session_hash = ?", {Value(sha256Hex(key))});
}

User UserStore::userOfSession(std::string_view key) {
  auto rs = run(userDb(),
                "select u.user_id, u.login, u.unit from rudo_session s join rudo_user u on u.user_id = s.user_id "
                "where s.session_hash = ? and s.expires_at > ?",
                {Value(sha256Hex(key)), Value(now())});
  if (rs->Eof()) fail(kSessionInvalid, std::string(kSessionInvalidText));
  return User{rs->Fields("user_id").GetValue().toInteger(), text(*rs, "login"), text(*rs, "unit")};
}

bool UserStore::hasRole(int64_t userId, std::string_view application, std::string_view role) {
  return !run(userDb(), "select 1 from rudo_user_role where user_id = ? and Application = ? and role = ?",
              {Value(userId), Value(application), Value(role)})
              ->Eof();
}

bool UserStore::hasApplicationAccess(int64_t userId, std::string_view application) {
  return !run(userDb(), "select 1 from rudo_user_role where user_id = ? and Application = ?",
              {Value(userId), Value(application)})
              ->Eof();
}

std::optional<std::string> UserStore::organizationTree(const User& user, std::string_view upc) {
  const std::vector<Organization> all = organizations();
  std::map<std::string, const Organization*, std::less<>> byUpc;
  std::multimap<std::string, const Organization*, std::less<>> children;
  for (const Organization& o : all) {
    byUpc[o.upc] = &o;
    if (!o.parentUpc.empty()) children.emplace(o.parentUpc, &o);
  }
  auto it = byUpc.find(upc);
  if (it == byUpc.end() || user.unit.empty()) return std::nullopt;
  // Within the user's own unit: the unit itself or one below it.
  bool within = false;
  std::vector<std::string> seen;
  for (const Organization* o = it->second; o; ) {
    if (o->upc == user.unit) {
      within = true;
      break;
    }
    if (std::find(seen.begin(), seen.end(), o->upc) != seen.end()) break;  // a loop in the parents
    seen.push_back(o->upc);
    auto parent = byUpc.find(o->parentUpc);
    o = parent == byUpc.end() ? nullptr : parent->second;
  }
  if (!within) return std::nullopt;
  xml::Document doc = xml::Document::create();
  std::vector<std::string> placed;
  std::function<xml::Node(const Organization&)> build = [&](const Organization& o) {
    xml::Node e = doc.createElement("Organization");
    placed.push_back(o.upc);
    xml::Node u = doc.createElement("UPC");
    u.appendChild(doc.createTextNode(o.upc));
    e.appendChild(u);
    xml::Node n = doc.createElement("Name");
    n.appendChild(doc.createTextNode(o.name));
    e.appendChild(n);
    auto [b, end] = children.equal_range(o.upc);
    for (; b != end; ++b)
      if (std::find(placed.begin(), placed.end(), b->second->upc) == placed.end()) e.appendChild(build(*b->second));
    return e;
  };
  doc.appendChild(build(*it->second));
  return doc.documentElement().xml();
}

std::vector<std::pair<std::string, std::string>> UserStore::configuration(std::string_view application) {
  std::vector<std::pair<std::string, std::string>> out;
  auto rs = run(configDb(), "select Name, Value from configuration_value where Application = ? order by Name",
                {Value(application)});
  for (; !rs->Eof(); rs->MoveNext()) out.emplace_back(text(*rs, "Name"), text(*rs, "Value"));
  return out;
}

std::string UserStore::configurationValue(std::string_view application, std::string_view name) {
  auto rs = run(configDb(), "select Value from configuration_value where Application = ? and Name = ?",
                {Value(application), Value(name)});
  return rs->Eof() ? std::string() : text(*rs, "Value");
}

void UserStore::setConfiguration(std::string_view application,
                                 const std::vector<std::pair<std::string, std::string>>& values) {
  inTransaction(configDb(), [&] {
    for (const auto& [name, value] : values) {
      run(configDb(), "delete from configuration_value where Application = ? and Name = ?",
          {Value(application), Value(name)});
      run(configDb(), "insert into configuration_value (Application, Name, Value) values (?, ?, ?)",
          {Value(application), Value(name), Value(value)});
    }
  });
}

void addFixtureDirectory(UserStore& store) {
  struct Seed {
    const char* login;
    const char* unit;
    std::vector<const char*> roles;
  };
  const Seed users[] = {
      {"admin", "W1AA00", {"Admin"}},
      {"clerk1", "W1AA00", {"Unit Clerk"}},
      {"manager", "W1AA00", {"ATRRS Manager", "Unit Clerk"}},
      {"viewer", "W1AAA0", {"Viewer"}},
  };
  const Organization organizations[] = {
      {"W1AA00", "1st Brigade", ""},
      {"W1AAA0", "1st Battalion", "W1AA00"},
      {"W1AAB0", "2nd Battalion", "W1AA00"},
      {"W1AAA1", "Alpha Company, 1st Battalion", "W1AAA0"},
  };
  for (const Organization& o : organizations) store.addOrganization(o);
  for (const Seed& u : users) {
    if (!store.findUser(u.login)) store.addUser(u.login, std::nullopt, u.unit);
    for (const char* role : u.roles) store.addRole(u.login, "Pellamy", role);
  }
}

}  // namespace platform::webplatform
