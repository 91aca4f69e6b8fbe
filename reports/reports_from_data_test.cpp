// The three reports whose inputs are rowsets of the data objects, run on the fixture database's answers (with
// the URL element a report page adds).
#include <gtest/gtest.h>

#include <regex>

#include "dataobjects/server/tessaly_do.h"
#include "dataobjects/shared/mod_xml.h"
#include "dataobjects/testing/data_tier_test.h"
#include "reports/reports.h"
#include "reports/reports_test_support.h"

namespace reports {
namespace {

using namespace reports::testing;

class ReportsFromData : public dataobjects::testing::DataTierTest {
 protected:
  void SetUp() override {
    DataTierTest::SetUp();
    std::filesystem::create_directories(host("C:\\Temp"));
  }
  // The answer with the URL element under its root, as a report page adds it.
  static std::string withURL(const std::string& answer) {
    auto doc = dataobjects::modXML::CreateXMLDoc(answer);
    dataobjects::modXML::AddChildNode(doc.documentElement(), "URL", "http://tessaly.local/Soldier.asp?SoldierID=");
    return doc.xml();
  }
  std::string pdfText(const std::string& name, const std::string& input) {
    pdf = reports->RunReport(name, "C:\\Temp", input, "C:\\Temp\\r.log");
    return run("pdftotext -layout '" + host(pdf).string() + "' -");
  }
  platform::com::ComPtr<dataobjects::TessalyDO> data = platform::com::makeObject<dataobjects::TessalyDO>();
  platform::com::ComPtr<Reports> reports = platform::com::makeObject<Reports>();
  std::string pdf;
};

TEST_F(ReportsFromData, NCOESGroupsByUnitNameAndBlanksASoldiersLaterRows) {
  const std::string text = pdfText("NCOES", withURL(data->NCOESSEL("<NCOES Login='u'/>")));
  // Diaz has three rows, the last one opening the next unit: his columns print once.
  EXPECT_EQ(testing::count(text, "Diaz, Dan"), 1u) << text;
  EXPECT_EQ(testing::count(text, "Gray, Gia"), 1u);
  EXPECT_EQ(testing::count(text, "Baker, Ben"), 1u);
  EXPECT_TRUE(std::regex_search(text, std::regex("E6 +SSG +Diaz, Dan +ALC +SLC 2027-04 +Reservations +B +SLC +20270401 +20261101")))
      << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("\n +Qualified +A +BLC +20230109 +20230210 +20230215"))) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("\n +B +ALC +20261101\n"))) << text;  // "ATRRS": no source
  // Units in name order.
  EXPECT_LT(text.find("1st Battalion"), text.find("1st Brigade"));
  EXPECT_LT(text.find("1st Brigade"), text.find("Alpha Company"));
  EXPECT_EQ(readFile(host("C:\\Temp\\r.log")).size(), 0u);
}

TEST_F(ReportsFromData, MOSPrintsEverySoldierOfTheUnitsOnce) {
  const std::string text = pdfText("MOS", withURL(data->MOSSEL("<MOS Login='u'/>")));
  for (const char* name : {"Archer, Ann", "Baker, Ben", "Cole, Cara", "Diaz, Dan", "Evans, Eve", "Gray, Gia",
                           "O'Hara, Hal"})
    EXPECT_EQ(testing::count(text, name), 1u) << name << "\n" << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("SGT +Baker, Ben +92Y +92Y +25U +Signal Support NCO +A +20240701 +X +X +20261210")))
      << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("SFC +O'Hara, Hal +92Y +25U +42A +Personnel NCO +A +20210301 +X +20990101")))
      << text;
}

TEST_F(ReportsFromData, ATRRSDetailLinksTheSoldiersItKnows) {
  const std::string text = pdfText("ATRRSDETAIL", withURL(data->ATRRSByOrgSEL("<ATRRS Login='u'/>")));
  EXPECT_TRUE(std::regex_search(text, std::regex("DIAZ DAN +42A +42A +92Y +805C-42A10 +1 +20260504 +20260626 +20261101")))
      << text;
  EXPECT_NE(text.find("Overweight"), std::string::npos);
  const std::string links = run("pdfinfo -url '" + host(pdf).string() + "'");
  EXPECT_NE(links.find("http://tessaly.local/Soldier.asp?SoldierID=4\n"), std::string::npos) << links;
  EXPECT_NE(links.find("http://tessaly.local/Soldier.asp?SoldierID=8\n"), std::string::npos) << links;
}

}  // namespace
}  // namespace reports
