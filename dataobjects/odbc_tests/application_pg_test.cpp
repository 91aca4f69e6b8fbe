// The application's PostgreSQL schema, fixture rows and catalog (dataobjects/sql/postgresql) on the fixture
// server: every command the data classes and the import name runs there as it runs on SQLite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dataobjects/mod_mts_app_do.h"
#include "dataobjects/odbc_tests/pg_server.h"
#include "dataobjects/testing/application_reads.h"
#include "dataobjects/testing/ssn_lists.h"
#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/com/error.h"
#include "platform/db/connection.h"
#include "platform/machine/test_support.h"

namespace dataobjects {
namespace {

namespace fs = std::filesystem;
namespace app = modMTSAppDO;
using platform::xml::Document;

const fs::path kScripts = fs::path(QEL_SOURCE_DIR) / "dataobjects" / "sql" / "postgresql";

std::string server() { return testing::postgresServer("BoolsAsChar=0;"); }

class PostgresApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string base = server();
    ASSERT_FALSE(base.empty()) << "the PostgreSQL fixture is not running";
    cs_ = base + "ConnSettings={set search_path to tessaly_app};";
    platform::db::Connection admin;
    admin.Open(base);
    admin.Execute("drop schema if exists tessaly_app cascade; create schema tessaly_app");
    platform::db::Connection cn;
    cn.Open(cs_);
    for (const char* script : {"schema.sql", "functions.sql", "fixture.sql"})
      for (const std::string& sql : testing::scriptStatements(kScripts / script)) cn.Execute(sql);
    for (auto [name, file] : {std::pair{"Tessaly", "catalog.xml"}, std::pair{"TessalySIDPERS", "catalog_sidpers.xml"}}) {
      contract::WriteApplicationValue(name, contract::kSqlCatalog, (kScripts / file).string());
      contract::WriteApplicationValue(name, contract::kCnString, EncryptionFunction(cs_));
    }
  }

  int64_t count(const std::string& sql) {
    platform::db::Connection cn;
    cn.Open(cs_);
    return cn.Execute(sql)->Fields(0).GetValue().toInteger();
  }

  platform::machine::TestMachine machine_;
  std::string cs_;
};

TEST_F(PostgresApplication, ReadsGiveTheFixtureRows) {
  for (const testing::ApplicationRead& c : testing::ApplicationReads())
    EXPECT_EQ(app::LoadAndOpen(nullptr, c.app, c.request, c.command, c.path, "").selectNodes("xml/rs:data/z:row").length(),
              c.rows)
        << c.command << " " << c.request;
  Document doc = app::LoadAndOpen(nullptr, "Tessaly", "<NonMOSQ UPC='W1AAA1' MPC='A'/>", "NonMOSQSEL", "NonMOSQ", "");
  EXPECT_EQ(*doc.selectSingleNode("xml/rs:data/z:row").getAttribute("StatusDate"), "2026-10-01T00:00:00");

  app::ActiveRecordset rs =
      app::LoadAndOpenRS(nullptr, "Tessaly", "<NonMOSQSoldier SoldierID='1'/>", "NonMOSQSoldierSEL", "NonMOSQSoldier");
  std::vector<size_t> rows;
  do rows.push_back(app::ConvertRSToXML(*rs.recordset).selectNodes("xml/rs:data/z:row").length());
  while (rs.recordset->NextRecordset());
  EXPECT_EQ(rows, testing::SoldierOneResultSets());

  auto cmd = app::GetCommand("Tessaly", "MOSPARSForSoldiers");
  cmd->GetParameters().Item(0).Value = platform::db::Value("900000001,");
  cmd->GetParameters().Item(1).Value = platform::db::Value("900000002");
  EXPECT_EQ(app::ConvertRSToXML(*cmd->Execute()).selectNodes("xml/rs:data/z:row").length(), 3u);
}

