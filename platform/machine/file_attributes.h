// The side store of DOS attributes: one SQLite database per machine root (file_attributes.db). Rows hold the
// attributes of entries whose attributes differ from the default (archive for files, none for folders); a row
// whose inode no longer matches the entry on disk is stale and ignored.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/machine/sqlite_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::machine::detail {

class AttributeStore {
 public:
  static constexpr const char* kFileName = "file_attributes.db";
  // The store of the machine root, opened once per process.
  static std::shared_ptr<AttributeStore> forRoot(const std::filesystem::path& root);
  ~AttributeStore();

  std::optional<uint32_t> get(const std::filesystem::path& host, ino_t inode);
  // The rows of the entries directly inside a folder, by file name (inode, bits): one query for a whole listing.
  std::map<std::string, std::pair<ino_t, uint32_t>> folder(const std::filesystem::path& hostFolder);
  // set and clear join the thread's RecordBatch; false when the row (or one the batch held) was not written.
  bool set(const std::filesystem::path& host, ino_t inode, uint32_t bits);
  bool clear(const std::filesystem::path& host);  // the entry's own row only
  void erase(const std::filesystem::path& host);  // the entry and everything below it
  void move(const std::filesystem::path& from, const std::filesystem::path& to);  // with everything below

 private:
  explicit AttributeStore(std::filesystem::path root);
  std::string key(const std::filesystem::path& host) const;
  bool open();
  // The statement of this SQL text, prepared once per open database and reset after each use.
  sqlite3_stmt* prepared(const char* sql);
  std::filesystem::path root_;
  bool rootIsPlain_ = false;  // absolute, in normal form, without a trailing slash
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> statements_;  // by the address of the constant SQL text
  BatchedWrites writes_{[this] {
    std::lock_guard lock(mutex_);
    writes_.commit();
  }};  // last: it goes first, while the database is still open
};

}  // namespace platform::machine::detail
