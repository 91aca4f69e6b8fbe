// PostgreSQL behind a SQL Server name (client_aliases.h): the server is the alias's PostgreSQL database, and a
// SQL Server database is a schema of it. The session answers the server statements of server_statements.h
// itself ("use" sets the search path, "create database" makes a schema, linked servers and compatibility levels
// live in the private schema qel_master) and hands everything else to psqlODBC.
#pragma once

#include <memory>
#include <string>

#include "platform/db/connection_string.h"
#include "platform/db/provider.h"

namespace platform::db {

// Opens psqlODBC with `odbc` and works in the schema that `database` names (lower case; empty or "master": the
// schema public). A database that does not exist fails as SQL Server's login does.
std::shared_ptr<Session> openSqlServerOnPostgres(const ConnectionString& odbc, const std::string& database,
                                                 int connectTimeoutSeconds);

// The schema of a SQL Server database name.
std::string schemaOfDatabase(const std::string& database);

}  // namespace platform::db
