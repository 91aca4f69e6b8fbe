#include "platform/machine/security.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/machine/accounts.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/services.h"
#include "platform/machine/shares.h"
#include "platform/machine/sqlite_store.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"

namespace platform::machine::security {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS descriptor(
  kind INTEGER NOT NULL,
  object TEXT NOT NULL,
  owner TEXT NOT NULL,
  dacl_present INTEGER NOT NULL,
  dacl TEXT NOT NULL,
  PRIMARY KEY(kind, object));
CREATE TABLE IF NOT EXISTS printer(folded TEXT PRIMARY KEY, name TEXT NOT NULL);
)";

constexpr const char* kAdministratorsSid = "S-1-5-32-544";

// A file of the machine root, joined again only when the root changes (a check names the stores several times).
struct RootFile {
  explicit RootFile(const char* file) : name(file) {}
  const char* name;
  uint64_t generation = 0;
  fs::path path;
  const fs::path& get() {
    const uint64_t now = machineRootGeneration();
    if (path.empty() || now != generation) {
      path = machineRoot() / name;
      generation = now;
    }
    return path;
  }
};
thread_local RootFile tSecurityStore("security.db"), tAccountsStore("accounts.db");

const fs::path& storeFile() { return tSecurityStore.get(); }

// What the checks of the current OneLook scope on this thread found at their first look at the stores.
struct LookScope {
  int depth = 0;
  fs::path store, accounts;  // the stores looked at (empty: not yet)
  bool storeThere = false;
  // The keys the scope's checks named last (host path, key): a new entry's key is its folder's and its name.
  std::pair<std::string, std::string> keys[3];
};
thread_local LookScope tLook;

void commitBatchedRecords();

// Every other connection may write: the scope's next check looks again. The records of new files that a batch
// holds open on the cache's connection are committed first, or the other connection would wait for them.
SqliteStore open() {
  tLook.store.clear();
  commitBatchedRecords();
  return SqliteStore(storeFile(), kSchema);
}

// The DACL as stored: one ACE a line, "A|D <flags> <mask> <sid>".
std::string encode(const std::vector<Ace>& dacl) {
  std::string out;
  size_t size = 0;
  for (const Ace& a : dacl) size += a.sid.size() + 20;
  out.reserve(size);
  char number[16];
  for (const Ace& a : dacl) {
    out += a.allow ? "A " : "D ";
    out.append(number, std::to_chars(number, number + sizeof number, a.flags).ptr);
    out += ' ';
    out.append(number, std::to_chars(number, number + sizeof number, a.mask).ptr);
    out += ' ';
    out += a.sid;
    out += '\n';
  }
  return out;
}

std::vector<Ace> decode(const std::string& text) {
  std::vector<Ace> out;
  std::istringstream in(text);
  std::string type;
  while (in >> type) {
    Ace a;
    unsigned flags = 0;
    in >> flags >> a.mask >> a.sid;
    a.allow = type == "A";
    a.flags = static_cast<uint8_t>(flags);
    out.push_back(a);
  }
  return out;
}

std::string upper(std::string_view name) { return text::AnsiToUtf8(text::AnsiUpperCase(name)); }

// dacl_present holds the DACL's control bits: 1 present, 2 protected, 4 auto-inherited.
constexpr int64_t kPresentBit = 1;
constexpr int64_t kProtectedBit = 2;
constexpr int64_t kAutoInheritedBit = 4;

int64_t control(const SecurityDescriptor& sd) {
  return (sd.daclPresent ? kPresentBit : 0) | (sd.daclPresent && sd.daclProtected ? kProtectedBit : 0) |
         (sd.daclPresent && sd.daclAutoInherited ? kAutoInheritedBit : 0);
}

// The descriptor in columns owner, dacl_present, dacl from `first` on.
SecurityDescriptor row(const SqliteStore::Statement& q, int first) {
  const int64_t bits = q.integer(first + 1);
  SecurityDescriptor sd{q.text(first), (bits & kPresentBit) != 0, decode(q.text(first + 2))};
  sd.daclProtected = (bits & kProtectedBit) != 0;
  sd.daclAutoInherited = (bits & kAutoInheritedBit) != 0;
  return sd;
}

// One row of the store: the descriptor's owner, control bits and encoded DACL.
struct StoredRow {
  std::string owner;
  int64_t control = 0;
  std::string dacl;
};

StoredRow storedRow(const SecurityDescriptor& sd) { return {sd.owner, control(sd), encode(sd.dacl)}; }

