#include "platform/machine/registry_store.h"

#include <sys/statvfs.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <unordered_map>

#include "platform/machine/machine_root.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"

namespace platform::machine::store {
namespace {

constexpr int kSchemaVersion = 1;
// Below this much free space SQLite cannot make the store's shared-memory file (32 KiB) and a first log page.
constexpr uint64_t kMinimumFreeBytes = 64 * 1024;

// ---- Connection ----

struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

thread_local std::string threadLastError;

int busyHandler(void*, int attempts) {
  // About 60 seconds in all: short sleeps first so that a burst of writers keeps moving.
  if (attempts > 30000) return 0;
  ::usleep(attempts < 6 ? 50u << attempts : 2000u);
  return 1;
}

// How a connection opens the store: for reading and writing (WAL, creating the schema), or read-only on a store
// whose write-ahead log is empty, which needs no new file (for reading on a full disk).
enum class OpenMode { ReadWrite, ReadOnlyImmutable };

class Connection {
 public:
  explicit Connection(const std::filesystem::path& root, OpenMode mode = OpenMode::ReadWrite)
      : generation_(machineRootGeneration()) {
    auto file = registryDatabasePath(root);
    const bool readOnly = mode == OpenMode::ReadOnlyImmutable;
    if (!readOnly) {
      std::error_code ec;
      std::filesystem::create_directories(root, ec);
    }
    // immutable=1: no locks, no -shm or -wal; only sound while the log holds nothing, which the caller checks.
    const std::string name = readOnly ? "file:" + file.string() + "?immutable=1" : file.string();
    const int flags = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX
                               : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw StoreError("cannot open the registry store " + file.string() + ": " + message);
    }
    // A constructor that throws runs no destructor: the open database is closed on the way out (a full disk
    // fails the switch to WAL).
    try {
      if (readOnly) {
        if (userVersion() != kSchemaVersion) fail("schema");
        return;
      }
      sqlite3_busy_handler(db_, busyHandler, nullptr);
      // Switching a new database to WAL needs a moment alone with it; processes that open a fresh root together
      // take turns here (the busy handler does not cover this step).
      for (int attempt = 0;; ++attempt) {
        int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) break;
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || !busyHandler(nullptr, attempt)) fail("journal mode");
      }
      exec("PRAGMA synchronous=NORMAL");
      createSchema();
    } catch (...) {
      for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
      sqlite3_close_v2(db_);
      db_ = nullptr;
      throw;
    }
  }
  ~Connection() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  uint64_t generation() const { return generation_; }
  sqlite3* db() { return db_; }

  void exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      throw StoreError(std::string("registry store: ") + text);
    }
  }

  // Prepared statements are kept per connection, keyed by the address of their (literal) SQL text.
  sqlite3_stmt* prepare(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      fail("prepare");
    statements_.emplace(sql, stmt);
    return stmt;
  }

  [[noreturn]] void fail(const char* what) {
    throw StoreError(std::string("registry store (") + what + "): " + sqlite3_errmsg(db_));
  }

 private:
  void createSchema() {
    if (userVersion() == kSchemaVersion) return;
    exec("BEGIN IMMEDIATE");
    try {
      int version = userVersion();
      if (version > kSchemaVersion)
        throw StoreError("the registry store has schema version " + std::to_string(version) +
                         ", newer than this program knows (" + std::to_string(kSchemaVersion) + ")");
      if (version == 0) {
        exec(R"sql(
          CREATE TABLE reg_key(
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            parent INTEGER NOT NULL,
            name BLOB NOT NULL,
            path TEXT NOT NULL UNIQUE);
          CREATE INDEX reg_key_children ON reg_key(parent, path);
          CREATE TABLE reg_value(
            id INTEGER PRIMARY KEY,
            key INTEGER NOT NULL,
            name BLOB NOT NULL,
            folded TEXT NOT NULL,
            type INTEGER NOT NULL,
            data BLOB NOT NULL,
            UNIQUE(key, folded));
          CREATE INDEX reg_value_order ON reg_value(key, id);
          CREATE TABLE reg_deny(
            path TEXT PRIMARY KEY,
            writes_only INTEGER NOT NULL);
        )sql");
        const std::vector<std::vector<std::string_view>> base = {
            {kMachineHive},
            {kMachineHive, "SOFTWARE"},
            {kMachineHive, "SOFTWARE", "Classes"},
            {kMachineHive, "SYSTEM"},
            {kMachineHive, "SYSTEM", "CurrentControlSet"},
            {kMachineHive, "SYSTEM", "CurrentControlSet", "Hardware Profiles"},
            {kMachineHive, "SYSTEM", "CurrentControlSet", "Hardware Profiles", "Current"},
            {kUsersHive},
            {kUsersHive, ".DEFAULT"},
        };
        std::unordered_map<std::string, sqlite3_int64> ids;
        for (const auto& key : base) {
          std::vector<Name> names;
          for (auto part : key) names.push_back(makeName(part));
          std::string path = joinFolded(names);
          std::string parentPath = joinFolded(names, names.size() - 1);
          sqlite3_stmt* insert = prepare("INSERT INTO reg_key(parent, name, path) VALUES(?, ?, ?)");
          sqlite3_bind_int64(insert, 1, names.size() == 1 ? 0 : ids.at(parentPath));
          sqlite3_bind_blob(insert, 2, names.back().given.data(), int(names.back().given.size()), SQLITE_TRANSIENT);
          sqlite3_bind_text(insert, 3, path.data(), int(path.size()), SQLITE_TRANSIENT);
          if (sqlite3_step(insert) != SQLITE_DONE) fail("create schema");
          sqlite3_reset(insert);
          ids[path] = sqlite3_last_insert_rowid(db_);
        }
        exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
      }
      exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  int userVersion() {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK) fail("schema");
    int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return version;
  }

  sqlite3* db_ = nullptr;
  uint64_t generation_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

thread_local std::unique_ptr<Connection> threadConnection;

Connection& connection() {
  if (!threadConnection || threadConnection->generation() != machineRootGeneration()) {
    threadConnection.reset();
    threadConnection = std::make_unique<Connection>(machineRoot());
  }
  return *threadConnection;
}

// One bound statement; reset (and its bindings cleared) when it goes out of scope.
class Query {
 public:
  Query(Connection& c, const char* sql) : c_(c), stmt_(c.prepare(sql)) {}
  ~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Query& bind(int64_t value) {
    sqlite3_bind_int64(stmt_, ++index_, value);
    return *this;
  }
  Query& text(std::string_view value) {
    sqlite3_bind_text(stmt_, ++index_, value.data(), int(value.size()), SQLITE_STATIC);
    return *this;
  }
  Query& blob(const void* data, size_t size) {
    // A null pointer would bind NULL; an empty value is an empty blob.
    static const char empty = 0;
    sqlite3_bind_blob(stmt_, ++index_, size ? data : &empty, int(size), SQLITE_STATIC);
    return *this;
  }
  bool row() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    c_.fail("step");
  }
  void run() { row(); }
  int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string bytes(int column) {
    auto data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return std::string(data ? data : "", size_t(sqlite3_column_bytes(stmt_, column)));
  }
  void bytes(int column, std::vector<uint8_t>* out) {
    auto data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    out->assign(data, data + sqlite3_column_bytes(stmt_, column));
  }

 private:
  Connection& c_;
  sqlite3_stmt* stmt_;
  int index_ = 0;
};

