#include "platform/machine/accounts.h"

#include <crypt.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/sqlite_store.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"

namespace platform::machine::accounts {

namespace {

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS account(
  sid TEXT PRIMARY KEY,
  kind INTEGER NOT NULL,
  name TEXT NOT NULL,
  folded TEXT NOT NULL UNIQUE,
  full_name TEXT NOT NULL DEFAULT '',
  comment TEXT NOT NULL DEFAULT '',
  flags INTEGER NOT NULL DEFAULT 0,
  expires INTEGER NOT NULL DEFAULT 4294967295,
  password_hash TEXT);
CREATE TABLE IF NOT EXISTS member(
  group_sid TEXT NOT NULL,
  member_sid TEXT NOT NULL,
  PRIMARY KEY(group_sid, member_sid));
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)";

constexpr int kKindUser = 1;
constexpr int kKindGroup = 4;

struct Builtin {
  int rid;
  const char* english;
  const char* german;  // UTF-8
};

constexpr Builtin kBuiltinGroups[] = {
    {544, "Administrators", "Administratoren"},
    {545, "Users", "Benutzer"},
    {546, "Guests", "Gäste"},
    {547, "Power Users", "Hauptbenutzer"},
    {551, "Backup Operators", "Sicherungs-Operatoren"},
    {552, "Replicator", "Replikations-Operator"},
    {555, "Remote Desktop Users", "Remotedesktopbenutzer"},
    {556, "Network Configuration Operators", "Netzwerkkonfigurations-Operatoren"},
    {558, "Performance Monitor Users", "Leistungsüberwachungsbenutzer"},
    {559, "Performance Log Users", "Leistungsprotokollbenutzer"},
    {562, "Distributed COM Users", "Distributed COM-Benutzer"},
    {569, "Cryptographic Operators", "Kryptografie-Operatoren"},
    {573, "Event Log Readers", "Ereignisprotokollleser"},
};

struct WellKnown {
  const char* sid;
  const char* english;
  const char* german;
  bool ntAuthority;  // domain NT AUTHORITY, else none
};

constexpr WellKnown kWellKnown[] = {
    {"S-1-1-0", "Everyone", "Jeder", false},
    {"S-1-3-0", "CREATOR OWNER", "ERSTELLER-BESITZER", false},
    {"S-1-5-4", "INTERACTIVE", "INTERAKTIV", true},
    {"S-1-5-11", "Authenticated Users", "Authentifizierte Benutzer", true},
    {"S-1-5-18", "SYSTEM", "SYSTEM", true},
    {"S-1-5-19", "LOCAL SERVICE", "LOKALER DIENST", true},
    {"S-1-5-20", "NETWORK SERVICE", "NETZWERKDIENST", true},
};

bool german() { return currentProfileView()->languageId == 1031; }

std::string localized(const char* english, const char* germanUtf8) {
  return german() ? text::Utf8ToAnsi(germanUtf8) : std::string(english);
}

std::string builtinDomain() { return localized("BUILTIN", "VORDEFINIERT"); }
std::string ntAuthority() { return localized("NT AUTHORITY", "NT-AUTORITÄT"); }
std::string computer() { return currentProfileView()->computerName; }

std::string folded(std::string_view ansiName) { return text::AnsiToUtf8(text::AnsiUpperCase(ansiName)); }

bool localServer(std::string_view server) {
  std::string s(server);
  if (s.starts_with("\\\\")) s = s.substr(2);
  return s.empty() || s == "." || text::SameText(s, "localhost") || text::SameText(s, computer());
}

bool elevated() { return isElevatedAdmin(*currentProfileView()); }

std::filesystem::path storeFile() { return machineRoot() / "accounts.db"; }

std::string ridSid(int rid) { return machineSid() + "-" + std::to_string(rid); }

std::string hashPassword(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) throw StoreError("No salt for the password.");
  crypt_data data{};
  const char* hash = crypt_r(std::string(password).c_str(), salt, &data);
  if (!hash || hash[0] == '*') throw StoreError("The password could not be hashed.");
  return hash;
}

void addMember(SqliteStore& db, const std::string& group, const std::string& member) {
  db.prepare("INSERT OR IGNORE INTO member(group_sid, member_sid) VALUES(?, ?)").bind(1, group).bind(2, member).run();
}