void store(SqliteStore& db, ObjectKind kind, const std::string& key, const StoredRow& row) {
  db.cached("INSERT OR REPLACE INTO descriptor(kind, object, owner, dacl_present, dacl) VALUES(?, ?, ?, ?, ?)")
      .bind(1, static_cast<int64_t>(kind))
      .bind(2, key)
      .bind(3, row.owner)
      .bind(4, row.control)
      .bind(5, row.dacl)
      .run();
}

void store(SqliteStore& db, ObjectKind kind, const std::string& key, const SecurityDescriptor& sd) {
  store(db, kind, key, storedRow(sd));
}

// The canonical path of an existing file or folder from one open of it (the kernel's name of the descriptor),
// instead of a look-up of every component of the path; nothing when it is not there or has no such name.
std::optional<std::string> canonicalOfExisting(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char name[PATH_MAX];
  const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
  ::close(fd);
  if (size <= 0 || static_cast<size_t>(size) >= sizeof name || name[0] != '/') return std::nullopt;
  std::string text(name, static_cast<size_t>(size));
  if (text.ends_with(" (deleted)")) return std::nullopt;
  return text;
}

// As std::filesystem::weakly_canonical: the existing part resolved, the rest appended.
std::string resolvedFileKey(const fs::path& host) {
  if (host.is_absolute()) {
    if (auto key = canonicalOfExisting(host)) return *key;
    const fs::path name = host.filename();
    if (!name.empty() && name != "." && name != "..")
      if (auto folder = canonicalOfExisting(host.parent_path())) return (fs::path(*folder) / name).string();
  }
  std::error_code ec;
  return fs::weakly_canonical(host, ec).string();
}

void rememberKey(const fs::path& host, std::string key) {
  for (size_t i = std::size(tLook.keys) - 1; i > 0; --i) tLook.keys[i] = std::move(tLook.keys[i - 1]);
  tLook.keys[0] = {host.string(), std::move(key)};
}

// Inside one operation an entry it named before has the key found then.
std::string fileKey(const fs::path& host) {
  if (!tLook.depth) return resolvedFileKey(host);
  for (const auto& [path, key] : tLook.keys)
    if (!path.empty() && path == host.native()) return key;
  std::string key = resolvedFileKey(host);
  rememberKey(host, key);
  return key;
}

// The key of an entry this layer has just made at `host`: inside one operation, its folder's key (which the
// operation's check of the folder named) and its name, without a look-up of its own.
std::string newEntryKey(const fs::path& host) {
  if (tLook.depth) {
    // The folder as the layer spells it (a plain path, as the check of the folder named it).
    const std::string_view text = host.native();
    const size_t slash = text.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : text.substr(0, slash);
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    for (const auto& [path, key] : tLook.keys)
      if (!folder.empty() && !path.empty() && path == folder && !name.empty() && name != "." && name != "..")
        return key == "/" ? key + std::string(name) : key + "/" + std::string(name);
  }
  return fileKey(host);
}

// The layers' checks read the descriptors of keys, files and shares from a copy that follows the store's changes,
// and the SIDs of the profile user's token from one that follows the account store's.
struct KeyCache {
  std::mutex mutex;
  StoreWatch watch;
  bool loaded = false;
  fs::path watched;            // the store the watching connection is open on
  uint64_t lookedInBatch = 0;  // the batch transaction (by its number) during which the store was looked at
  StoreWatch accountsWatch;
  uint64_t accountsLookedInBatch = 0;  // as lookedInBatch, for the account store
  fs::path accountsWatched;
  std::string sidsOf;  // the user the SIDs are of, and whether the token was elevated
  std::vector<std::string> sids;
  std::map<std::string, SecurityDescriptor, std::less<>> keys;
  std::map<std::string, SecurityDescriptor, std::less<>> files;
  // What the folders without a list of their own that were asked about take from above (nullopt: nothing).
  // It follows `files`: a change of an entry's list drops what was worked out for it and everything below it.
  struct Passed {
    std::optional<SecurityDescriptor> has;  // the folder's list as its entries inherit from it
    // What it passes on to a file [0] and to a folder [1], once worked out (nullopt: nothing).
    bool worked[2] = {false, false};
    std::optional<SecurityDescriptor> to[2];
  };
  std::map<std::string, Passed, std::less<>> passedToFolders;
  std::map<std::string, SecurityDescriptor, std::less<>> shares;
  std::map<std::string, SecurityDescriptor, std::less<>> services;
  // The records of new files written inside record batches, open on the watching connection.
  BatchedWrites writes{[this] {
    std::lock_guard lock(mutex);
    commitWrites();
  }};
  KeyCache() {
    watch.beforeClose = [this] { commitWrites(); };
  }
  void fileListChanged(const std::string& key) {
    if (key == "/") {
      passedToFolders.clear();
      return;
    }
    passedToFolders.erase(key);
    // The keys below `key` sort together: they begin with key + '/' ('/' + 1 is '0').
    passedToFolders.erase(passedToFolders.lower_bound(key + '/'), passedToFolders.lower_bound(key + '0'));
  }
  // Commits the batched records (the mutex held). When some were lost, the copy is read from the store again.
  void commitWrites() {
    if (!writes.commit()) lostRecords();
  }
  void lostRecords() {
    loaded = false;
    tLook.store.clear();
  }
};

