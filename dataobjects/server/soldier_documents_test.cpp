#include "dataobjects/server/soldier_documents.h"

#include <gtest/gtest.h>

#include "dataobjects/shared/mod_xml.h"
#include "platform/com/error.h"

namespace dataobjects::soldier {
namespace {

using platform::xml::Document;

std::string entries(int count, int width) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (i) list += ',';
    list += std::string(static_cast<size_t>(width), static_cast<char>('1' + i % 9));
  }
  return list;
}

TEST(SplitCommaList, CutsAtTheLastCommaThatFits) {
  struct Case {
    std::string list;
    int max;
    std::vector<std::string> pieces;  // of nine slots, the rest empty
  };
  const std::string exact(4000, '1');
  std::string over = std::string(3990, '1') + "," + std::string(10, '2');  // 4001: cut after the comma
  const std::vector<Case> cases = {
      {"111,222,333,444", 8, {"111,222,", "333,444"}},
      {"111,222", 8, {"111,222"}},
      {"", 8, {""}},
      {"12345678", 8, {"12345678"}},
      {"1234,5678,9", 8, {"1234,", "5678,9"}},
      {exact, 4000, {exact}},
      {over, 4000, {std::string(3990, '1') + ",", std::string(10, '2')}},
      {entries(9, 3), 8, {"111,222,", "333,444,", "555,666,", "777,888,", "999"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> pieces(9);
    SplitCommaList(c.list, pieces, c.max);
    std::vector<std::string> expected = c.pieces;
    expected.resize(9);
    EXPECT_EQ(pieces, expected) << c.list.substr(0, 40);
    std::string joined;
    for (const auto& p : pieces) joined += p;
    EXPECT_EQ(joined, c.list);
  }
}

TEST(SplitIntoCalls, EachCallFitsTheSlotsAndTogetherTheyHoldTheListOnce) {
  struct Case {
    std::string list;
    int slots;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"111,222,333,444", 2, {"111,222,333,444"}},             // fits: whole
      {"111,222,111,333", 2, {"111,222,111,333"}},             // fits: repeats stay
      {"111,222,333,444,555", 2, {"111,222,333,444", "555"}},  // one piece over: a second call
      {"111,222,111,333,444,555", 2, {"111,222,333,444", "555"}},  // too long: repeats go first
      {entries(9, 3), 1, {"111,222", "333,444", "555,666", "777,888", "999"}},
      {"1,123456789,2", 2, {"1,123456789,2"}},  // an uncuttable entry is left for the cut to refuse
  };
  for (const Case& c : cases) {
    const std::vector<std::string> calls = SplitIntoCalls(c.list, c.slots, 8);
    EXPECT_EQ(calls, c.calls) << c.list;
    if (c.list.find("123456789") != std::string::npos) continue;
    for (const std::string& call : calls) {
      std::vector<std::string> pieces(static_cast<size_t>(c.slots));
      EXPECT_NO_THROW(SplitCommaList(call, pieces, 8)) << call;
    }
  }
}

TEST(SplitCommaList, LeavesUnusedSlotsAlone) {
  std::vector<std::string> pieces(9, "old");
  SplitCommaList("1,2", pieces, 8);
  EXPECT_EQ(pieces[0], "1,2");
  EXPECT_EQ(pieces[1], "old");
}

TEST(SplitCommaList, MoreSlotsThanTheArrayOrAnUncuttableEntryIsSubscriptOutOfRange) {
  const std::vector<std::pair<std::string, int>> cases = {
      {entries(20, 3), 8},          // ten pieces for nine slots
      {"123456789,1", 8},           // the first entry is longer than a piece
  };
  for (const auto& [list, max] : cases) {
    std::vector<std::string> pieces(9);
    try {
      SplitCommaList(list, pieces, max);
      ADD_FAILURE() << list;
    } catch (const platform::com::ComError& e) {
      EXPECT_EQ(e.number(), 9);
      EXPECT_EQ(e.source().rfind("*TessalyDO.SplitCommaList - ", 0), 0u) << e.source();
      EXPECT_TRUE(e.source().ends_with(" 180") || e.source().ends_with(" 270")) << e.source();
    }
  }
}

constexpr const char* kRowsetHead =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><rs:data>";

Document rowset(const std::string& rows) { return modXML::CreateXMLDoc(kRowsetHead + rows + "</rs:data></xml>"); }

TEST(SoldierRows, SSNListJoinsEveryRowAndCountsMissingAsEmpty) {
  EXPECT_EQ(SSNList(rowset("<z:row SSN='1'/><z:row/><z:row SSN='3'/>")), "1,,3");
  EXPECT_EQ(SSNList(rowset("")), "");
}

TEST(SoldierRows, RowsAttachToTheFirstSoldierOfTheirSSNAndUnknownOnesAreDropped) {
  Document soldiers = rowset("<z:row SSN='1'/><z:row SSN='2'/><z:row SSN='1' Second='yes'/><z:row SSN=\"o'k\"/>");
  Document pars = rowset(
      "<z:row SSN_SM='1' PAR='a'/><z:row SSN_SM='1' PAR='b'/><z:row SSN_SM='9' PAR='lost'/>"
      "<z:row SSN_SM='2' PAR='c'/><z:row SSN_SM=\"o'k\" PAR='q'/>");
  Document orders = rowset("<z:row SSN_SM='2' Order='x'/>");
  SoldierRows rows(soldiers);
  int label = 0;
  AttachBySSN(rows, pars, "PARs", 118, label);
  AttachBySSN(rows, orders, "Orders", 138, label);
  auto rowXml = [&](size_t i) { return soldiers.selectNodes("xml/rs:data/z:row").item(i); };
  EXPECT_EQ(rowXml(0).selectNodes("PARs/z:row").length(), 2u);
  EXPECT_EQ(rowXml(0).selectSingleNode("PARs/z:row").getAttribute("PAR"), "a");
  EXPECT_FALSE(rowXml(0).selectSingleNode("Orders"));  // no empty element for a soldier without orders
  EXPECT_EQ(rowXml(1).childNodes().item(0).nodeName(), "PARs");  // PARs before Orders
  EXPECT_EQ(rowXml(1).childNodes().item(1).nodeName(), "Orders");
  EXPECT_FALSE(rowXml(2).hasChildNodes());  // the second row of SSN 1 gets nothing
  EXPECT_EQ(rowXml(3).selectSingleNode("PARs/z:row").getAttribute("PAR"), "q");  // a quote is only data
  EXPECT_EQ(soldiers.xml().find("lost"), std::string::npos);
  // The rows were moved: the source keeps only the one that found no soldier.
  ASSERT_EQ(pars.selectNodes("xml/rs:data/z:row").length(), 1u);
  EXPECT_EQ(pars.selectSingleNode("xml/rs:data/z:row").getAttribute("PAR"), "lost");
  // The document survives a round trip through text with its rows and copies.
  Document again = modXML::CreateXMLDoc(soldiers.xml());
  EXPECT_EQ(again.selectNodes("xml/rs:data/z:row/PARs/z:row").length(), 4u);
}

}  // namespace
}  // namespace dataobjects::soldier
