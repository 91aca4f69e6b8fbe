#include "platform/iis/metabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/text/ansi_case.h"

namespace platform::iis {
namespace {

namespace pt = platform::text;

const std::vector<PropertySchema> kSchemas = {
    {"AccessFlags", PropType::Dword, true},
    {"AccessSSLFlags", PropType::Dword, true},
    {"AllowKeepAlive", PropType::Boolean, true},
    {"AnonymousUserName", PropType::String, true},
    {"AppFriendlyName", PropType::String, false},
    {"AppIsolated", PropType::Dword, false},
    {"AppPoolId", PropType::String, true},
    {"AppRoot", PropType::String, false},
    {"AspBufferingOn", PropType::Boolean, true},
    {"AspMaxRequestEntityAllowed", PropType::Dword, true},
    {"AuthFlags", PropType::Dword, true},
    {"ConnectionTimeout", PropType::Dword, true},
    {"ContentIndexed", PropType::Boolean, true},
    {"DefaultDoc", PropType::String, true},
    {"DefaultDocFooter", PropType::String, true},
    {"DirBrowseFlags", PropType::Dword, true},
    {"DontLog", PropType::Boolean, true},
    {"EnableDocFooter", PropType::Boolean, true},
    {"LogType", PropType::Dword, true},
    {"ManagedPipelineMode", PropType::Dword, false},
    {"ManagedRuntimeVersion", PropType::String, false},
    {"MaxConnections", PropType::Dword, true},
    {"MimeMap", PropType::MimeMap, true},
    {"Path", PropType::String, false},
    {"ScriptMaps", PropType::MultiSz, true},
    {"SecureBindings", PropType::MultiSz, false},
    {"ServerAutoStart", PropType::Boolean, false},
    {"ServerBindings", PropType::MultiSz, false},
    {"ServerComment", PropType::String, false},
    {"ServerSize", PropType::Dword, true},
    {"ServerState", PropType::Dword, false},
    {"WebSvcExtRestrictionList", PropType::MultiSz, false},
};

const FlagSchema kFlags[] = {
    {"AccessRead", "AccessFlags", 0x1},          {"AccessWrite", "AccessFlags", 0x2},
    {"AccessExecute", "AccessFlags", 0x4},       {"AccessSource", "AccessFlags", 0x10},
    {"AccessScript", "AccessFlags", 0x200},      {"AuthAnonymous", "AuthFlags", 0x1},
    {"AuthBasic", "AuthFlags", 0x2},             {"AuthNTLM", "AuthFlags", 0x4},
    {"EnableDirBrowsing", "DirBrowseFlags", 0x80000000u}, {"EnableDefaultDoc", "DirBrowseFlags", 0x40000000u},
};

std::string fold(std::string_view s) { return pt::AnsiUpperCase(s); }

[[noreturn]] void fail(int32_t hresult, const std::string& text) { throw MetabaseError(hresult, text); }

// A connection of one call; closed by the destructor.
struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close(db); }
  void exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "the web server store failed";
      sqlite3_free(message);
      fail(kStoreFailed, "web server store: " + text);
    }
  }
};

struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(Db& db, const char* sql) {
    if (sqlite3_prepare_v2(db.db, sql, -1, &s, nullptr) != SQLITE_OK)
      fail(kStoreFailed, std::string("web server store: ") + sqlite3_errmsg(db.db));
  }
  ~Stmt() { sqlite3_finalize(s); }
  Stmt& text(int i, std::string_view v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& blob(int i, const std::string& v) {
    sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& integer(int i, int64_t v) {
    sqlite3_bind_int64(s, i, v);
    return *this;
  }
  bool step() {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(kStoreFailed, std::string("web server store: ") + sqlite3_errmsg(sqlite3_db_handle(s)));
  }
  std::string column(int i) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
  }
  int64_t number(int i) const { return sqlite3_column_int64(s, i); }
};