KeyCache& cache() {
  static KeyCache c;
  return c;
}

void commitBatchedRecords() {
  KeyCache& c = cache();
  std::lock_guard lock(c.mutex);
  c.commitWrites();
}

// Loads the cache when the store changed; false when there is no store (nothing is checked then). A store that
// cannot be read (a full disk) leaves the last copy in use.
bool refresh(KeyCache& c) {
  const fs::path& file = storeFile();
  // (The names are compared as spelled: they are all joined the same way, and a miss costs only a look.)
  if (tLook.depth && tLook.store.native() == file.native()) return tLook.storeThere && c.loaded;
  if (tLook.depth) tLook.store = file;
  tLook.storeThere = true;
  // While a batch's write transaction is open on the watching connection, no other connection can commit to the
  // store: one look after it began is enough.
  if (c.loaded && c.writes.open() && c.lookedInBatch == c.writes.transaction() && file.native() == c.watched.native())
    return true;
  try {
    const StoreWatch::Seen seen = c.watch.look(file, kSchema);
    c.watched = seen == StoreWatch::Seen::Missing ? fs::path() : file;
    if (c.writes.open()) c.lookedInBatch = c.writes.transaction();
    if (seen == StoreWatch::Seen::Missing) return tLook.storeThere = c.loaded = false;
    if (seen == StoreWatch::Seen::Unchanged && c.loaded) return true;
    std::map<std::string, SecurityDescriptor, std::less<>> keys, files, shares, services;
    auto q = c.watch.store().prepare("SELECT kind, object, owner, dacl_present, dacl FROM descriptor WHERE kind IN (1, 2, 3, 4)");
    while (q.step()) {
      const int64_t kind = q.integer(0);
      (kind == 1 ? files : kind == 2 ? shares : kind == 3 ? keys : services)[q.text(1)] = row(q, 2);
    }
    c.keys.swap(keys);
    c.files.swap(files);
    c.passedToFolders.clear();
    c.shares.swap(shares);
    c.services.swap(services);
  } catch (const StoreError&) {
    tLook.store.clear();
    return c.loaded;
  }
  c.loaded = true;
  return true;
}

// The descriptor an entry without one of its own takes from the nearest folder (or key) above it that has one:
// the entries that reach it level by level, as a new entry made there would have inherited them; nullopt when
// nothing above holds a list, or the list passes nothing down to it (such an entry has no DACL). `parentOf`
// gives the next name up, empty at the top.
template <class ParentOf>
std::optional<SecurityDescriptor> effectiveOf(const std::map<std::string, SecurityDescriptor, std::less<>>& stored,
                                              const std::string& key, bool leafIsFolder, ParentOf parentOf) {
  if (auto own = stored.find(key); own != stored.end()) return own->second;
  if (stored.empty()) return std::nullopt;
  std::vector<std::string> chain{key};
  for (std::string up = parentOf(key); !up.empty(); up = parentOf(up)) {
    auto found = stored.find(up);
    if (found == stored.end()) {
      chain.push_back(up);
      continue;
    }
    SecurityDescriptor sd = found->second;
    // Nobody recorded who made such an entry: it counts as made by the machine's administrators.
    sd.owner = kAdministratorsSid;
    for (size_t i = chain.size(); i-- > 0;) {
      if (!sd.daclPresent) return std::nullopt;
      sd.dacl = inheritedAces(sd.dacl, i > 0 || leafIsFolder, sd.owner);
      if (sd.dacl.empty()) return std::nullopt;
      sd.daclProtected = false;
      sd.daclAutoInherited = true;
    }
    return sd;
  }
  return std::nullopt;
}

// The folder of a canonical key ("/a/b" -> "/a", "/a" -> "/"), empty for the top.
std::string parentFileKey(const std::string& key) {
  const size_t slash = key.rfind('/');
  if (slash == std::string::npos || key == "/") return std::string();
  return slash == 0 ? std::string("/") : key.substr(0, slash);
}