struct Denial {
  std::string path;
  bool writesOnly;
};

bool within(std::string_view path, std::string_view prefix) {
  return path.size() >= prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
         (path.size() == prefix.size() || path[prefix.size()] == '\\');
}

// A write batch of this thread (see WriteBatch in registry_store.h): the open transaction its calls share.
struct BatchState {
  int depth = 0;
  Connection* connection = nullptr;  // the connection whose transaction is open (null: none is)
  std::chrono::steady_clock::time_point since;
  std::vector<Denial> denials;  // read when the transaction began; nobody else can change them while it is open
  bool off = false;   // the batch takes no more calls (one failed, or a commit did)
  bool lost = false;  // a commit failed: what the transaction held is gone
  std::function<bool()> beforeCommit;  // of the outermost batch
};
thread_local BatchState batch;

constexpr auto kBatchSpan = std::chrono::milliseconds(50);

std::vector<Denial> readDenials(Connection& c);

// The state of one call: its transaction and the denials in force. Inside a write batch the call is a savepoint
// of the batch's transaction instead.
class Call {
 public:
  Call(Connection& c, bool write) : c_(c) {
    Query(c, write ? "BEGIN IMMEDIATE" : "BEGIN").run();
    denials_ = readDenials(c);
  }
  // A read needs no savepoint: it changes nothing that a failure would have to undo.
  Call(Connection& c, const std::vector<Denial>& denials, bool write)
      : c_(c), denials_(denials), savepoint_(write), inBatch_(true) {
    if (write) Query(c, "SAVEPOINT registry_call").run();
  }
  ~Call() {
    if (done_) return;
    try {
      if (savepoint_) {
        Query(c_, "ROLLBACK TO registry_call").run();
        Query(c_, "RELEASE registry_call").run();
      } else if (!inBatch_) {
        Query(c_, "ROLLBACK").run();
      }
    } catch (const std::exception&) {
      // The transaction is gone already (SQLite rolled it back itself).
    }
  }
  void commit() {
    if (savepoint_) Query(c_, "RELEASE registry_call").run();
    else if (!inBatch_) Query(c_, "COMMIT").run();
    done_ = true;
  }
  Connection& c() { return c_; }

