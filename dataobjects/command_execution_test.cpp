#include "dataobjects/mod_mts_app_do.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dataobjects/testing/application_reads.h"
#include "dataobjects/testing/data_tier_test.h"
#include "dataobjects/shared/connection_scrambler.h"
#include "dataobjects/shared/mod_xml.h"
#include "dataobjects/shared/registry_contract.h"
#include "dataobjects/sql_catalog.h"
#include "platform/com/error.h"
#include "platform/com/object_context.h"

namespace dataobjects {
namespace {

namespace fs = std::filesystem;
using platform::com::ComError;
using platform::xml::Document;
using platform::xml::Node;
namespace app = modMTSAppDO;

// A machine with the fixture database and both applications configured.
class DataTier : public testing::DataTierTest {
 protected:
  // "source | description" of the error f raises.
  static std::string error(const std::function<void()>& f, int32_t* number = nullptr) {
    Caught c = caught(f);
    if (number) *number = c.number;
    return c.raised ? c.source + " | " + c.description : "no error";
  }
};

TEST_F(DataTier, ConnectionStringTable) {
  struct Case {
    const char* cn;      // stored CNString, plain text (stored scrambled)
    const char* server;  // DBServer
    const char* nt;      // DBUseNTAuthentication
    const char* login;
    std::string expected;
  } cases[] = {
      {"Provider=SQLOLEDB;Data Source=x;", "", "", "", "Provider=SQLOLEDB;Data Source=x;"},
      {"", "srv", "true", "", "Provider=SQLOLEDB;Initial Catalog=Tessaly;;Data Source=srv;;Integrated Security=SSPI;"},
      {"", "", "", "", "Provider=SQLOLEDB;Initial Catalog=Tessaly;UID=sa;PWD="},
      {"", "", "yes", "app", "Provider=SQLOLEDB;Initial Catalog=Tessaly;UID=app;PWD="},
  };
  for (const Case& c : cases) {
    contract::WriteApplicationValue("Tessaly", contract::kCnString, EncryptionFunction(c.cn));
    contract::WriteApplicationValue("Tessaly", contract::kDbServer, c.server);
    contract::WriteApplicationValue("Tessaly", contract::kDbUseNtAuthentication, c.nt);
    contract::WriteApplicationValue("Tessaly", contract::kDbLogin, c.login);
    EXPECT_EQ(app::ConnectionString("Tessaly"), c.expected) << c.cn << "|" << c.server << "|" << c.nt;
  }
  // Without a stored string and without an application element the node access fails with 91.
  contract::WriteApplicationValue("Elsewhere", contract::kApplication,
                                  (machine_.root() / "app" / "Applications.xml").string());
  int32_t number = 0;
  EXPECT_EQ(error([] { app::ConnectionString("Elsewhere"); }, &number).substr(0, 32), "*modMTSAppDO.ConnectionString - ");
  EXPECT_EQ(number, 91);
  // A stored string is used without the application XML, which may then be missing.
  contract::WriteApplicationValue("Tessaly", contract::kCnString, EncryptionFunction("Data Source=y"));
  fs::remove(machine_.root() / "app" / "Applications.xml");
  EXPECT_EQ(app::ConnectionString("Tessaly"), "Data Source=y");
}

TEST_F(DataTier, CatalogParseErrorIsRaisedAndNothingCached) {
  const fs::path bad = machine_.root() / "bad.xml";
  std::ofstream(bad) << "<SQLCatalog><Command></SQLCatalog>";
  contract::WriteApplicationValue("BrokenCatalog", contract::kSqlCatalog, bad.string());
  std::string text = error([] { app::GetSQLCatalog("BrokenCatalog"); });
  EXPECT_EQ(text.substr(0, 56), "*modMTSAppDO.GetSQLCatalog - Tessaly_DO Line #: 118 | Er");
  EXPECT_NE(text.find("Error parsing XML."), std::string::npos);
  // Fixed file: the next call succeeds, since the failure stored nothing.
  std::ofstream(bad, std::ios::trunc) << "<SQLCatalog Dialect='SQLite'><Command Name='One'><Text>select 1 as N</Text></Command></SQLCatalog>";
  EXPECT_EQ(app::GetSQLCatalog("BrokenCatalog")->Command("One")->Name(), "One");
  // No SQLCatalog value: the empty path fails to load.
  EXPECT_NE(error([] { app::GetSQLCatalog("NoCatalogApplication"); }).find("Line #: 118"), std::string::npos);
}

// Runs f on a thread of its own, so that the per-thread caching switch is read afresh.
std::string onNewThread(const std::function<std::string()>& f) {
  std::string result;
  std::thread([&] {
    try {
      result = f();
    } catch (const ComError& e) {
      result = e.description();
    }
  }).join();
  return result;
}

TEST_F(DataTier, CatalogDocumentIsCachedPerApplicationWhileCachingIsOn) {
  const fs::path file = machine_.root() / "cached.xml";
  auto write = [&](const char* name) {
    std::ofstream(file, std::ios::trunc) << "<SQLCatalog><Command Name='" << name << "'><Text>select 1</Text></Command></SQLCatalog>";
  };
  auto names = [] {
    auto catalog = app::GetSQLCatalog("CachedCatalog");
    std::string out;
    for (const char* n : {"First", "Second"}) {
      try {
        out += catalog->Command(n)->Name() + ";";
      } catch (const ComError&) {
      }
    }
    return out;
  };
  contract::WriteApplicationValue("CachedCatalog", contract::kSqlCatalog, file.string());
  write("First");
  EXPECT_EQ(onNewThread(names), "First;");
  write("Second");
  EXPECT_EQ(onNewThread(names), "First;");  // parsed once per process
  contract::WriteApplicationValue("KVO", contract::kCachingValue, "off");  // Software\KVO
  EXPECT_EQ(onNewThread(names), "Second;");  // read afresh on every call
}

TEST_F(DataTier, ReadReturnsTheRowsetOfTheCommand) {
  Document doc = app::LoadAndOpen(nullptr, "Tessaly", "<NonMOSQ UPC='W1AAA1' MPC='A'/>", "NonMOSQSEL", "NonMOSQ", "");
  auto rows = doc.selectNodes("xml/rs:data/z:row");
  ASSERT_EQ(rows.length(), 2u);
  EXPECT_EQ(*rows.item(0).getAttribute("SSN"), "900000001");
  EXPECT_EQ(*rows.item(0).getAttribute("StatusID"), "1");
  EXPECT_EQ(*rows.item(0).getAttribute("StatusDate"), "2026-10-01T00:00:00");
  EXPECT_EQ(app::LoadAndOpenXML(nullptr, "Tessaly", "<NonMOSQ UPC='W1AAA1' MPC='A'/>", "NonMOSQSEL", "NonMOSQ", ""),
            doc.xml());
  // The whole set for "<NonMOSQ/>": a MOS-qualified untracked soldier has no StatusID attribute, a non-MOSQ one
  // whose tracking has no status yet has 0.
  Document all = app::LoadAndOpen(nullptr, "Tessaly", "<NonMOSQ/>", "NonMOSQSEL", "NonMOSQ", "");
  Node qualified = all.selectSingleNode("xml/rs:data/z:row[@SSN='900000007']");
  ASSERT_TRUE(qualified);
  EXPECT_FALSE(qualified.getAttribute("StatusID"));
  Node pending = all.selectSingleNode("xml/rs:data/z:row[@SSN='900000008']");
  ASSERT_TRUE(pending);
  EXPECT_EQ(*pending.getAttribute("StatusID"), "0");
  // No rows: the schema is still there.
  Document none = app::LoadAndOpen(nullptr, "Tessaly", "<NonMOSQ UPC='NOUNIT'/>", "NonMOSQSEL", "NonMOSQ", "");
  EXPECT_EQ(none.selectNodes("xml/rs:data/z:row").length(), 0u);
  EXPECT_EQ(none.selectNodes("xml/s:Schema/s:ElementType/s:AttributeType").length(), 15u);
  // A request whose element has another name gives no node: the command runs with every parameter null.
  EXPECT_EQ(app::LoadAndOpen(nullptr, "Tessaly", "<Other UPC='NOUNIT'/>", "NonMOSQSEL", "NonMOSQ", "")
                .selectNodes("xml/rs:data/z:row").length(),
            all.selectNodes("xml/rs:data/z:row").length());
  // Unknown command, bad request: the errors carry the read's source.
  EXPECT_EQ(error([] { app::LoadAndOpen(nullptr, "Tessaly", "<a/>", "NoSuchCommand", "a", ""); }).substr(0, 50),
            "*modMTSAppDO.LoadAndOpen - SQLCatalogComponent 102");
  EXPECT_NE(error([] { app::LoadAndOpen(nullptr, "Tessaly", "<a>", "NonMOSQSEL", "a", ""); }).find("*modXML.CreateXMLDoc"),
            std::string::npos);
}

TEST_F(DataTier, ReadThroughAStylesheetReturnsOnlyItsOutput) {
  contract::WriteApplicationValue("Tessaly", contract::kPath, (machine_.root() / "app").string() + "/");
  std::ofstream(machine_.root() / "app" / "count.xsl")
      << "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
         "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema' exclude-result-prefixes='rs z'>"
         "<xsl:template match='/'><Count><xsl:value-of select='count(//z:row)'/></Count></xsl:template>"
         "</xsl:stylesheet>";
  Document doc = app::LoadAndOpen(nullptr, "Tessaly", "<NonMOSQ UPC='W1AAA1'/>", "NonMOSQSEL", "NonMOSQ", "count.xsl");
  EXPECT_EQ(doc.xml(), "<Count>2</Count>\r\n");
}

TEST_F(DataTier, SeveralResultSetsInCatalogOrder) {
  app::ActiveRecordset rs =
      app::LoadAndOpenRS(nullptr, "Tessaly", "<NonMOSQSoldier SoldierID='1'/>", "NonMOSQSoldierSEL", "NonMOSQSoldier");
  std::vector<size_t> rows;
  do {
    rows.push_back(app::ConvertRSToXML(*rs.recordset).selectNodes("xml/rs:data/z:row").length());
  } while (rs.recordset->NextRecordset());
  EXPECT_EQ(rows, testing::SoldierOneResultSets());
  // After the last set there is nothing left to convert.
  EXPECT_NE(error([&] { app::ConvertRSToXML(*rs.recordset); }).find("*modMTSAppDO.ConvertRSToXML - "), std::string::npos);
}

TEST_F(DataTier, WriteRunsOncePerNodeAndWritesOutputsBack) {
  const std::string request =
      "<Request PARTypeID='1' Authority='AR 614-200' Remarks='batch' KeepAtState='True' Login='clerk1'>"
      "<ATRRSQualified ATRRSQualifiedID='1' PARID=''/><Group><ATRRSQualified ATRRSQualifiedID='3' PARID=''/></Group>"
      "</Request>";
  Document out = app::LoadAndExecuteMultiple(nullptr, "Tessaly", request, "CreateMOSPARFromATRRSRow", "//ATRRSQualified");
  auto nodes = out.selectNodes("//ATRRSQualified");
  ASSERT_EQ(nodes.length(), 2u);
  EXPECT_EQ(*nodes.item(0).getAttribute("PARID"), "4");
  EXPECT_EQ(*nodes.item(1).getAttribute("PARID"), "5");
  EXPECT_EQ(count("select count(*) from PARs where CreatedBy = 'clerk1' and KeepAtState = 1 and Remarks = 'batch'"), 2);
  EXPECT_EQ(count("select count(*) from ATRRSQualified where PARCreated = 0"), 0);
  // A path that selects nothing runs nothing and hands the request back unchanged.
  Document same = app::LoadAndExecuteMultiple(nullptr, "Tessaly", "<Batches Login='x'/>", "ImportBatchesINS", "Batch");
  EXPECT_EQ(same.xml(), "<Batches Login=\"x\"/>\r\n");
  EXPECT_EQ(count("select count(*) from ImportBatches"), 1);
}

// The import road: a batch, its rows under the batch's identifier (an empty row, as the line after a final line
// break gives, is skipped), and its completion.
TEST_F(DataTier, ImportBatchRoundTrip) {
  Document batch = app::LoadAndExecuteMultiple(
      nullptr, "Tessaly", "<Batches Login='admin' DestinationTable='ATRRSWaits' ImportBatchID=''/>", "ImportBatchesINS",
      "Batches");
  std::string id = *batch.documentElement().getAttribute("ImportBatchID");
  EXPECT_EQ(id, "2");
  app::LoadAndExecuteMultiple(nullptr, "Tessaly",
                              "<xml ImportBatchID='" + id +
                                  "'><row No='1' SSN='900000005' Name='EVANS EVE' UPC='W1AAB0' Course='081-68W30' "
                                  "StartDate='2027-01-05' Status='Waiting'/><row No='2' SSN='900000007' /><row/></xml>",
                              "ATRRSWaitsINS", "xml/row");
  app::LoadAndExecuteMultiple(nullptr, "Tessaly", batch.xml(), "ATRRSImportBatchComplete", "Batches");
  EXPECT_EQ(count("select RecordCount from ImportBatches where ImportBatchID = 2 and CompletedAt is not null"), 2);
  EXPECT_EQ(count("select count(*) from ATRRSWaits where ImportBatchID = 2 and StartDate = '2027-01-05 00:00:00'"), 1);
}

// A batch's completion counts its rows through each ATRRS table's index on ImportBatchID: the plan of the count
// searches every table that holds batch rows and scans none, so it does not grow with earlier imports.
TEST_F(DataTier, TheBatchCountSearchesEachTableByItsBatchIndex) {
  std::ifstream file(fixture::SqlFolder() / "catalog.xml", std::ios::binary);
  Document doc = parse(std::string(std::istreambuf_iterator<char>(file), {}));
  CatalogObject catalog;
  catalog.LoadCatalog(doc.documentElement());
  std::shared_ptr<CatalogCommand> command = catalog.Command("ATRRSImportBatchComplete");
  ASSERT_FALSE(command->statements.empty());
  std::string sql = command->statements[0].sql;
  for (size_t at; (at = sql.find(":ImportBatchID")) != std::string::npos;) sql.replace(at, 14, "2");

  platform::db::Connection cn;
  cn.Open(app::ConnectionString("Tessaly"));
  std::vector<std::string> searched, scanned;
  for (auto rs = cn.Execute("explain query plan " + sql); !rs->Eof(); rs->MoveNext()) {
    const std::string detail = rs->Fields("detail").GetValue().toText();
    if (detail.rfind("SCAN ", 0) == 0) scanned.push_back(detail);
    if (detail.rfind("SEARCH ", 0) == 0 && detail.find("_ImportBatchID (ImportBatchID=?)") != std::string::npos)
      searched.push_back(detail.substr(7, detail.find(' ', 7) - 7));
  }
  std::vector<std::string> batchTables;
  for (auto rs = cn.Execute("select name from sqlite_master m where type = 'table' and name != 'ImportBatches' and "
                            "exists (select 1 from pragma_table_info(m.name) where name = 'ImportBatchID') order by name");
       !rs->Eof(); rs->MoveNext())
    batchTables.push_back(rs->Fields(0).GetValue().toText());
  std::sort(searched.begin(), searched.end());
  EXPECT_EQ(batchTables.size(), 11u);
  EXPECT_EQ(searched, batchTables);
  EXPECT_EQ(scanned, std::vector<std::string>{});
}

// A request the command cannot change is read without a document when its text is as saving writes it; either
// road must give the same answer, rows and errors.
TEST_F(DataTier, WriteTextGivesWhatTheDocumentRoadGives) {
  auto added = [&](int64_t after, int64_t upTo) {
    platform::db::Connection cn;
    cn.Open(app::ConnectionString("Tessaly"));
    return cn.Execute("select coalesce(group_concat(ImportBatchID || '|' || SSN || '|' || coalesce(Name, '~') || '|' || "
                      "coalesce(StartDate, '~') || '|' || coalesce(Status, '~'), ';'), '') from ATRRSWaits where ATRRSID > " +
                      std::to_string(after) + " and ATRRSID <= " + std::to_string(upTo))
        ->Fields(0)
        .GetValue()
        .toText();
  };
  std::vector<std::string> requests = {
      "<xml ImportBatchID=\"1\"><row SSN=\"900000005\" Name=\"EVANS &amp; &lt;EVE&gt;\" StartDate=\"2027-01-05\" "
      "Status=\"\"/><row SSN=\"900000007\"/><row/><other SSN=\"1\"/></xml>",
      "<xml ImportBatchID='1'><row SSN='900000005' Name='EVANS &amp; EVE'/></xml>",  // saved with double quotes
      "<rows ImportBatchID=\"1\"><row SSN=\"900000005\"/></rows>",                   // no node selected
      "<xml ImportBatchID=\"1\"><row SSN=\"900000005\"/><row SSN=\"900000006\" StartDate=\"someday\"/></xml>",
      "<xml ImportBatchID=\"1\"><row SSN=\"900000005\"></xml>",
  };
  // Many rows, which the text road hands the database many at a time, with rows of no value among them: all
  // stored, or a row the database refuses (no SSN) or whose date does not convert, late among them.
  auto many = [](int rows, int failing, const char* failure) {
    std::string text = "<xml ImportBatchID=\"1\">";
    for (int i = 1; i <= rows; ++i)
      text += i == failing ? std::string(failure)
              : i % 7 == 0 ? std::string("<row/>")
                           : "<row SSN=\"9" + std::to_string(10000000 + i) + "\" Name=\"N " + std::to_string(i) +
                                 "\" StartDate=\"2027-01-05\"/>";
    return text + "</xml>";
  };
  requests.push_back(many(300, 0, ""));
  requests.push_back(many(300, 290, "<row Name=\"NO SSN\"/>"));
  requests.push_back(many(100, 70, "<row SSN=\"900000070\" StartDate=\"someday\"/>"));
  for (const std::string& request : requests) {
    const int64_t before = count("select coalesce(max(ATRRSID), 0) from ATRRSWaits");
    std::string text;
    const std::string textError = error([&] { text = app::LoadAndExecuteMultipleXML(nullptr, "Tessaly", request, "ATRRSWaitsINS", "xml/row"); });
    const int64_t middle = count("select coalesce(max(ATRRSID), 0) from ATRRSWaits");
    std::string document;
    const std::string documentError = error([&] {
      document = app::LoadAndExecuteMultiple(nullptr, "Tessaly", request, "ATRRSWaitsINS", "xml/row").xml();
    });
    EXPECT_EQ(text, document) << request.substr(0, 200);
    EXPECT_EQ(textError, documentError) << request.substr(0, 200);
    const int64_t after = count("select coalesce(max(ATRRSID), 0) from ATRRSWaits");
    EXPECT_EQ(added(before, middle), added(middle, after)) << request.substr(0, 200);
    EXPECT_EQ(middle - before, after - middle) << request.substr(0, 200);
  }
  // Output values still come back through the text.
  const std::string batch = app::LoadAndExecuteMultipleXML(
      nullptr, "Tessaly", "<Batches Login=\"admin\" DestinationTable=\"ATRRSWaits\" ImportBatchID=\"\"/>",
      "ImportBatchesINS", "Batches");
  EXPECT_NE(batch.find("ImportBatchID=\"2\""), std::string::npos) << batch;
}

// A failure at the second of three nodes: inside a COM+ transaction that aborts no row stays; outside one the
// first node's row stands.
TEST_F(DataTier, RollbackLeavesNoRowWhenTheTransactionAborts) {
  const std::string request =
      "<CreateMOSPARs PARTypeID='3' Authority='A' Remarks='r' KeepAtState='0' Login='tx'>"
      "<MOS SSN='900000003' MOSFrom='88M' MOSTo='92Y'/><MOS SSN='999999999' MOSFrom='11B' MOSTo='68W'/>"
      "<MOS SSN='900000006' MOSFrom='11B' MOSTo='88M'/></CreateMOSPARs>";
  auto run = [&] {
    app::LoadAndExecuteMultiple(platform::com::GetObjectContext(), "Tessaly", request, "CreatePARFromMOSConversion",
                                "CreateMOSPARs/MOS");
  };
  auto context = platform::com::ObjectContext::create(nullptr, platform::com::TransactionAttribute::Required);
  {
    platform::com::ContextCall call(context);
    std::string text = error(run);
    EXPECT_NE(text.find("*modMTSAppDO.LoadAndExecuteMultiple - "), std::string::npos) << text;
    EXPECT_NE(text.find("SSN_SM"), std::string::npos) << text;
    context->SetAbort();
  }
  EXPECT_EQ(count("select count(*) from PARs where CreatedBy = 'tx'"), 0);
  error(run);
  EXPECT_EQ(count("select count(*) from PARs where CreatedBy = 'tx'"), 1);
}

TEST_F(DataTier, ListValuesJoinChildTexts) {
  CatalogCommand command;
  for (const char* name : {"Units/@ListValue", "Empty/@ListValue", "Doubled//@ListValue", "Missing/@ListValue", "@UPC"}) {
    CatalogParameter p;
    p.path = name;
    command.parameters.push_back(p);
  }
  Document doc = modXML::CreateXMLDoc(
      "<R><Units><U>W1AAA0</U><U></U><!-- c -->loose<U>W1AAB0</U></Units><Empty ListValue='kept'><U/></Empty>"
      "<Doubled><U>x</U></Doubled></R>");
  app::SetupListValues(doc.documentElement(), command);
  EXPECT_EQ(*doc.selectSingleNode("R/Units").getAttribute("ListValue"), "W1AAA0,W1AAB0");
  EXPECT_EQ(*doc.selectSingleNode("R/Empty").getAttribute("ListValue"), "kept");
  EXPECT_EQ(*doc.selectSingleNode("R/Doubled").getAttribute("ListValue"), "x");
  // "@ListValue" with no path in front is an invalid call (5); a list parameter without a node is 91.
  CatalogCommand bare;
  bare.parameters.push_back(CatalogParameter{});
  bare.parameters[0].path = "@ListValue";
  int32_t number = 0;
  EXPECT_EQ(error([&] { app::SetupListValues(doc.documentElement(), bare); }, &number).substr(0, 31),
            "*modMTSAppDO.SetupListValues - ");
  EXPECT_EQ(number, 5);
  error([&] { app::SetupListValues(Node(), command); }, &number);
  EXPECT_EQ(number, 91);
}

TEST_F(DataTier, ReturnParametersAreWrittenWhereTheirPathsPoint) {
  std::vector<CatalogParameter> params(4);
  params[0].path = "@In";
  params[0].direction = 1;
  params[0].value = platform::db::Value("no");
  params[1].path = "@Out";
  params[1].direction = 2;
  params[1].value = platform::db::Value(platform::db::DateTime{2027, 1, 2});
  params[2].path = "Child";
  params[2].direction = 4;
  params[2].value = platform::db::Value(7);
  params[3].path = "@Nowhere/x";
  params[3].direction = 3;
  params[3].value = platform::db::Value(1);
  Document doc = modXML::CreateXMLDoc("<N In='' Out=''><Child/></N>");
  app::SetReturnParameters(doc.documentElement(), params);
  EXPECT_EQ(doc.xml(), "<N In=\"\" Out=\"2027-01-02T00:00:00\"><Child>7</Child></N>\r\n");
  // A null output value cannot become text: 94.
  params[1].value = platform::db::Value();
  int32_t number = 0;
  error([&] { app::SetReturnParameters(doc.documentElement(), params); }, &number);
  EXPECT_EQ(number, 94);
}

TEST_F(DataTier, CommandByOrdinalForSsnPieces) {
  auto cmd = app::GetCommand("Tessaly", "MOSPARSForSoldiers");
  ASSERT_EQ(cmd->GetParameters().Count(), 9);
  cmd->GetParameters().Item(0).Value = platform::db::Value("900000001,");
  cmd->GetParameters().Item(1).Value = platform::db::Value("900000002");
  auto rs = cmd->Execute();
  Document doc = app::ConvertRSToXML(*rs);
  EXPECT_EQ(doc.selectNodes("xml/rs:data/z:row").length(), 3u);
  EXPECT_EQ(doc.selectNodes("xml/rs:data/z:row[@SSN_SM='900000001']").length(), 2u);
  // With no pieces set the command runs with its parameters unset and finds nothing.
  auto empty = app::GetCommand("Tessaly", "MOSOrdersForSoldiers");
  EXPECT_EQ(app::ConvertRSToXML(*empty->Execute()).selectNodes("xml/rs:data/z:row").length(), 0u);
}

// GetCommand votes on the context of the call: complete when the command is built, abort when it fails.
TEST_F(DataTier, GetCommandVotesOnTheCallsContext) {
  for (bool known : {true, false}) {
    auto context = platform::com::ObjectContext::create(nullptr, platform::com::TransactionAttribute::Supported);
    platform::com::ContextCall call(context);
    std::string text = error([&] { app::GetCommand("Tessaly", known ? "MOSOrdersForSoldiers" : "Nothing"); });
    EXPECT_EQ(text == "no error", known);
    EXPECT_TRUE(context->done());
    EXPECT_EQ(context->consistent(), known);
    if (!known) {
      EXPECT_EQ(text.substr(0, 28), "*modMTSAppDO.GetCommand - SQ") << text;
    }
  }
}

// Reads on several threads at once share the cached catalog document and give the same text.
TEST_F(DataTier, ConcurrentReadsGiveTheSameText) {
  const std::string expected = app::LoadAndOpenXML(nullptr, "Tessaly", "<NonMOSQ/>", "NonMOSQSEL", "NonMOSQ", "");
  std::vector<std::string> seen(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      try {
        for (int i = 0; i < 20; ++i) {
          std::string text = app::LoadAndOpenXML(nullptr, "Tessaly", "<NonMOSQ/>", "NonMOSQSEL", "NonMOSQ", "");
          if (text != expected) {
            seen[t] = "different text";
            return;
          }
        }
        seen[t] = "same";
      } catch (const ComError& e) {
        seen[t] = e.description();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(seen, std::vector<std::string>(4, "same"));
}

// Every command the data classes and the import name runs against the fixture database.
TEST_F(DataTier, EveryApplicationCommandRuns) {
  for (const testing::ApplicationRead& c : testing::ApplicationReads()) {
    Document doc = app::LoadAndOpen(nullptr, c.app, c.request, c.command, c.path, "");
    EXPECT_EQ(doc.selectNodes("xml/rs:data/z:row").length(), c.rows) << c.command << " " << c.request;
    EXPECT_EQ(app::LoadAndOpenXML(nullptr, c.app, c.request, c.command, c.path, ""), doc.xml()) << c.command;
  }
  app::ActiveRecordset atrrs = app::LoadAndOpenRS(nullptr, "Tessaly", "<ATRRS UPC='W1AA00' MPC='A'/>", "ATRRSSEL", "ATRRS");
  int sets = 1;
  while (atrrs.recordset->NextRecordset()) ++sets;
  EXPECT_EQ(sets, 11);

  app::LoadAndExecuteMultiple(nullptr, "Tessaly", "<x><ATRRSQualified ATRRSQualifiedID='2' Reviewed='0' Remarks='checked'/></x>",
                              "ATRRSQualifiedUPD", "//ATRRSQualified");
  EXPECT_EQ(count("select count(*) from ATRRSQualified where Reviewed = 0 and Remarks = 'checked'"), 1);
  app::LoadAndExecuteMultiple(nullptr, "Tessaly",
                              "<Soldier><rs:data xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                              "<z:row SoldierID='5' StatusID='2' Remarks='new'/><z:row SoldierID='1' StatusID='3'/></rs:data></Soldier>",
                              "NonMOSQUPD", "Soldier/rs:data/z:row[1]");
  EXPECT_EQ(count("select count(*) from NonMOSQ where SoldierID = 5 and StatusID = 2 and StatusDate is not null"), 1);
  EXPECT_EQ(count("select StatusID from NonMOSQ where SoldierID = 1"), 1);
  const char* destinations[] = {"ATRRSQualified", "ATRRSReservations", "ATRRSWaits", "ATRRSInTraining",
                                "ATRRSMEPSReservations", "ATRRSNoTraining", "ATRRS3YearChronic", "ATRRSAPFTFailures",
                                "ATRRSNoShows", "ATRRSNonCompletion", "ATRRSOverweight"};
  for (const char* d : destinations)
    app::LoadAndExecuteMultiple(nullptr, "Tessaly", "<xml ImportBatchID='1'><row SSN='900000007' MOS='25U'/></xml>",
                                std::string(d) + "INS", "xml/row");
  EXPECT_EQ(count("select count(*) from ATRRSOverweight where ImportBatchID = 1 and SSN = '900000007'"), 1);
}

}  // namespace
}  // namespace dataobjects
