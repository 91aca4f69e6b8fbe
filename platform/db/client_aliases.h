// SQL Server client aliases that lead to PostgreSQL: a value of the key
// HKLM\SOFTWARE\Microsoft\MSSQLServer\Client\ConnectTo named after a server, whose data is our tag
//
//   QEL-PG,<host>,<port>[,<database>[,<user for integrated security>]]
//
// turns a connection string of a SQL Server provider (SQLOLEDB and its kin) naming that server as Data Source
// into psqlODBC's: Driver={PostgreSQL Unicode}, Server and Port from the tag, Database from Initial Catalog (else
// the tag's database, else "postgres"), UID and PWD from User ID and Password (integrated security: the tag's
// user, else "postgres", without a password). Aliases of other forms (Windows' DBMSSOCN, ...) are left alone.
// The registry view is the calling program's, as the SQL Server client reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/connection_string.h"

namespace platform::db {

inline constexpr std::string_view kClientAliasKey = "SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo";
inline constexpr std::string_view kPostgresAliasTag = "QEL-PG";

// The alias data of a server name, nullopt when there is none.
std::optional<std::string> clientAlias(std::string_view server);
// The ODBC connection string that a SQL Server connection string stands for through a PostgreSQL alias; nullopt
// when its Data Source names no such alias. A malformed tag is an error naming the alias.
std::optional<ConnectionString> postgresThroughAlias(const ConnectionString& sqlServer);

}  // namespace platform::db
