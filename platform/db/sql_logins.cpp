#include "platform/db/sql_logins.h"

#include <crypt.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "platform/db/db_error.h"
#include "platform/db/server_locator.h"

namespace platform::db {

namespace {

using Db = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

[[noreturn]] void Fail(const std::string& what) { throw DbError(error_number::kFail, kSourceSqlite, what); }

// The master database of the folder; nullptr when it does not exist and `create` is false.
Db OpenMaster(const std::string& folder, bool create) {
  const std::string file = databaseFile(folder, "master");
  std::error_code ec;
  if (!create && !std::filesystem::exists(file, ec)) return Db(nullptr, sqlite3_close_v2);
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READWRITE,
                           nullptr);
  Db db(raw, sqlite3_close_v2);
  if (rc != SQLITE_OK) Fail("Cannot open the master database.");
  sqlite3_busy_timeout(raw, 30000);
  if (sqlite3_exec(raw, "create table if not exists qel_logins (name text primary key collate nocase, hash text not null)",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(sqlite3_errmsg(raw));
  return db;
}

struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(s); }
  void bind(int i, std::string_view v) { sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
};

std::string Hash(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) Fail("Cannot make a password salt.");
  crypt_data data{};
  const std::string pw(password);
  const char* h = crypt_rn(pw.c_str(), salt, &data, sizeof data);
  if (!h || h[0] == '*') Fail("Cannot hash the password.");
  return h;
}

bool Matches(std::string_view password, const std::string& hash) {
  crypt_data data{};
  const std::string pw(password);
  const char* h = crypt_rn(pw.c_str(), hash.c_str(), &data, sizeof data);
  return h && h[0] != '*' && hash == h;
}

}  // namespace

void createSqlLogin(const std::string& folder, std::string_view name, std::string_view password) {
  if (name.empty()) Fail("A login needs a name.");
  Db db = OpenMaster(folder, true);
  Statement st(db.get(), "insert into qel_logins (name, hash) values (?, ?) on conflict(name) do update set hash = excluded.hash");
  st.bind(1, name);
  st.bind(2, Hash(password));
  if (sqlite3_step(st.s) != SQLITE_DONE) Fail(sqlite3_errmsg(db.get()));
}

bool dropSqlLogin(const std::string& folder, std::string_view name) {
  Db db = OpenMaster(folder, false);
  if (!db) return false;
  Statement st(db.get(), "delete from qel_logins where name = ?");
  st.bind(1, name);
  if (sqlite3_step(st.s) != SQLITE_DONE) Fail(sqlite3_errmsg(db.get()));
  return sqlite3_changes(db.get()) > 0;
}

std::vector<std::string> sqlLogins(const std::string& folder) {
  std::vector<std::string> names;
  Db db = OpenMaster(folder, false);
  if (!db) return names;
  Statement st(db.get(), "select name from qel_logins order by name collate nocase");
  while (sqlite3_step(st.s) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
  return names;
}

void checkSqlLogin(const std::string& folder, std::string_view user, std::string_view password, bool integrated) {
  if (folder.empty() || integrated) return;
  Db db = OpenMaster(folder, false);
  if (!db) return;
  {
    Statement any(db.get(), "select count(*) from qel_logins");
    if (sqlite3_step(any.s) != SQLITE_ROW || sqlite3_column_int64(any.s, 0) == 0) return;
  }
  Statement st(db.get(), "select hash from qel_logins where name = ?");
  st.bind(1, user);
  if (sqlite3_step(st.s) == SQLITE_ROW) {
    const std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
    if (Matches(password, hash)) return;
  }
  throw DbError(ErrorInfo{error_number::kFail, kSourceSqlite, "Login failed for user '" + std::string(user) + "'.",
                          "28000", kLoginFailedNative});
}

}  // namespace platform::db
