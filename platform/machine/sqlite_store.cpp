#include "platform/machine/sqlite_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform::machine {

namespace {

constexpr auto kRecordBatchSpan = std::chrono::milliseconds(50);
thread_local int tRecordBatchDepth = 0;
std::atomic<uint64_t> gRecordLosses{0};
// The stores taking part in record batches; the lock is held while they are flushed, so none goes meanwhile.
// Never destroyed: a store may go at the process's exit after them.
std::mutex& participantsMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<BatchedWrites::Flush*>& participants() {
  static auto* list = new std::vector<BatchedWrites::Flush*>;
  return *list;
}

// SQLite's allocation statistics take a process-wide mutex at every allocation and free (a row's insert makes
// about twenty) and nothing here reads them. The switch is process-wide and counts only before SQLite's first
// initialization, so it is made while this library is loaded: every library and program of ours that uses SQLite
// links this one, and a library named at link time is set up before the program's main and its first thread.
// Loaded later into a process whose SQLite already started, the call is refused and changes nothing.
__attribute__((constructor)) void withoutAllocationStatistics() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

// The journal of one statement or savepoint (the pages it changed, as they were) stays in memory up to 1 MiB
// before it goes to a temporary file; SQLite's own limit is 64 KiB. A statement that inserts many rows inside a
// transaction journals every page it changes, and past 64 KiB each page cost two writes to a file that is thrown
// away when the transaction ends. Process-wide like the switch above, and made the same way.
__attribute__((constructor)) void statementJournalsInMemory() { sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 1 << 20); }

}  // namespace

SqliteStore::SqliteStore(const std::filesystem::path& file, const char* schema) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (!std::filesystem::exists(file)) {
    // A new store is private to the machine's owner.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) ::close(fd);
  }
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError("The store " + file.string() + " cannot be opened: " + message);
  }
  sqlite3_busy_timeout(db_, 60000);
  // A constructor that throws runs no destructor: the database is closed on the way out (a full disk refuses
  // the switch to WAL).
  try {
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    if (schema) exec(schema);
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

StoreWatch::~StoreWatch() { sqlite3_finalize(version_); }

StoreWatch::Seen StoreWatch::look(const std::filesystem::path& file, const char* schema) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (store_ && beforeClose) beforeClose();
    sqlite3_finalize(version_);
    version_ = nullptr;
    store_.reset();
    return Seen::Missing;
  }
  const bool same = store_ && file == file_ && st.st_dev == dev_ && st.st_ino == ino_;
  if (!same) {
    if (store_ && beforeClose) beforeClose();
    sqlite3_finalize(version_);
    version_ = nullptr;
    store_.reset();
    store_ = std::make_unique<SqliteStore>(file, schema);
    file_ = file;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
  if (!version_ && sqlite3_prepare_v2(store_->handle(), "PRAGMA data_version", -1, &version_, nullptr) != SQLITE_OK)
    throw StoreError(std::string("Store statement failed: ") + sqlite3_errmsg(store_->handle()));
  const int rc = sqlite3_step(version_);
  const int64_t version = rc == SQLITE_ROW ? sqlite3_column_int64(version_, 0) : -1;
  sqlite3_reset(version_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    throw StoreError(std::string("Store statement failed: ") + sqlite3_errmsg(store_->handle()));
  const bool changed = !same || version != seenVersion_;
  seenVersion_ = version;
  return changed ? Seen::Changed : Seen::Unchanged;
}

SqliteStore::~SqliteStore() {
  cached_.clear();  // a connection with statements left open would not close
  sqlite3_close(db_);
}

SqliteStore::Statement& SqliteStore::cached(std::string_view sql) {
  auto it = cached_.find(sql);
  if (it == cached_.end()) return *cached_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first->second;
  it->second->reset();
  return *it->second;
}

void SqliteStore::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "failed";
    sqlite3_free(error);
    throw StoreError("Store statement failed: " + message);
  }
}

