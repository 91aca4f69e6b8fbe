// The application's SQLite database and configuration, made from the scripts in dataobjects/sql/sqlite: used by
// the tests, the benchmark and the dorun tool to stand up a working data tier on the current machine root.
#pragma once

#include <filesystem>
#include <string>

namespace dataobjects::fixture {

// The folder of the SQLite scripts and catalogs of the source tree.
std::filesystem::path SqlFolder();

// Creates the database "Tessaly" (file tessaly.db) in the server folder from schema.sql, and fills it from
// fixture.sql when withRows is true. An existing database file is an error (nothing is changed then).
void CreateDatabase(const std::filesystem::path& serverFolder, bool withRows = true);

// Writes the application XML (Applications.xml in configFolder) and the registry values SQLCatalog, Application
// and DBServer of "Tessaly" and "TessalySIDPERS", so that both reach the database in serverFolder through the
// SQLite catalogs of the source tree.
void ConfigureApplications(const std::filesystem::path& serverFolder, const std::filesystem::path& configFolder);

}  // namespace dataobjects::fixture