std::shared_ptr<Db> open(const std::string& file) {
  auto db = std::make_shared<Db>();
  if (sqlite3_open_v2(file.c_str(), &db->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    fail(kStoreFailed, "web server store: cannot open " + file);
  sqlite3_busy_timeout(db->db, 60000);
  db->exec(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS iis_key(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
      " name TEXT NOT NULL, path TEXT NOT NULL, folded TEXT NOT NULL UNIQUE, class TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS iis_key_children ON iis_key(parent, id);"
      "CREATE TABLE IF NOT EXISTS iis_property(key INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,"
      " value BLOB NOT NULL, PRIMARY KEY(key, name));");
  return db;
}

// The calling thread's connection to the store file, kept open between calls (closing the last connection of
// a WAL database checkpoints it). A file made anew under the same name (another machine root) gets a new one.
std::shared_ptr<Db> connect(const std::string& file) {
  struct Cached {
    std::shared_ptr<Db> db;
    dev_t device = 0;
    ino_t inode = 0;
  };
  thread_local std::map<std::string, Cached> connections;
  struct stat info {};
  const bool exists = ::stat(file.c_str(), &info) == 0;
  auto it = connections.find(file);
  if (it != connections.end() && exists && it->second.device == info.st_dev && it->second.inode == info.st_ino)
    return it->second.db;
  auto db = open(file);
  if (::stat(file.c_str(), &info) != 0) fail(kStoreFailed, "web server store: cannot open " + file);
  connections[file] = {db, info.st_dev, info.st_ino};
  return db;
}

// Items are stored joined by NUL characters (an entry cannot hold one).
std::string encode(const Value& v) {
  switch (v.type) {
    case PropType::Dword:
    case PropType::Boolean: return std::to_string(v.number);
    case PropType::String: return v.text;
    default: {
      std::string joined;
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) joined += '\0';
        joined += v.items[i];
      }
      return joined;
    }
  }
}

Value decode(PropType type, const std::string& data, bool empty_list) {
  Value v;
  v.type = type;
  switch (type) {
    case PropType::Dword:
    case PropType::Boolean: v.number = std::stoll(data); break;
    case PropType::String: v.text = data; break;
    default:
      if (empty_list) break;
      for (size_t at = 0;;) {
        const size_t nul = data.find('\0', at);
        v.items.push_back(data.substr(at, nul == std::string::npos ? std::string::npos : nul - at));
        if (nul == std::string::npos) break;
        at = nul + 1;
      }
  }
  return v;
}

std::string parentPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::optional<int64_t> keyId(Db& db, std::string_view path) {
  Stmt s(db, "SELECT id FROM iis_key WHERE folded = ?");
  s.text(1, fold(path));
  if (!s.step()) return std::nullopt;
  return s.number(0);
}

KeyRecord record(const Stmt& s) { return {s.column(0), s.column(1), s.column(2)}; }

}  // namespace

std::string valueText(const Value& value) {
  switch (value.type) {
    case PropType::Dword: return std::to_string(static_cast<int32_t>(value.number));
    case PropType::Boolean: return value.number ? "True" : "False";
    case PropType::String: return value.text;
    default: {
      std::string text;
      for (size_t i = 0; i < value.items.size(); ++i) text += (i ? "$NEWLINE$" : "") + value.items[i];
      return text;
    }
  }
}

const std::vector<PropertySchema>& propertySchemas() { return kSchemas; }

const PropertySchema* findProperty(std::string_view name) {
  for (const auto& s : kSchemas)
    if (pt::SameText(s.name, name)) return &s;
  return nullptr;
}

const FlagSchema* findFlag(std::string_view name) {
  for (const auto& f : kFlags)
    if (pt::SameText(f.name, name)) return &f;
  return nullptr;
}

void checkName(std::string_view name) {
  const bool control = std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
  if (name.empty() || name == "." || name == ".." || control || name.find_first_of("/\\") != std::string_view::npos)
    fail(kBadPathName, "bad metabase name \"" + std::string(name) + "\"");
}

std::string checkedPath(std::string_view path) {
  std::string out;
  std::string_view rest = path;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) fail(kBadPathName, "bad metabase path \"" + std::string(path) + "\"");
  std::vector<std::string_view> parts;
  while (true) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    try {
      checkName(part);
    } catch (const MetabaseError&) {
      fail(kBadPathName, "bad metabase path \"" + std::string(path) + "\"");
    }
    parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (!pt::SameText(parts.front(), "LM")) out = "/LM";
  for (const auto part : parts) out += "/" + std::string(pt::SameText(part, "LM") && out.empty() ? "LM" : part);
  return out;
}