void putUser(SqliteStore& db, const std::string& sid, std::string_view name, uint32_t flags) {
  db.prepare(
        "INSERT INTO account(sid, kind, name, folded, flags) VALUES(?1, 1, ?2, ?3, ?4) "
        "ON CONFLICT(sid) DO UPDATE SET name = ?2, folded = ?3")
      .bind(1, sid)
      .bind(2, text::AnsiToUtf8(name))
      .bind(3, folded(name))
      .bind(4, static_cast<int64_t>(flags))
      .run();
}

// The profile user and Guest, with their groups, in a new store.
void seed(SqliteStore& db) {
  auto check = db.prepare("SELECT value FROM meta WHERE key = 'seeded'");
  if (check.step()) return;
  SqliteStore::Transaction t(db);
  const auto pView = currentProfileView();
  const Profile& p = *pView;
  putUser(db, p.userSid, p.userName, kUfScript | kUfNormalAccount | kUfDontExpirePasswd);
  addMember(db, "S-1-5-32-545", p.userSid);
  if (p.administrator) addMember(db, "S-1-5-32-544", p.userSid);
  const std::string guest = ridSid(501);
  if (guest != p.userSid && !text::SameText(p.userName, "Guest")) {
    putUser(db, guest, german() ? text::Utf8ToAnsi("Gast") : "Guest",
            kUfScript | kUfNormalAccount | kUfAccountDisable | kUfDontExpirePasswd | kUfPasswdCantChange);
    addMember(db, "S-1-5-32-546", guest);
  }
  db.exec("INSERT OR REPLACE INTO meta(key, value) VALUES('seeded', '1')");
  t.commit();
}

struct Store {
  SqliteStore db{storeFile(), kSchema};
  Store() { seed(db); }
};

const Builtin* builtinByRid(int rid) {
  for (const auto& b : kBuiltinGroups)
    if (b.rid == rid) return &b;
  return nullptr;
}

std::optional<Account> builtinBySid(std::string_view sid) {
  if (!sid.starts_with("S-1-5-32-")) return std::nullopt;
  const Builtin* b = builtinByRid(std::atoi(std::string(sid.substr(9)).c_str()));
  if (!b) return std::nullopt;
  Account a;
  a.sid = sid;
  a.name = localized(b->english, b->german);
  a.domain = builtinDomain();
  a.use = SidUse::Alias;
  return a;
}

std::optional<Account> wellKnownBySid(std::string_view sid) {
  for (const auto& w : kWellKnown)
    if (sid == w.sid) {
      Account a;
      a.sid = w.sid;
      a.name = localized(w.english, w.german);
      a.domain = w.ntAuthority ? ntAuthority() : "";
      a.use = SidUse::WellKnownGroup;
      return a;
    }
  return std::nullopt;
}

Account rowAccount(const SqliteStore::Statement& q) {
  Account a;
  a.sid = q.text(0);
  a.use = q.integer(1) == kKindUser ? SidUse::User : SidUse::Alias;
  a.name = text::Utf8ToAnsi(q.text(2));
  a.fullName = text::Utf8ToAnsi(q.text(3));
  a.comment = text::Utf8ToAnsi(q.text(4));
  a.flags = static_cast<uint32_t>(q.integer(5));
  a.accountExpires = static_cast<uint32_t>(q.integer(6));
  a.domain = computer();
  return a;
}

constexpr const char* kColumns = "SELECT sid, kind, name, full_name, comment, flags, expires FROM account ";

std::optional<Account> storedByName(Store& s, std::string_view name) {
  auto q = s.db.prepare(std::string(kColumns) + "WHERE folded = ?");
  q.bind(1, folded(name));
  if (!q.step()) return std::nullopt;
  return rowAccount(q);
}

std::optional<Account> storedBySid(Store& s, std::string_view sid) {
  auto q = s.db.prepare(std::string(kColumns) + "WHERE sid = ?");
  q.bind(1, sid);
  if (!q.step()) return std::nullopt;
  return rowAccount(q);
}

// Any account of the machine by SID: builtin groups, well-known accounts, users and local groups.
std::optional<Account> anyBySid(Store& s, std::string_view sid) {
  if (auto b = builtinBySid(sid)) return b;
  if (auto w = wellKnownBySid(sid)) return w;
  return storedBySid(s, sid);
}

// A name that a builtin group or well-known account has in the machine's language.
std::optional<Account> fixedByName(std::string_view name) {
  for (const auto& b : kBuiltinGroups)
    if (text::AnsiSameText(name, localized(b.english, b.german))) return builtinBySid("S-1-5-32-" + std::to_string(b.rid));
  for (const auto& w : kWellKnown)
    if (text::AnsiSameText(name, localized(w.english, w.german))) return wellKnownBySid(w.sid);
  return std::nullopt;
}

