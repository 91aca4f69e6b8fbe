// The business objects over the fixture database and the web platform stand-in, called as the web pages call
// them: typed interfaces inside a COM+ transaction, and once through comcall.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "businessobjects/gateways.h"
#include "businessobjects/testing/business_tier.h"
#include "businessobjects/tessaly_bo.h"
#include "businessobjects/tessaly_bo_tx.h"
#include "platform/com/activation.h"
#include "platform/webplatform/components.h"

extern char** environ;

namespace businessobjects {
namespace {

namespace fs = std::filesystem;
using platform::com::ComError;
using platform::com::ComPtr;
using platform::xml::Document;

// The session user component, counting the HasRole questions it is asked.
std::atomic<int> g_hasRoleCalls{0};
class CountingCurrentUser : public platform::webplatform::CurrentUserBO {
 public:
  bool HasRole(const std::string& key, const std::string& application, const std::string& role) override {
    ++g_hasRoleCalls;
    return CurrentUserBO::HasRole(key, application, role);
  }
};

// The organisation component; with g_companyTwice its trees hold the company W1AAA1 a second time, under W1AAB0.
std::atomic<bool> g_companyTwice{false};
class CompanyTwiceOrganizations : public platform::webplatform::OrganizationBO {
 public:
  platform::xml::Node GetOrganizationTree(const std::string& key, const std::string& upc) override {
    platform::xml::Node tree = OrganizationBO::GetOrganizationTree(key, upc);
    if (g_companyTwice && tree) {
      platform::xml::Node company = tree.selectSingleNode("//Organization[UPC='W1AAA1']");
      platform::xml::Node other = tree.selectSingleNode("//Organization[UPC='W1AAB0']");
      if (company && other) other.appendChild(company.cloneNode(true));
    }
    return tree;
  }
};

class BusinessTier : public testing::BusinessTierTest {
 protected:
  void SetUp() override {
    BusinessTierTest::SetUp();
    platform::com::registerBuiltinClass(
        {platform::webplatform::kCurrentUserBOClsid, platform::webplatform::kCurrentUserBOProgId,
         platform::com::TransactionAttribute::NotSupported},
        [] { return platform::com::query<platform::com::IUnknown>(platform::com::makeObject<CountingCurrentUser>()); });
    platform::com::registerBuiltinClass(
        {platform::webplatform::kOrganizationBOClsid, platform::webplatform::kOrganizationBOProgId,
         platform::com::TransactionAttribute::NotSupported},
        [] {
          return platform::com::query<platform::com::IUnknown>(platform::com::makeObject<CompanyTwiceOrganizations>());
        });
    g_hasRoleCalls = 0;
    g_companyTwice = false;
  }
  ComPtr<ITessalyBO> facade() { return platform::com::CreateObjectAs<ITessalyBO>(kTessalyBOProgId); }
  // The transactional object as the root context creates it (it joins the root's transaction).
  static ComPtr<ITessalyBOTx> txIn(platform::com::ObjectContext& root) {
    return platform::com::query<ITessalyBOTx>(root.CreateInstance(kTessalyBOTxProgId));
  }
};

TEST_F(BusinessTier, RoleChecksAskOncePerRoleUntilOneHolds) {
  EXPECT_NO_THROW(modMTSUserServices::CheckUserRoles(nullptr, session("clerk1"), "Pellamy", "Admin,Unit Clerk"));
  EXPECT_EQ(g_hasRoleCalls, 2);
  g_hasRoleCalls = 0;
  EXPECT_NO_THROW(modMTSUserServices::CheckUserRoles(nullptr, session("admin"), "Pellamy", "Admin,Unit Clerk"));
  EXPECT_EQ(g_hasRoleCalls, 1);
  // A blank after the comma is part of the next role's name.
  auto e = caught([&] { modMTSUserServices::CheckUserRoles(nullptr, session("clerk1"), "Pellamy", "Admin, Unit Clerk"); });
  EXPECT_EQ(e.number, kAccessDenied);
  auto app = caught([&] { modMTSUserServices::CheckUserHasAccessToApplication(nullptr, session("admin"), "Other"); });
  EXPECT_EQ(app.number, kAccessDenied);
  EXPECT_EQ(app.description, "You do not have access to this application!\r\nOther");
}

TEST_F(BusinessTier, DeniedAccessCarriesTheMethodsSourceAndNoSessionKey) {
  const std::string viewer = session("viewer");
  auto e = caught([&] { facade()->ATRRSMOSList(viewer); });
  EXPECT_EQ(e.number, -2147221806);
  EXPECT_EQ(e.source.rfind("*TessalyBO.ATRRSMOSList - Tessaly_BO", 0), 0u) << e.source;
  EXPECT_EQ(e.description, "You do not have access to this function!");
  auto bad = caught([&] { facade()->NonMOSQForSoldier("0123456789ABCDEF0123456789ABCDEF", "1"); });
  EXPECT_EQ(bad.number, platform::webplatform::kSessionInvalid);
  EXPECT_EQ(bad.source.find("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(bad.description.find("0123456789ABCDEF"), std::string::npos);
}

TEST_F(BusinessTier, NonMOSQForUnitHangsTheRowsUnderTheOrganisationTree) {
  Document tree = parse(facade()->NonMOSQForUnit(session("admin"), "W1AA00", "A"));
  struct Case {
    const char* upc;
    std::vector<std::string> nonMosq, mosq;  // SSNs
  } cases[] = {
      {"W1AA00", {"900000008"}, {"900000007"}},
      {"W1AAA0", {"900000003"}, {"900000004"}},
      {"W1AAA1", {"900000001", "900000002"}, {}},
      {"W1AAB0", {}, {"900000005"}},
  };
  EXPECT_EQ(tree.selectNodes("//Organization").length(), 4u);
  EXPECT_EQ(tree.selectNodes("Organization/Organization/Organization/UPC").item(0).text(), "W1AAA1");
  for (const Case& c : cases) {
    auto org = tree.selectSingleNode("//Organization[UPC='" + std::string(c.upc) + "']");
    ASSERT_TRUE(org) << c.upc;
    for (auto [set, expected] : {std::pair{"NonMOSQ", &c.nonMosq}, std::pair{"MOSQ", &c.mosq}}) {
      std::vector<std::string> got;
      for (const auto& row : org.selectNodes(std::string(set) + "/z:row")) got.push_back(*row.getAttribute("SSN"));
      EXPECT_EQ(got, *expected) << c.upc << " " << set;
    }
  }
  // Outside the user's unit the platform gives no tree: the missing-object error.
  auto e = caught([&] { facade()->NonMOSQForUnit(session("viewer"), "W1AA00", "A"); });
  EXPECT_EQ(e.number, 91);
  EXPECT_EQ(e.source.rfind("*TessalyBO.NonMOSQSel - ", 0), 0u) << e.source;
}

TEST_F(BusinessTier, AUnitThatStandsTwiceInTheTreeGetsItsRowsUnderBothOrganisations) {
  g_companyTwice = true;
  // The two organisations of W1AAA1 (document order), each with the same rows of its record set.
  auto twice = [](const Document& tree, const std::string& set, size_t rows) {
    auto orgs = tree.selectNodes("//Organization[UPC='W1AAA1']");
    ASSERT_EQ(orgs.length(), 2u) << set;
    EXPECT_EQ(orgs.item(0).selectNodes(set + "/z:row").length(), rows) << set;
    EXPECT_EQ(orgs.item(0).selectSingleNode(set).xml(), orgs.item(1).selectSingleNode(set).xml()) << set;
  };
  Document units = parse(facade()->NonMOSQForUnit(session("admin"), "W1AA00", "A"));
  twice(units, "NonMOSQ", 2);
  twice(units, "MOSQ", 0);
  twice(parse(facade()->ActionPlansByOrg(session("admin"), "W1AA00", "A", false)), "TrainingPlans", 2);
}

TEST_F(BusinessTier, SummaryPutsEachUnitsTotalsOnItsOrganisation) {
  Document tree = parse(facade()->NonMOSQSummaryForUnit(session("admin"), "W1AAA0", "A"));
  auto org = tree.selectSingleNode("Organization");
  EXPECT_EQ(org.getAttribute("UPC"), "W1AAA0");  // beside the UPC element
  EXPECT_EQ(org.selectSingleNode("UPC").text(), "W1AAA0");
  EXPECT_EQ(org.getAttribute("Assigned"), "2");
  EXPECT_EQ(org.getAttribute("NonMOSQ"), "1");
  EXPECT_EQ(tree.selectSingleNode("//Organization[UPC='W1AAA1']").getAttribute("Assigned"), "2");
  EXPECT_EQ(facade()->MOSQSummary(session("admin"), "<anything/>"), "");
}

TEST_F(BusinessTier, RequestsBuiltFromArgumentsEscapeTheirValues) {
  // A value with quotation marks and an ampersand no longer breaks the request; it matches no unit.
  Document plans = parse(facade()->ActionPlans(session("admin"), "W1\"AA&00", "A"));
  EXPECT_EQ(rows(plans), 0u);
  EXPECT_EQ(rows(parse(facade()->ActionPlans(session("admin"), "W1AA00", "A"))), 6u);
  Document byOrg = parse(facade()->ActionPlansByOrg(session("admin"), "W1AA00", "A", true));
  EXPECT_EQ(byOrg.selectNodes("//Organization/TrainingPlans").length(), 4u);
  EXPECT_EQ(byOrg.selectNodes("//TrainingPlans/*").length(), 3u);
}

TEST_F(BusinessTier, ClerkCreatesPARsAndTheNextListOffersTheStoredDefaults) {
  const std::string clerk = session("clerk1");
  Document list = parse(facade()->ATRRSMOSList(clerk));
  auto data = list.selectSingleNode("xml/rs:data");
  EXPECT_EQ(data.getAttribute("PARTypeID"), "31001");
  EXPECT_EQ(data.getAttribute("Remarks"), "Forward DA 1059 to PERMS for final processing");
  const int64_t parsBefore = count("select count(*) from PARs");
  std::string answer;
  inTransaction([&](platform::com::ObjectContext& root) {
    answer = txIn(root)->CreateMOSPARs(
        clerk, "<CreateMOSPARs PARTypeID='2' Authority='Auth &amp; co' KeepAtState='1' Login='forged'>"
               "<ATRRSQualified ATRRSQualifiedID='1' PARID=''/></CreateMOSPARs>");
  });
  EXPECT_EQ(count("select count(*) from PARs"), parsBefore + 1);
  EXPECT_EQ(count("select count(*) from PARs where CreatedBy = 'clerk1' and Authority = 'Auth & co'"), 1);
  EXPECT_EQ(parse(answer).documentElement().getAttribute("Login"), "clerk1");
  data = parse(facade()->ATRRSMOSList(clerk)).selectSingleNode("xml/rs:data");
  EXPECT_EQ(data.getAttribute("PARTypeID"), "2");
  EXPECT_EQ(data.getAttribute("Authority"), "Auth & co");
  EXPECT_EQ(data.getAttribute("Remarks"), "Forward DA 1059 to PERMS for final processing");  // stored empty
  auto refused = caught([&] {
    inTransaction([&](platform::com::ObjectContext& root) {
      txIn(root)->UpdateATRRSQualified(clerk, "<x><ATRRSQualified ATRRSQualifiedID='1' Reviewed='1'/></x>");
    });
  });
  EXPECT_EQ(refused.number, kAccessDenied);
  EXPECT_EQ(refused.source.rfind("*TessalyBOTx.UpdateATRRSQualified - Tessaly_BO", 0), 0u) << refused.source;
}

TEST_F(BusinessTier, AFailedPARCallRollsBackTheStoredDefaultsToo) {
  const std::string clerk = session("clerk1");
  auto e = caught([&] {
    inTransaction([&](platform::com::ObjectContext& root) {
      txIn(root)->CreateMOSPARs(clerk, "<CreateMOSPARs PARTypeID='7'><ATRRSQualified ATRRSQualifiedID='999'/></CreateMOSPARs>");
    });
  });
  EXPECT_TRUE(e.raised);
  // The data object's chained source reaches the page as it is (chained once).
  EXPECT_EQ(e.source.rfind("*modMTSAppDO.LoadAndExecuteMultiple - ", 0), 0u) << e.source;
  EXPECT_EQ(store_->configurationValue("VessikWebServices", "TRAINING_MOS_PARTypeID"), "");
}

TEST_F(BusinessTier, SpreadsheetOfTheMOSList) {
  std::string table = facade()->SoldierMOSListAsExcel(session("admin"), "68W", "W1AA00", "1");
  EXPECT_EQ(table.rfind("<table>\r\n<tr>\r\n<td><b><u>SoldierID</u></b></td>\r\n", 0), 0u);
  EXPECT_TRUE(table.ends_with("</tr>\r\n</table>"));
  Document rs = parse(facade()->SoldierMOSList(session("admin"), "68W", "W1AA00", "1", "1"));
  auto data = rs.selectSingleNode("xml/rs:data");
  EXPECT_EQ(data.getAttribute("Remarks"), "MOS Conversion");
  EXPECT_EQ(data.getAttribute("MOSFrom"), "68W");
  EXPECT_EQ(data.getAttribute("MOSTo"), "");
  ASSERT_TRUE(data.getAttribute("EffectiveDate"));
  EXPECT_TRUE(platform::com::IsDate(platform::com::Variant(*data.getAttribute("EffectiveDate"))));
  size_t lines = 0;
  for (size_t at = table.find("<tr>"); at != std::string::npos; at = table.find("<tr>", at + 1)) ++lines;
  EXPECT_EQ(lines, 1 + rows(rs));
}

TEST(SSNPairing, PairsOffOneToOneInDocumentOrder) {
  auto rowsOf = [](const std::string& rows) {
    return dataobjects::modXML::CreateXMLDoc(
        "<xml xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><rs:data>" + rows + "</rs:data></xml>");
  };
  struct Case {
    const char* what;
    std::string sidpers, tracked;
    size_t fresh, completed;
  } cases[] = {
      {"the same rows", "<z:row SSN='1'/><z:row SSN='2'/>", "<z:row SSN='2'/><z:row SSN='1'/>", 0, 0},
      {"two against one", "<z:row SSN='1'/><z:row SSN='1'/>", "<z:row SSN='1'/>", 1, 0},
      {"one against two", "<z:row SSN='1'/>", "<z:row SSN='1'/><z:row SSN='1'/>", 0, 1},
      {"no SSN pairs only with an empty one", "<z:row/><z:row/>", "<z:row SSN=''/><z:row/>", 1, 1},
      {"case counts", "<z:row SSN='a'/>", "<z:row SSN='A'/>", 1, 1},
      {"an apostrophe is plain text", "<z:row SSN=\"O'1\"/>", "<z:row SSN=\"O'1\"/>", 0, 0},
      {"nothing on either side", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    auto [fresh, completed] = PairBySSN(rowsOf(c.sidpers), rowsOf(c.tracked));
    EXPECT_EQ(fresh.selectNodes("xml/rs:data/z:row").length(), c.fresh) << c.what;
    EXPECT_EQ(completed.selectNodes("xml/rs:data/z:row").length(), c.completed) << c.what;
  }
}

TEST_F(BusinessTier, RefreshCountsNewAndCompletedSoldiersOfTheFixture) {
  std::string answer;
  inTransaction([&](platform::com::ObjectContext& root) { answer = txIn(root)->RefreshNonMOSQFromSIDPERS(session("admin")); });
  // New: the untracked soldiers 4, 5, 7 (qualified) and 8 (tracking without status); completed: soldier 6.
  EXPECT_EQ(answer, "<Results TotalNew=\"4\" TotalCompleted=\"1\"/>");
  auto e = caught([&] { facade()->NonMOSQForSoldier(session("viewer"), "1"); });
  EXPECT_FALSE(e.raised);
}

// ---- ATRRS import ----

const std::string kExportA =
    "ATRRS export\r\nRun date: 12/27/2026\r\n\r\nno,SSN,Name,UPC,Course,Start Date,Status\r\n"
    "1,900000001,ARCHER\xA0\xA0" "ANN\xA0,W1AAA1,081-68W10,2027-01-05,Reserved\r\n"
    "2,900000002,\"BAKER, BEN\",W1AAA1,113-25U10,2027-02-01,Reserved\r\n"
    ",,,,,,\r\n";
const std::string kExportB = "Header\r\nNo,SSN,Name,UPC,Course\r\n1,900000003,COLE CARA,W1AAA0,552-92Y10\r\n";

TEST_F(BusinessTier, ImportsTwoExportsInOneTransactionAndDeletesThemAtCommit) {
  const std::string a = importFile("reservations.csv", kExportA), b = importFile("waits.csv", kExportB);
  const int64_t batches = count("select count(*) from ImportBatches");
  std::string answer;
  inTransaction([&](platform::com::ObjectContext& root) {
    answer = txIn(root)->ImportATRRSFiles(session("manager"), a + "," + b, "atrrsreservations,ATRRSWaits,Extra");
    // Still there while the transaction is open.
    EXPECT_TRUE(fs::exists(importFolder_ / "reservations.csv"));
  });
  Document results = parse(answer);
  EXPECT_EQ(results.selectNodes("Results/File").length(), 2u);
  EXPECT_EQ(results.selectSingleNode("Results/File").getAttribute("Destination"), "atrrsreservations");
  EXPECT_EQ(results.selectSingleNode("Results/File[1]/Records").getAttribute("Count"), "2");
  EXPECT_EQ(results.selectSingleNode("Results/File[2]/Records").getAttribute("Count"), "1");
  EXPECT_EQ(count("select count(*) from ImportBatches"), batches + 2);
  EXPECT_EQ(count("select count(*) from ImportBatches where DestinationTable = 'atrrsreservations' and RecordCount = 2"),
            1);
  EXPECT_EQ(count("select count(*) from ATRRSReservations where Name = 'ARCHERANN'"), 1);  // no-break spaces gone
  EXPECT_EQ(count("select count(*) from ATRRSReservations where Name = 'BAKER, BEN' and UPC = 'W1AAA1'"), 1);
  EXPECT_EQ(count("select count(*) from ATRRSWaits a join ImportBatches b on b.ImportBatchID = a.ImportBatchID "
                  "where a.Name = 'COLE CARA' and b.DestinationTable = 'ATRRSWaits'"),
            1);
  EXPECT_FALSE(fs::exists(importFolder_ / "reservations.csv"));
  EXPECT_FALSE(fs::exists(importFolder_ / "waits.csv"));
}

// An export of a US machine writes its dates as that machine's locale does; they are stored as dates.
TEST_F(BusinessTier, ImportsTheDatesOfAnEnUsExport) {
  const std::string file = importFile(
      "us.csv",
      "ATRRS export\r\nNo,SSN,Name,UPC,Course,Start Date,End Date,Status\r\n"
      "1,900000001,ARCHER ANN,W1AAA1,081-68W10,1/10/2027,3/1/2027 12:00:00 AM,Reserved\r\n"
      "2,900000002,BAKER BEN,W1AAA1,113-25U10,01/10/2026,10-Jan-2026,Reserved\r\n");
  std::string answer;
  inTransaction([&](platform::com::ObjectContext& root) { answer = txIn(root)->ImportFile(session("manager"), file, "ATRRSReservations"); });
  EXPECT_EQ(answer, "<Records Count=\"2\"/>\r\n");
  EXPECT_EQ(count("select count(*) from ATRRSReservations where Name = 'ARCHER ANN' and StartDate = '2027-01-10 00:00:00' "
                  "and EndDate = '2027-03-01 00:00:00'"),
            1);
  EXPECT_EQ(count("select count(*) from ATRRSReservations where Name = 'BAKER BEN' and StartDate = '2026-01-10 00:00:00' "
                  "and EndDate = '2026-01-10 00:00:00'"),
            1);
}

TEST_F(BusinessTier, AFailingLastFileLeavesNoBatchNoRowAndEveryFile) {
  const std::string a = importFile("good.csv", kExportB);
  // The second file's second row has a start date that is no date, which the insert refuses.
  const std::string b =
      importFile("bad.csv", "Hdr\r\nNo,SSN,Name,Start Date\r\n1,900000004,DIAZ DAN,2027-01-01\r\n2,900000005,EVANS,soon\r\n");
  const int64_t batches = count("select count(*) from ImportBatches");
  const int64_t waits = count("select count(*) from ATRRSWaits");
  auto e = caught([&] {
    inTransaction([&](platform::com::ObjectContext& root) {
      txIn(root)->ImportATRRSFiles(session("manager"), a + "," + b, "ATRRSWaits,ATRRSWaits");
    });
  });
  ASSERT_TRUE(e.raised);
  EXPECT_EQ(e.source.rfind("*modMTSAppDO.LoadAndExecuteMultiple - ", 0), 0u) << e.source << ": " << e.description;
  EXPECT_EQ(e.description, "Type mismatch: cannot convert to date (parameter StartDate \"soon\") at row 2");
  EXPECT_EQ(count("select count(*) from ImportBatches"), batches);
  EXPECT_EQ(count("select count(*) from ATRRSWaits"), waits);
  EXPECT_TRUE(fs::exists(importFolder_ / "good.csv"));
  EXPECT_TRUE(fs::exists(importFolder_ / "bad.csv"));
}

// Rows whose values all lie under headers the table does not know are skipped by the insert: the count is of
// the rows stored, and a file of which no row can be stored fails, leaves no batch and stays.
TEST_F(BusinessTier, TheCountIsOfRowsStoredAndAFileOfNoneFails) {
  const std::string mixed = importFile("mixed.csv", "Hdr\r\nNo,SSN,Unit Name\r\n1,900000006,x\r\n2,,only here\r\n");
  std::string answer;
  inTransaction([&](platform::com::ObjectContext& root) { answer = txIn(root)->ImportFile(session("manager"), mixed, "ATRRSWaits"); });
  EXPECT_EQ(answer, "<Records Count=\"1\"/>\r\n");

  const std::string none = importFile("none.csv", "Hdr\r\nNo,Soldier,Unit Name\r\n1,A,B\r\n2,C,D\r\n");
  const int64_t batches = count("select count(*) from ImportBatches");
  auto e = caught([&] {
    inTransaction([&](platform::com::ObjectContext& root) {
      txIn(root)->ImportATRRSFiles(session("manager"), none, "ATRRSWaits");
    });
  });
  ASSERT_TRUE(e.raised);
  EXPECT_EQ(e.description, "No row of " + none + " could be stored in ATRRSWaits: none of its 2 rows has a value under a "
                           "column header that the table knows.");
  EXPECT_EQ(e.source.rfind("*", 0), 0u) << e.source;
  EXPECT_EQ(count("select count(*) from ImportBatches"), batches);
  EXPECT_TRUE(fs::exists(importFolder_ / "none.csv"));
}

// XML cannot hold a NUL, not even as a reference: a value holding one is refused whole, never stored cut at it.
TEST_F(BusinessTier, AValueHoldingANulIsRefusedAndTheFileKept) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string bytes;
    std::string description;
  } cases[] = {
      {"inside a plain value", "Hdr\r\nNo,SSN,Name\r\n1,900000007,AB\0CD\r\n"s,
       "The value of Name in data line 1 holds a character that XML cannot hold (U+0000)."},
      {"inside a quoted value", "Hdr\r\nNo,SSN,Name\r\n1,900000008,OK\r\n2,900000009,\"EF,\0GH\"\r\n"s,
       "The value of Name in data line 2 holds a character that XML cannot hold (U+0000)."},
      {"the file's last byte", "Hdr\r\nNo,SSN,Name\r\n1,900000010,\0"s,
       "The value of Name in data line 1 holds a character that XML cannot hold (U+0000)."},
  };
  for (const Case& c : cases) {
    const std::string file = importFile("zero.csv", c.bytes);
    const int64_t batches = count("select count(*) from ImportBatches");
    const int64_t waits = count("select count(*) from ATRRSWaits");
    auto e = caught([&] {
      inTransaction([&](platform::com::ObjectContext& root) {
        txIn(root)->ImportATRRSFiles(session("manager"), file, "ATRRSWaits");
      });
    });
    EXPECT_TRUE(e.raised) << c.what;
    EXPECT_EQ(e.description, c.description) << c.what;
    EXPECT_EQ(count("select count(*) from ImportBatches"), batches) << c.what;
    EXPECT_EQ(count("select count(*) from ATRRSWaits"), waits) << c.what;
    EXPECT_TRUE(fs::exists(importFolder_ / "zero.csv")) << c.what;
  }
}

TEST_F(BusinessTier, ImportErrors) {
  const std::string manager = session("manager");
  const std::string noHeader = importFile("noheader.csv", "just text\r\nNo header here\r\n");
  const std::string good = importFile("good.csv", kExportB);
  fs::create_directories(machine_.root() / "outside");
  std::ofstream(machine_.root() / "outside" / "secret.csv") << "No,SSN\r\n1,2\r\n";
  fs::create_symlink(machine_.root() / "outside" / "secret.csv", importFolder_ / "link.csv");
  struct Case {
    const char* what;
    std::string file, destination;
    std::string description;  // its beginning
  } cases[] = {
      {"no column header line", noHeader, "ATRRSWaits",
       "Looking for \"No,\" to bypass header information.  Was not found! "},
      {"unknown destination", good, "Elsewhere", "Destination of Elsewhere not recognized!"},
      {"missing file", "C:\\Imports\\missing.csv", "ATRRSWaits", "File not found\r\nFile: C:\\Imports\\missing.csv"},
      {"outside the import folder", "C:\\Windows\\win.ini", "ATRRSWaits", "The file C:\\Windows\\win.ini is not inside"},
      {"a link in the import folder", "C:\\Imports\\link.csv", "ATRRSWaits", "The file C:\\Imports\\link.csv is not inside"},
      {"dot-dot out of the folder", "C:\\Imports\\..\\Windows\\win.ini", "ATRRSWaits", "The file C:\\Imports\\..\\"},
  };
  const int64_t batches = count("select count(*) from ImportBatches");
  for (const Case& c : cases) {
    auto e = caught([&] {
      inTransaction([&](platform::com::ObjectContext& root) { txIn(root)->ImportFile(manager, c.file, c.destination); });
    });
    EXPECT_TRUE(e.raised) << c.what;
    EXPECT_EQ(e.description.rfind(c.description, 0), 0u) << c.what << ": " << e.description;
    EXPECT_EQ(e.source.rfind("*", 0), 0u) << c.what;
  }
  EXPECT_EQ(count("select count(*) from ImportBatches"), batches);
  // Without the role nothing is read; ImportFile itself never deletes.
  auto denied = caught([&] { inTransaction([&](auto& root) { txIn(root)->ImportFile(session("clerk1"), good, "ATRRSWaits"); }); });
  EXPECT_EQ(denied.number, kAccessDenied);
  std::string answer;
  inTransaction([&](platform::com::ObjectContext& root) { answer = txIn(root)->ImportFile(manager, good, "atrrswaits"); });
  EXPECT_EQ(answer, "<Records Count=\"1\"/>\r\n");  // a document's text
  EXPECT_TRUE(fs::exists(importFolder_ / "good.csv"));
  // An empty list answers at once, without a role check.
  inTransaction([&](platform::com::ObjectContext& root) { answer = txIn(root)->ImportATRRSFiles("no session", "", ""); });
  EXPECT_EQ(answer, "<Results/>\r\n");
}

// ---- the real host ----

TEST_F(BusinessTier, ComcallStandsForThePage) {
  const std::string comcall = std::string(QEL_BIN_DIR) + "/comcall";
  const std::string key = session("viewer");
  std::vector<std::string> args = {comcall, kTessalyBOProgId, "ATRRSMOSList", key};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, comcall.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipefd[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipefd[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(out.find("Number: -2147221806 (0x8003FED2)"), std::string::npos) << out;
  EXPECT_NE(out.find("Source: *TessalyBO.ATRRSMOSList - Tessaly_BO 102"), std::string::npos) << out;
  EXPECT_NE(out.find("Description: You do not have access to this function!"), std::string::npos) << out;
  EXPECT_EQ(out.find(key), std::string::npos);
}

}  // namespace
}  // namespace businessobjects