bool webServerInstalled() { return !platform::machine::currentProfile().iisVersion.empty(); }

Metabase Metabase::open() {
  if (!webServerInstalled()) fail(kNotInstalled, "the machine has no web server");
  Metabase store((platform::machine::machineRoot() / "iis.db").string());
  if (!store.find("/LM/W3SVC")) layoutDefaults(platform::machine::currentProfile());
  return store;
}

std::optional<KeyRecord> Metabase::find(std::string_view path) const {
  auto db = connect(file_);
  Stmt s(*db, "SELECT path, name, class FROM iis_key WHERE folded = ?");
  s.text(1, fold(checkedPath(path)));
  if (!s.step()) return std::nullopt;
  return record(s);
}

std::vector<KeyRecord> Metabase::children(std::string_view path) const {
  auto db = connect(file_);
  const auto id = keyId(*db, checkedPath(path));
  if (!id) fail(kPathNotFound, "no metabase key " + std::string(path));
  Stmt s(*db, "SELECT path, name, class FROM iis_key WHERE parent = ? ORDER BY id");
  s.integer(1, *id);
  std::vector<KeyRecord> out;
  while (s.step()) out.push_back(record(s));
  return out;
}

std::map<std::string, Value> Metabase::ownProperties(std::string_view path) const {
  auto db = connect(file_);
  const auto id = keyId(*db, checkedPath(path));
  if (!id) fail(kPathNotFound, "no metabase key " + std::string(path));
  Stmt s(*db, "SELECT name, type, value, length(value) FROM iis_property WHERE key = ? ORDER BY name");
  s.integer(1, *id);
  std::map<std::string, Value> out;
  while (s.step()) {
    const std::string data = s.column(2);
    // An empty list is stored with the marker length -1 in its type's sign (see commit).
    const int64_t type = s.number(1);
    out[s.column(0)] = decode(static_cast<PropType>(type < 0 ? -type : type), data, type < 0);
  }
  return out;
}

std::optional<Value> Metabase::effective(std::string_view path, std::string_view canonical) const {
  const PropertySchema* schema = findProperty(canonical);
  for (std::string at = checkedPath(path); !at.empty(); at = parentPath(at)) {
    if (!find(at)) {
      if (at == checkedPath(path)) fail(kPathNotFound, "no metabase key " + std::string(path));
      continue;
    }
    const auto own = ownProperties(at);
    const auto it = own.find(schema ? schema->name : std::string(canonical));
    if (it != own.end()) return it->second;
    if (!schema || !schema->inherit) break;
  }
  return std::nullopt;
}

