#include "dataobjects/rowset_xml.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"

namespace dataobjects {
namespace {

using namespace platform::db;
using platform::xml::Document;

ResultTable soldiers() {
  ResultTable t;
  t.columns = {{"SSN", adChar, 9, false},
               {"Name", adVarWChar, 30, true},
               {"Born", adDBTimeStamp, 16, true},
               {"Grade", adInteger, 4, true},
               {"Active", adBoolean, 2, true},
               {"Pay", adNumeric, 19, true}};
  t.rows.push_back({Value("900000001"), Value("O'Hara & <Co>"), Value(DateTime{1990, 7, 4, 13, 5, 9}), Value(5),
                    Value(true), Value(Decimal{"1234.50"})});
  t.rows.push_back({Value("900000002"), Value(), Value(), Value(), Value(false), Value()});
  return t;
}

// The text a read returns: schema with every column, one attribute per non-null value, nulls missing.
TEST(RowsetXmlTest, GoldenOutput) {
  EXPECT_EQ(SaveRowset(soldiers()).xml(),
            "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
            "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" xmlns:rs=\"urn:schemas-microsoft-com:rowset\" "
            "xmlns:z=\"#RowsetSchema\">"
            "<s:Schema id=\"RowsetSchema\"><s:ElementType name=\"row\" content=\"eltOnly\" rs:updatable=\"true\">"
            "<s:AttributeType name=\"SSN\" rs:number=\"1\" rs:writeunknown=\"true\">"
            "<s:datatype dt:type=\"string\" rs:dbtype=\"str\" dt:maxLength=\"9\" rs:fixedlength=\"true\" "
            "rs:maybenull=\"false\"/></s:AttributeType>"
            "<s:AttributeType name=\"Name\" rs:number=\"2\" rs:nullable=\"true\" rs:writeunknown=\"true\">"
            "<s:datatype dt:type=\"string\" dt:maxLength=\"30\"/></s:AttributeType>"
            "<s:AttributeType name=\"Born\" rs:number=\"3\" rs:nullable=\"true\" rs:writeunknown=\"true\">"
            "<s:datatype dt:type=\"dateTime\" rs:dbtype=\"timestamp\" dt:maxLength=\"16\" rs:fixedlength=\"true\"/>"
            "</s:AttributeType>"
            "<s:AttributeType name=\"Grade\" rs:number=\"4\" rs:nullable=\"true\" rs:writeunknown=\"true\">"
            "<s:datatype dt:type=\"int\" dt:maxLength=\"4\" rs:fixedlength=\"true\"/></s:AttributeType>"
            "<s:AttributeType name=\"Active\" rs:number=\"5\" rs:nullable=\"true\" rs:writeunknown=\"true\">"
            "<s:datatype dt:type=\"boolean\" dt:maxLength=\"2\" rs:fixedlength=\"true\"/></s:AttributeType>"
            "<s:AttributeType name=\"Pay\" rs:number=\"6\" rs:nullable=\"true\" rs:writeunknown=\"true\">"
            "<s:datatype dt:type=\"number\" rs:dbtype=\"numeric\" dt:maxLength=\"19\" rs:fixedlength=\"true\"/>"
            "</s:AttributeType>"
            "<s:extends type=\"rs:rowbase\"/></s:ElementType></s:Schema>"
            "<rs:data>"
            "<z:row SSN=\"900000001\" Name=\"O'Hara &amp; &lt;Co>\" Born=\"1990-07-04T13:05:09\" Grade=\"5\" "
            "Active=\"True\" Pay=\"1234.50\"/>"
            "<z:row SSN=\"900000002\" Active=\"False\"/>"
            "</rs:data></xml>\r\n");
}

// The text made without a document is the document's text, byte for byte, whatever the values hold.
TEST(RowsetXmlTest, TextWithoutTheDocumentIsTheSame) {
  ResultTable t = soldiers();
  t.rows.push_back({Value("q\"uo'te>"), Value("tab\tcr\rlf\n<&>"), Value(DateTime{2026, 1, 2}), Value(-7), Value(),
                    Value(Decimal{"-0.5"})});
  t.rows.push_back({Value("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"), Value("&amp; stays text"), Value(), Value(), Value(), Value()});
  t.rows.push_back({Value("ctl\x01\x1F"), Value(), Value(DateTime{12345, 6, 7, 8, 9, 10}), Value(), Value(),
                    Value()});
  t.rows.push_back({Value("y5"), Value(), Value(DateTime{5, 1, 2, 3, 4, 5, 678}), Value(), Value(), Value()});
  t.columns.push_back({"Total Count", adBigInt, 8, true});
  t.columns.push_back({"Ratio", adDouble, 8, true});
  t.columns.push_back({"Photo", adVarBinary, 4, true});
  const Value big(int64_t{1} << 40);
  const Value ratios[] = {Value(0.1), Value(-1e300), Value(3.0), Value(), Value(5e-324), Value(2.5)};
  for (size_t r = 0; r < t.rows.size(); ++r) {
    t.rows[r].push_back(big);
    t.rows[r].push_back(ratios[r % 6]);
    t.rows[r].push_back(r % 2 ? Value() : Value(Binary{0x00, 0xAB, static_cast<uint8_t>(r)}));
  }
  // The rs:data element alone, as it reads once moved under an element of another document.
  auto moved = [](const ResultTable& result) {
    Document other = Document::create();
    other.loadXML("<Set/>");
    other.documentElement().appendChild(SaveRowset(result).selectSingleNode(rowset::kDataPath));
    return other.documentElement().firstChild().xml();
  };
  auto appended = [](const ResultTable& result) {
    std::string out = "before";
    AppendMovedRowsetData(out, result);
    return out;
  };
  EXPECT_EQ(RowsetText(t), SaveRowset(t).xml());
  EXPECT_EQ(appended(t), "before" + moved(t));
  t.rows.clear();
  EXPECT_EQ(RowsetText(t), SaveRowset(t).xml());
  EXPECT_EQ(appended(t), "before" + moved(t));
  EXPECT_EQ(RowsetText(ResultTable{}), SaveRowset(ResultTable{}).xml());
  EXPECT_EQ(appended(ResultTable{}), "before" + moved(ResultTable{}));
  // Text that is not UTF-8 fails the same way on both roads.
  t.rows.push_back({Value("\xFF"), Value(), Value(), Value(), Value(), Value(), Value()});
  EXPECT_THROW(RowsetText(t), platform::com::ComError);
  EXPECT_THROW(appended(t), platform::com::ComError);
}

// Rows of one rowset text joined into another: the text of the first document after the other's rows were moved
// into its rs:data, with or without rows on either side.
TEST(RowsetXmlTest, JoinedRowsAreTheTextOfMovedRows) {
  ResultTable some = soldiers(), none = soldiers();
  none.rows.clear();
  ResultTable other = soldiers();
  other.rows[0][0] = Value("900000003");
  for (const auto& [into, more] : {std::pair{&some, &other}, {&none, &other}, {&some, &none}, {&none, &none}}) {
    Document expected = SaveRowset(*into);
    for (const platform::xml::Node& row : SaveRowset(*more).selectNodes(rowset::kRowsPath))
      expected.selectSingleNode(rowset::kDataPath).appendChild(row);
    std::string joined = RowsetText(*into);
    JoinRowsetRows(joined, RowsetText(*more));
    EXPECT_EQ(joined, expected.xml()) << into->rows.size() << " + " << more->rows.size();
  }
}

TEST(RowsetXmlTest, EmptyResultKeepsItsSchema) {
  ResultTable t = soldiers();
  t.rows.clear();
  RSDocument doc = SaveRowset(t);
  EXPECT_EQ(doc.selectNodes(rowset::kColumnsPath).length(), 6u);
  ASSERT_TRUE(doc.selectSingleNode(rowset::kDataPath));
  EXPECT_FALSE(doc.selectSingleNode(rowset::kDataPath).hasChildNodes());
}

TEST(RowsetXmlTest, ReadBackGivesTheSameValuesAndTheSameBytes) {
  ResultTable t = soldiers();
  RSDocument doc = SaveRowset(t);
  ResultTable back = ReadRowset(doc);
  ASSERT_EQ(back.columns.size(), t.columns.size());
  for (size_t i = 0; i < t.columns.size(); ++i) {
    EXPECT_EQ(back.columns[i].name, t.columns[i].name);
    EXPECT_EQ(back.columns[i].type, t.columns[i].type);
    EXPECT_EQ(back.columns[i].nullable, t.columns[i].nullable);
  }
  EXPECT_EQ(back.rows, t.rows);
  EXPECT_EQ(SaveRowset(back).xml(), doc.xml());
  // A column name that is no XML name travels as c<ordinal> with the real name beside it.
  ResultTable odd;
  odd.columns = {{"Total Count", adInteger, 4, true}, {"xmlThing", adVarWChar, 5, true}};
  odd.rows = {{Value(3), Value("a")}};
  ResultTable oddBack = ReadRowset(SaveRowset(odd));
  EXPECT_EQ(oddBack.columns[0].name, "Total Count");
  EXPECT_EQ(oddBack.columns[1].name, "xmlThing");
  EXPECT_EQ(oddBack.rows, odd.rows);
}

TEST(RowsetXmlTest, BadValueIsATypeMismatchNamingTheColumn) {
  RSDocument doc = SaveRowset(soldiers());
  doc.selectSingleNode("xml/rs:data/z:row").setAttribute("Grade", "five");
  try {
    ReadRowset(doc);
    FAIL();
  } catch (const platform::com::ComError& e) {
    EXPECT_EQ(e.number(), 13);
    EXPECT_NE(e.description().find("'Grade' in row 1"), std::string::npos);
  }
}

// Rows moved under a composite document still answer their paths after a round trip through text, and the
// moved rs:data (without schema) reads with the columns its rows carry.
TEST(RowsetXmlTest, MovedRowsSurviveSerialisationAndRead) {
  Document composite = Document::create();
  ASSERT_TRUE(composite.loadXML("<Soldier/>"));
  composite.documentElement().appendChild(SaveRowset(soldiers()).selectSingleNode(rowset::kDataPath));
  Document again = Document::create();
  ASSERT_TRUE(again.loadXML(composite.xml()));
  EXPECT_EQ(again.selectNodes("Soldier/rs:data/z:row").length(), 2u);
  EXPECT_TRUE(again.selectSingleNode("Soldier/rs:data/z:row[@SSN='900000001']"));
  ResultTable moved = ReadRowset(again.selectSingleNode("Soldier/rs:data"));
  ASSERT_EQ(moved.columns.size(), 6u);
  EXPECT_EQ(moved.columns[2].name, "Born");
  EXPECT_EQ(moved.rows[1][0], Value("900000002"));
  EXPECT_TRUE(moved.rows[1][1].isNull());
  // The collector document has no schema; rows appended to it read the same way.
  Document collector = Document::create();
  ASSERT_TRUE(collector.loadXML(rowset::kBlankRSDocument));
  EXPECT_TRUE(ReadRowset(collector).rows.empty());
}

// Dates in the rowset form order correctly against a date formatted "YYYY-MM-DDT00:00:00" compared as text.
TEST(RowsetXmlTest, DatesCompareAsTextAgainstAFormattedDate) {
  ResultTable t;
  t.columns = {{"CompletionDate", adDBTimeStamp, 16, true}};
  t.rows = {{Value(DateTime{2026, 11, 30, 23, 59, 59})}, {Value(DateTime{2026, 12, 1})}, {Value()}};
  RSDocument doc = SaveRowset(t);
  EXPECT_EQ(doc.selectNodes("xml/rs:data/z:row[@CompletionDate < '2026-12-01T00:00:00']").length(), 1u);
  EXPECT_EQ(doc.selectNodes("xml/rs:data/z:row[@CompletionDate]").length(), 2u);
}

}  // namespace
}  // namespace dataobjects