// The batch's completion counts through each ATRRS table's index on ImportBatchID. The fixture's tables are so
// small that the planner would read them whole, so sequential reads are priced out: a table without the index
// still shows a sequential scan then.
TEST_F(PostgresApplication, TheBatchCountCanSearchEachTableByItsBatchIndex) {
  std::ifstream file(kScripts / "functions.sql", std::ios::binary);
  const std::string functions(std::istreambuf_iterator<char>(file), {});
  const size_t from = functions.find("update \"ImportBatches\" set \"CompletedAt\"");
  ASSERT_NE(from, std::string::npos);
  std::string update = functions.substr(from, functions.find(';', from) - from);
  for (size_t at; (at = update.find("p_importbatchid")) != std::string::npos;) update.replace(at, 15, "2");

  platform::db::Connection cn;
  cn.Open(cs_);
  cn.Execute("set enable_seqscan = off");
  std::vector<std::string> indexed, scanned;
  for (auto rs = cn.Execute("explain " + update); !rs->Eof(); rs->MoveNext()) {
    const std::string line = rs->Fields(0).GetValue().toText();
    if (line.find("Seq Scan on \"ATRRS") != std::string::npos) scanned.push_back(line);
    const size_t index = line.find("_ImportBatchID\"");
    if (line.find("Index") != std::string::npos && index != std::string::npos) {
      const size_t name = line.rfind('"', index) + 1;
      indexed.push_back(line.substr(name, index - name));
    }
  }
  std::vector<std::string> batchTables;
  for (auto rs = cn.Execute("select table_name from information_schema.columns where table_schema = 'tessaly_app' and "
                            "column_name = 'ImportBatchID' and table_name != 'ImportBatches' order by table_name");
       !rs->Eof(); rs->MoveNext())
    batchTables.push_back(rs->Fields(0).GetValue().toText());
  std::sort(indexed.begin(), indexed.end());
  std::sort(batchTables.begin(), batchTables.end());
  EXPECT_EQ(batchTables.size(), 11u);
  EXPECT_EQ(indexed, batchTables);
  EXPECT_EQ(scanned, std::vector<std::string>{});
}

TEST_F(PostgresApplication, SSNListsBeyondNinePiecesJoinTheCallsInOrder) {
  testing::ExpectLongSSNListsJoinTheCallsInOrder(*platform::com::makeObject<TessalyDO>());
}

TEST_F(PostgresApplication, WritesReturnTheirOutputValues) {
  Document out = app::LoadAndExecuteMultiple(
      nullptr, "Tessaly",
      "<Request PARTypeID='1' Authority='AR 614-200' Remarks='batch' KeepAtState='True' Login='clerk1'>"
      "<ATRRSQualified ATRRSQualifiedID='1' PARID=''/><ATRRSQualified ATRRSQualifiedID='3' PARID=''/></Request>",
      "CreateMOSPARFromATRRSRow", "//ATRRSQualified");
  EXPECT_EQ(*out.selectSingleNode("//ATRRSQualified[2]/@PARID").nodeValue(), "5");
  EXPECT_EQ(count("select count(*) from \"ATRRSQualified\" where not \"PARCreated\""), 0);

  Document batch = app::LoadAndExecuteMultiple(
      nullptr, "Tessaly", "<Batches Login='admin' DestinationTable='ATRRSWaits' ImportBatchID=''/>", "ImportBatchesINS",
      "Batches");
  EXPECT_EQ(*batch.documentElement().getAttribute("ImportBatchID"), "2");
  app::LoadAndExecuteMultiple(nullptr, "Tessaly",
                              "<xml ImportBatchID='2'><row SSN='900000005' Name='EVANS EVE' StartDate='2027-01-05'/><row/></xml>",
                              "ATRRSWaitsINS", "xml/row");
  batch.documentElement().setAttribute("RecordCount", "");
  Document completed = app::LoadAndExecuteMultiple(nullptr, "Tessaly", batch.xml(), "ATRRSImportBatchComplete", "Batches");
  EXPECT_EQ(count("select \"RecordCount\" from \"ImportBatches\" where \"ImportBatchID\" = 2"), 1);
  EXPECT_EQ(*completed.documentElement().getAttribute("RecordCount"), "1");  // the rows stored, not the rows sent

  app::LoadAndExecuteMultiple(nullptr, "Tessaly",
                              "<Soldier><rs:data xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                              "<z:row SoldierID='5' StatusID='2' Remarks='new'/></rs:data></Soldier>",
                              "NonMOSQUPD", "Soldier/rs:data/z:row[1]");
  EXPECT_EQ(count("select count(*) from \"NonMOSQ\" where \"SoldierID\" = 5 and \"StatusID\" = 2"), 1);

  // A conversion PAR for an unknown SSN fails; inside an aborted transaction the first node's PAR goes too.
  auto context = platform::com::ObjectContext::create(nullptr, platform::com::TransactionAttribute::Required);
  {
    platform::com::ContextCall call(context);
    EXPECT_THROW(app::LoadAndExecuteMultiple(context, "Tessaly",
                                             "<CreateMOSPARs PARTypeID='3' Login='tx'><MOS SSN='900000003' MOSTo='92Y' PARID=''/>"
                                             "<MOS SSN='999999999' MOSTo='68W' PARID=''/></CreateMOSPARs>",
                                             "CreatePARFromMOSConversion", "CreateMOSPARs/MOS"),
                 platform::com::ComError);
    context->SetAbort();
  }
  EXPECT_EQ(count("select count(*) from \"PARs\" where \"CreatedBy\" = 'tx'"), 0);
}

}  // namespace
}  // namespace dataobjects
