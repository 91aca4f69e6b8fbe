#include "platform/db/sql_logins.h"

#include <crypt.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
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

std::atomic<uint64_t> gHashChecks{0};

bool Matches(std::string_view password, const std::string& hash) {
  ++gHashChecks;
  crypt_data data{};
  const std::string pw(password);
  const char* h = crypt_rn(pw.c_str(), hash.c_str(), &data, sizeof data);
  return h && h[0] != '*' && hash == h;
}

// Appends what stat says of one file: a write changes its size or its times. The files are only looked at,
// never opened: closing a descriptor of a database file would drop the locks SQLite holds on it in this process.
// Times come from the kernel's clock tick, so two writes within one tick can leave equal stamps; a file whose
// times are that recent makes the stamp racy (see loginStoreStamp).
void AppendFileState(std::string& out, const std::string& file, bool& racy) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    out += "-|";
    return;
  }
  const long long fields[] = {static_cast<long long>(st.st_dev),         static_cast<long long>(st.st_ino),
                              static_cast<long long>(st.st_size),        static_cast<long long>(st.st_mtim.tv_sec),
                              static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_ctim.tv_sec),
                              static_cast<long long>(st.st_ctim.tv_nsec)};
  for (long long f : fields) out += std::to_string(f) + ",";
  out += '|';
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (st.st_mtim.tv_sec >= now.tv_sec - 1 || st.st_ctim.tv_sec >= now.tv_sec - 1) racy = true;
}

}  // namespace

std::string loginStoreStamp(const std::string& folder, bool* racy) {
  const std::string file = databaseFile(folder, "master");
  std::string stamp;
  bool recent = false;
  AppendFileState(stamp, file, recent);
  AppendFileState(stamp, file + "-wal", recent);
  if (racy) *racy = recent;
  return stamp;
}

uint64_t sqlLoginHashChecks() { return gHashChecks.load(); }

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

namespace {

// The folder's logins as the check sees them: none, or the hash of user (empty when the login does not exist).
struct StoredLogin {
  bool anyLogins = false;
  std::string hash;
};

StoredLogin ReadLogin(const std::string& folder, std::string_view user) {
  StoredLogin out;
  Db db = OpenMaster(folder, false);
  if (!db) return out;
  {
    Statement any(db.get(), "select count(*) from qel_logins");
    out.anyLogins = sqlite3_step(any.s) == SQLITE_ROW && sqlite3_column_int64(any.s, 0) > 0;
  }
  if (!out.anyLogins) return out;
  Statement st(db.get(), "select hash from qel_logins where name = ?");
  st.bind(1, user);
  if (sqlite3_step(st.s) == SQLITE_ROW) out.hash = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0));
  return out;
}

}  // namespace

SqlLoginProof checkSqlLogin(const std::string& folder, std::string_view user, std::string_view password,
                            bool integrated) {
  SqlLoginProof proof{folder, std::string(user), folder.empty() || integrated, {}, {}, false};
  if (proof.always) return proof;
  // Taken before the read, so that a change during the check shows at the next look.
  proof.stamp = loginStoreStamp(folder, &proof.racy);
  const StoredLogin stored = ReadLogin(folder, user);
  if (!stored.anyLogins) return proof;
  if (!stored.hash.empty() && Matches(password, stored.hash)) {
    proof.hash = stored.hash;
    return proof;
  }
  throw DbError(ErrorInfo{error_number::kFail, kSourceSqlite, "Login failed for user '" + std::string(user) + "'.",
                          "28000", kLoginFailedNative});
}

bool sqlLoginStillAdmitted(SqlLoginProof& proof) {
  if (proof.always) return true;
  bool racy = false;
  std::string stamp = loginStoreStamp(proof.folder, &racy);
  if (stamp == proof.stamp && !proof.racy) return true;
  try {
    const StoredLogin stored = ReadLogin(proof.folder, proof.user);
    // The same hash admits the same password; no logins admit anyone. Anything else needs the password again.
    const bool same = proof.hash.empty() ? !stored.anyLogins : stored.anyLogins && stored.hash == proof.hash;
    if (!same) return false;
  } catch (const DbError&) {
    return false;
  }
  proof.stamp = std::move(stamp);
  proof.racy = racy;
  return true;
}

}  // namespace platform::db