bool validName(std::string_view name) {
  if (name.empty() || name.size() > 20) return false;
  if (name.find_first_of("\"/\\[]:;|=,+*?<>") != std::string_view::npos) return false;
  if (std::all_of(name.begin(), name.end(), [](char c) { return c == '.' || c == ' '; })) return false;
  return true;
}

int64_t nextRid(Store& s) {
  auto q = s.db.prepare("SELECT value FROM meta WHERE key = 'next_rid'");
  int64_t rid = q.step() ? std::stoll(q.text(0)) : 1000;
  s.db.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES('next_rid', ?)").bind(1, std::to_string(rid + 1)).run();
  return rid;
}

template <class F>
uint32_t guarded(F&& body) {
  try {
    return body();
  } catch (const StoreError&) {
    return 1016;  // the store failed
  }
}

uint32_t precheck(std::string_view server) {
  if (!localServer(server)) return kErrorBadNetPath;
  if (!elevated()) return 5;
  return 0;
}

bool fail(uint32_t code) {
  SetLastError(code);
  return false;
}

}  // namespace

std::string machineSid() {
  const std::string user = currentProfileView()->userSid;
  const auto last = user.rfind('-');
  return last == std::string::npos ? user : user.substr(0, last);
}

std::string builtinGroupName(int rid, uint16_t languageId) {
  const Builtin* b = builtinByRid(rid);
  if (!b) return {};
  return languageId == 1031 ? text::Utf8ToAnsi(b->german) : std::string(b->english);
}

