// The ODBC installer of the emulated machine: data sources as Windows keeps them in the registry, and their
// resolution for the ODBC provider.
//
// A data source is the key SOFTWARE\ODBC\ODBC.INI\<DSN> under HKEY_CURRENT_USER (user data source) or
// HKEY_LOCAL_MACHINE (system data source): "Driver" = the driver's file (the "Driver" value of its
// SOFTWARE\ODBC\ODBCINST.INI\<driver> key, HKEY_LOCAL_MACHINE), every attribute as a REG_SZ value, and the line
// <DSN> = <driver name> in SOFTWARE\ODBC\ODBC.INI\ODBC Data Sources. A driver key's REG_SZ value
// "UnixODBCDriver" names the unixODBC driver (odbcinst.ini of the host) that serves it here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::db {

// The requests of SQLConfigDataSource.
inline constexpr int kOdbcAddDsn = 1, kOdbcConfigDsn = 2, kOdbcRemoveDsn = 3, kOdbcAddSysDsn = 4,
                     kOdbcConfigSysDsn = 5, kOdbcRemoveSysDsn = 6;

// SQLConfigDataSource: `attributes` is a list of NAME=VALUE texts each ended by a NUL, the list ended by an empty
// one; it must name the DSN. Adding or configuring writes the data source (configuring keeps the values the
// attributes do not name), removing deletes its "ODBC Data Sources" line and then it (a line left without its key goes too). False for an unknown request,
// a missing DSN name, a driver that ODBCINST.INI does not list (add and configure), a data source that does not
// exist (configure and remove) or a registry failure. `parent` (a window) is not used: nothing is shown.
bool SQLConfigDataSource(uintptr_t parent, int request, std::string_view driver, std::string_view attributes);

// What a DSN=<name> connection reaches: the unixODBC driver and the data source's attributes (the user's data
// source before the machine's). nullopt when no such data source exists or its driver names no unixODBC driver.
struct ResolvedDataSource {
  std::string unixDriver;
  std::vector<std::pair<std::string, std::string>> attributes;  // without Driver
};
std::optional<ResolvedDataSource> resolveDataSource(std::string_view name);

}  // namespace platform::db