void Metabase::commit(std::string_view raw_path, std::string_view className, bool create,
                      const std::map<std::string, Value>& set, const std::vector<std::string>& removed) {
  const std::string path = checkedPath(raw_path);
  auto db = connect(file_);
  db->exec("BEGIN IMMEDIATE");
  try {
    auto id = keyId(*db, path);
    if (create) {
      if (id) fail(kAlreadyExists, "metabase key " + path + " exists");
      const std::string parent = parentPath(path);
      int64_t parent_id = 0;
      if (parent != "/LM") {
        const auto p = keyId(*db, parent);
        if (!p) fail(kPathNotFound, "no metabase key " + parent);
        parent_id = *p;
      }
      Stmt insert(*db, "INSERT INTO iis_key(parent, name, path, folded, class) VALUES(?, ?, ?, ?, ?)");
      insert.integer(1, parent_id).text(2, path.substr(path.rfind('/') + 1)).text(3, path).text(4, fold(path));
      insert.text(5, className);
      insert.step();
      id = sqlite3_last_insert_rowid(db->db);
    } else if (!id) {
      fail(kPathNotFound, "no metabase key " + path);
    }
    for (const auto& [name, value] : set) {
      Stmt put(*db, "INSERT OR REPLACE INTO iis_property(key, name, type, value) VALUES(?, ?, ?, ?)");
      const bool emptyList = (value.type == PropType::MultiSz || value.type == PropType::MimeMap) && value.items.empty();
      const auto type = static_cast<int64_t>(value.type);
      put.integer(1, *id).text(2, name).integer(3, emptyList ? -type : type).blob(4, encode(value));
      put.step();
    }
    for (const auto& name : removed) {
      Stmt del(*db, "DELETE FROM iis_property WHERE key = ? AND name = ?");
      del.integer(1, *id).text(2, name);
      del.step();
    }
    db->exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db->db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void Metabase::remove(std::string_view raw_path) {
  const std::string path = checkedPath(raw_path);
  auto db = connect(file_);
  db->exec("BEGIN IMMEDIATE");
  try {
    if (!keyId(*db, path)) fail(kPathNotFound, "no metabase key " + path);
    const std::string folded = fold(path);
    Stmt props(*db,
               "DELETE FROM iis_property WHERE key IN (SELECT id FROM iis_key WHERE folded = ?1 OR "
               "substr(folded, 1, length(?1) + 1) = ?1 || '/')");
    props.text(1, folded);
    props.step();
    Stmt keys(*db, "DELETE FROM iis_key WHERE folded = ?1 OR substr(folded, 1, length(?1) + 1) = ?1 || '/'");
    keys.text(1, folded);
    keys.step();
    db->exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db->db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

void layoutDefaults(const platform::machine::Profile& profile) {
  if (profile.iisVersion.empty()) return;
  Metabase store((platform::machine::machineRoot() / "iis.db").string());
  const auto ensure = [&](const char* path, const char* cls, std::map<std::string, Value> props) {
    if (!store.find(path)) store.commit(path, cls, true, props);
  };
  const std::string computer = profile.computerName;
  ensure("/LM/W3SVC", "IIsWebService",
         {{"AnonymousUserName", Value::string("IUSR_" + computer)},
          {"AuthFlags", Value::dword(1)},
          {"AccessFlags", Value::dword(1)},
          {"AllowKeepAlive", Value::boolean(true)},
          {"ConnectionTimeout", Value::dword(120)},
          {"DirBrowseFlags", Value::dword(0x4000003E)},
          {"DefaultDoc", Value::string("Default.htm,Default.asp,index.htm,Default.aspx")},
          {"LogType", Value::dword(1)},
          {"DontLog", Value::boolean(false)},
          {"MaxConnections", Value::dword(-1)},
          {"ServerSize", Value::dword(1)},
          {"ContentIndexed", Value::boolean(false)},
          {"EnableDocFooter", Value::boolean(false)},
          {"AppPoolId", Value::string("DefaultAppPool")},
          {"MimeMap", Value::list(PropType::MimeMap, {".htm,text/html", ".html,text/html", ".txt,text/plain",
                                                      ".gif,image/gif", ".jpg,image/jpeg", ".css,text/css",
                                                      ".js,application/x-javascript", ".xml,text/xml"})},
          {"WebSvcExtRestrictionList",
           Value::list(PropType::MultiSz, {"0,*.dll", "0,*.exe", "0," + profile.windowsFolder +
                                                                     "\\system32\\inetsrv\\asp.dll,0,ASP,Active Server Pages"})}});
  ensure("/LM/W3SVC/AppPools", "IIsApplicationPools", {});
  ensure("/LM/W3SVC/AppPools/DefaultAppPool", "IIsApplicationPool", {});
  ensure("/LM/W3SVC/1", "IIsWebServer",
         {{"ServerComment", Value::string("Default Web Site")},
          {"ServerBindings", Value::list(PropType::MultiSz, {":80:"})},
          {"ServerState", Value::dword(2)},
          {"ServerAutoStart", Value::boolean(true)}});
  ensure("/LM/W3SVC/1/Root", "IIsWebVirtualDir",
         {{"Path", Value::string(profile.systemDrive + "\\inetpub\\wwwroot")},
          {"AppRoot", Value::string("/LM/W3SVC/1/Root")},
          {"AppIsolated", Value::dword(2)},
          {"AppFriendlyName", Value::string("Default Application")}});
}

}  // namespace platform::iis