std::string parentRegistryKey(const std::string& key) {
  const size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// `folder`: whether the entry is a folder, when the caller knows. What the entry's folder has is worked out once
// for all the entries in it (the entries of one folder are usually asked about one after the other).
// The list is the cache's own (nullptr: none); it stays valid while the cache's mutex is held and its lists are
// not changed.
const SecurityDescriptor* effectiveFile(KeyCache& c, const std::string& key, std::optional<bool> folder = std::nullopt) {
  if (auto own = c.files.find(key); own != c.files.end()) return &own->second;
  if (c.files.empty()) return nullptr;
  std::error_code ec;
  const bool isFolder = folder ? *folder : fs::is_directory(key, ec);
  std::string up = parentFileKey(key);
  if (up.empty()) return nullptr;  // the top, without a list of its own
  auto above = c.passedToFolders.find(up);
  if (above == c.passedToFolders.end()) {
    KeyCache::Passed passed;
    passed.has = effectiveOf(c.files, up, true, parentFileKey);
    above = c.passedToFolders.emplace(std::move(up), std::move(passed)).first;
  }
  KeyCache::Passed& passed = above->second;
  std::optional<SecurityDescriptor>& to = passed.to[isFolder];
  if (!passed.worked[isFolder]) {
    // The last step of effectiveOf's walk: what the folder's list passes on to this entry.
    passed.worked[isFolder] = true;
    if (passed.has && passed.has->daclPresent) {
      SecurityDescriptor sd = *passed.has;
      sd.owner = kAdministratorsSid;
      sd.dacl = inheritedAces(sd.dacl, isFolder, sd.owner);
      sd.daclProtected = false;
      sd.daclAutoInherited = true;
      if (!sd.dacl.empty()) to = std::move(sd);
    }
  }
  return to ? &*to : nullptr;
}

std::optional<SecurityDescriptor> effectiveKey(const KeyCache& c, const std::string& key) {
  return effectiveOf(c.keys, key, true, parentRegistryKey);
}

bool allowedFor(const SecurityDescriptor& sd, uint32_t access) {
  return AccessCheck(sd, access, accounts::profileUserSids());
}

// The same with the cache's copy of the user's SIDs (the cache's mutex held).
bool cachedAllowedFor(KeyCache& c, const SecurityDescriptor& sd, uint32_t access) {
  const auto profileView = currentProfileView();
  const Profile& profile = *profileView;
  const std::string user = profile.userSid + (isElevatedAdmin(profile) ? "|elevated" : "");
  try {
    const fs::path& accounts = tAccountsStore.get();
    // A thread inside a record batch reads the user's groups once per batch transaction: a process's token does
    // not follow later changes of its user's groups either.
    const bool batched = inRecordBatch() && c.writes.open();
    const bool looked = (tLook.depth && tLook.accounts.native() == accounts.native()) ||
                        (batched && c.accountsLookedInBatch == c.writes.transaction() &&
                         c.accountsWatched.native() == accounts.native());
    const bool changed = !looked && c.accountsWatch.look(accounts) != StoreWatch::Seen::Unchanged;
    if (tLook.depth && tLook.accounts.native() != accounts.native()) tLook.accounts = accounts;
    if (batched && !looked) {
      c.accountsLookedInBatch = c.writes.transaction();
      c.accountsWatched = accounts;
    }
    if (changed || c.sidsOf != user) {
      c.sids = accounts::profileUserSids();
      c.sidsOf = user;
    }
  } catch (const StoreError&) {
    c.sids = accounts::profileUserSids();
    c.sidsOf.clear();
    tLook.accounts.clear();
  }
  return AccessCheck(sd, access, c.sids);
}

bool inherited(const Ace& a) { return (a.flags & kInheritedAce) != 0; }

// A folder's new list reaches what lies below it, as Windows passes a changed list down: every entry whose own list
// is not protected (and is not "no DACL") keeps its own entries and takes the inherited ones anew from its folder;
// a protected one, and all below it, stay as they are. An entry that held only inherited entries (or had no
// descriptor) and now inherits none keeps an empty list; under a folder without a DACL it has none afterwards.
void propagate(SqliteStore& db, const std::string& folderKey, const SecurityDescriptor& folder) {
  std::map<std::string, SecurityDescriptor> stored;
  // Below the folder: the keys from "<folder>/" up to "<folder>0" ('0' follows '/').
  auto q = db.prepare("SELECT object, owner, dacl_present, dacl FROM descriptor WHERE kind = 1 AND object > ? AND object < ?");
  q.bind(1, folderKey + "/").bind(2, folderKey + "0");
  while (q.step()) stored[q.text(0)] = row(q, 1);
  std::map<std::string, std::optional<SecurityDescriptor>> result = {{folderKey, folder}};
  const std::string creator = defaultDescriptor().owner;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folderKey, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec)) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string key = it->path().string();
    const bool isFolder = it->is_directory(ec);
    const std::optional<SecurityDescriptor>& parent = result[it->path().parent_path().string()];
    auto own = stored.find(key);
    std::optional<SecurityDescriptor> now;
    if (own != stored.end() && (own->second.daclProtected || !own->second.daclPresent)) {
      it.disable_recursion_pending();  // nothing changes there, nor below it
      continue;
    } else {
      SecurityDescriptor sd = own != stored.end() ? own->second : defaultDescriptor();
      // A list that came empty from the folder counts as inherited too: it gives way to what the folder passes on.
      const bool onlyInherited = own == stored.end() || std::any_of(sd.dacl.begin(), sd.dacl.end(), inherited) ||
                                 (sd.dacl.empty() && sd.daclAutoInherited);
      std::erase_if(sd.dacl, inherited);
      if (parent && parent->daclPresent)
        for (Ace& a : inheritedAces(parent->dacl, isFolder, own != stored.end() ? sd.owner : creator))
          sd.dacl.push_back(std::move(a));
      sd.daclPresent = true;
      sd.daclAutoInherited = true;
      // Under a folder with a list, an entry that lived on inherited entries alone and gets none now is left
      // with an empty list, which grants nothing, as on Windows; only under "no DACL" does it go back to none.
      if (!sd.dacl.empty() || !onlyInherited || (parent && parent->daclPresent)) now = std::move(sd);
      if (now)
        store(db, ObjectKind::File, key, *now);
      else if (own != stored.end())
        db.prepare("DELETE FROM descriptor WHERE kind = 1 AND object = ?").bind(1, key).run();
    }
    if (isFolder) result[key] = std::move(now);
  }
}

}  // namespace

