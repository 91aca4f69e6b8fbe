// RunReport and KillTempReport end to end: the five PDF files read back with pdfinfo, pdftotext and pdftoppm.
#include "reports/reports.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <thread>

#include "platform/com/error.h"
#include "platform/com/object.h"
#include "platform/reportengine/report.h"
#include "reports/reports_test_support.h"
#include "reports/stored_layouts.h"

namespace reports {
namespace {

using namespace reports::testing;
namespace fs = std::filesystem;
using platform::com::ComError;

constexpr const char* kLog = "C:\\Temp\\reports.log";

class ReportsTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(host("C:\\Temp")); }
  std::string runReport(const std::string& name, const std::string& xml, const std::string& folder = "C:\\Temp") {
    return object->RunReport(name, folder, xml, kLog);
  }
  std::string text(const std::string& pdf) { return run("pdftotext -layout '" + host(pdf).string() + "' -"); }
  std::string info(const std::string& pdf, const char* options = "") {
    return run(std::string("pdfinfo ") + options + " '" + host(pdf).string() + "'");
  }
  size_t filesIn(const std::string& folder) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(host(folder)))
      if (e.path().extension() == ".pdf" || e.path().filename().string()[0] == '.') ++n;
    return n;
  }
  platform::machine::TestMachine machine;
  platform::com::ComPtr<Reports> object = platform::com::makeObject<Reports>();
};

