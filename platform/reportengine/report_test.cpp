#include "platform/reportengine/report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/error.h"
#include "platform/reportengine/render.h"

namespace platform::reportengine {
namespace {

constexpr const char* kTwoGroups = R"(<report name="repTest" documentName="Test" printWidth="9000">
  <dataSource name="xmlData" recordPattern="//r"/>
  <section name="PageHeader" kind="pageHeader" height="300">
    <label name="lblTitle" left="0" top="0" width="9000" height="300" caption="Title" align="center" bold="true"/>
  </section>
  <section name="ghA" kind="groupHeader" height="300" groupKey="@a">
    <field name="txtA" binding="@a" left="0" top="0" width="3000" height="300"/>
  </section>
  <section name="ghB" kind="groupHeader" height="300" groupKey="@b">
    <field name="txtB" binding="@b" left="0" top="0" width="3000" height="300"/>
  </section>
  <section name="Detail" kind="detail" height="300">
    <field name="txtN" binding="@n" left="300" top="0" width="3000" height="300"/>
    <field name="txtName" binding="../Name" left="3300" top="0" width="3000" height="300"/>
  </section>
  <section name="gfB" kind="groupFooter" height="300">
    <field name="txtLastB" binding="@n" left="0" top="0" width="3000" height="300"/>
  </section>
  <section name="gfA" kind="groupFooter" height="300">
    <field name="txtLastA" binding="@n" left="0" top="0" width="3000" height="300"/>
  </section>
  <section name="PageFooter" kind="pageFooter" height="300"/>
</report>)";

// The Format events in order, each with the value its bound field held when the event ran.
std::string trace(Report& r) {
  std::string out;
  auto add = [&](const char* section, const char* field) {
    r.onFormat(section, [&r, &out, section, field] {
      out += std::string(out.empty() ? "" : " ") + section + "(" + r.control(field).text + ")";
    });
  };
  add("ghA", "txtA");
  add("ghB", "txtB");
  add("Detail", "txtN");
  add("gfB", "txtLastB");
  add("gfA", "txtLastA");
  r.run();
  return out;
}

TEST(ReportRun, GroupSequence) {
  struct Case {
    const char* rows;
    const char* expected;
  } cases[] = {
      // One group of each: headers outermost first, footers innermost first, each footer on its last record.
      {R"(<r a="1" b="x" n="1"/><r a="1" b="x" n="2"/>)",
       "ghA(1) ghB(x) Detail(1) Detail(2) gfB(2) gfA(2)"},
      // An inner change closes and opens only the inner group.
      {R"(<r a="1" b="x" n="1"/><r a="1" b="y" n="2"/>)",
       "ghA(1) ghB(x) Detail(1) gfB(1) ghB(y) Detail(2) gfB(2) gfA(2)"},
      // An outer change closes both, even when the inner key stays the same.
      {R"(<r a="1" b="x" n="1"/><r a="2" b="x" n="2"/>)",
       "ghA(1) ghB(x) Detail(1) gfB(1) gfA(1) ghA(2) ghB(x) Detail(2) gfB(2) gfA(2)"},
      // The report never sorts: a key that comes back opens a new group.
      {R"(<r a="1" b="x" n="1"/><r a="2" b="x" n="2"/><r a="1" b="x" n="3"/>)",
       "ghA(1) ghB(x) Detail(1) gfB(1) gfA(1) ghA(2) ghB(x) Detail(2) gfB(2) gfA(2) ghA(1) ghB(x) Detail(3) gfB(3) "
       "gfA(3)"},
      // A missing key (the empty value) and an empty text print alike but are different keys.
      {R"(<r b="x" n="1"/><r a="" b="x" n="2"/>)",
       "ghA() ghB(x) Detail(1) gfB(1) gfA(1) ghA() ghB(x) Detail(2) gfB(2) gfA(2)"},
      // No records: no group and no detail.
      {"", ""},
  };
  for (const auto& c : cases) {
    Report r(loadLayout(kTwoGroups));
    r.dataSource().setText(std::string("<root>") + c.rows + "</root>");
    EXPECT_EQ(trace(r), c.expected) << c.rows;
    EXPECT_EQ(r.pages().size(), 1u);
  }
}

TEST(ReportRun, BoundValuesAreFilledBeforeFormatAndWhatFormatLeavesPrints) {
  Report r(loadLayout(kTwoGroups));
  r.dataSource().setText(R"(<root><Name>Unit</Name><r a="1" b="x" n="7"/></root>)");
  std::string seen;
  r.onFormat("Detail", [&] {
    seen = r.control("txtN").text + "|" + r.control("txtN").value + "|" + r.control("txtName").text;
    r.control("txtN").text = "changed";
  });
  r.run();
  EXPECT_EQ(seen, "7|7|Unit");
  const auto& items = r.pages().at(0).items;
  auto printed = std::find_if(items.begin(), items.end(), [](const Control& c) { return c.name == "txtN"; });
  ASSERT_NE(printed, items.end());
  EXPECT_EQ(printed->text, "changed");
  EXPECT_EQ(printed->top, 300 * 3);  // page header, two group headers above it
}

TEST(ReportRun, SectionsThatDoNotFitStartANewPageWithHeaderAndFooter) {
  Report r(loadLayout(kTwoGroups));
  std::string rows;
  for (int i = 0; i < 100; ++i) rows += "<r a=\"1\" b=\"x\" n=\"" + std::to_string(i) + "\"/>";
  r.dataSource().setText("<root>" + rows + "</root>");
  r.run();
  // Letter portrait with 1-inch margins: 12960 twips of body, 300 each for the page header and footer.
  const int perPage = (12960 - 300 - 300) / 300;
  ASSERT_EQ(r.geometry().bodyHeight(), 12960);
  size_t details = 0;
  for (const Page& p : r.pages()) {
    int titles = 0, lowest = 0;
    for (const Control& c : p.items) {
      if (c.name == "lblTitle") ++titles;
      if (c.name == "txtN") ++details;
      lowest = std::max(lowest, c.top + c.height);
    }
    EXPECT_EQ(titles, 1);
    EXPECT_LE(lowest, 12960 - 300);
  }
  EXPECT_EQ(details, 100u);
  // 2 group headers + 100 details + 2 footers = 104 sections of 300.
  EXPECT_EQ(r.pages().size(), static_cast<size_t>((104 + perPage - 1) / perPage));
}

// Group headers at the foot of a page go to the next one with their group's first row.
TEST(ReportRun, GroupHeadersKeepWithTheirFirstRow) {
  Report r(loadLayout(kTwoGroups));
  // Group 1: its two headers, 36 rows and two footers fill the page to 12300 of 12660; the first header of group
  // 2 would fit below them, its second header and first row would not.
  std::string rows;
  for (int i = 0; i < 36; ++i) rows += "<r a=\"1\" b=\"x\" n=\"" + std::to_string(i) + "\"/>";
  rows += R"(<r a="2" b="y" n="36"/><r a="2" b="y" n="37"/>)";
  r.dataSource().setText("<root>" + rows + "</root>");
  r.run();
  ASSERT_EQ(r.pages().size(), 2u);
  auto pageOf = [&](const char* name, const char* text) {
    for (size_t p = 0; p < r.pages().size(); ++p)
      for (const Control& c : r.pages()[p].items)
        if (c.name == name && c.text == text) return static_cast<int>(p);
    return -1;
  };
  EXPECT_EQ(pageOf("txtA", "2"), 1);
  EXPECT_EQ(pageOf("txtB", "y"), 1);
  EXPECT_EQ(pageOf("txtN", "36"), 1);
  EXPECT_EQ(pageOf("txtLastA", "35"), 0);  // the first group's footers stay with its rows
  // The header starts the page's body, right below the page header.
  for (const Control& c : r.pages()[1].items) {
    if (c.name == "txtA") {
      EXPECT_EQ(c.top, 300);
    }
  }
}

TEST(ReportRun, WidePrintWidthsNarrowTheMarginsThenScale) {
  ReportLayout l = loadLayout(kTwoGroups);
  l.printWidth = 10800;  // fits once the margins narrow to 720
  PageGeometry g = pageGeometry(l);
  EXPECT_EQ(g.marginLeft, 720);
  EXPECT_EQ(g.marginRight, 720);
  EXPECT_DOUBLE_EQ(g.scale, 1);
  l.printWidth = 15840;  // portrait: scaled into 12240 - 2 * 360
  g = pageGeometry(l);
  EXPECT_EQ(g.marginLeft, 360);
  EXPECT_DOUBLE_EQ(g.scale, 11520.0 / 15840);
  l.orientation = Orientation::Landscape;  // 15840 wide: scaled into 15840 - 720
  g = pageGeometry(l);
  EXPECT_EQ(g.pageWidth, 15840);
  EXPECT_EQ(g.pageHeight, 12240);
  EXPECT_DOUBLE_EQ(g.scale, 15120.0 / 15840);
  l.printWidth = 9000;  // fits as it is
  EXPECT_EQ(pageGeometry(l).marginLeft, 1440);
}

TEST(ReportRun, EngineFaultsRaiseTheErrorEventAndTheRunGoesOn) {
  ReportLayout l = loadLayout(kTwoGroups);
  l.find("Detail")->find("txtName")->binding = "[[";
  Report r(std::move(l));
  r.dataSource().setText(R"(<root><r a="1" b="x" n="1"/><r a="1" b="x" n="2"/></root>)");
  std::vector<ErrorEvent> events;
  r.onError([&](ErrorEvent& e) {
    events.push_back(e);
    e.cancelDisplay = events.size() == 1;
  });
  r.onFormat("gfA", [] { throw com::ComError(13); });
  int details = 0;
  r.onFormat("Detail", [&] { ++details; });
  r.run();
  EXPECT_EQ(details, 2);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].scode, com::kEFail);
  EXPECT_EQ(events[0].number, static_cast<int16_t>(0x4005));
  EXPECT_EQ(events[0].source, "msxml3.dll");
  EXPECT_NE(events[0].description.find("The query is not valid"), std::string::npos);
  EXPECT_NE(events[0].description.find("Detail.txtName"), std::string::npos);
  EXPECT_EQ(events[2].number, 13);
  EXPECT_NE(events[2].description.find("gfA_Format"), std::string::npos);
  // Only the first was cancelled; the others stay displayed.
  EXPECT_EQ(r.displayedErrors().size(), 2u);
}

