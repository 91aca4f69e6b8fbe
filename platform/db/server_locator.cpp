#include "platform/db/server_locator.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/db/db_error.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"

namespace platform::db {
namespace {

std::mutex gMutex;
std::string gRoot;

namespace fs = std::filesystem;

[[noreturn]] void noServer(std::string_view name) {
  throw DbError(error_number::kFail, kSourceSqlite,
                "SQL Server does not exist or access denied: \"" + std::string(name) + "\"");
}

bool isWindowsPath(std::string_view s) {
  return (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') ||
         (s.size() >= 2 && s[0] == '\\' && s[1] == '\\');
}

std::string lower(std::string_view s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void setServersRoot(std::string folder) {
  std::lock_guard lock(gMutex);
  gRoot = std::move(folder);
}

std::string serversRoot() {
  {
    std::lock_guard lock(gMutex);
    if (!gRoot.empty()) return gRoot;
  }
  if (const char* env = std::getenv("QEL_SQL_SERVERS"); env && *env) return env;
  return (platform::machine::machineRoot() / "sqlservers").string();
}

std::string databaseFile(const std::string& folder, std::string_view catalog) {
  std::string name(catalog);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw DbError(error_number::kInvalidArgument, kSourceSqlite, "Invalid database name \"" + name + "\"");
  return (fs::path(folder) / (lower(name) + ".db")).string();
}

std::string serverFolderOf(std::string_view serverName) {
  std::string name = lower(serverName);
  if (name.rfind("tcp:", 0) == 0) name.erase(0, 4);
  if (auto comma = name.find(','); comma != std::string::npos) name.erase(comma);
  std::string instance;
  if (auto slash = name.find('\\'); slash != std::string::npos) {
    instance = name.substr(slash + 1);
    name.erase(slash);
  }
  if (name.empty() || name == "(local)" || name == "." || name == "localhost" || name == "127.0.0.1") name = "local";
  if (!instance.empty()) name += "$" + instance;
  if (name.find('/') != std::string::npos || name == ".." || name.find('\\') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return {};
  return (fs::path(serversRoot()) / name).string();
}

SqliteTarget resolveSqliteTarget(std::string_view dataSource, std::string_view catalog) {
  std::string ds(dataSource);
  if (ds == ":memory:") return {"", ":memory:"};
  std::string folder;
  if (isWindowsPath(ds)) {
    auto host = platform::machine::resolveWindowsPath(platform::text::Utf8ToAnsi(ds));
    if (!host) noServer(ds);
    ds = host->string();
  }
  if (!ds.empty() && ds.front() == '/') {
    std::error_code ec;
    if (fs::is_regular_file(ds, ec)) return {"", ds};
    if (!fs::is_directory(ds, ec)) {
      auto ext = fs::path(ds).extension().string();
      if (ext == ".db" || ext == ".sqlite" || ext == ".sqlite3") return {"", ds};  // a new database file
      noServer(ds);
    }
    folder = ds;
  } else {
    folder = serverFolderOf(ds);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) noServer(ds);
  }
  return {folder, databaseFile(folder, catalog.empty() ? std::string_view("master") : catalog)};
}

}  // namespace platform::db
