// The private PostgreSQL server of platform/db's CTest fixture, for the tests of this folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace dataobjects::testing {

// The server's connection string (database "postgres"), or "" when the fixture is not running. Extra options are
// appended as given.
inline std::string postgresServer(const std::string& options = {}) {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  std::ifstream in(std::filesystem::path(tmp ? tmp : "/nonexistent") / "db-postgres" / "port");
  int port = 0;
  if (!(in >> port)) return {};
  return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port) +
         ";Database=postgres;User ID=postgres;Password=unused-here;" + options;
}

}  // namespace dataobjects::testing
