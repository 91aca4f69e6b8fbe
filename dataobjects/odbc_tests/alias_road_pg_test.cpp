// The road the installed product takes to PostgreSQL: a SQL Server connection string whose server is a client
// alias (platform/db/client_aliases.h). Every read of the application's catalog gives there the rowset that the
// SQLite database gives for the same fixture rows: the same columns with the same types, the same values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <thread>

#include "dataobjects/fixture_database.h"
#include "dataobjects/mod_mts_app_do.h"
#include "dataobjects/odbc_tests/pg_server.h"
#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/mod_xml.h"
#include "dataobjects/shared/registry_contract.h"
#include "dataobjects/testing/application_reads.h"
#include "platform/com/error.h"
#include "platform/db/client_aliases.h"
#include "platform/db/connection.h"
#include "platform/machine/registry.h"
#include "platform/machine/test_support.h"
#include "platform/xml/dom.h"

namespace dataobjects {
namespace {

namespace fs = std::filesystem;
namespace app = modMTSAppDO;
namespace pm = platform::machine;
using platform::xml::Document;

// A rowset document as the comparison sees it: each column with its name and types, then each row's values in
// column order ("-" for a null). Whether text is narrow (rs:dbtype "str") or wide is the driver's affair:
// psqlODBC's Unicode driver reports every text column wide, SQLite's CHAR(n) columns read narrow. A computed
// column without a value in any row has no type SQLite could tell, so only its name is compared.
std::string Shape(const std::string& rowsetText) {
  Document doc = modXML::CreateXMLDoc(rowsetText);
  std::ostringstream out;
  std::vector<std::string> columns;
  auto types = doc.selectNodes("xml/s:Schema/s:ElementType/s:AttributeType");
  auto rows = doc.selectNodes("xml/rs:data/z:row");
  for (size_t i = 0; i < types.length(); ++i) {
    const platform::xml::Node column = types.item(i);
    const platform::xml::Node type = column.selectSingleNode("s:datatype");
    const std::string name = column.getAttribute("name").value_or("");
    columns.push_back(name);
    bool valued = false;
    for (size_t r = 0; r < rows.length() && !valued; ++r) valued = rows.item(r).getAttribute(name).has_value();
    if (!valued) {
      out << name << ":(no values) ";
      continue;
    }
    const std::string dtType = type ? type.getAttribute("dt:type").value_or("") : "";
    out << name << ":" << dtType;
    if (dtType != "string") out << "/" << (type ? type.getAttribute("rs:dbtype").value_or("") : "");
    out << " ";
  }
  out << "\n";
  for (size_t r = 0; r < rows.length(); ++r) {
    for (const std::string& c : columns) out << c << "=" << rows.item(r).getAttribute(c).value_or("-") << " ";
    out << "\n";
  }
  return out.str();
}

// Every read of the application's catalog on the fixture rows, as shapes: the table of reads, then each result
// set of the soldier read.
std::vector<std::string> EveryRead() {
  std::vector<std::string> shapes;
  for (const testing::ApplicationRead& c : testing::ApplicationReads())
    shapes.push_back(std::string(c.command) + " " + c.request + "\n" +
                     Shape(app::LoadAndOpenXML(nullptr, c.app, c.request, c.command, c.path, "")));
  app::ActiveRecordset rs =
      app::LoadAndOpenRS(nullptr, "Tessaly", "<NonMOSQSoldier SoldierID='1'/>", "NonMOSQSoldierSEL", "NonMOSQSoldier");
  int set = 0;
  do shapes.push_back("NonMOSQSoldierSEL result " + std::to_string(++set) + "\n" + Shape(app::ConvertRSToXML(*rs.recordset).xml()));
  while (rs.recordset->NextRecordset());
  return shapes;
}

// Runs the reads on a thread of its own: the catalog cache switch is read once per thread.
std::vector<std::string> ReadsOnANewThread() {
  std::vector<std::string> shapes;
  std::string failure;
  std::thread([&] {
    try {
      shapes = EveryRead();
    } catch (const platform::com::ComError& e) {
      failure = e.source() + ": " + e.description();
    }
  }).join();
  if (!failure.empty()) ADD_FAILURE() << failure;
  return shapes;
}

TEST(PostgresThroughAlias, EveryReadGivesTheRowsetOfSqlite) {
  const std::string direct = testing::postgresServer();
  ASSERT_FALSE(direct.empty()) << "the PostgreSQL fixture is not running";
  pm::TestMachine machine;
  contract::WriteApplicationValue("KVO", contract::kCachingValue, "off");

  // SQLite: the fixture database with the SQLite catalogs.
  const fs::path servers = machine.root() / "sqlservers" / "local";
  fixture::CreateDatabase(servers);
  fixture::ConfigureApplications(servers, machine.root() / "app");
  const std::vector<std::string> sqlite = ReadsOnANewThread();

  // PostgreSQL: a database of its own on the fixture server, behind the client alias PGROAD; the SQL Server
  // database Tessaly is its schema tessaly.
  const std::string database = "alias_road_" + std::to_string(::getpid());
  {
    platform::db::Connection admin;
    admin.Open(direct);
    admin.Execute("drop database if exists " + database);
    admin.Execute("create database " + database);
  }
  std::string port = direct.substr(direct.find("Port=") + 5);
  port = port.substr(0, port.find(';'));
  {
    pm::HKEY key = 0;
    ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, std::string(platform::db::kClientAliasKey), 0, 0x3F, &key,
                                 nullptr),
              pm::kErrorSuccess);
    const std::string alias = "QEL-PG,127.0.0.1," + port + "," + database;
    pm::RegSetValueEx(key, "PGROAD", pm::RegType::Sz, reinterpret_cast<const uint8_t*>(alias.c_str()),
                      static_cast<uint32_t>(alias.size() + 1));
    pm::RegCloseKey(key);
  }
  const std::string road = "Provider=SQLOLEDB;Data Source=PGROAD;User ID=postgres;Password=unused-here;";
  {
    platform::db::Connection master;
    master.Open(road);
    master.Execute("create database Tessaly");
    platform::db::Connection cn;
    cn.Open(road + "Initial Catalog=Tessaly;");
    const fs::path scripts = fs::path(QEL_SOURCE_DIR) / "dataobjects" / "sql" / "postgresql";
    for (const char* script : {"schema.sql", "functions.sql", "fixture.sql"})
      for (const std::string& sql : testing::scriptStatements(scripts / script)) cn.Execute(sql);
  }
  for (auto [name, file] : {std::pair{"Tessaly", "catalog.xml"}, std::pair{"TessalySIDPERS", "catalog_sidpers.xml"}}) {
    contract::WriteApplicationValue(name, contract::kSqlCatalog,
                                    (fs::path(QEL_SOURCE_DIR) / "dataobjects" / "sql" / "postgresql" / file).string());
    contract::WriteApplicationValue(name, contract::kCnString, EncryptionFunction(road + "Initial Catalog=Tessaly;"));
  }
  const std::vector<std::string> postgres = ReadsOnANewThread();

  ASSERT_EQ(postgres.size(), sqlite.size());
  for (size_t i = 0; i < sqlite.size(); ++i) EXPECT_EQ(postgres[i], sqlite[i]);

  platform::db::Connection admin;
  admin.Open(direct);
  admin.Execute("drop database if exists " + database + " with (force)");
}

}  // namespace
}  // namespace dataobjects