TEST(ReportRun, DataThatDoesNotLoadRaisesTheErrorEventAndPrintsAnEmptyReport) {
  Report r(loadLayout(kTwoGroups));
  r.dataSource().setText("<root><r>");
  std::vector<ErrorEvent> events;
  r.onError([&](ErrorEvent& e) { events.push_back(e); e.cancelDisplay = true; });
  r.run();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].description.find("xmlData"), std::string::npos);
  EXPECT_EQ(r.pages().size(), 1u);
}

TEST(ReportRun, AFailingErrorHandlerEndsTheRun) {
  Report r(loadLayout(kTwoGroups));
  r.dataSource().setText(R"(<root><r a="1" b="x" n="1"/></root>)");
  r.onFormat("Detail", [] { throw com::ComError(5); });
  r.onError([](ErrorEvent&) { throw com::ComError(75, "log", "cannot log"); });
  try {
    r.run();
    FAIL();
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.number(), 75);
  }
}

TEST(LoadLayout, NamesWhatItRefuses) {
  struct Case {
    const char* xml;
    const char* expected;
  } cases[] = {
      {"<report name='r' printWidth='1'", "not well-formed"},
      {"<layout/>", "root element is <report>"},
      {"<report name='r'/>", "\"printWidth\" is missing"},
      {"<report name='r' printWidth='wide'/>", "\"wide\" is not a whole number"},
      {"<report name='r' printWidth='1' colour='red'><section name='Detail' kind='detail' height='1'/></report>",
       "unknown attribute \"colour\""},
      {"<report name='r' printWidth='1'><section name='Detail' kind='detail' height='1'><button name='b'/>"
       "</section></report>",
       "unknown control <button>"},
      {"<report name='r' printWidth='1'><section name='Detail' kind='detail' height='1'><label name='l' left='0' "
       "top='0' width='1' height='1' backColor='silver'/></section></report>",
       "section Detail, label l: \"silver\" is not a colour"},
      {"<report name='r' printWidth='1'><section name='Detail' kind='detail' height='1'/>"
       "<section name='PageHeader' kind='pageHeader' height='1'/></report>",
       "section PageHeader: out of order"},
      {"<report name='r' printWidth='1'><section name='g' kind='groupHeader' height='1'/>"
       "<section name='Detail' kind='detail' height='1'/></report>",
       "a group header needs a groupKey"},
      {"<report name='r' printWidth='1'><section name='g' kind='groupHeader' groupKey='@a' height='1'/>"
       "<section name='Detail' kind='detail' height='1'/></report>",
       "do not pair"},
      {"<report name='r' printWidth='1'><section name='Detail' kind='detail' height='1'><label name='x' left='0' "
       "top='0' width='1' height='1'/><field name='x' left='0' top='0' width='1' height='1'/></section></report>",
       "the name x is used twice"},
      {"<report name='r' printWidth='1'/>", "exactly one detail section"},
  };
  for (const auto& c : cases) {
    try {
      loadLayout(c.xml);
      ADD_FAILURE() << c.xml;
    } catch (const com::ComError& e) {
      EXPECT_EQ(e.number(), static_cast<int32_t>(0x80040000));
      EXPECT_NE(e.description().find(c.expected), std::string::npos) << e.description();
    }
  }
}

TEST(ChartData, CallsOutsideTheOpenedDataRaise) {
  ChartData d;
  EXPECT_THROW(d.SetValue(0, 0, 1), com::ComError);
  d.OpenData(1, 2);
  d.SetValue(0, 1, 4.5);
  EXPECT_THROW(d.SetValue(0, 2, 1), com::ComError);
  EXPECT_THROW(d.SetValue(1, 0, 1), com::ComError);
  d.CloseData();
  d.SetLegend(1, "Not Qual [4]");
  d.SetTitle(2, "Top");
  EXPECT_THROW(d.SetTitle(4, "x"), com::ComError);
  EXPECT_EQ(d.value(0, 1), 4.5);
  EXPECT_EQ(d.legend(1), "Not Qual [4]");
}

}  // namespace
}  // namespace platform::reportengine
