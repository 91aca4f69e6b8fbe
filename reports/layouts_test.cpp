// Each layout's event code on small inputs, read from the run's page model and the error log.
#include "reports/layouts.h"

#include <gtest/gtest.h>

#include "dataobjects/shared/mod_xml.h"
#include "platform/com/error.h"
#include "reports/reports_test_support.h"

namespace reports {
namespace {

using namespace reports::testing;
namespace re = platform::reportengine;

constexpr const char* kLog = "C:\\Temp\\layouts.log";
constexpr const char* kRowset =
    R"(<xml xmlns:rs="urn:schemas-microsoft-com:rowset" xmlns:z="#RowsetSchema"><rs:data>%ROWS%</rs:data>%URL%</xml>)";

std::string rowset(const std::string& rows, const std::string& url = "<URL>http://x/S?id=</URL>") {
  std::string s = kRowset;
  s.replace(s.find("%ROWS%"), 6, rows);
  s.replace(s.find("%URL%"), 5, url);
  return s;
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(host("C:\\Temp")); }

  void run(ReportLayout& layout, const std::string& xml) {
    layout.SetLogFile(kLog);
    layout.SetXML(xml);
    layout.Run();
    pages_ = layout.report().pages();
  }
  // The printed copies of a control, in print order.
  std::vector<re::Control> printed(const std::string& name) const {
    std::vector<re::Control> out;
    for (const auto& page : pages_)
      for (const auto& c : page.items)
        if (c.name == name) out.push_back(c);
    return out;
  }
  std::vector<std::string> texts(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& c : printed(name)) out.push_back(c.text);
    return out;
  }
  std::string log() const {
    auto path = host(kLog);
    return std::filesystem::exists(path) ? readFile(path) : std::string();
  }

  platform::machine::TestMachine machine;
  std::vector<re::Page> pages_;
};

TEST_F(LayoutTest, NonMOSQChartsSumTheTreeAndTheSubordinateCommands) {
  repNonMOSQ layout;
  run(layout, fixture("nonmosq.xml"));
  EXPECT_EQ(texts("txtOrganization"), std::vector<std::string>{"1ST BDE"});
  ASSERT_EQ(printed("lblDate").size(), 1u);
  EXPECT_EQ(printed("lblDate")[0].text, Today("mmm dd, yyyy"));
  const re::ChartData q = printed("chartQualifications").at(0).chart;
  ASSERT_EQ(q.points(), 2);
  EXPECT_EQ(q.value(0, 0), 118);
  EXPECT_EQ(q.legend(0), "Qualified [118]");
  EXPECT_EQ(q.legend(1), "Not Qual [32]");
  EXPECT_EQ(q.title(2), "MOS Qualified/Not Qualified");
  const re::ChartData r = printed("chartNonMOSQReasons").at(0).chart;
  EXPECT_EQ(r.legend(0), "Training [16]");
  EXPECT_EQ(r.legend(1), "ASI [10]");
  EXPECT_EQ(r.legend(2), "Security [6]");
  EXPECT_EQ(r.title(2), "Reasons Not MOS Qualified");
  // 2ND BN has no TotalSoldiers: its own 7 counts as a direct subordinate, its B CO (also without) does not.
  const re::ChartData s = printed("charSubCommands").at(0).chart;
  ASSERT_EQ(s.points(), 2);
  EXPECT_EQ(s.legend(0), "1ST BN [12]");
  EXPECT_EQ(s.legend(1), "2ND BN [7]");
  EXPECT_EQ(s.value(0, 1), 7);
  EXPECT_EQ(s.title(2), "Not MOS Qualified by Subordinate Command");
  EXPECT_EQ(log(), "");
}

TEST_F(LayoutTest, NonMOSQEdgeCases) {
  {
    // Halves are rounded to even after each addition; no subordinates gives an empty chart with its title.
    repNonMOSQ layout;
    run(layout,
        R"(<Organization TotalSoldiers="3" MOSQTotal="2.5" NonMOSQTotal="0.5" NonMOSQDueToMOS="1.5" NonMOSQDueToASI="0" NonMOSQDueToSecurity="0"><Name>HQ</Name></Organization>)");
    const re::ChartData q = printed("chartQualifications").at(0).chart;
    EXPECT_EQ(q.legend(0), "Qualified [2]");
    EXPECT_EQ(q.legend(1), "Not Qual [0]");
    EXPECT_EQ(printed("chartNonMOSQReasons").at(0).chart.legend(0), "Training [2]");
    const re::ChartData s = printed("charSubCommands").at(0).chart;
    EXPECT_EQ(s.points(), 0);
    EXPECT_EQ(s.title(2), "Not MOS Qualified by Subordinate Command");
  }
  {
    // A root that is not an Organization: no record, only the page header and footer.
    repNonMOSQ layout;
    run(layout, "<Unit><Name>X</Name></Unit>");
    EXPECT_TRUE(printed("chartQualifications").empty());
    EXPECT_EQ(texts("txtOrganization"), std::vector<std::string>{""});
  }
  {
    // A missing count next to TotalSoldiers fails the handler: logged, charts left unfilled.
    repNonMOSQ layout;
    run(layout, R"(<Organization TotalSoldiers="3"><Name>HQ</Name></Organization>)");
    EXPECT_EQ(printed("chartQualifications").at(0).chart.points(), 0);
    EXPECT_NE(log().find("Error 13 at *repNonMOSQ.Detail_Format - "), std::string::npos) << log();
  }
}