uint32_t NetUserAdd(std::string_view server, const UserInfo& user) {
  if (uint32_t e = precheck(server)) return e;
  if (!validName(user.name)) return kNerrBadUsername;
  return guarded([&]() -> uint32_t {
    Store s;
    SqliteStore::Transaction t(s.db);
    if (auto existing = storedByName(s, user.name))
      return existing->use == SidUse::User ? kNerrUserExists : kNerrGroupExists;
    if (fixedByName(user.name)) return kNerrGroupExists;
    const std::string sid = ridSid(static_cast<int>(nextRid(s)));
    s.db.prepare(
          "INSERT INTO account(sid, kind, name, folded, full_name, comment, flags, expires, password_hash) "
          "VALUES(?, 1, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, sid)
        .bind(2, text::AnsiToUtf8(user.name))
        .bind(3, folded(user.name))
        .bind(4, text::AnsiToUtf8(user.fullName))
        .bind(5, text::AnsiToUtf8(user.comment))
        .bind(6, static_cast<int64_t>(user.flags | kUfNormalAccount))
        .bind(7, static_cast<int64_t>(user.accountExpires))
        .bind(8, hashPassword(user.password))
        .run();
    addMember(s.db, "S-1-5-32-545", sid);  // every new local user is in Users
    t.commit();
    return 0;
  });
}

uint32_t NetUserDel(std::string_view server, std::string_view name) {
  if (uint32_t e = precheck(server)) return e;
  return guarded([&]() -> uint32_t {
    Store s;
    SqliteStore::Transaction t(s.db);
    auto a = storedByName(s, name);
    if (!a || a->use != SidUse::User) return kNerrUserNotFound;
    s.db.prepare("DELETE FROM member WHERE member_sid = ?").bind(1, a->sid).run();
    s.db.prepare("DELETE FROM account WHERE sid = ?").bind(1, a->sid).run();
    t.commit();
    return 0;
  });
}

uint32_t NetLocalGroupAdd(std::string_view server, std::string_view name, std::string_view comment) {
  if (uint32_t e = precheck(server)) return e;
  if (!validName(name) && !(name.size() > 20 && name.size() <= 256)) return kNerrBadUsername;
  return guarded([&]() -> uint32_t {
    Store s;
    SqliteStore::Transaction t(s.db);
    if (auto existing = storedByName(s, name))
      return existing->use == SidUse::User ? kNerrUserExists : kErrorAliasExists;
    if (fixedByName(name)) return kErrorAliasExists;
    const std::string sid = ridSid(static_cast<int>(nextRid(s)));
    s.db.prepare("INSERT INTO account(sid, kind, name, folded, comment) VALUES(?, 4, ?, ?, ?)")
        .bind(1, sid)
        .bind(2, text::AnsiToUtf8(name))
        .bind(3, folded(name))
        .bind(4, text::AnsiToUtf8(comment))
        .run();
    t.commit();
    return 0;
  });
}

uint32_t NetLocalGroupDel(std::string_view server, std::string_view name) {
  if (uint32_t e = precheck(server)) return e;
  if (fixedByName(name)) return kErrorSpecialAccount;
  return guarded([&]() -> uint32_t {
    Store s;
    SqliteStore::Transaction t(s.db);
    auto a = storedByName(s, name);
    if (!a || a->use != SidUse::Alias) return kNerrGroupNotFound;
    s.db.prepare("DELETE FROM member WHERE group_sid = ? OR member_sid = ?").bind(1, a->sid).bind(2, a->sid).run();
    s.db.prepare("DELETE FROM account WHERE sid = ?").bind(1, a->sid).run();
    t.commit();
    return 0;
  });
}

uint32_t NetLocalGroupAddMembers(std::string_view server, std::string_view group,
                                 const std::vector<std::string>& memberSids) {
  if (uint32_t e = precheck(server)) return e;
  return guarded([&]() -> uint32_t {
    Store s;
    SqliteStore::Transaction t(s.db);
    std::optional<Account> g = fixedByName(group);
    if (!g || g->use != SidUse::Alias) g = storedByName(s, group);
    if (!g || g->use != SidUse::Alias) return kNerrGroupNotFound;
    for (const std::string& member : memberSids) {
      auto m = anyBySid(s, member);
      if (!m || m->sid == g->sid) return kErrorNoSuchMember;
      auto already = s.db.prepare("SELECT 1 FROM member WHERE group_sid = ? AND member_sid = ?");
      already.bind(1, g->sid).bind(2, member);
      if (already.step()) return kErrorMemberInAlias;
      addMember(s.db, g->sid, member);
    }
    t.commit();
    return 0;
  });
}

bool LookupAccountName(std::string_view system, std::string_view name, std::string* sid, std::string* domain,
                       SidUse* use) {
  if (!localServer(system)) return fail(kErrorBadNetPath);
  std::string_view prefix, bare = name;
  if (auto slash = name.find('\\'); slash != std::string_view::npos) {
    prefix = name.substr(0, slash);
    bare = name.substr(slash + 1);
  }
  std::optional<Account> found;
  try {
    Store s;
    if (prefix.empty() || text::AnsiSameText(prefix, builtinDomain()) || text::AnsiSameText(prefix, ntAuthority()))
      found = fixedByName(bare);
    if (found && !prefix.empty() && !text::AnsiSameText(prefix, found->domain)) found.reset();
    if (!found && (prefix.empty() || text::SameText(prefix, computer()))) found = storedByName(s, bare);
    if (!found && prefix.empty() && text::SameText(bare, computer())) {
      Account domainAccount;
      domainAccount.sid = machineSid();
      domainAccount.name = domainAccount.domain = computer();
      domainAccount.use = SidUse::Domain;
      found = domainAccount;
    }
  } catch (const StoreError&) {
    return fail(1016);
  }
  if (!found) return fail(kErrorNoneMapped);
  if (sid) *sid = found->sid;
  if (domain) *domain = found->domain;
  if (use) *use = found->use;
  SetLastError(0);
  return true;
}

bool LookupAccountSid(std::string_view system, std::string_view sidText, std::string* name, std::string* domain,
                      SidUse* use) {
  if (!localServer(system)) return fail(kErrorBadNetPath);
  std::string sid;
  if (!ConvertStringSidToSid(sidText, &sid)) return false;
  std::optional<Account> found;
  try {
    Store s;
    found = anyBySid(s, sid);
  } catch (const StoreError&) {
    return fail(1016);
  }
  if (!found) return fail(kErrorNoneMapped);
  if (name) *name = found->name;
  if (domain) *domain = found->domain;
  if (use) *use = found->use;
  SetLastError(0);
  return true;
}

bool ConvertStringSidToSid(std::string_view text, std::string* sid) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"BA", "S-1-5-32-544"}, {"BU", "S-1-5-32-545"}, {"BG", "S-1-5-32-546"}, {"PU", "S-1-5-32-547"},
      {"WD", "S-1-1-0"},      {"AU", "S-1-5-11"},     {"SY", "S-1-5-18"},     {"IU", "S-1-5-4"},
      {"CO", "S-1-3-0"},      {"LS", "S-1-5-19"},     {"NS", "S-1-5-20"}};
  for (const auto& [alias, full] : kAliases)
    if (text == alias) {
      if (sid) *sid = full;
      return true;
    }
  // S-1-<authority>-<sub>...: revision 1, up to 15 sub-authorities, decimal numbers of 32 bits (48 for the
  // authority).
  if (text.size() < 5 || !(text[0] == 'S' || text[0] == 's') || text.substr(1, 3) != "-1-") return fail(kErrorInvalidSid);
  std::string out = "S-1";
  size_t at = 4;
  int parts = 0;
  while (at <= text.size()) {
    size_t end = text.find('-', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(at, end - at);
    if (part.empty() || part.size() > 15 || !std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return fail(kErrorInvalidSid);
    const unsigned long long v = std::stoull(std::string(part));
    if (v > (parts == 0 ? 0xFFFFFFFFFFFFull : 0xFFFFFFFFull)) return fail(kErrorInvalidSid);
    out += "-" + std::to_string(v);
    ++parts;
    at = end + 1;
  }
  if (parts < 1 || parts > 16) return fail(kErrorInvalidSid);
  if (sid) *sid = out;
  SetLastError(0);
  return true;
}

std::vector<Account> users() {
  Store s;
  std::vector<Account> out;
  auto q = s.db.prepare(std::string(kColumns) + "WHERE kind = 1 ORDER BY folded");
  while (q.step()) out.push_back(rowAccount(q));
  return out;
}

std::vector<Account> groups() {
  std::vector<Account> out;
  for (const auto& b : kBuiltinGroups) out.push_back(*builtinBySid("S-1-5-32-" + std::to_string(b.rid)));
  Store s;
  auto q = s.db.prepare(std::string(kColumns) + "WHERE kind = 4 ORDER BY folded");
  while (q.step()) out.push_back(rowAccount(q));
  return out;
}

std::vector<std::string> membersOf(std::string_view groupSid) {
  Store s;
  std::vector<std::string> out;
  auto q = s.db.prepare("SELECT member_sid FROM member WHERE group_sid = ? ORDER BY rowid");
  q.bind(1, groupSid);
  // An administrator's token that is not elevated holds Administrators for deny entries only: no list grants
  // it anything through that group.
  const bool adminsEnabled = isElevatedAdmin(*currentProfileView());
  while (q.step())
    if (adminsEnabled || q.text(0) != "S-1-5-32-544") out.push_back(q.text(0));
  return out;
}

bool isMember(std::string_view accountSid, std::string_view groupSid) {
  Store s;
  auto q = s.db.prepare("SELECT 1 FROM member WHERE group_sid = ? AND member_sid = ?");
  q.bind(1, groupSid).bind(2, accountSid);
  return q.step();
}

std::vector<std::string> profileUserSids() {
  const std::string user = currentProfileView()->userSid;
  std::vector<std::string> out = {user, "S-1-1-0", "S-1-5-4", "S-1-5-11"};
  Store s;
  auto q = s.db.prepare("SELECT group_sid FROM member WHERE member_sid = ?");
  q.bind(1, user);
  // An administrator's token that is not elevated holds Administrators for deny entries only: no list grants
  // it anything through that group.
  const bool adminsEnabled = isElevatedAdmin(*currentProfileView());
  while (q.step())
    if (adminsEnabled || q.text(0) != "S-1-5-32-544") out.push_back(q.text(0));
  return out;
}

bool checkPassword(std::string_view name, std::string_view password) {
  Store s;
  auto q = s.db.prepare("SELECT password_hash FROM account WHERE folded = ? AND kind = 1");
  q.bind(1, folded(name));
  if (!q.step() || q.isNull(0)) return false;
  const std::string stored = q.text(0);
  crypt_data data{};
  const char* hash = crypt_r(std::string(password).c_str(), stored.c_str(), &data);
  return hash && stored == hash;
}

void syncProfileUser() {
  Store s;
  SqliteStore::Transaction t(s.db);
  const auto pView = currentProfileView();
  const Profile& p = *pView;
  s.db.prepare("DELETE FROM account WHERE folded = ? AND sid <> ?").bind(1, folded(p.userName)).bind(2, p.userSid).run();
  putUser(s.db, p.userSid, p.userName, kUfScript | kUfNormalAccount | kUfDontExpirePasswd);
  addMember(s.db, "S-1-5-32-545", p.userSid);
  if (p.administrator)
    addMember(s.db, "S-1-5-32-544", p.userSid);
  else
    s.db.prepare("DELETE FROM member WHERE group_sid = 'S-1-5-32-544' AND member_sid = ?").bind(1, p.userSid).run();
  t.commit();
}

}  // namespace platform::machine::accounts
