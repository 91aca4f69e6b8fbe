#include "platform/db/client_aliases.h"

#include <vector>

#include "platform/db/db_error.h"
#include "platform/machine/registry.h"
#include "platform/text/ansi_codepage.h"

namespace platform::db {

namespace pm = platform::machine;

std::optional<std::string> clientAlias(std::string_view server) {
  if (server.empty()) return std::nullopt;
  pm::HKEY key = 0;
  if (pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, kClientAliasKey, 0, pm::kKeyRead, &key) != pm::kErrorSuccess)
    return std::nullopt;
  pm::RegType type{};
  uint32_t size = 0;
  const std::string name = platform::text::Utf8ToAnsi(server);
  std::optional<std::string> result;
  if (pm::RegQueryValueEx(key, name, &type, nullptr, &size) == pm::kErrorSuccess && type == pm::RegType::Sz) {
    std::vector<uint8_t> data(size);
    if (pm::RegQueryValueEx(key, name, &type, data.data(), &size) == pm::kErrorSuccess) {
      std::string text(data.begin(), data.begin() + size);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      result = platform::text::AnsiToUtf8(text);
    }
  }
  pm::RegCloseKey(key);
  return result;
}

std::optional<ConnectionString> postgresThroughAlias(const ConnectionString& sqlServer) {
  const std::string server = sqlServer.first(cs_keys::kServer).value_or("");
  const auto alias = clientAlias(server);
  if (!alias) return std::nullopt;
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    size_t comma = alias->find(',', start);
    std::string f = alias->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!f.empty() && f.front() == ' ') f.erase(0, 1);
    while (!f.empty() && f.back() == ' ') f.pop_back();
    fields.push_back(f);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!equalsIgnoreCase(fields[0], kPostgresAliasTag)) return std::nullopt;
  if (fields.size() < 3 || fields[1].empty() || fields[2].find_first_not_of("0123456789") != std::string::npos)
    throw DbError(error_number::kFail, kSourceAdo,
                  "The client alias " + server + " is not \"" + std::string(kPostgresAliasTag) + ",host,port[,database[,user]]\".");
  ConnectionString odbc;
  odbc.set("Driver", "PostgreSQL Unicode");
  odbc.set("Server", fields[1]);
  odbc.set("Port", fields[2]);
  // The alias's database is the server; its SQL Server databases are schemas (postgres_sql_server.h).
  odbc.set("Database", fields.size() > 3 && !fields[3].empty() ? fields[3] : "postgres");
  // SQL Server's bit columns read as booleans, as psqlODBC gives boolean columns only with this option (its
  // default reports them as text "1"/"0").
  odbc.set("BoolsAsChar", "0");
  const std::string integrated = sqlServer.value("Integrated Security");
  const bool sspi = equalsIgnoreCase(integrated, "SSPI") || equalsIgnoreCase(integrated, "true") ||
                    equalsIgnoreCase(integrated, "yes") || equalsIgnoreCase(sqlServer.value("Trusted_Connection"), "yes");
  if (sspi) {
    odbc.set("UID", fields.size() > 4 && !fields[4].empty() ? fields[4] : "postgres");
  } else {
    odbc.set("UID", sqlServer.first(cs_keys::kUser).value_or(""));
    odbc.set("PWD", sqlServer.first(cs_keys::kPassword).value_or(""));
  }
  return odbc;
}

}  // namespace platform::db