TEST_F(LayoutTest, ActionPlanColoursReasonsLinksAndTotals) {
  repActionPlanDetail layout;
  run(layout, fixture("actionplandetail.xml"));
  EXPECT_EQ(texts("txtUPC"), (std::vector<std::string>{"W0AA00", "W0AB00"}));
  EXPECT_EQ(texts("txtOrgName"), (std::vector<std::string>{"1ST BDE", "1ST BN"}));
  EXPECT_EQ(texts("txtCompletionDate"), (std::vector<std::string>{"20010304", "", "", "20990101"}));
  auto dates = printed("txtCompletionDate");
  EXPECT_EQ(dates[0].style.foreColor, re::kRed);    // before today
  EXPECT_EQ(dates[1].style.foreColor, re::kBlack);  // none
  EXPECT_EQ(dates[3].style.foreColor, re::kBlack);  // later
  auto status = printed("txtATRRSStatus");
  EXPECT_EQ(status[0].style.foreColor, re::kRed);  // 9
  EXPECT_EQ(status[1].style.foreColor, re::kBlack);  // 2
  EXPECT_EQ(status[2].style.foreColor, re::kRed);  // 11
  EXPECT_EQ(status[3].style.foreColor, re::kBlack);  // 1
  EXPECT_EQ(printed("txtSoldierName")[1].hyperlink, "http://tessaly.local/Soldier.asp?SoldierID=102");
  EXPECT_EQ(texts("txtReasonMOS"), (std::vector<std::string>{"X", "", "", ""}));
  EXPECT_EQ(texts("txtReasonSecurity"), (std::vector<std::string>{"", "X", "", ""}));
  EXPECT_EQ(texts("txtReasonASI"), (std::vector<std::string>{"X", "", "", "X"}));
  // Totals count the organisation's own plans: 3 plans, 2 without a date, 1 past due, 1 complete.
  EXPECT_EQ(texts("txtTotalActionPlans"), (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(texts("txtTotalIncomplete"), (std::vector<std::string>{"2", "0"}));
  EXPECT_EQ(texts("txtTotalPastDue"), (std::vector<std::string>{"1", "0"}));
  EXPECT_EQ(texts("txtTotalComplete"), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(log(), "");
}

TEST_F(LayoutTest, ActionPlanFailuresStopTheHandlerAndAreLogged) {
  repActionPlanDetail layout;
  // Row 2 has a status that is no number: its link and reasons keep row 1's. No URL: links are the IDs alone.
  // A UPC with an apostrophe still finds its organisation.
  run(layout, R"(<Organization><UPC>O'K</UPC><Name>OK</Name><TrainingPlans>)"
              R"(<z:row xmlns:z="#RowsetSchema" UPC="O'K" SoldierName="A" SoldierID="1" ATRRSStatusID="1" ReasonMOS="1"/>)"
              R"(<z:row xmlns:z="#RowsetSchema" UPC="O'K" SoldierName="B" SoldierID="2" ATRRSStatusID="x"/>)"
              R"(</TrainingPlans></Organization>)");
  auto names = printed("txtSoldierName");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].hyperlink, "1");
  EXPECT_EQ(names[1].hyperlink, "1");
  EXPECT_EQ(texts("txtReasonMOS"), (std::vector<std::string>{"X", "X"}));
  EXPECT_EQ(texts("txtTotalActionPlans"), std::vector<std::string>{"2"});
  const std::string text = log();
  EXPECT_EQ(count(text, "\r\n"), 1u) << text;
  EXPECT_EQ(text.rfind("Error 13 at *repActionPlanDetail.Detail_Format - ", 0), 0u) << text;
  EXPECT_NE(text.find("]: Type mismatch\r\n"), std::string::npos) << text;
}

TEST_F(LayoutTest, ActionPlanFooterWithoutOrganisationKeepsTheBoundUPC) {
  repActionPlanDetail layout;
  // The row's UPC names no organisation of the tree.
  run(layout, R"(<Organization><UPC>A</UPC><Name>N</Name><TrainingPlans>)"
              R"(<z:row xmlns:z="#RowsetSchema" UPC="B" SoldierName="S" SoldierID="1" ATRRSStatusID="1"/>)"
              R"(</TrainingPlans></Organization>)");
  EXPECT_EQ(texts("txtTotalActionPlans"), std::vector<std::string>{"B"});
  EXPECT_EQ(texts("txtTotalComplete"), std::vector<std::string>{"B"});
  EXPECT_NE(log().find("Error 91 at *repActionPlanDetail.gfOrganization_Format - "), std::string::npos) << log();
}

TEST_F(LayoutTest, ActionPlanGroupsFindTheFirstOrganisationOfTheirUPC) {
  repActionPlanDetail layout;
  // A's rows are counted at the first organisation of code A, not at its later copy; an Organization in a
  // namespace and a UPC with blanks around the code are not the organisation of C and D.
  run(layout, R"(<Organization xmlns:z="#RowsetSchema"><UPC>A</UPC><Name>First</Name><TrainingPlans>)"
              R"(<z:row UPC="A" SoldierID="1" ATRRSStatusID="1"/><z:row UPC="A" SoldierID="2" ATRRSStatusID="1"/>)"
              R"(</TrainingPlans><Organization><UPC>B</UPC><Name>B</Name><TrainingPlans>)"
              R"(<z:row UPC="B" SoldierID="3" ATRRSStatusID="1" CompletionDate="2001-01-01T00:00:00"/></TrainingPlans>)"
              R"(</Organization><Organization><UPC>A</UPC><Name>Copy</Name><TrainingPlans/></Organization>)"
              R"(<x:Organization xmlns:x="urn:x"><UPC>C</UPC><TrainingPlans><z:row UPC="C" SoldierID="4"/>)"
              R"(</TrainingPlans></x:Organization><Organization><UPC> D </UPC><TrainingPlans>)"
              R"(<z:row UPC="D" SoldierID="5"/></TrainingPlans></Organization></Organization>)");
  EXPECT_EQ(texts("txtTotalActionPlans"), (std::vector<std::string>{"2", "1", "C", "D"}));
  EXPECT_EQ(texts("txtTotalPastDue"), (std::vector<std::string>{"0", "1", "C", "D"}));
}

TEST_F(LayoutTest, NCOESBlanksASoldiersLaterRowsAcrossUnits) {
  repNCOES layout;
  run(layout, fixture("ncoes.xml"));
  EXPECT_EQ(texts("txtName"), (std::vector<std::string>{"EVANS, ED", "", "", "FOX, FE", ""}));
  EXPECT_EQ(texts("txtRank"), (std::vector<std::string>{"SGT", "", "", "SSG", ""}));
  EXPECT_EQ(texts("txtNCOEducationEnrolled"), (std::vector<std::string>{"BNCOC CLASS 07-01", "", "", "NONE", ""}));
  EXPECT_EQ(texts("txtCourse"), (std::vector<std::string>{"101-11B30", "600-BNCOC", "600-ANCOC", "600-ANCOC-A",
                                                          "600-ANCOC-B"}));
  EXPECT_EQ(texts("txtSource"), (std::vector<std::string>{"Qualified", "Reservations", "", "InTraining", "Waits"}));
  EXPECT_EQ(texts("txtReportDate"), (std::vector<std::string>{"20060512", "20070108", "", "20060910", ""}));
  EXPECT_EQ(texts("txtImportDate")[0], "20060701");
  EXPECT_EQ(texts("txtField2"), (std::vector<std::string>{"A CO 1-1 IN", "B CO 1-1 IN"}));
  EXPECT_TRUE(printed("txtSSN").empty());  // hidden
  EXPECT_EQ(log(), "");
}

TEST_F(LayoutTest, NCOESFirstRowWithoutSSNAndABadDate) {
  repNCOES layout;
  run(layout, rowset(R"(<z:row UnitName="U" Name="NOSSN" Source="ATRRSQualified"/>)"
                     R"(<z:row UnitName="U" Name="A" SSN="1" GraduationDate="soon" ReportDate="2006-01-02T00:00:00"/>)"
                     R"(<z:row UnitName="U" Name="B" SSN="1"/>)"));
  // The empty SSN equals the initial previous SSN. The bad date stops the row's handler before the report
  // date and the comparison, so the next row of the same soldier still prints his name. The conversion's own
  // handler names it in the source, which the layout's handler then keeps.
  EXPECT_EQ(texts("txtName"), (std::vector<std::string>{"", "A", "B"}));
  EXPECT_EQ(texts("txtReportDate")[1], "2006-01-02T00:00:00");
  EXPECT_EQ(log().rfind("Error 13 at *modFormatting.ConvertXMLDateTime - ", 0), 0u) << log();
  EXPECT_EQ(count(log(), "\r\n"), 1u);
}

TEST_F(LayoutTest, ATRRSDetailDatesLinksAndTypeHeaders) {
  repATRRSDetail layout;
  run(layout, fixture("atrrsdetail.xml"));
  EXPECT_EQ(texts("txtUnitName"), (std::vector<std::string>{"A CO 1-1 IN", "B CO 1-1 IN"}));
  EXPECT_EQ(texts("txtATRRSType"), (std::vector<std::string>{"Qualified", "Reservations", "Reservations"}));
  EXPECT_EQ(texts("txtDateImported"), (std::vector<std::string>{"20060701", "20060702", "20061201", "20061202"}));
  EXPECT_EQ(texts("txtGraduationDate"), (std::vector<std::string>{"20060630", "", "", ""}));
  EXPECT_EQ(texts("txtReportDate"), (std::vector<std::string>{"20060512", "", "20070108", "20070205"}));
  auto names = printed("txtSoldierName");
  EXPECT_EQ(names[0].hyperlink, "http://tessaly.local/Soldier.asp?SoldierID=201");
  EXPECT_EQ(names[1].hyperlink, "");  // no SoldierID, after a row with one
  EXPECT_EQ(names[2].hyperlink, "http://tessaly.local/Soldier.asp?SoldierID=202");
  EXPECT_EQ(log(), "");
}

TEST_F(LayoutTest, MOSReasonsAndDates) {
  repMOS layout;
  run(layout, fixture("mos.xml"));
  EXPECT_EQ(texts("txtReasonMOS"), (std::vector<std::string>{"X", "", "X"}));
  EXPECT_EQ(texts("txtReasonASI"), (std::vector<std::string>{"", "X", ""}));
  EXPECT_EQ(texts("txtReasonSecurity"), (std::vector<std::string>{"X", "", ""}));  // "yes" is not "1"
  EXPECT_EQ(texts("txtDOR"), (std::vector<std::string>{"20040201", "20050820", ""}));
  EXPECT_EQ(texts("txtPlanCompletionDate"), (std::vector<std::string>{"20070315", "", ""}));
  EXPECT_EQ(texts("txtOrgName"), (std::vector<std::string>{"A CO 1-1 IN", "B CO 1-1 IN"}));
  EXPECT_EQ(printed("Line1").size(), 2u);
}

TEST_F(LayoutTest, SetXMLKeepsTheLinkBaseOfTheFirstChildAndRaisesParseErrors) {
  repATRRSDetail layout;
  layout.SetXML(rowset(""));
  EXPECT_EQ(layout.linkBase(), "http://x/S?id=");
  layout.SetXML("<?xml version=\"1.0\"?>" + rowset(""));
  EXPECT_EQ(layout.linkBase(), "");  // the declaration is the first child
  layout.SetXML(rowset("", ""));
  EXPECT_EQ(layout.linkBase(), "");
  try {
    layout.SetXML("<xml><rs:data>");
    FAIL();
  } catch (const platform::com::ComError& e) {
    EXPECT_LT(e.number(), 0);
    EXPECT_EQ(e.description().rfind("Error parsing XML.\r\n", 0), 0u);
    EXPECT_EQ(e.source().rfind("*repATRRSDetail.SetXML - *modXML.CreateXMLDoc - ", 0), 0u) << e.source();
  }
}

TEST_F(LayoutTest, EngineErrorsGoToTheLogUnderTheErrorEventPrefix) {
  repMOS layout;
  layout.report().control("txtMPC").binding = "@[";
  run(layout, rowset(R"(<z:row UPC="A" SoldierName="S"/>)"));
  const std::string text = log();
  EXPECT_EQ(text.rfind("Error 16389 at *repMOS.ActiveReport_Error - msxml3.dll[", 0), 0u) << text;
  EXPECT_NE(text.find("Detail.txtMPC"), std::string::npos);
  EXPECT_TRUE(layout.report().displayedErrors().empty());
  EXPECT_EQ(texts("txtName"), std::vector<std::string>{"S"});
}

}  // namespace
}  // namespace reports