  bool denied(std::string_view path, Intent intent) const {
    for (const auto& d : denials_)
      if ((!d.writesOnly || intent == Intent::Write) && within(path, d.path)) return true;
    return false;
  }
  // Some key at or below `path` is denied for writing.
  bool deniedBelow(std::string_view path) const {
    for (const auto& d : denials_)
      if (within(d.path, path) || within(path, d.path)) return true;
    return false;
  }

  std::optional<int64_t> keyId(std::string_view path) {
    Query q(c_, "SELECT id FROM reg_key WHERE path = ?");
    q.text(path);
    if (!q.row()) return std::nullopt;
    return q.integer(0);
  }
  // The key still exists (an open handle may outlive its key).
  bool exists(const Key& key) {
    Query q(c_, "SELECT 1 FROM reg_key WHERE id = ?");
    q.bind(key.id);
    return q.row();
  }

 private:
  Connection& c_;
  std::vector<Denial> denials_;
  bool done_ = false;
  bool savepoint_ = false;
  bool inBatch_ = false;
};

std::vector<Denial> readDenials(Connection& c) {
  std::vector<Denial> out;
  Query denials(c, "SELECT path, writes_only FROM reg_deny");
  while (denials.row()) out.push_back({denials.bytes(0), denials.integer(1) != 0});
  return out;
}