SecurityDescriptor defaultDescriptor() {
  SecurityDescriptor sd;
  const auto pView = currentProfileView();
  const Profile& p = *pView;
  sd.owner = isElevatedAdmin(p) ? "S-1-5-32-544" : p.userSid;
  return sd;
}

std::optional<std::string> objectKey(ObjectKind kind, std::string_view name) {
  switch (kind) {
    case ObjectKind::File: {
      auto host = resolveWindowsPath(name);
      std::error_code ec;
      if (!host || !fs::exists(*host, ec)) return std::nullopt;
      return fs::weakly_canonical(*host, ec).string();
    }
    case ObjectKind::RegistryKey: {
      HKEY root = 0;
      std::string sub;
      if (!splitKeyPath(name, &root, &sub)) return std::nullopt;
      HKEY key = 0;
      if (RegOpenKeyEx(root, sub, 0, 0, &key) != kErrorSuccess) return std::nullopt;
      std::string path;
      const long status = RegQueryKeyPath(key, &path);
      RegCloseKey(key);
      if (status != kErrorSuccess) return std::nullopt;
      return path;
    }
    case ObjectKind::Share:
      if (!shares::NetShareGetInfo("", name)) return std::nullopt;
      return upper(name);
    case ObjectKind::Service:
      if (services::state(name) < 0) return std::nullopt;
      return upper(name);
    case ObjectKind::Printer: {
      const auto all = printers();
      if (std::none_of(all.begin(), all.end(), [&](const std::string& p) { return text::AnsiSameText(p, name); }))
        return std::nullopt;
      return upper(name);
    }
  }
  return std::nullopt;
}

std::optional<SecurityDescriptor> GetSecurity(ObjectKind kind, std::string_view name) {
  auto key = objectKey(kind, name);
  if (!key) return std::nullopt;
  if (kind == ObjectKind::File || kind == ObjectKind::RegistryKey) {
    KeyCache& c = cache();
    std::lock_guard lock(c.mutex);
    if (!refresh(c)) return std::nullopt;
    if (kind != ObjectKind::File) return effectiveKey(c, *key);
    const SecurityDescriptor* sd = effectiveFile(c, *key);
    return sd ? std::optional<SecurityDescriptor>(*sd) : std::nullopt;
  }
  SqliteStore db = open();
  auto q = db.prepare("SELECT owner, dacl_present, dacl FROM descriptor WHERE kind = ? AND object = ?");
  q.bind(1, static_cast<int64_t>(kind)).bind(2, *key);
  if (!q.step()) return std::nullopt;
  return row(q, 0);
}