TEST_F(ReportsTest, TheFiveReportsPrintTheirRows) {
  struct Case {
    const char* name;
    const char* fixture;
    const char* pageSize;
    std::vector<std::string> once;  // texts that print exactly once
    std::vector<std::string> urls;
  } cases[] = {
      {"NonMosq", "nonmosq.xml", "612 x 792 pts (letter)",
       {"MOSQ Summary", "1ST BDE", "Qualified [118]", "Not Qual [32]", "Training [16]", "ASI [10]", "Security [6]",
        "1ST BN [12]", "2ND BN [7]", "MOS Qualified/Not Qualified", "Reasons Not MOS Qualified",
        "Not MOS Qualified by Subordinate Command"},
       {}},
      {"ACTIONPLANDETAIL", "actionplandetail.xml", "612 x 792 pts (letter)",
       {"MOSQ Action Plans", "W0AA00 1ST BDE", "W0AB00 1ST BN", "ADAMS, AL", "BAKER, BO", "CLARK, CY", "DAVIS, DI",
        "20010304", "20990101", "No Show", "Waiting List"},
       {"101", "102", "103", "104"}},
      {"ncoes", "ncoes.xml", "792 x 612 pts (letter)",
       {"NCOES Report", "A CO 1-1 IN", "B CO 1-1 IN", "EVANS, ED", "FOX, FE", "101-11B30", "600-BNCOC ",
        "600-ANCOC\n", "600-ANCOC-A", "600-ANCOC-B", "20060512", "20060630", "20060701"},
       {}},
      {"AtrrsDetail", "atrrsdetail.xml", "792 x 612 pts (letter)",
       {"ATRRS Detail Report", "EVANS, ED", "GRAY, GUS", "FOX, FE", "HILL, HAL", "Qualified", "20060512", "20060630",
        "20060702", "20070205"},
       {"201", "202", "203"}},
      {"mos", "mos.xml", "792 x 612 pts (letter)",
       {"MOS Report", "A CO 1-1 IN", "B CO 1-1 IN", "EVANS, ED", "GRAY, GUS", "HILL, HAL", "SQUAD LEADER",
        "20040201", "20050820", "20070315"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = runReport(c.name, fixture(c.fixture));
    EXPECT_TRUE(std::regex_match(pdf, std::regex("C:\\\\Temp\\\\" + std::string(c.name) + "[0-9]{8}\\.pdf"))) << pdf;
    const std::string meta = info(pdf);
    EXPECT_NE(meta.find(c.pageSize), std::string::npos) << meta;
    const std::string body = text(pdf);
    for (const std::string& t : c.once) EXPECT_EQ(count(body, t), 1u) << t << "\n" << body;
    const std::string links = info(pdf, "-url");
    EXPECT_EQ(count(links, "Annotation"), c.urls.size()) << links;
    for (const std::string& id : c.urls)
      EXPECT_NE(links.find("http://tessaly.local/Soldier.asp?SoldierID=" + id + "\n"), std::string::npos) << links;
    EXPECT_EQ(body.find("T00:00"), std::string::npos);  // every date printed as eight digits
  }
  EXPECT_FALSE(fs::exists(host(kLog)));
}

TEST_F(ReportsTest, ReportTextsInTheirColumns) {
  const std::string ncoes = text(runReport("NCOES", fixture("ncoes.xml")));
  // A soldier's later rows print only the course columns, also on the first row of the next unit.
  for (std::string course : {"600-BNCOC ", "600-ANCOC\n", "600-ANCOC-B"}) {
    const size_t at = ncoes.find(course);
    ASSERT_NE(at, std::string::npos);
    const std::string line = ncoes.substr(ncoes.rfind('\n', at) + 1, ncoes.find('\n', at) - ncoes.rfind('\n', at) - 1);
    EXPECT_EQ(line.find("SGT"), std::string::npos) << line;
    EXPECT_EQ(line.find("SSG"), std::string::npos) << line;
  }
  const std::string plans = text(runReport("ActionPlanDetail", fixture("actionplandetail.xml")));
  EXPECT_TRUE(std::regex_search(plans, std::regex("ADAMS, AL +X +X +20010304 +No Show"))) << plans;
  EXPECT_TRUE(std::regex_search(plans, std::regex("Total Action Plans for Unit: +3 +Total Past Due: +1"))) << plans;
  EXPECT_TRUE(std::regex_search(plans, std::regex("Total Incomplete: +2"))) << plans;
  EXPECT_TRUE(std::regex_search(plans, std::regex("Total Complete: +1"))) << plans;
  const std::string mos = text(runReport("MOS", fixture("mos.xml")));
  EXPECT_TRUE(std::regex_search(mos, std::regex("EVANS, ED +11B +88M +31B +11C +SQUAD LEADER +E +20040201 +X +X +20070315")))
      << mos;
}

// Page 1 through pdftoppm at 72 dpi: one pixel per point.
struct Picture {
  cairo_surface_t* surface = nullptr;
  ~Picture() {
    if (surface) cairo_surface_destroy(surface);
  }
  uint32_t at(double x, double y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return *reinterpret_cast<const uint32_t*>(data + static_cast<int>(y) * cairo_image_surface_get_stride(surface) +
                                              static_cast<int>(x) * 4) &
           0xFFFFFF;
  }
  int red(double x0, double y0, double x1, double y1) const {
    int n = 0;
    for (int y = static_cast<int>(y0); y < y1; ++y)
      for (int x = static_cast<int>(x0); x < x1; ++x) {
        const uint32_t p = at(x, y);
        if ((p >> 16) > 0xB0 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++n;
      }
    return n;
  }
};

TEST_F(ReportsTest, PageOneShowsSilverBandsAndRedTextAtTheirBoxes) {
  const std::string pdf = runReport("ACTIONPLANDETAIL", fixture("actionplandetail.xml"));
  const fs::path prefix = host("C:\\Temp\\page");
  run("pdftoppm -png -r 72 -f 1 -l 1 '" + host(pdf).string() + "' '" + prefix.string() + "'");
  Picture page;
  page.surface = cairo_image_surface_create_from_png((prefix.string() + "-1.png").c_str());
  ASSERT_EQ(cairo_surface_status(page.surface), CAIRO_STATUS_SUCCESS);
  const auto g = platform::reportengine::pageGeometry(
      platform::reportengine::loadLayout(StoredLayout("repActionPlanDetail")));
  // Report twips to page points.
  auto px = [&](double x) { return (g.marginLeft + x * g.scale) / 20; };
  auto py = [&](double y) { return (g.marginTop + y * g.scale) / 20; };
  // Shape1 of the first organisation header (page header 360 above it), right of the name.
  EXPECT_EQ(page.at(px(11000), py(360 + 180)), 0xC0C0C0u);
  EXPECT_EQ(page.at(px(11000), py(360 + 400)), 0xFFFFFFu);
  // First detail row: the past completion date and the status 9 in red, the rank in black.
  const double row = 360 + 855;
  EXPECT_GT(page.red(px(7230), py(row + 30), px(8670), py(row + 300)), 10);
  EXPECT_GT(page.red(px(8670), py(row + 30), px(12000), py(row + 300)), 10);
  EXPECT_EQ(page.red(px(60), py(row + 30), px(570), py(row + 300)), 0);
  // Second row (BAKER, no date, status 2): nothing red.
  EXPECT_EQ(page.red(px(7230), py(row + 315 + 30), px(12000), py(row + 315 + 300)), 0);
}

TEST_F(ReportsTest, AnUndefinedReportRaisesAndLeavesNoFile) {
  try {
    runReport("foo", fixture("mos.xml"));
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040000));
    EXPECT_EQ(e.description(), "Undefined report: foo");
    EXPECT_EQ(e.source().rfind("*Reports.RunReport - ", 0), 0u) << e.source();
  }
  EXPECT_EQ(filesIn("C:\\Temp"), 0u);
}

TEST_F(ReportsTest, MalformedInputRaisesTheParseErrorWithTheWholeInputAndLeavesNoFile) {
  const std::string input = "<xml><rs:data><z:row UPC=\"A\"></xml>";
  try {
    runReport("NCOES", input);
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.description().rfind("Error parsing XML.\r\n", 0), 0u) << e.description();
    const std::string tail = "\r\n" + input;
    ASSERT_GE(e.description().size(), tail.size());
    EXPECT_EQ(e.description().substr(e.description().size() - tail.size()), tail);
    EXPECT_EQ(e.source().rfind("*Reports.NCOESReport - *repNCOES.SetXML - *modXML.CreateXMLDoc - ", 0), 0u) << e.source();
  }
  EXPECT_EQ(filesIn("C:\\Temp"), 0u);
}

