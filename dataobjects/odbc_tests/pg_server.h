// The private PostgreSQL server of platform/db's CTest fixture, for the tests of this folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The statements of one of the application's PostgreSQL scripts: split at ";" ending a line, outside "$$"
// bodies; comment lines left out.
inline std::vector<std::string> scriptStatements(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> out;
  std::string line, current;
  bool inBody = false;
  while (std::getline(in, line)) {
    if (line.rfind("--", 0) == 0) continue;
    for (size_t at = line.find("$$"); at != std::string::npos; at = line.find("$$", at + 2)) inBody = !inBody;
    current += line + "\n";
    if (!inBody && !line.empty() && line.back() == ';') {
      out.push_back(current);
      current.clear();
    }
  }
  return out;
}

}  // namespace dataobjects::testing