uint32_t SetSecurity(ObjectKind kind, std::string_view name, const SecurityDescriptor& sd) {
  auto key = objectKey(kind, name);
  if (!key) return 2;
  try {
    SqliteStore db = open();
    SqliteStore::Transaction t(db);
    auto q = db.prepare("SELECT owner, dacl_present, dacl FROM descriptor WHERE kind = ? AND object = ?");
    q.bind(1, static_cast<int64_t>(kind)).bind(2, *key);
    if (q.step()) {
      if (!allowedFor(row(q, 0), kWriteDac)) return 5;
    } else if (!isElevatedAdmin(*currentProfileView()) && kind != ObjectKind::File) {
      return 5;
    }
    store(db, kind, *key, sd);
    std::error_code ec;
    if (kind == ObjectKind::File && fs::is_directory(*key, ec)) propagate(db, *key, sd);
    t.commit();
    return 0;
  } catch (const StoreError&) {
    return 1016;
  }
}

bool storeIfMissing(ObjectKind kind, std::string_view name, const SecurityDescriptor& sd) {
  auto key = objectKey(kind, name);
  if (!key) return false;
  try {
    SqliteStore db = open();
    SqliteStore::Transaction t(db);
    auto q = db.prepare("SELECT 1 FROM descriptor WHERE kind = ? AND object = ?");
    q.bind(1, static_cast<int64_t>(kind)).bind(2, *key);
    if (q.step()) return false;
    store(db, kind, *key, sd);
    t.commit();
    return true;
  } catch (const StoreError&) {
    return false;
  }
}

void forgetSecurity(ObjectKind kind, std::string_view name) {
  try {
    SqliteStore db = open();
    db.prepare("DELETE FROM descriptor WHERE kind = ? AND object = ?").bind(1, static_cast<int64_t>(kind)).bind(2, upper(name)).run();
  } catch (const StoreError&) {
  }
}

std::string toSddl(const SecurityDescriptor& sd) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"S-1-5-32-544", "BA"}, {"S-1-5-32-545", "BU"}, {"S-1-5-32-546", "BG"}, {"S-1-5-32-547", "PU"},
      {"S-1-1-0", "WD"},      {"S-1-5-11", "AU"},     {"S-1-5-18", "SY"},     {"S-1-5-4", "IU"},
      {"S-1-3-0", "CO"},      {"S-1-5-19", "LS"},     {"S-1-5-20", "NS"}};
  auto alias = [&](const std::string& sid) {
    for (const auto& [full, a] : kAliases)
      if (sid == full) return std::string(a);
    return sid;
  };
  std::string out = "O:" + alias(sd.owner) + "D:";
  if (!sd.daclPresent) return out + "NO_ACCESS_CONTROL";
  if (sd.daclProtected) out += "P";
  for (const Ace& a : sd.dacl) {
    std::string flags;
    if (a.flags & kObjectInherit) flags += "OI";
    if (a.flags & kContainerInherit) flags += "CI";
    if (a.flags & kNoPropagateInherit) flags += "NP";
    if (a.flags & kInheritOnly) flags += "IO";
    if (a.flags & kInheritedAce) flags += "ID";
    char mask[16];
    std::snprintf(mask, sizeof mask, "0x%x", a.mask);
    out += std::string("(") + (a.allow ? "A" : "D") + ";" + flags + ";" + mask + ";;;" + alias(a.sid) + ")";
  }
  return out;
}

bool AccessCheck(const SecurityDescriptor& sd, uint32_t desired, const std::vector<std::string>& sids) {
  desired &= ~kSynchronize;
  if (!sd.daclPresent || desired == 0) return true;
  auto holds = [&](const std::string& sid) { return std::find(sids.begin(), sids.end(), sid) != sids.end(); };
  uint32_t granted = holds(sd.owner) ? (kReadControl | kWriteDac) : 0;
  uint32_t denied = 0;
  for (const Ace& a : sd.dacl) {
    if ((a.flags & kInheritOnly) || !holds(a.sid)) continue;
    if (a.allow)
      granted |= a.mask & ~denied;
    else
      denied |= a.mask & ~granted;
  }
  return (desired & granted) == desired;
}

bool serviceAccessAllowed(std::string_view name, uint32_t access) {
  KeyCache& c = cache();
  std::lock_guard lock(c.mutex);
  if (!refresh(c) || c.services.empty()) return true;
  auto it = c.services.find(upper(name));
  return it == c.services.end() || cachedAllowedFor(c, it->second, access);
}

