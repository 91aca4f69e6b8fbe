#include "dataobjects/fixture_database.h"

#include <fstream>
#include <sstream>

#include "dataobjects/shared/registry_contract.h"
#include "platform/com/error.h"
#include "platform/db/connection.h"

namespace dataobjects::fixture {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw platform::com::ComError(platform::com::vb::kFileNotFound, "Cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

fs::path SqlFolder() { return fs::path(QEL_SOURCE_DIR) / "dataobjects" / "sql" / "sqlite"; }

void CreateDatabase(const fs::path& serverFolder, bool withRows) {
  fs::create_directories(serverFolder);
  const std::string server = "Provider=SQLOLEDB;Data Source=" + fs::absolute(serverFolder).string();
  {
    platform::db::Connection master;
    master.Open(server);
    master.Execute("create database Tessaly");
  }
  platform::db::Connection cn;
  cn.Open(server + ";Initial Catalog=Tessaly");
  cn.BeginTrans();
  try {
    cn.Execute(readFile(SqlFolder() / "schema.sql"));
    if (withRows) cn.Execute(readFile(SqlFolder() / "fixture.sql"));
    cn.CommitTrans();
  } catch (...) {
    cn.RollbackTrans();
    throw;
  }
}

void ConfigureApplications(const fs::path& serverFolder, const fs::path& configFolder) {
  fs::create_directories(configFolder);
  const fs::path applications = fs::absolute(configFolder) / "Applications.xml";
  {
    std::ofstream out(applications, std::ios::binary | std::ios::trunc);
    out << "<Applications>\r\n";
    for (std::string_view app : {contract::kTessaly, contract::kTessalySidpers})
      out << "  <Application Name=\"" << app
          << "\"><ConnectionString>Provider=SQLOLEDB;Initial Catalog=Tessaly;</ConnectionString></Application>\r\n";
    out << "</Applications>\r\n";
    if (!out) throw platform::com::ComError(platform::com::vb::kFileNotFound, "Cannot write " + applications.string());
  }
  const std::pair<std::string_view, const char*> catalogs[] = {{contract::kTessaly, "catalog.xml"},
                                                               {contract::kTessalySidpers, "catalog_sidpers.xml"}};
  for (auto [app, file] : catalogs) {
    contract::WriteApplicationValue(app, contract::kSqlCatalog, (SqlFolder() / file).string());
    contract::WriteApplicationValue(app, contract::kApplication, applications.string());
    contract::WriteApplicationValue(app, contract::kDbServer, fs::absolute(serverFolder).string());
  }
}

}  // namespace dataobjects::fixture
