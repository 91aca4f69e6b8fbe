// A small SQLite store of the machine root (accounts, shares, security descriptors, restore points): one
// connection per use, WAL with a busy timeout like the registry store, so processes share the file safely.
#pragma once

#include <sqlite3.h>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

// The store could not be opened or a statement failed.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SqliteStore {
 public:
  // Opens (creating) `file` of the machine root and runs `schema` (CREATE ... IF NOT EXISTS statements; nullptr:
  // none).
  explicit SqliteStore(const std::filesystem::path& file, const char* schema = nullptr);
  ~SqliteStore();
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  class Statement {
   public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& bind(int i, std::string_view text);
    Statement& bind(int i, int64_t value);
    Statement& bindNull(int i);
    bool step();  // true while a row is there; throws StoreError on failure
    void run();   // steps to the end
    std::string text(int column) const;
    int64_t integer(int column) const;
    bool isNull(int column) const;
    void reset();  // ready to be bound and run again

   private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
  };

  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  // The same statement for every call with `sql` on this connection, prepared at the first and reset (its
  // bindings cleared) at each: for a write a long-lived connection repeats.
  Statement& cached(std::string_view sql);
  sqlite3* handle() { return db_; }
  void exec(const char* sql);
  int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }

  // BEGIN IMMEDIATE ... COMMIT; rolled back when not committed.
  class Transaction {
   public:
    explicit Transaction(SqliteStore& store);
    ~Transaction();
    void commit();

   private:
    SqliteStore& store_;
    bool done_ = false;
  };

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<Statement>, std::less<>> cached_;
};

// For a cache of a store's contents: a long-lived connection that tells whether the store changed since the last
// look, by SQLite's data version (a commit of any other connection, in any process) and by the file's identity
// (another file at the name, another machine root).
class StoreWatch {
 public:
  enum class Seen { Missing, Unchanged, Changed };
  // Missing when there is no file at `file` (nothing is created); Changed on the first look at a file.
  Seen look(const std::filesystem::path& file, const char* schema = nullptr);
  // The watching connection (valid after a look that was not Missing), for reading the store.
  SqliteStore& store() { return *store_; }
  // Called before the watching connection is closed for another one (or none): for a transaction it holds.
  std::function<void()> beforeClose;
  StoreWatch() = default;
  ~StoreWatch();
  StoreWatch(const StoreWatch&) = delete;
  StoreWatch& operator=(const StoreWatch&) = delete;

 private:
  std::unique_ptr<SqliteStore> store_;
  sqlite3_stmt* version_ = nullptr;  // PRAGMA data_version on store_, prepared once per connection
  std::filesystem::path file_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int64_t seenVersion_ = -1;
};

// While a RecordBatch lives, the records that this thread's file operations write into the machine's stores of
// per-entry records (the security descriptors of new files, the attribute rows) go into one open transaction of
// each store instead of one commit a record. A store's transaction is committed when the outermost batch closes,
// at the first write after it has been open 50 ms, by flushRecordBatch(), and before the store is written through
// any other connection or by a thread outside a batch. Other writers of the store wait for it meanwhile; readers
// see the state before it. A killed process loses what the open transactions held: a caller batches only records
// whose loss it can repair (the native engine logs every new file for undo before it copies it).
// A commit that fails is rolled back and its records are written again one by one; a record that cannot be
// written then is lost, and the write during which that happened, and close(), answer false.
class RecordBatch {
 public:
  RecordBatch();
  ~RecordBatch();  // closes
  RecordBatch(const RecordBatch&) = delete;
  RecordBatch& operator=(const RecordBatch&) = delete;
  // Commits; false when records written inside the batch were lost (their calls had answered success).
  bool close();

 private:
  bool closed_ = false;
  bool ok_ = true;
  uint64_t lossesAtOpen_ = 0;
};
// Commits the open transactions of every store now (before this thread waits on someone who may write them);
// false when records were lost.
bool flushRecordBatch();
bool inRecordBatch();  // this thread is inside a RecordBatch

// One store's part in the record batches: the transaction open on its connection and the records it holds. Its
// owner calls it with the store's own lock held and flushes it (that lock held) from the callback it registers.
class BatchedWrites {
 public:
  using Flush = std::function<void()>;  // takes the owner's lock and calls commit()
  explicit BatchedWrites(Flush flush);
  ~BatchedWrites();
  BatchedWrites(const BatchedWrites&) = delete;
  BatchedWrites& operator=(const BatchedWrites&) = delete;
  // Writes one record on `db`: inside the open transaction when this thread is in a batch (opening it when
  // needed), on its own otherwise. `write` answers whether the record was written. False when it was not, or
  // when a commit that this write made was lost.
  bool write(sqlite3* db, std::function<bool()> write);
  // Commits the open transaction (nothing when none is open); false when records were lost.
  bool commit();
  bool open() const { return db_ != nullptr; }
  // The number of the open transaction (each one begun gets the next).
  uint64_t transaction() const { return begun_; }

 private:
  Flush flush_;
  sqlite3* db_ = nullptr;  // the connection whose transaction is open
  std::chrono::steady_clock::time_point since_;
  uint64_t begun_ = 0;
  std::vector<std::function<bool()>> pending_;  // what the open transaction holds, to write again on a loss
};

}  // namespace platform::machine
