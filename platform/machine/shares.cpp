#include "platform/machine/shares.h"

#include <filesystem>

#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/sqlite_store.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"

namespace platform::machine::shares {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS share(
  folded TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  path TEXT NOT NULL,
  remark TEXT NOT NULL DEFAULT '',
  type INTEGER NOT NULL DEFAULT 0,
  permissions INTEGER NOT NULL DEFAULT 0,
  max_uses INTEGER NOT NULL DEFAULT 4294967295);
)";

SqliteStore open() { return SqliteStore(machineRoot() / "shares.db", kSchema); }

std::string folded(std::string_view name) { return text::AnsiToUtf8(text::AnsiUpperCase(name)); }

bool localServer(std::string_view server) {
  std::string s(server);
  if (s.starts_with("\\\\")) s = s.substr(2);
  return s.empty() || s == "." || text::SameText(s, "localhost") || text::SameText(s, currentProfile().computerName);
}

bool validShareName(std::string_view name) {
  return !name.empty() && name.size() <= 80 && name.find_first_of("\\/:*?\"<>|") == std::string_view::npos &&
         name != "." && name != "..";
}

// The namespace's folders of this machine's two server names.
std::vector<fs::path> serverFolders() {
  return {machineRoot() / "unc" / text::AnsiToUtf8(currentProfile().computerName), machineRoot() / "unc" / "localhost"};
}

void unlink(std::string_view name) {
  std::error_code ec;
  for (const fs::path& server : serverFolders())
    for (const auto& entry : fs::directory_iterator(server, ec))
      if (text::AnsiSameText(text::Utf8ToAnsi(entry.path().filename().string()), name) && entry.is_symlink())
        fs::remove(entry.path(), ec);
}

bool link(std::string_view name, const fs::path& folder) {
  unlink(name);
  for (const fs::path& server : serverFolders()) {
    std::error_code ec;
    fs::create_directories(server, ec);
    const fs::path at = server / text::AnsiToUtf8(name);
    fs::create_directory_symlink(folder.lexically_relative(server), at, ec);
    if (ec) return false;
  }
  return true;
}

ShareInfo row(const SqliteStore::Statement& q) {
  ShareInfo s;
  s.name = text::Utf8ToAnsi(q.text(0));
  s.path = text::Utf8ToAnsi(q.text(1));
  s.remark = text::Utf8ToAnsi(q.text(2));
  s.type = static_cast<uint32_t>(q.integer(3));
  s.permissions = static_cast<uint32_t>(q.integer(4));
  s.maxUses = static_cast<uint32_t>(q.integer(5));
  return s;
}

constexpr const char* kColumns = "SELECT name, path, remark, type, permissions, max_uses FROM share ";

}  // namespace

uint32_t NetShareAdd(std::string_view server, const ShareInfo& share) {
  if (!localServer(server)) return 53;
  if (!isElevatedAdmin(currentProfile())) return 5;
  if (!validShareName(share.name) || share.path.empty()) return 87;
  auto host = resolveWindowsPath(share.path);
  std::error_code ec;
  if (!host || !fs::is_directory(*host, ec)) return kNerrUnknownDevDir;
  try {
    SqliteStore db = open();
    SqliteStore::Transaction t(db);
    auto exists = db.prepare("SELECT 1 FROM share WHERE folded = ?");
    exists.bind(1, folded(share.name));
    if (exists.step()) return kNerrDuplicateShare;
    db.prepare("INSERT INTO share(folded, name, path, remark, type, permissions, max_uses) VALUES(?, ?, ?, ?, ?, ?, ?)")
        .bind(1, folded(share.name))
        .bind(2, text::AnsiToUtf8(share.name))
        .bind(3, text::AnsiToUtf8(share.path))
        .bind(4, text::AnsiToUtf8(share.remark))
        .bind(5, static_cast<int64_t>(share.type))
        .bind(6, static_cast<int64_t>(share.permissions))
        .bind(7, static_cast<int64_t>(share.maxUses))
        .run();
    if (!link(share.name, fs::weakly_canonical(*host, ec))) {
      unlink(share.name);
      return 5;
    }
    t.commit();
    return 0;
  } catch (const StoreError&) {
    return 1016;
  }
}

uint32_t NetShareDel(std::string_view server, std::string_view name) {
  if (!localServer(server)) return 53;
  if (!isElevatedAdmin(currentProfile())) return 5;
  try {
    SqliteStore db = open();
    db.prepare("DELETE FROM share WHERE folded = ?").bind(1, folded(name)).run();
    if (db.changes() == 0) return kNerrNetNameNotFound;
    unlink(name);
    return 0;
  } catch (const StoreError&) {
    return 1016;
  }
}

std::optional<ShareInfo> NetShareGetInfo(std::string_view server, std::string_view name) {
  if (!localServer(server)) return std::nullopt;
  SqliteStore db = open();
  auto q = db.prepare(std::string(kColumns) + "WHERE folded = ?");
  q.bind(1, folded(name));
  if (!q.step()) return std::nullopt;
  return row(q);
}

std::vector<ShareInfo> NetShareEnum() {
  SqliteStore db = open();
  std::vector<ShareInfo> out;
  auto q = db.prepare(std::string(kColumns) + "ORDER BY folded");
  while (q.step()) out.push_back(row(q));
  return out;
}

}  // namespace platform::machine::shares
