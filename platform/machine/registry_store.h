// The registry store: the SQLite database behind registry.h. Works on physical keys (full folded paths from a
// hive root, after view redirection); the Win32-shaped layer (handles, predefined roots, views) is registry.cpp.
// Every function is one transaction on the calling thread's own connection to the current root's database.
// The schema is documented in README.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/registry.h"

namespace platform::machine::store {

// Names of the two hive roots, the first component of every physical path.
inline constexpr std::string_view kMachineHive = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view kUsersHive = "HKEY_USERS";

// Windows' limits: a key lies at most 512 levels below the registry's root (the hive's key is the first level),
// a key name holds at most 255 characters, a value name 16,383. Beyond them calls answer kErrorInvalidParameter
// and change nothing.
inline constexpr size_t kMaxKeyDepth = 512;
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxValueNameLength = 16383;

// A key or value name as the caller gave it and in its folded (comparison) form: upper case by the
// Windows-1252 rules, encoded as UTF-8 so that byte order is code-point order.
struct Name {
  std::string given;
  std::string folded;
};
std::string foldName(std::string_view name);
Name makeName(std::string_view name);

// Joins folded components with backslashes.
std::string joinFolded(const std::vector<Name>& components, size_t count = SIZE_MAX);

struct Key {
  int64_t id = 0;
  std::string path;  // folded full path
};

// What a call intends, for the access checks of the denial hook.
enum class Intent { Read, Write };

// Keys. `components` run from the hive root. Results are Win32 status codes.
long openKey(const std::vector<Name>& components, Intent intent, Key* key);
long createKey(const std::vector<Name>& components, Key* key, bool* created);
// Deletes the key at `path`: with `tree` everything below it too; with `contentsOnly` (implies tree) only what
// is below it and its values. A key with sub-keys and no `tree` gives kErrorAccessDenied.
long deleteKey(const std::vector<Name>& components, bool tree, bool contentsOnly);

// Values and enumeration of an open key (kErrorKeyDeleted when it has been deleted meanwhile).
long setValue(const Key& key, const Name& name, uint32_t type, const uint8_t* data, uint32_t size);
// setValue after `before` has seen the value's present state (existed, type, bytes) in the same transaction;
// `before` answers false to leave the value as it is (the call then succeeds without a write).
using BeforeSet = std::function<bool(bool existed, uint32_t type, std::string_view data)>;
long replaceValue(const Key& key, const Name& name, uint32_t type, const uint8_t* data, uint32_t size,
                  const BeforeSet& before);
long queryValue(const Key& key, std::string_view foldedName, uint32_t* type, std::vector<uint8_t>* data);
long deleteValue(const Key& key, std::string_view foldedName);
long enumKey(const Key& key, uint32_t index, std::string* name);
long enumValue(const Key& key, uint32_t index, std::string* name, uint32_t* type, std::vector<uint8_t>* data);
long queryInfo(const Key& key, RegKeyInfo* info);

// The denial hook (stored in the database, so it holds for every process of the root).
long setDenied(const std::vector<Name>& components, bool writesOnly);
long clearDenied(const std::vector<Name>& components);  // an empty list clears every denial

// While set, registry calls of this thread act as the operating system itself: the rule that a user who is not
// elevated cannot change machine keys does not apply (the denial hook still does), nor are the services' access
// lists asked. Used by machine setup, and by the boot and shutdown of the machine.
class SystemAccessScope {
 public:
  SystemAccessScope();
  ~SystemAccessScope();
  SystemAccessScope(const SystemAccessScope&) = delete;
  SystemAccessScope& operator=(const SystemAccessScope&) = delete;
};
// Whether this thread is inside a SystemAccessScope.
bool inSystemAccess();

// Text of the last store failure on this thread (for tools and logs).
std::string lastError();
void setLastError(std::string text);

// While a WriteBatch lives, this thread's registry calls share one write transaction, each call a savepoint of it
// (a call that fails still changes nothing). The transaction is committed when the batch closes, after it has
// been open 50 ms (other writers wait for it meanwhile, readers see the state before it), by flushWriteBatch(),
// and before the thread's connection closes or the machine root changes. A killed process loses what the open
// transaction held. Batches nest; the outermost one commits.
//
// `beforeCommit` (of the outermost batch) runs before every commit of its transaction: a writer that keeps an undo
// log of the batch's calls writes it out there, since nothing of the batch is on disk before. When it answers
// false the transaction is rolled back instead, and close() reports the loss.
class WriteBatch {
 public:
  explicit WriteBatch(std::function<bool()> beforeCommit = {});
  ~WriteBatch();  // closes
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;
  // Commits; false when a commit of the batch failed (a full disk): the calls it held, though they answered
  // success, did not take effect and must be made again.
  bool close();

 private:
  bool closed_ = false;
  bool ok_ = true;
};
// Commits the open transaction of this thread's batch now (before waiting on someone who may write the registry).
void flushWriteBatch();
// This thread's registry calls go into a write batch's transaction now (a batch is open and has had no failure).
bool inWriteBatch();

// Closes this thread's connection (the next call opens it again).
void closeThreadConnection();

}  // namespace platform::machine::store
