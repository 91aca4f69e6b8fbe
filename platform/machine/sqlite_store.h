// A small SQLite store of the machine root (accounts, shares, security descriptors, restore points): one
// connection per use, WAL with a busy timeout like the registry store, so processes share the file safely.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::machine {

// The store could not be opened or a statement failed.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SqliteStore {
 public:
  // Opens (creating) `file` of the machine root and runs `schema` (CREATE ... IF NOT EXISTS statements). Without
  // `wal` the store keeps a rollback journal, so that every commit changes the file itself.
  SqliteStore(const std::filesystem::path& file, const char* schema, bool wal = true);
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

   private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
  };

  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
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
};

}  // namespace platform::machine