SqliteStore::Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    throw StoreError(std::string("Store statement failed: ") + sqlite3_errmsg(db));
}

SqliteStore::Statement::~Statement() { sqlite3_finalize(stmt_); }

SqliteStore::Statement& SqliteStore::Statement::bind(int i, std::string_view text) {
  sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStore::Statement& SqliteStore::Statement::bind(int i, int64_t value) {
  sqlite3_bind_int64(stmt_, i, value);
  return *this;
}

SqliteStore::Statement& SqliteStore::Statement::bindNull(int i) {
  sqlite3_bind_null(stmt_, i);
  return *this;
}

bool SqliteStore::Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw StoreError(std::string("Store statement failed: ") + sqlite3_errmsg(db_));
}

void SqliteStore::Statement::run() {
  while (step()) {
  }
}

std::string SqliteStore::Statement::text(int column) const {
  const unsigned char* t = sqlite3_column_text(stmt_, column);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
           : std::string();
}

int64_t SqliteStore::Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

void SqliteStore::Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool SqliteStore::Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

SqliteStore::Transaction::Transaction(SqliteStore& store) : store_(store) { store_.exec("BEGIN IMMEDIATE"); }

SqliteStore::Transaction::~Transaction() {
  if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteStore::Transaction::commit() {
  store_.exec("COMMIT");
  done_ = true;
}

RecordBatch::RecordBatch() : lossesAtOpen_(gRecordLosses.load()) { ++tRecordBatchDepth; }

RecordBatch::~RecordBatch() { close(); }

bool RecordBatch::close() {
  if (closed_) return ok_;
  closed_ = true;
  if (--tRecordBatchDepth == 0) flushRecordBatch();
  return ok_ = gRecordLosses.load() == lossesAtOpen_;
}

bool flushRecordBatch() {
  const uint64_t losses = gRecordLosses.load();
  std::lock_guard lock(participantsMutex());
  for (BatchedWrites::Flush* flush : participants()) (*flush)();
  return gRecordLosses.load() == losses;
}

bool inRecordBatch() { return tRecordBatchDepth > 0; }

BatchedWrites::BatchedWrites(Flush flush) : flush_(std::move(flush)) {
  std::lock_guard lock(participantsMutex());
  participants().push_back(&flush_);
}

BatchedWrites::~BatchedWrites() {
  std::lock_guard lock(participantsMutex());
  std::erase(participants(), &flush_);
}

namespace {

// Writes records one by one, each its own transaction; false (counted as a loss) when one of them fails.
bool writeAlone(const std::vector<std::function<bool()>>& records) {
  bool all = true;
  for (const auto& record : records) all = record() && all;
  if (!all) ++gRecordLosses;
  return all;
}

}  // namespace

bool BatchedWrites::commit() {
  if (!db_) return true;
  sqlite3* db = db_;
  db_ = nullptr;
  std::vector<std::function<bool()>> held;
  held.swap(pending_);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return writeAlone(held);
}

bool BatchedWrites::write(sqlite3* db, std::function<bool()> record) {
  bool kept = true;
  if (db_ && (db_ != db || tRecordBatchDepth == 0 || std::chrono::steady_clock::now() - since_ >= kRecordBatchSpan))
    kept = commit();
  if (tRecordBatchDepth == 0) return record() && kept;
  if (!db_) {
    // A transaction that cannot begin (another writer held the store past the wait) leaves the record on its own.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return record() && kept;
    db_ = db;
    ++begun_;
    since_ = std::chrono::steady_clock::now();
  }
  const bool written = record();
  if (sqlite3_get_autocommit(db)) {
    // The failure took the whole transaction with it (SQLite does so on a full disk): what it held is written
    // again on its own.
    db_ = nullptr;
    std::vector<std::function<bool()>> held;
    held.swap(pending_);
    kept = writeAlone(held) && kept;
  } else if (written) {
    pending_.push_back(std::move(record));
  }
  return written && kept;
}

}  // namespace platform::machine