TEST_F(ReportsTest, AStatusThatIsNoNumberLogsOneLineAndThePdfIsComplete) {
  std::string input = fixture("actionplandetail.xml");
  input.replace(input.find("ATRRSStatusID=\"2\""), 17, "ATRRSStatusID=\"x\"");
  const std::string body = text(runReport("ACTIONPLANDETAIL", input));
  for (const char* t : {"ADAMS, AL", "BAKER, BO", "CLARK, CY", "DAVIS, DI", "Total Complete:"})
    EXPECT_NE(body.find(t), std::string::npos) << t;
  const std::string log = readFile(host(kLog));
  EXPECT_EQ(count(log, "\r\n"), 1u) << log;
  EXPECT_EQ(log.rfind("Error 13 at *repActionPlanDetail.Detail_Format - Tessaly_Reports ", 0), 0u) << log;
}

TEST_F(ReportsTest, TempFileNameFolderAndDigits) {
  EXPECT_EQ(TempFileName("NCOES", ".pdf", "  C:\\Temp\\  ", [] { return 42; }), "C:\\Temp\\NCOES00000042.pdf");
  EXPECT_EQ(TempFileName("ncoes", ".pdf", "C:\\Temp", [] { return 10'000'000; }), "C:\\Temp\\ncoes10000000.pdf");
  // A name that is taken is drawn again; the file is reserved at once.
  int draws = 0;
  EXPECT_EQ(TempFileName("NCOES", ".pdf", "C:\\Temp", [&] { return draws++ < 2 ? 42 : 43; }),
            "C:\\Temp\\NCOES00000043.pdf");
  EXPECT_EQ(draws, 3);
  EXPECT_TRUE(fs::exists(host("C:\\Temp\\NCOES00000043.pdf")));
  // A folder where every draw is taken gives up.
  try {
    TempFileName("NCOES", ".pdf", "C:\\Temp", [] { return 43; });
    ADD_FAILURE();
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), 58);
  }
  // Many calls: every one gets a file of its own.
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) names.insert(TempFileName("MOS", ".pdf", "C:\\Temp"));
  EXPECT_EQ(names.size(), 50u);
  // An empty folder is the current drive's root.
  EXPECT_EQ(TempFileName("MOS", ".pdf", "", [] { return 1; }), "\\MOS00000001.pdf");
  for (const char* folder : {"C:\\NoSuchFolder", "C:\\Temp\\NCOES00000042.pdf"}) {
    try {
      TempFileName("MOS", ".pdf", folder);
      ADD_FAILURE() << folder;
    } catch (const ComError& e) {
      EXPECT_EQ(e.number(), 76) << folder;
      EXPECT_NE(e.description().find("Path not found: "), std::string::npos);
      EXPECT_EQ(e.source().rfind("*Reports.TempFileName - ", 0), 0u);
    }
  }
}

TEST_F(ReportsTest, ConcurrentRunsWriteFilesOfTheirOwn) {
  const std::string input = fixture("ncoes.xml");
  std::vector<std::string> paths(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < paths.size(); ++i)
    threads.emplace_back([&, i] { paths[i] = object->RunReport("NCOES", "C:\\Temp", input, kLog); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
  for (const std::string& pdf : paths) EXPECT_EQ(count(text(pdf), "EVANS, ED"), 1u) << pdf;
  EXPECT_EQ(filesIn("C:\\Temp"), paths.size());  // no partial file left beside them
}

TEST_F(ReportsTest, KillTempReportDeletesOnlyReportFiles) {
  const std::string pdf = runReport("MOS", fixture("mos.xml"));
  object->KillTempReport(pdf);
  EXPECT_FALSE(fs::exists(host(pdf)));
  try {
    object->KillTempReport(pdf);
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), 53);
    EXPECT_EQ(e.source().rfind("*Reports.KillTempReport - ", 0), 0u);
  }
  {
    std::ofstream(host("C:\\Temp\\keep.pdf")) << "x";
    std::ofstream(host("C:\\Temp\\FOO12345678.pdf")) << "x";
  }
  for (const char* path : {"C:\\Temp\\keep.pdf", "C:\\Temp\\FOO12345678.pdf", "C:\\Temp\\MOS1234567.pdf",
                           "C:\\Temp\\MOS123456789.pdf", "C:\\Temp\\MOS12345678.txt", "C:\\Temp"}) {
    EXPECT_THROW(object->KillTempReport(path), ComError) << path;
  }
  EXPECT_TRUE(fs::exists(host("C:\\Temp\\keep.pdf")));
  EXPECT_TRUE(IsReportFileName("C:\\Temp\\ncoes00000042.PDF"));
  EXPECT_TRUE(IsReportFileName("ActionPlanDetail12345678.pdf"));
}

}  // namespace
}  // namespace reports