bool registryKeyAccessAllowed(std::string_view foldedPhysicalPath, uint32_t access) {
  KeyCache& c = cache();
  std::lock_guard lock(c.mutex);
  if (!refresh(c) || c.keys.empty()) return true;
  // The view flags and the generic and MAXIMUM_ALLOWED bits are not rights a list grants.
  access &= 0x00FFFFFFu & ~0x300u;
  const auto sd = effectiveKey(c, std::string(foldedPhysicalPath));
  return !sd || cachedAllowedFor(c, *sd, access);
}

namespace {

// The share a path goes through when it names one of this machine's own (nullptr otherwise).
const SecurityDescriptor* shareOf(const KeyCache& c, const WindowsPath& via) {
  if (via.drive || c.shares.empty()) return nullptr;
  if (!text::AnsiSameText(via.server, "localhost") && !text::AnsiSameText(via.server, currentProfileView()->computerName))
    return nullptr;
  auto it = c.shares.find(upper(via.share));
  return it == c.shares.end() ? nullptr : &it->second;
}

// Whether a file key names `base` or an entry below it.
bool isAtOrBelow(const std::string& key, const std::string& base) {
  return key == base || (key.starts_with(base) && key.size() > base.size() && key[base.size()] == '/');
}

const SecurityDescriptor* fileOf(const KeyCache& c, const std::string& key) {
  auto it = c.files.find(key);
  return it == c.files.end() ? nullptr : &it->second;
}

}  // namespace

std::vector<Ace> inheritedAces(const std::vector<Ace>& parent, bool folder, const std::string& owner) {
  constexpr const char* kCreatorOwner = "S-1-3-0";
  std::vector<Ace> out;
  for (const Ace& a : parent) {
    const bool toObjects = a.flags & kObjectInherit, toContainers = a.flags & kContainerInherit;
    const bool stopHere = a.flags & kNoPropagateInherit;
    auto add = [&](uint8_t flags) {
      Ace child = a;
      child.flags = static_cast<uint8_t>(flags | kInheritedAce);
      out.push_back(std::move(child));
    };
    if (!folder) {
      if (toObjects) add(0);
      continue;
    }
    // A folder: the entry applies to it when it inherits to containers, and passes further down unless
    // no-propagate ends it here (an object-only entry then only waits, inherit-only, for the folder's files).
    const uint8_t passOn = stopHere ? 0 : static_cast<uint8_t>(a.flags & (kObjectInherit | kContainerInherit));
    if (a.sid == kCreatorOwner) {
      if (toContainers) {
        Ace effective = a;
        effective.sid = owner;
        effective.flags = kInheritedAce;
        out.push_back(std::move(effective));
      }
      if (passOn) add(passOn | kInheritOnly);
      continue;
    }
    if (toContainers) add(passOn);
    else if (toObjects && !stopHere) add(kObjectInherit | kInheritOnly);
  }
  if (!folder)
    for (Ace& a : out)
      if (a.sid == kCreatorOwner) a.sid = owner;
  return out;
}

OneLook::OneLook() { ++tLook.depth; }

void knownFileKey(const fs::path& host, std::string real) {
  if (tLook.depth && real.starts_with('/') && !real.ends_with(" (deleted)")) rememberKey(host, std::move(real));
}

OneLook::~OneLook() {
  if (--tLook.depth == 0) tLook = LookScope{};
}

bool fileAccessAllowed(const WindowsPath& via, const fs::path& host, uint32_t access, std::optional<bool> isFolder) {
  KeyCache& c = cache();
  std::lock_guard lock(c.mutex);
  if (!refresh(c) || (c.files.empty() && c.shares.empty())) return true;
  if (const SecurityDescriptor* share = shareOf(c, via); share && !cachedAllowedFor(c, *share, access))
    return false;
  if (c.files.empty()) return true;
  const std::string key = fileKey(host);
  const SecurityDescriptor* own = effectiveFile(c, key, isFolder);
  if (!own || cachedAllowedFor(c, *own, access)) return true;
  // Deleting is also the folder's to allow (its delete-child right), when that is all the entry refuses.
  if (!(access & kDelete) || !cachedAllowedFor(c, *own, access & ~kDelete)) return false;
  const SecurityDescriptor* folder = effectiveFile(c, parentFileKey(key), true);
  return !folder || cachedAllowedFor(c, *folder, kFileDeleteChild);
}

bool openAllowed(const ResolvedPath& entry, uint32_t access) {
  return entry.exists ? fileAccessAllowed(entry.windows, entry.host, access, entry.isDirectory)
                      : fileAccessAllowed(entry.windows, entry.host.parent_path(), kFileWriteData, true);
}

