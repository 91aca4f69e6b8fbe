#include "dataobjects/server/tessaly_do.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "dataobjects/testing/data_tier_test.h"
#include "dataobjects/testing/ssn_lists.h"
#include "dataobjects/server/server_texts.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/com/object_context.h"
#include "dataobjects/shared/registry_class.h"

namespace dataobjects {
namespace {

using platform::com::ComPtr;
using platform::com::ContextCall;
using platform::com::ObjectContext;
using platform::com::TransactionAttribute;
using platform::com::Variant;
using platform::xml::Document;
using platform::xml::Node;

class ReadDataObject : public testing::DataTierTest {
 protected:
  ComPtr<TessalyDO> object = platform::com::makeObject<TessalyDO>();

  std::string call(const std::string& method, const std::string& argument) {
    std::vector<Variant> args{Variant(argument)};
    return platform::com::CStr(object->Invoke(method, platform::com::InvokeKind::Method, args));
  }
};

TEST_F(ReadDataObject, SingleQueryMethodsReturnTheirRowsets) {
  struct Case {
    const char* method;
    const char* request;
    size_t rows;
  } cases[] = {
      {"NonMOSQSEL", "<NonMOSQ/>", 7},
      {"NonMOSQSEL", "<NonMOSQ UPC='W1AAA1' MPC='A'/>", 2},
      {"NonMOSQSEL", "<Other UPC='W1AAA1'/>", 7},  // no parameter node: the command runs without values
      {"NonMOSQTrackingSEL", "<NonMOSQ/>", 4},
      {"NonMOSQSEL", "<NonMOSQ UPC='NOSUCH'/>", 0},
      {"ATRRSQualifiedSEL", "<ATRRSQualified Login='clerk1'/>", 2},
      {"MOSSEL", "<MOS Code='68W' UPC='W1AA00' IncludeDMOS='1'/>", 2},
      {"MOSSEL", "<MOS Code='68W' UPC='W1AA00' IncludeDMOS='0'/>", 1},
  };
  for (const Case& c : cases) {
    Document result = parse(call(c.method, c.request));
    EXPECT_EQ(rows(result), c.rows) << c.method << " " << c.request;
    EXPECT_TRUE(result.selectSingleNode("xml/s:Schema")) << c.method;
  }
  // Quotes in values are data, never SQL (spliced into UPC = '...' this one would match every row; it fits the
  // parameter's size of 8, as a longer value would fail the call).
  EXPECT_EQ(rows(parse(call("NonMOSQSEL", "<NonMOSQ UPC=\"'or''='\"/>"))), 0u);
}

// A unit's read holds its soldiers and those it tracks, of its own and of the units below it; no unit, every soldier.
TEST_F(ReadDataObject, NonMOSQReadFindsSoldiersByTheirUnitAndByTheUnitTrackingThem) {
  platform::db::Connection cn;
  cn.Open(modMTSAppDO::ConnectionString("Tessaly"));
  cn.Execute("insert into NonMOSQ (SoldierID, UPC, StatusID) values (5, 'W1AAA1', 2)");  // Evans of W1AAB0
  auto ssns = [&](const std::string& request) {
    std::vector<std::string> out;
    for (const Node& row : parse(object->NonMOSQSEL(request)).selectNodes("xml/rs:data/z:row"))
      out.push_back(*row.getAttribute("SSN") + "/" + *row.getAttribute("UPC") + "/" + *row.getAttribute("SoldierUPC"));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ssns("<NonMOSQ UPC='W1AAA1'/>"),
            (V{"900000001/W1AAA1/W1AAA1", "900000002/W1AAA1/W1AAA1", "900000005/W1AAA1/W1AAB0"}));
  EXPECT_EQ(ssns("<NonMOSQ UPC='W1AAB0' MPC='A'/>"), (V{"900000005/W1AAA1/W1AAB0"}));  // Fox is completed (99)
  EXPECT_EQ(ssns("<NonMOSQ UPC='W1AAA0'/>"),
            (V{"900000001/W1AAA1/W1AAA1", "900000002/W1AAA1/W1AAA1", "900000003/W1AAA0/W1AAA0",
               "900000004/W1AAA0/W1AAA0", "900000005/W1AAA1/W1AAB0"}));
  EXPECT_EQ(ssns("<NonMOSQ/>").size(), 7u);
  EXPECT_EQ(ssns("<NonMOSQ UPC='W1AAA1' MPC='B'/>"), V{});
}

// The single-query methods write the rowset text without a document: the bytes are those of the document road.
TEST_F(ReadDataObject, SingleQueryTextIsTheDocumentsText) {
  struct Case {
    const char* method;
    const char* app;
    const char* command;
    const char* node;
    const char* request;
  } cases[] = {
      {"NonMOSQSEL", "Tessaly", "NonMOSQSEL", "NonMOSQ", "<NonMOSQ UPC='W1AAA1' MPC='A'/>"},
      {"NonMOSQSummarySEL", "TessalySIDPERS", "SIDPERS_NonMOSQSummarySEL", "NonMOSQ", "<NonMOSQ/>"},
      {"MOSQSummarySEL", "Tessaly", "NonMOSQStatistics", "NonMOSQ", "<NonMOSQ UPC='W1AAA0' MPC='A'/>"},
      {"NonMOSQTrackingSEL", "Tessaly", "NonMOSQTrackingSEL", "NonMOSQ", "<NonMOSQ/>"},
      {"TrainingPlansSEL", "Tessaly", "TrainingPlansSEL", "TrainingPlan", "<TrainingPlan UPC='W1AA00' Login='u'/>"},
      {"ATRRSByOrgSEL", "Tessaly", "ATRRSByOrgSEL", "ATRRS", "<ATRRS UPC='W1AAA0' Login='u'/>"},
      {"ATRRSViewSEL", "Tessaly", "ATRRSViewSEL", ".", "<ATRRS Login='u' Category='ATRRSQualified'/>"},
      {"NCOESSEL", "Tessaly", "NCOESSEL", "NCOES", "<NCOES Login='u'/>"},
      {"NonMOSQSEL", "Tessaly", "NonMOSQSEL", "NonMOSQ", "<NonMOSQ UPC='NOSUCH'/>"},
  };
  for (const Case& c : cases) {
    std::string text = call(c.method, c.request);
    EXPECT_GT(text.size(), 0u);
    EXPECT_EQ(text, modMTSAppDO::LoadAndOpen(nullptr, c.app, c.request, c.command, c.node, "").xml()) << c.method;
  }
}

TEST_F(ReadDataObject, TheSummaryReadUsesTheSidpersApplication) {
  Document summary = parse(object->NonMOSQSummarySEL("<NonMOSQ/>"));
  EXPECT_TRUE(summary.selectSingleNode("xml/s:Schema"));
  contract::WriteApplicationValue(contract::kTessalySidpers, contract::kDbServer, (servers_ / "missing").string());
  auto e = caught([&] { object->NonMOSQSummarySEL("<NonMOSQ/>"); });
  EXPECT_TRUE(e.raised);
  EXPECT_EQ(e.source.rfind("*", 0), 0u) << e.source;
  EXPECT_EQ(rows(parse(object->NonMOSQSEL("<NonMOSQ/>"))), 7u);  // "Tessaly" is not affected
}

TEST_F(ReadDataObject, SoldierDocumentHoldsTheSoldierRowsAndEighteenNamedSets) {
  Document doc = parse(call("NonMOSQSoldierSEL", "<NonMOSQSoldier SoldierID=\"1\"/>"));
  Node root = doc.documentElement();
  ASSERT_EQ(root.nodeName(), "Soldier");
  platform::xml::NodeList children = root.childNodes();
  ASSERT_EQ(children.length(), 19u);
  EXPECT_EQ(children.item(0).nodeName(), "rs:data");
  for (size_t i = 0; i < texts::kSoldierSets.size(); ++i) {
    EXPECT_EQ(children.item(i + 1).nodeName(), texts::kSoldierSets[i]);
    EXPECT_TRUE(children.item(i + 1).selectSingleNode("rs:data")) << texts::kSoldierSets[i];
  }
  ASSERT_EQ(rows(doc, "Soldier/rs:data/z:row"), 1u);
  EXPECT_EQ(doc.selectSingleNode("Soldier/rs:data/z:row").getAttribute("SSN"), "900000001");
  // The second set is the soldier's MOS, the ninth the qualified ATRRS rows.
  EXPECT_GE(rows(doc, "Soldier/MOS/rs:data/z:row"), 1u);
  EXPECT_EQ(rows(doc, "Soldier/ATRRSQualifed/rs:data/z:row"), 1u);
  EXPECT_EQ(doc.selectSingleNode("Soldier/ATRRSQualifed/rs:data/z:row").getAttribute("Course"), "081-68W10");
  EXPECT_EQ(rows(doc, "Soldier/TrainingPlanNotes/rs:data/z:row"), 2u);
  EXPECT_EQ(doc.xml().find("s:Schema"), std::string::npos);  // the schemas are not carried over

  // A soldier without details still gets every element, each with an empty rs:data.
  Document none = parse(call("NonMOSQSoldierSEL", "<NonMOSQSoldier SoldierID=\"999\"/>"));
  EXPECT_EQ(none.documentElement().childNodes().length(), 19u);
  EXPECT_EQ(none.selectNodes("Soldier/*/rs:data").length(), 18u);
  // Empty sets: no row anywhere (and so no z prefix to query with).
  EXPECT_EQ(none.xml().find("z:row"), std::string::npos);
}

TEST_F(ReadDataObject, ATRRSDocumentHoldsElevenNamedSets) {
  Document doc = parse(call("ATRRSSEL", "<ATRRS UPC='W1AA00' MPC='A'/>"));
  platform::xml::NodeList children = doc.documentElement().childNodes();
  ASSERT_EQ(children.length(), texts::kATRRSSets.size());
  for (size_t i = 0; i < texts::kATRRSSets.size(); ++i) EXPECT_EQ(children.item(i).nodeName(), texts::kATRRSSets[i]);
  EXPECT_FALSE(doc.selectSingleNode("ATRRS/rs:data"));
  EXPECT_EQ(rows(doc, "ATRRS/ATRRSQualified/rs:data/z:row"), 3u);
  EXPECT_EQ(rows(doc, "ATRRS/ATRRSOverweight/rs:data/z:row"), 1u);
  EXPECT_EQ(rows(parse(call("ATRRSSEL", "<ATRRS UPC='W1AAB0'/>")), "ATRRS/ATRRSQualified/rs:data/z:row"), 0u);
}

// The Soldier and ATRRS documents are written as text: the bytes are those of the documents built by moving each
// result set's rs:data element under its element, whatever the values hold and for empty sets too.
TEST_F(ReadDataObject, MultiSetDocumentsAreTheMovedRowsetsText) {
  platform::db::Connection cn;
  cn.Open(modMTSAppDO::ConnectionString("Tessaly"));
  cn.Execute("insert into ATRRSWaits (SSN, Name, UPC, Course, Remarks) values ('900000001', 'A & B <C> \"D\"', "
             "'W1AAA1', 'x''y', 'tab\there\nline \xC3\xA9t\xC3\xA9 \xE2\x82\xAC > ]]>')");
  auto documentRoad = [&](const std::string& request, bool soldier) {
    auto opened = soldier
        ? modMTSAppDO::LoadAndOpenRS(nullptr, "Tessaly", request, "NonMOSQSoldierSEL", "NonMOSQSoldier")
        : modMTSAppDO::LoadAndOpenRS(nullptr, "Tessaly", request, "ATRRSSEL", "ATRRS");
    Document doc = modXML::CreateXMLDoc(soldier ? "<Soldier/>" : "<ATRRS/>");
    auto append = [&](const Node& parent) {
      parent.appendChild(modMTSAppDO::ConvertRSToXML(*opened.recordset).selectSingleNode("xml/rs:data"));
      opened.recordset->NextRecordset();
    };
    if (soldier) append(doc.documentElement());
    const std::vector<std::string_view> names =
        soldier ? std::vector<std::string_view>(texts::kSoldierSets.begin(), texts::kSoldierSets.end())
                : std::vector<std::string_view>(texts::kATRRSSets.begin(), texts::kATRRSSets.end());
    for (std::string_view name : names) append(modXML::AddChildNode(doc.documentElement(), name, ""));
    return doc.xml();
  };
  for (const char* request : {"<NonMOSQSoldier SoldierID=\"1\"/>", "<NonMOSQSoldier SoldierID=\"999\"/>"})
    EXPECT_EQ(object->NonMOSQSoldierSEL(request), documentRoad(request, true)) << request;
  for (const char* request : {"<ATRRS UPC='W1AA00' MPC='A'/>", "<ATRRS UPC='W1AAB0'/>", "<ATRRS UPC='NOSUCH'/>"})
    EXPECT_EQ(object->ATRRSSEL(request), documentRoad(request, false)) << request;
  EXPECT_NE(object->ATRRSSEL("<ATRRS UPC='W1AAA1'/>").find("tab&#x9;here&#xA;line"), std::string::npos);
}

TEST_F(ReadDataObject, QualifiedRowsCarryTheirPARsAndOrders) {
  Document doc = parse(object->ATRRSQualifiedSEL("<ATRRSQualified Login='clerk1'/>"));
  Node archer = doc.selectSingleNode("xml/rs:data/z:row[@SSN='900000001']");
  Node diaz = doc.selectSingleNode("xml/rs:data/z:row[@SSN='900000004']");
  ASSERT_TRUE(archer && diaz);
  EXPECT_EQ(rows(archer, "PARs/z:row"), 2u);
  EXPECT_EQ(rows(archer, "Orders/z:row"), 1u);
  EXPECT_EQ(archer.selectSingleNode("PARs/z:row").getAttribute("SSN_SM"), "900000001");
  EXPECT_EQ(archer.childNodes().item(0).nodeName(), "PARs");
  EXPECT_FALSE(diaz.selectSingleNode("PARs"));
  EXPECT_EQ(rows(diaz, "Orders/z:row"), 2u);
}

TEST_F(ReadDataObject, MOSSelAddsPARsAndOrdersOnlyForTheFlagOne) {
  const std::string base = "<MOS Code='68W' UPC='W1AA00' IncludeDMOS='1' ";
  struct Case {
    std::string request;
    bool attached;
  } cases[] = {
      {base + "IncludeMOSOrdersAndPARs='1'/>", true},
      {base + "/>", false},
      {base + "IncludeMOSOrdersAndPARs=''/>", false},
      {base + "IncludeMOSOrdersAndPARs='true'/>", false},
      {base + "IncludeMOSOrdersAndPARs='01'/>", false},
      {"<?xml version='1.0'?>" + base + "IncludeMOSOrdersAndPARs='1'/>", false},  // the declaration comes first
  };
  for (const Case& c : cases) {
    Document doc = parse(object->MOSSEL(c.request));
    EXPECT_EQ(rows(doc), 2u) << c.request;
    EXPECT_EQ(rows(doc, "xml/rs:data/z:row/PARs/z:row") > 0, c.attached) << c.request;
    EXPECT_EQ(rows(doc, "xml/rs:data/z:row/Orders/z:row") > 0, c.attached) << c.request;
  }
}

TEST_F(ReadDataObject, SSNListsReachTheDatabaseInPieces) {
  // An empty list sets no parameter.
  EXPECT_EQ(rows(parse(object->MOSPARSForSoldiers(""))), 0u);
  EXPECT_EQ(rows(parse(object->MOSPARSForSoldiers("  900000001,900000002  "))), 3u);  // trimmed at both ends
  EXPECT_EQ(rows(parse(object->MOSPARSForSoldiers("900000001 , 900000002"))), 0u);   // but not inside
  EXPECT_EQ(rows(parse(object->MOSPARSForSoldiers("9\"0\\1,900000002,,"))), 1u);  // quotes, backslashes, empties
  // 2000 SSNs (19999 characters): five pieces; the fixture's soldiers stand last.
  std::string list;
  for (int i = 0; i < 1998; ++i) list += "8" + std::to_string(10000000 + i) + ",";
  list += "900000001,900000004";
  EXPECT_EQ(rows(parse(object->MOSPARSForSoldiers(list))), 2u);
  EXPECT_EQ(rows(parse(object->MOSOrdersForSoldiers(list))), 3u);
  // An entry longer than a piece cannot be cut.
  auto e = caught([&] { object->MOSPARSForSoldiers("900000001," + std::string(4001, '8')); });
  EXPECT_EQ(e.number, platform::com::vb::kSubscriptOutOfRange);
  EXPECT_EQ(e.source, "*TessalyDO.SplitCommaList - Tessaly_DO 180");
}

TEST_F(ReadDataObject, SSNListsBeyondNinePiecesRunTheCommandAgainAndJoinTheAnswersInOrder) {
  testing::ExpectLongSSNListsJoinTheCallsInOrder(*object);
}

// The votes a method casts on the caller's context, seen before the caller's call ends.
TEST_F(ReadDataObject, VotesCompleteOnSuccessAbortOnFailureAndNoneOutsideCOMPlus) {
  const std::string outside = object->NonMOSQSEL("<NonMOSQ/>");
  std::shared_ptr<ObjectContext> ctx = ObjectContext::create(nullptr, TransactionAttribute::Supported);
  {
    ContextCall scope(ctx);
    EXPECT_EQ(object->NonMOSQSEL("<NonMOSQ/>"), outside);
    EXPECT_TRUE(ctx->done());
    EXPECT_TRUE(ctx->consistent());
    ctx->EnableCommit();
    auto e = caught([&] { object->NonMOSQSEL("<NonMOSQ"); });
    EXPECT_TRUE(e.raised);
    EXPECT_TRUE(ctx->done());
    EXPECT_FALSE(ctx->consistent());
    // A failure after the inner SSN-list calls voted complete: the outer abort stands.
    ctx->EnableCommit();
    contract::WriteApplicationValue(contract::kTessaly, contract::kDbServer, (servers_ / "missing").string());
    EXPECT_TRUE(caught([&] { object->ATRRSQualifiedSEL("<ATRRSQualified/>"); }).raised);
    EXPECT_FALSE(ctx->consistent());
  }
}

TEST_F(ReadDataObject, ErrorsOfTheCommandProceduresPassThroughUnchanged) {
  auto e = caught([&] { object->NonMOSQSEL("<NonMOSQ"); });
  EXPECT_EQ(e.source, "*modXML.CreateXMLDoc - Tessaly_DO Line #: 110");
}

// A catalog that breaks what the methods rely on: an orders command with too few parameters for the nine
// pieces, and an ATRRS command with a single result set.
TEST_F(ReadDataObject, CatalogCommandsThatBreakTheContractFailClearly) {
  std::ifstream in(fixture::SqlFolder() / "catalog.xml");
  std::string catalog((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto replaceCommand = [&](const std::string& name, const std::string& body) {
    const size_t begin = catalog.find("<Command Name=\"" + name + "\"");
    const size_t end = catalog.find("</Command>", begin) + std::string_view("</Command>").size();
    catalog.replace(begin, end - begin, "<Command Name=\"" + name + "\" Type=\"Text\">" + body + "</Command>");
  };
  replaceCommand("MOSOrdersForSoldiers",
                 "<Parameter Bind=\"SSNs1\" Type=\"adVarChar\" Size=\"4000\"/>"
                 "<Text>select * from MILPOOrders where SSN_SM = :SSNs1</Text>");
  replaceCommand("ATRRSSEL", "<Text>select * from ATRRSQualified</Text>");
  const auto file = machine_.root() / "short_catalog.xml";
  std::ofstream(file) << catalog;
  contract::WriteApplicationValue(contract::kTessaly, contract::kSqlCatalog, file.string());
  Registry().CreateNewKey(HKEY_LOCAL_MACHINE, contract::kCachingKey);
  Registry().SetKeyValue(HKEY_LOCAL_MACHINE, contract::kCachingKey, contract::kCachingValue,
                         Variant(contract::kCachingOff), REG_SZ);
  // The caching switch is read once per thread: a fresh thread sees it off and reads the short catalog.
  Caught e;
  std::thread([&] { e = caught([&] { object->MOSOrdersForSoldiers("900000001"); }); }).join();
  EXPECT_EQ(e.number, texts::kUserError);
  EXPECT_EQ(e.description, "Too many SSNs returned for usp_MOSOrdersForSoldiers to work!");
  EXPECT_EQ(e.source, "*TessalyDO.MOSOrdersForSoldiers - Tessaly_DO 112");
  // The PARs command makes no such check.
  std::string pars;
  std::thread([&] { pars = object->MOSPARSForSoldiers("900000001"); }).join();
  EXPECT_EQ(rows(parse(pars)), 2u);
  // Without qualified rows neither list query runs, so the refusing orders command does no harm.
  platform::db::Connection cn;
  cn.Open(modMTSAppDO::ConnectionString("Tessaly"));
  cn.Execute("update ATRRSQualified set PARCreated = 1");
  std::string none;
  std::thread([&] { none = object->ATRRSQualifiedSEL("<ATRRSQualified/>"); }).join();
  EXPECT_EQ(rows(parse(none)), 0u);
  // Fewer result sets than the ATRRS document needs: the conversion after the last one fails, with an abort vote.
  auto ctx = ObjectContext::create(nullptr, TransactionAttribute::Supported);
  Caught sets;
  std::thread([&] {
    ContextCall scope(ctx);
    sets = caught([&] { object->ATRRSSEL("<ATRRS/>"); });
    EXPECT_FALSE(ctx->consistent());
  }).join();
  EXPECT_TRUE(sets.raised);
  EXPECT_EQ(sets.source.rfind("*modMTSAppDO.ConvertRSToXML - ", 0), 0u) << sets.source;
}

}  // namespace
}  // namespace dataobjects
