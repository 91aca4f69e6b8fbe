// Where the SQLite provider finds a "server": a folder whose database files are its databases.
//
// Data Source is read as follows:
//   ":memory:"                      a private in-memory database (Initial Catalog is ignored)
//   an absolute path of a file       that database file (Initial Catalog is ignored)
//   an absolute path of a folder     the server folder itself
//   a server name                    the folder <servers root>/<name>, the name in lower case with "(local)",
//                                    ".", "localhost" and "127.0.0.1" read as "local", a "tcp:" prefix and a
//                                    ",port" suffix dropped and "\" (before an instance name) turned into "$"
//   a Windows path (C:\..., \\host\share\...)  the folder it names in the machine root's file namespace
// The servers root is set with setServersRoot(), else read from the environment variable QEL_SQL_SERVERS, else
// it is <machine root>/sqlservers.
#pragma once

#include <string>
#include <string_view>

namespace platform::db {

void setServersRoot(std::string folder);  // empty restores the default
std::string serversRoot();

struct SqliteTarget {
  std::string folder;  // the server folder; empty for a file or memory target
  std::string file;    // the database file, or ":memory:"
};

// The folder <servers root>/<name> that a server name names (existing or not); "" for a name that cannot be one.
std::string serverFolderOf(std::string_view serverName);
// Resolves Data Source and Initial Catalog to a database; throws DbError when the server does not exist or the
// names are not acceptable (a catalog name may not hold a path separator or be "." or "..").
SqliteTarget resolveSqliteTarget(std::string_view dataSource, std::string_view catalog);
// The file of another database of the same server folder (for "use" and "create database").
std::string databaseFile(const std::string& folder, std::string_view catalog);

}  // namespace platform::db