// Commits the batch's open transaction. A failure loses what it held; the batch's later calls run on their own.
void commitBatch() {
  if (!batch.connection) return;
  Connection* c = batch.connection;
  batch.connection = nullptr;
  batch.denials.clear();
  const bool ready = !batch.beforeCommit || batch.beforeCommit();
  if (!ready || sqlite3_exec(c->db(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    threadLastError = ready ? std::string("registry store (commit): ") + sqlite3_errmsg(c->db())
                            : std::string("registry store (commit): what the batch held could not be recorded first");
    sqlite3_exec(c->db(), "ROLLBACK", nullptr, nullptr, nullptr);
    batch.lost = batch.off = true;
  }
}

// Runs one registry call as one transaction; a status other than success rolls back.
// The disk that holds the root has no room left for the store's shared-memory and log files.
bool rootDiskFull() {
  struct statvfs st{};
  return ::statvfs(machineRoot().c_str(), &st) == 0 &&
         static_cast<uint64_t>(st.f_bavail) * st.f_frsize < kMinimumFreeBytes;
}

// How a call uses the store. A write of one statement needs no savepoint inside a batch: SQLite makes a single
// statement whole or undoes it, and the call's checks before it change nothing.
enum class Access { Read, Write, OneStatementWrite };

// A call inside a write batch: nothing when the batch cannot take it (then it runs on its own).
template <typename F>
std::optional<long> runInBatch(Access access, F& body) {
  if (batch.depth == 0 || batch.off) return std::nullopt;
  // Another root (or a closed connection) ends the transaction of the old one first.
  if (batch.connection && (threadConnection.get() != batch.connection ||
                           batch.connection->generation() != machineRootGeneration() ||
                           std::chrono::steady_clock::now() - batch.since > kBatchSpan))
    commitBatch();
  if (batch.off) return std::nullopt;
  try {
    Connection& c = connection();
    if (!batch.connection) {
      Query(c, "BEGIN IMMEDIATE").run();
      batch.connection = &c;
      batch.since = std::chrono::steady_clock::now();
      batch.denials = readDenials(c);
    }
    Call call(c, batch.denials, access == Access::Write);
    long status = body(call);
    if (status == kErrorSuccess) call.commit();
    return status;
  } catch (const std::exception& e) {
    // The call undid itself (or never began): what the batch holds is committed, and the call runs again on its
    // own, where a failure is handled as for any call.
    threadLastError = e.what();
    commitBatch();
    batch.off = true;
    return std::nullopt;
  }
}

template <typename F>
long run(Access access, F&& body) {
  const bool write = access != Access::Read;
  if (auto status = runInBatch(access, body)) return *status;
  try {
    Call call(connection(), write);
    long status = body(call);
    if (status == kErrorSuccess) call.commit();
    return status;
  } catch (const std::exception& e) {
    threadLastError = e.what();
    threadConnection.reset();  // a broken connection is opened afresh by the next call
  }
  const bool full = rootDiskFull();
  if (full) threadLastError += "; There is not enough space on the disk.";
  // A read on a full disk: WAL mode needs a shared-memory file that cannot be made. When the log holds nothing
  // the database file alone is the whole store, and a read-only open that makes no file reads it.
  std::error_code ec;
  const auto wal = std::filesystem::path(registryDatabasePath(machineRoot()).string() + "-wal");
  if (!write && full && (!std::filesystem::exists(wal, ec) || std::filesystem::file_size(wal, ec) == 0)) {
    try {
      Connection readOnly(machineRoot(), OpenMode::ReadOnlyImmutable);
      Call call(readOnly, false);
      long status = body(call);
      if (status == kErrorSuccess) call.commit();
      threadLastError.clear();
      return status;
    } catch (const std::exception& e) {
      threadLastError = std::string(e.what()) + "; There is not enough space on the disk.";
    }
  }
  return kErrorRegistryIoFailed;
}

}  // namespace

// Upper case by the Windows-1252 rules, as UTF-8: byte order of the folded form is then code-point order, the
// order in which Windows sorts sub-keys.
std::string foldName(std::string_view name) { return text::AnsiToUtf8(text::AnsiUpperCase(name)); }

Name makeName(std::string_view name) { return {std::string(name), foldName(name)}; }

std::string joinFolded(const std::vector<Name>& components, size_t count) {
  std::string path;
  count = std::min(count, components.size());
  for (size_t i = 0; i < count; ++i) {
    if (i) path += '\\';
    path += components[i].folded;
  }
  return path;
}

long openKey(const std::vector<Name>& components, Intent intent, Key* key) {
  return run(Access::Read, [&](Call& call) {
    std::string path = joinFolded(components);
    auto id = call.keyId(path);
    if (!id) return kErrorFileNotFound;
    if (call.denied(path, intent)) return kErrorAccessDenied;
    *key = {*id, std::move(path)};
    return kErrorSuccess;
  });
}

long createKey(const std::vector<Name>& components, Key* key, bool* created) {
  if (components.empty() || components.size() > kMaxKeyDepth) return kErrorInvalidParameter;
  for (const auto& name : components)
    if (name.given.size() > kMaxKeyNameLength) return kErrorInvalidParameter;
  return run(Access::Write, [&](Call& call) {
    std::string path = joinFolded(components);
    if (call.denied(path, Intent::Write)) return kErrorAccessDenied;
    if (auto id = call.keyId(path)) {
      *key = {*id, std::move(path)};
      *created = false;
      return kErrorSuccess;
    }
    // Deepest existing ancestor, then every missing level below it.
    size_t have = components.size() - 1;
    std::optional<int64_t> parent;
    for (; have > 0; --have)
      if ((parent = call.keyId(joinFolded(components, have)))) break;
    if (!parent) return kErrorFileNotFound;
    for (size_t level = have; level < components.size(); ++level) {
      std::string levelPath = joinFolded(components, level + 1);
      Query insert(call.c(), "INSERT INTO reg_key(parent, name, path) VALUES(?, ?, ?)");
      const auto& name = components[level].given;
      insert.bind(*parent).blob(name.data(), name.size()).text(levelPath).run();
      parent = sqlite3_last_insert_rowid(call.c().db());
    }
    *key = {*parent, std::move(path)};
    *created = true;
    return kErrorSuccess;
  });
}

long deleteKey(const std::vector<Name>& components, bool tree, bool contentsOnly) {
  return run(Access::Write, [&](Call& call) {
    std::string path = joinFolded(components);
    auto id = call.keyId(path);
    if (!id) return kErrorFileNotFound;
    if (tree ? call.deniedBelow(path) : call.denied(path, Intent::Write)) return kErrorAccessDenied;
    if (!tree) {
      Query children(call.c(), "SELECT 1 FROM reg_key WHERE parent = ? LIMIT 1");
      children.bind(*id);
      if (children.row()) return kErrorAccessDenied;
    } else {
      std::string from = path + "\\", to = path + "]";  // every path that begins with path + '\'
      Query(call.c(), "DELETE FROM reg_value WHERE key IN (SELECT id FROM reg_key WHERE path >= ? AND path < ?)")
          .text(from).text(to).run();
      Query(call.c(), "DELETE FROM reg_key WHERE path >= ? AND path < ?").text(from).text(to).run();
    }
    Query(call.c(), "DELETE FROM reg_value WHERE key = ?").bind(*id).run();
    if (!contentsOnly) Query(call.c(), "DELETE FROM reg_key WHERE id = ?").bind(*id).run();
    return kErrorSuccess;
  });
}

namespace {

const char* const kUpsertValue =
    "INSERT INTO reg_value(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
    "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";

void upsertValue(Call& call, const Key& key, const Name& name, uint32_t type, const uint8_t* data, uint32_t size) {
  Query(call.c(), kUpsertValue)
      .bind(key.id).blob(name.given.data(), name.given.size()).text(name.folded).bind(type).blob(data, size)
      .run();
}

}  // namespace

long setValue(const Key& key, const Name& name, uint32_t type, const uint8_t* data, uint32_t size) {
  if (name.given.size() > kMaxValueNameLength) return kErrorInvalidParameter;
  return run(Access::OneStatementWrite, [&](Call& call) {
    if (!call.exists(key)) return kErrorKeyDeleted;
    if (call.denied(key.path, Intent::Write)) return kErrorAccessDenied;
    upsertValue(call, key, name, type, data, size);
    return kErrorSuccess;
  });
}

long replaceValue(const Key& key, const Name& name, uint32_t type, const uint8_t* data, uint32_t size,
                  const BeforeSet& before) {
  if (name.given.size() > kMaxValueNameLength) return kErrorInvalidParameter;
  return run(Access::OneStatementWrite, [&](Call& call) {
    if (!call.exists(key)) return kErrorKeyDeleted;
    // A key denied for writing is denied for reading too, or only for writing: either way nothing is read.
    if (call.denied(key.path, Intent::Write)) return kErrorAccessDenied;
    bool existed = false;
    uint32_t oldType = 0;
    std::string oldData;
    {
      Query q(call.c(), "SELECT type, data FROM reg_value WHERE key = ? AND folded = ?");
      q.bind(key.id).text(name.folded);
      if ((existed = q.row())) {
        oldType = uint32_t(q.integer(0));
        oldData = q.bytes(1);
      }
    }
    if (!before(existed, oldType, oldData)) return kErrorSuccess;
    upsertValue(call, key, name, type, data, size);
    return kErrorSuccess;
  });
}

long queryValue(const Key& key, std::string_view foldedName, uint32_t* type, std::vector<uint8_t>* data) {
  return run(Access::Read, [&](Call& call) {
    if (!call.exists(key)) return kErrorKeyDeleted;
    if (call.denied(key.path, Intent::Read)) return kErrorAccessDenied;
    Query q(call.c(), "SELECT type, data FROM reg_value WHERE key = ? AND folded = ?");
    q.bind(key.id).text(foldedName);
    if (!q.row()) return kErrorFileNotFound;
    *type = uint32_t(q.integer(0));
    q.bytes(1, data);
    return kErrorSuccess;
  });
}

long deleteValue(const Key& key, std::string_view foldedName) {
  return run(Access::OneStatementWrite, [&](Call& call) {
    if (!call.exists(key)) return kErrorKeyDeleted;
    if (call.denied(key.path, Intent::Write)) return kErrorAccessDenied;
    Query(call.c(), "DELETE FROM reg_value WHERE key = ? AND folded = ?").bind(key.id).text(foldedName).run();
    return sqlite3_changes(call.c().db()) ? kErrorSuccess : kErrorFileNotFound;
  });
}

long enumKey(const Key& key, uint32_t index, std::string* name) {
  return run(Access::Read, [&](Call& call) {
    if (!call.exists(key)) return kErrorKeyDeleted;
    if (call.denied(key.path, Intent::Read)) return kErrorAccessDenied;
    Query q(call.c(), "SELECT name FROM reg_key WHERE parent = ? ORDER BY path LIMIT 1 OFFSET ?");
    q.bind(key.id).bind(index);
    if (!q.row()) return kErrorNoMoreItems;
    *name = q.bytes(0);
    return kErrorSuccess;
  });
}

long enumValue(const Key& key, uint32_t index, std::string* name, uint32_t* type, std::vector<uint8_t>* data) {
  return run(Access::Read, [&](Call& call) {
    if (!call.exists(key)) return kErrorKeyDeleted;
    if (call.denied(key.path, Intent::Read)) return kErrorAccessDenied;
    Query q(call.c(), "SELECT name, type, data FROM reg_value WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
    q.bind(key.id).bind(index);
    if (!q.row()) return kErrorNoMoreItems;
    if (name) *name = q.bytes(0);
    if (type) *type = uint32_t(q.integer(1));
    if (data) q.bytes(2, data);
    return kErrorSuccess;
  });
}

long queryInfo(const Key& key, RegKeyInfo* info) {
  return run(Access::Read, [&](Call& call) {
    if (!call.exists(key)) return kErrorKeyDeleted;
    if (call.denied(key.path, Intent::Read)) return kErrorAccessDenied;
    Query keys(call.c(), "SELECT count(*), coalesce(max(length(name)), 0) FROM reg_key WHERE parent = ?");
    keys.bind(key.id).row();
    Query values(call.c(),
                 "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) "
                 "FROM reg_value WHERE key = ?");
    values.bind(key.id).row();
    *info = {uint32_t(keys.integer(0)), uint32_t(keys.integer(1)), uint32_t(values.integer(0)),
             uint32_t(values.integer(1)), uint32_t(values.integer(2))};
    return kErrorSuccess;
  });
}

long setDenied(const std::vector<Name>& components, bool writesOnly) {
  return run(Access::Write, [&](Call& call) {
    Query(call.c(), "INSERT OR REPLACE INTO reg_deny(path, writes_only) VALUES(?, ?)")
        .text(joinFolded(components)).bind(writesOnly ? 1 : 0).run();
    return kErrorSuccess;
  });
}

long clearDenied(const std::vector<Name>& components) {
  return run(Access::Write, [&](Call& call) {
    if (components.empty())
      Query(call.c(), "DELETE FROM reg_deny").run();
    else
      Query(call.c(), "DELETE FROM reg_deny WHERE path = ?").text(joinFolded(components)).run();
    return kErrorSuccess;
  });
}

std::string lastError() { return threadLastError; }
void setLastError(std::string text) { threadLastError = std::move(text); }

void closeThreadConnection() {
  commitBatch();
  threadConnection.reset();
}

WriteBatch::WriteBatch(std::function<bool()> beforeCommit) {
  if (batch.depth++ == 0) batch.beforeCommit = std::move(beforeCommit);
}

WriteBatch::~WriteBatch() { close(); }

bool WriteBatch::close() {
  if (closed_) return ok_;
  closed_ = true;
  if (--batch.depth > 0) return ok_ = !batch.lost;
  commitBatch();
  ok_ = !batch.lost;
  batch.off = batch.lost = false;
  batch.beforeCommit = nullptr;
  return ok_;
}

void flushWriteBatch() { commitBatch(); }

bool inWriteBatch() { return batch.depth > 0 && !batch.off; }

}  // namespace platform::machine::store