bool newFileEntry(const fs::path& host, bool folder) {
  KeyCache& c = cache();
  std::lock_guard lock(c.mutex);
  if (!refresh(c) || c.files.empty()) return true;
  const std::string key = newEntryKey(host);
  const bool stale = fileOf(c, key) != nullptr;
  std::optional<SecurityDescriptor> inherited;
  if (const SecurityDescriptor* parent = effectiveFile(c, parentFileKey(key), true); parent && parent->daclPresent) {
    SecurityDescriptor sd = defaultDescriptor();
    sd.daclPresent = true;
    sd.daclAutoInherited = true;
    sd.dacl = inheritedAces(parent->dacl, folder, sd.owner);
    if (!sd.dacl.empty()) inherited = std::move(sd);
  }
  if (!inherited && !stale) return true;
  // Written through the cache's own connection, whose data version its own commits leave as it was, and into
  // the cache as well: the copy stays current without reading the whole store again for every new file.
  SqliteStore* db = &c.watch.store();
  // The record keeps the row as it is written (a commit that is lost writes it again), the cache the list.
  std::optional<StoredRow> row;
  if (inherited) {
    row = storedRow(*inherited);
    c.files[key] = std::move(*inherited);
  } else {
    c.files.erase(key);
  }
  c.fileListChanged(key);
  auto record = [db, key, row = std::move(row)]() {
    try {
      if (row)
        store(*db, ObjectKind::File, key, *row);
      else
        db->cached("DELETE FROM descriptor WHERE kind = 1 AND object = ?").bind(1, key).run();
      return true;
    } catch (const StoreError&) {
      return false;  // not written (a full disk)
    }
  };
  if (c.writes.write(db->handle(), std::move(record))) return true;
  c.lostRecords();  // the copy is read again from what the store holds
  return false;
}

void fileEntryMoved(const fs::path& from, const fs::path& to) {
  std::vector<std::pair<std::string, std::string>> moves;  // old key, new key
  std::vector<std::string> stale;
  {
    KeyCache& c = cache();
    std::lock_guard lock(c.mutex);
    if (!refresh(c) || c.files.empty()) return;
    const std::string fromKey = fileKey(from), toKey = fileKey(to);
    for (auto it = c.files.lower_bound(fromKey); it != c.files.end() && it->first.starts_with(fromKey); ++it)
      if (isAtOrBelow(it->first, fromKey)) moves.emplace_back(it->first, toKey + it->first.substr(fromKey.size()));
    for (auto it = c.files.lower_bound(toKey); it != c.files.end() && it->first.starts_with(toKey); ++it)
      if (isAtOrBelow(it->first, toKey)) stale.push_back(it->first);
  }
  if (moves.empty() && stale.empty()) return;
  try {
    SqliteStore db = open();
    SqliteStore::Transaction t(db);
    for (const std::string& key : stale)
      db.prepare("DELETE FROM descriptor WHERE kind = 1 AND object = ?").bind(1, key).run();
    for (const auto& [from, to] : moves)
      db.prepare("UPDATE descriptor SET object = ? WHERE kind = 1 AND object = ?").bind(1, to).bind(2, from).run();
    t.commit();
  } catch (const StoreError&) {
  }
}

void fileEntryDeleted(const fs::path& host) {
  std::vector<std::string> gone;
  {
    KeyCache& c = cache();
    std::lock_guard lock(c.mutex);
    if (!refresh(c) || c.files.empty()) return;
    const std::string key = fileKey(host);
    for (auto it = c.files.lower_bound(key); it != c.files.end() && it->first.starts_with(key); ++it)
      if (isAtOrBelow(it->first, key)) gone.push_back(it->first);
  }
  if (gone.empty()) return;
  try {
    SqliteStore db = open();
    SqliteStore::Transaction t(db);
    for (const std::string& key : gone)
      db.prepare("DELETE FROM descriptor WHERE kind = 1 AND object = ?").bind(1, key).run();
    t.commit();
  } catch (const StoreError&) {
  }
}

std::vector<std::string> printers() {
  SqliteStore db = open();
  std::vector<std::string> out;
  auto q = db.prepare("SELECT name FROM printer ORDER BY folded");
  while (q.step()) out.push_back(text::Utf8ToAnsi(q.text(0)));
  return out;
}

void addPrinter(std::string_view name) {
  SqliteStore db = open();
  db.prepare("INSERT OR IGNORE INTO printer(folded, name) VALUES(?, ?)").bind(1, upper(name)).bind(2, text::AnsiToUtf8(name)).run();
}

}  // namespace platform::machine::security
