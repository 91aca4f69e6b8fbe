#include "platform/machine/file_attributes.h"

#include <sqlite3.h>

#include <map>

namespace platform::machine::detail {
namespace fs = std::filesystem;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS attributes("
    " path TEXT PRIMARY KEY NOT NULL,"  // host path below the machine root, '/'-separated, as spelled on disk
    " inode INTEGER NOT NULL,"          // inode of the entry when the row was written
    " bits INTEGER NOT NULL)";          // FILE_ATTRIBUTE_* bits

// One use of a prepared statement: its bindings are cleared and it is reset when the use ends.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  explicit Statement(sqlite3_stmt* prepared) : stmt(prepared) {}
  ~Statement() {
    if (!stmt) return;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  Statement& text(int i, const std::string& s) {
    sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& integer(int i, int64_t v) {
    sqlite3_bind_int64(stmt, i, v);
    return *this;
  }
  int step() { return stmt ? sqlite3_step(stmt) : SQLITE_ERROR; }
};

}  // namespace

std::shared_ptr<AttributeStore> AttributeStore::forRoot(const fs::path& root) {
  static std::mutex m;
  static std::map<fs::path, std::weak_ptr<AttributeStore>> stores;
  // The store last asked for stays open (a process works on one root at a time); the others close when their
  // last user lets go, so that switching through many roots does not pile up open databases.
  static std::shared_ptr<AttributeStore> lastUsed;
  std::lock_guard lock(m);
  if (lastUsed && lastUsed->root_ == root) return lastUsed;
  auto& slot = stores[root];
  std::shared_ptr<AttributeStore> s = slot.lock();
  if (!s) {
    s.reset(new AttributeStore(root));
    slot = s;
  }
  lastUsed = s;
  return s;
}

AttributeStore::AttributeStore(fs::path root)
    : root_(std::move(root)),
      rootIsPlain_(root_.is_absolute() && root_.native().size() > 1 && root_ == root_.lexically_normal() &&
                   root_.native().back() != '/') {}

AttributeStore::~AttributeStore() {
  {
    std::lock_guard lock(mutex_);
    writes_.commit();
  }
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  if (db_) sqlite3_close(db_);
}

sqlite3_stmt* AttributeStore::prepared(const char* sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;  // not kept: the next use prepares again
  }
  statements_.emplace(sql, stmt);
  return stmt;
}

bool AttributeStore::open() {
  if (db_) return true;
  std::error_code ec;
  fs::create_directories(root_, ec);
  if (sqlite3_open_v2((root_ / kFileName).c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  // As the registry store: a commit is safe against a killed process without waiting for the disk each time.
  sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
}

namespace {

// Whether the text below a root ("a/b/c") is already in normal form: no empty, "." or ".." component.
bool plainRelative(std::string_view rest) {
  if (rest.empty()) return false;
  for (size_t at = 0;;) {
    const size_t slash = rest.find('/', at);
    const std::string_view part = rest.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    at = slash + 1;
  }
}

}  // namespace

std::string AttributeStore::key(const fs::path& host) const {
  // The common case without the path algebra: a plain path below the root as the layer spells it.
  const std::string& text = host.native();
  const std::string& root = root_.native();
  if (rootIsPlain_ && text.size() > root.size() + 1 && text.compare(0, root.size(), root) == 0 &&
      text[root.size()] == '/' && plainRelative(std::string_view(text).substr(root.size() + 1)))
    return text.substr(root.size() + 1);
  return host.lexically_normal().lexically_relative(root_).generic_string();
}

std::optional<uint32_t> AttributeStore::get(const fs::path& host, ino_t inode) {
  std::lock_guard lock(mutex_);
  if (!open()) return std::nullopt;
  Statement q(prepared("SELECT inode, bits FROM attributes WHERE path = ?1"));
  q.text(1, key(host));
  if (q.step() != SQLITE_ROW) return std::nullopt;
  if (static_cast<ino_t>(sqlite3_column_int64(q.stmt, 0)) != inode) return std::nullopt;
  return static_cast<uint32_t>(sqlite3_column_int64(q.stmt, 1));
}

std::map<std::string, std::pair<ino_t, uint32_t>> AttributeStore::folder(const fs::path& hostFolder) {
  std::map<std::string, std::pair<ino_t, uint32_t>> rows;
  std::lock_guard lock(mutex_);
  if (!open()) return rows;
  std::string prefix = key(hostFolder);
  prefix = prefix == "." ? "" : prefix + "/";
  Statement q(prepared("SELECT substr(path, length(?1) + 1), inode, bits FROM attributes"
                   " WHERE substr(path, 1, length(?1)) = ?1 AND instr(substr(path, length(?1) + 1), '/') = 0"));
  q.text(1, prefix);
  while (q.step() == SQLITE_ROW)
    rows[reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0))] = {
        static_cast<ino_t>(sqlite3_column_int64(q.stmt, 1)), static_cast<uint32_t>(sqlite3_column_int64(q.stmt, 2))};
  return rows;
}

bool AttributeStore::set(const fs::path& host, ino_t inode, uint32_t bits) {
  std::lock_guard lock(mutex_);
  if (!open()) return false;
  return writes_.write(db_, [this, path = key(host), inode, bits] {
    Statement q(prepared("INSERT OR REPLACE INTO attributes(path, inode, bits) VALUES(?1, ?2, ?3)"));
    return q.text(1, path).integer(2, static_cast<int64_t>(inode)).integer(3, bits).step() == SQLITE_DONE;
  });
}

bool AttributeStore::clear(const fs::path& host) {
  std::lock_guard lock(mutex_);
  if (!open()) return false;
  return writes_.write(db_, [this, path = key(host)] {
    Statement q(prepared("DELETE FROM attributes WHERE path = ?1"));
    return q.text(1, path).step() == SQLITE_DONE;
  });
}

void AttributeStore::erase(const fs::path& host) {
  std::lock_guard lock(mutex_);
  if (!open()) return;
  writes_.commit();
  Statement q(prepared("DELETE FROM attributes WHERE path = ?1 OR (path > ?1 || '/' AND path < ?1 || '0')"));
  q.text(1, key(host)).step();
}

void AttributeStore::move(const fs::path& from, const fs::path& to) {
  std::lock_guard lock(mutex_);
  if (!open()) return;
  writes_.commit();
  sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  Statement drop(prepared("DELETE FROM attributes WHERE path = ?1 OR (path > ?1 || '/' AND path < ?1 || '0')"));
  drop.text(1, key(to)).step();
  Statement q(prepared("UPDATE attributes SET path = ?2 || substr(path, length(?1) + 1)"
                       " WHERE path = ?1 OR (path > ?1 || '/' AND path < ?1 || '0')"));
  q.text(1, key(from)).text(2, key(to)).step();
  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace platform::machine::detail
