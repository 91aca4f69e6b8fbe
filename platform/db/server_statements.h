// The SQL Server statements that installers send to look at or change a server rather than a database ("use",
// "create database", "sp_helpdb", the compatibility level, the object test, the linked-server queries and
// procedures). Providers whose engine has none of them (SQLite, PostgreSQL behind a SQL Server name) recognise
// them here and answer them themselves; every name and value comes out of the SQL text unquoted, so that the
// provider can hand it on as a bound value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/provider.h"

namespace platform::db {

struct ServerStatement {
  enum class Kind {
    Use,                   // use Name / use [Name]
    CreateDatabase,        // create database Name
    HelpDb,                // [exec] sp_helpdb Name
    SetCompatibilityLevel, // alter database Name set compatibility_level = N
    ObjectExists,          // if exists(select * from sys.objects|sysobjects where name='X') select 1 else select 0
    LinkedServerCount,     // select count(*) C from master.dbo.sysservers where srvname='X'
    LinkedLoginCount,      // select count(*) C from ... linked_logins|sysxlogins ... where ...='X' and logins.name='L'
    AddLinkedServer,       // [exec] sp_addlinkedserver @server='X', @srvproduct=..., @provider=..., @datasrc=...
    AddLinkedServerLogin,  // [exec] sp_addlinkedsrvlogin @rmtsrvname='X', @useself=..., @locallogin='L', @rmtuser=...
  };
  Kind kind{};
  std::string name;    // database, object or linked server
  std::string login;   // LinkedLoginCount
  std::string column;  // the count's column name
  int64_t level = 0;   // SetCompatibilityLevel
  std::map<std::string, std::string> args;  // the procedures' arguments by lower-case name without "@"
};

// The statement the text is, nullopt for any other text (statements that change rows never match).
std::optional<ServerStatement> parseServerStatement(const std::string& sql);
// A call of sp_addlinkedserver or sp_addlinkedsrvlogin by name with bound parameters; nullopt for other names.
std::optional<ServerStatement> systemProcedureCall(const std::string& name, const std::vector<BoundParameter>& params);

// The text with every three-part name prefix "db.dbo." (brackets allowed, blanks around the dots, any letter
// case; outside string literals, quoted identifiers and comments) replaced by what prefixFor(db) gives for it,
// e.g. "main." or "\"db\"."; a prefix for which it gives nullopt stays as written. Texts without ".dbo." are
// returned as they are, at no cost.
std::string rewriteThreePartNames(const std::string& sql,
                                  const std::function<std::optional<std::string>(const std::string& db)>& prefixFor);

// The compatibility level a database reports until one is set (SQL Server 2008's).
inline constexpr int64_t kDefaultCompatibilityLevel = 100;

}  // namespace platform::db
