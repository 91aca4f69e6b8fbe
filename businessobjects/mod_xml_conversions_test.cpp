#include "businessobjects/mod_xml_conversions.h"

#include <gtest/gtest.h>

#include "dataobjects/shared/mod_xml.h"
#include "platform/com/error.h"

namespace businessobjects {
namespace {

using platform::com::ComError;
using platform::xml::Document;

const std::string kRowsetStart =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>";

std::string rowset(const std::string& columns, const std::string& rows) {
  std::string schema = "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>";
  for (size_t start = 0; start < columns.size();) {
    size_t comma = columns.find(',', start);
    if (comma == std::string::npos) comma = columns.size();
    schema += "<s:AttributeType name='" + columns.substr(start, comma - start) + "'/>";
    start = comma + 1;
  }
  return kRowsetStart + schema + "</s:ElementType></s:Schema><rs:data>" + rows + "</rs:data></xml>";
}

TEST(ConvertRSXMLToXLS, WritesTheTableByteForByte) {
  struct Case {
    const char* what;
    std::string rs;
    std::string table;
  } cases[] = {
      {"one row, a trimmed value and a missing one", rowset("A,B", "<z:row A='  1 '/>"),
       "<table>\r\n<tr>\r\n<td><b><u>A</u></b></td>\r\n<td><b><u>B</u></b></td>\r\n</tr>"
       "<tr><td valign=\"top\" nowrap>1</td>\r\n<td valign=\"top\" nowrap></td>\r\n</tr>\r\n</table>"},
      {"no row", rowset("A", ""), "<table>\r\n<tr>\r\n<td><b><u>A</u></b></td>\r\n</tr></table>"},
      {"two rows in order, tabs kept", rowset("N", "<z:row N='x'/><z:row N='&#9;y'/>"),
       "<table>\r\n<tr>\r\n<td><b><u>N</u></b></td>\r\n</tr>"
       "<tr><td valign=\"top\" nowrap>x</td>\r\n</tr>\r\n<tr><td valign=\"top\" nowrap>\ty</td>\r\n</tr>\r\n</table>"},
      {"markup in values is escaped", rowset("N", "<z:row N='&lt;script&gt;a&amp;b&quot;c&apos;'/>"),
       "<table>\r\n<tr>\r\n<td><b><u>N</u></b></td>\r\n</tr>"
       "<tr><td valign=\"top\" nowrap>&lt;script&gt;a&amp;b&quot;c'</td>\r\n</tr>\r\n</table>"},
      {"UTF-8 passes", rowset("N", "<z:row N='Caf\xC3\xA9'/>"),
       "<table>\r\n<tr>\r\n<td><b><u>N</u></b></td>\r\n</tr>"
       "<tr><td valign=\"top\" nowrap>Caf\xC3\xA9</td>\r\n</tr>\r\n</table>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(modXML::ConvertRSXMLToXLS(dataobjects::modXML::CreateXMLDoc(c.rs)), c.table) << c.what;
}

TEST(ConvertRSXMLToXLS, ADocumentWithoutColumnsFails) {
  try {
    modXML::ConvertRSXMLToXLS(dataobjects::modXML::CreateXMLDoc(kRowsetStart + "<rs:data><z:row A='1'/></rs:data></xml>"));
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), 9);
    EXPECT_EQ(e.source().rfind("*modXML.ConvertRSXMLToXLS - ", 0), 0u) << e.source();
    EXPECT_TRUE(e.source().ends_with(" 102")) << e.source();
  }
}

TEST(BlankRSDocument, IsTheEmptyRowsetDocument) {
  Document doc = modXML::BlankRSDocument();
  EXPECT_EQ(doc.selectNodes("xml/rs:data").length(), 1u);
  EXPECT_EQ(doc.selectNodes("xml/rs:data/*").length(), 0u);
  EXPECT_FALSE(doc.selectSingleNode("xml/s:Schema"));
  EXPECT_EQ(doc.documentElement().xml(),
            "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\""
            " xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\"><rs:data/></xml>");  // white space is not kept
}

// The rows of a CSV document as text: one line per row, attributes as name=value.
std::string rowsOf(const Document& doc) {
  std::string out;
  for (const auto& row : doc.selectNodes("xml/row")) {
    auto a = row.attributes();
    for (size_t i = 0; i < a.length(); ++i)
      out += (i ? " " : "") + a.item(i).nodeName() + "=" + a.item(i).nodeValue().value_or("");
    out += "|";
  }
  return out;
}

TEST(ConvertCSVToXML, RowsAndAttributes) {
  struct Case {
    const char* what;
    std::string csv;
    std::string rows;
  } cases[] = {
      {"final CR LF gives an empty last row", "No,Name\r\n1,Alpha\r\n", "No=1 Name=Alpha||"},
      {"a header of punctuation is Col<j>", "No,(.)\r\n1,x", "No=1 Col1=x|"},
      {"LF alone does not split: header only", "No,Name\n1,Alpha\n", ""},
      {"a lone CR stays in the field", "No,Name\r\n1,Al\rpha", "No=1 Name=Al\rpha|"},
      {"fewer fields than the header", "A,B,C\r\n1", "A=1|"},
      {"more fields: the last name is reused, the last value wins", "A,B\r\n1,2,3,4", "A=1 B=4|"},
      {"same reduced name: one attribute, later value", "Start Date,StartDate\r\n1,2", "StartDate=2|"},
      {"blanks and quotes in unquoted fields stay", "A,B\r\n 1 ,x\"y\"", "A= 1  B=x\"y\"|"},
      {"a quoted field keeps its commas", "No,Name,UPC\r\n1,\"Doe, John\",W1", "No=1 Name=Doe, John UPC=W1|"},
      {"doubled quotes read as one", "A,B\r\n\"say \"\"hi\"\"\",2", "A=say \"hi\" B=2|"},
      {"an empty quoted field", "A,B\r\n\"\",2", "A= B=2|"},
      {"an unclosed quote keeps the rest of the line", "A,B\r\n\"x,y", "A=\"x,y|"},
      {"a row of empty fields", "A,B\r\n,", "A= B=|"},
      {"no header at all: every field is beyond it", "\r\n1,2", "Col0=2|"},
  };
  for (const Case& c : cases) EXPECT_EQ(rowsOf(modXML::ConvertCSVToXML(c.csv)), c.rows) << c.what;
}

TEST(ConvertCSVToXML, ANameBeginningWithADigitIsRefusedByTheDocument) {
  try {
    modXML::ConvertCSVToXML("1st,B\r\nx,y");
    FAIL() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.source().rfind("*modXML.ConvertCSVToXML - ", 0), 0u) << e.source();
    EXPECT_TRUE(e.source().ends_with(" 110")) << e.source();
  }
}

// What XML cannot hold never reaches the data tier: such values are refused before the import writes anything,
// and a header that reduces to "xmlns" names its column as an empty one.
TEST(ConvertCSVToXML, RefusesCharactersXMLCannotHoldAndRenamesXmlns) {
  for (const char* csv : {"A,B\r\n1,x\xEF\xBF\xBEy", "A\r\n\xEF\xBF\xBF", "A\r\nx\x01y", "A,B\r\n1,x\x1F",
                          "A\r\n2\xD3\xBE\x93"}) {
    EXPECT_FALSE(modXML::CSVRowsAsXMLElements(modXML::ReadCSVRows(csv), false, nullptr)) << csv;
    try {
      modXML::ConvertCSVToXML(csv);
      ADD_FAILURE() << "no error for " << csv;
    } catch (const ComError& e) {
      EXPECT_EQ(e.source().rfind("*modXML.ConvertCSVToXML - ", 0), 0u) << e.source();
      EXPECT_NE(e.description().find("XML cannot hold"), std::string::npos) << e.description();
    }
  }
  // U+FFFD and the characters beside the two refused ones are XML.
  EXPECT_TRUE(modXML::CSVRowsAsXMLElements(modXML::ReadCSVRows("A\r\n\xEF\xBF\xBD\xEF\xBF\xBC\xEF\xBE\xBF"), false,
                                           nullptr));
  const std::string csv = "xmlns,B,x-m-l-n-s\r\na b,2,3";
  const auto text = modXML::CSVRowsAsXMLElements(modXML::ReadCSVRows(csv), false, nullptr);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "<row Col0=\"a b\" B=\"2\" Col2=\"3\"/>");
  Document read = Document::create();
  ASSERT_TRUE(read.loadXML("<xml>" + *text + "</xml>"));
  EXPECT_EQ(rowsOf(modXML::ConvertCSVToXML(csv)), "Col0=a b B=2 Col2=3|");
}

// The import sends the rows as text; that text must read back as the document ConvertCSVToXML makes, and be
// refused where the document has no text form.
TEST(CSVRowsAsXMLElements, ReadsBackAsTheDocumentOrIsRefused) {
  struct Case {
    const char* what;
    std::string csv;
    bool hasText;
  } cases[] = {
      {"markup and quotes in values", "A,B\r\n\"<a href=\"\"x\"\">\",Tom & Jerry's", true},
      {"tabs, lone CR and LF kept as references", "A,B\r\n\"x\ty\",a\rb\nc", true},
      {"UTF-8 text", "Name\r\nM\xC3\xBCller", true},
      {"a control character", "A\r\nx\x01y", false},
      {"bytes that are no UTF-8", "A\r\nx\xFFy", false},
      {"a name beginning with a digit", "1st,B\r\nx,y", false},
  };
  for (const Case& c : cases) {
    const modXML::CSVRows table = modXML::ReadCSVRows(c.csv);
    const std::optional<std::string> text = modXML::CSVRowsAsXMLElements(table, false, nullptr);
    ASSERT_EQ(text.has_value(), c.hasText) << c.what;
    if (!text) continue;
    Document read = Document::create();
    ASSERT_TRUE(read.loadXML("<xml>" + *text + "</xml>")) << c.what;
    EXPECT_EQ(read.xml(), modXML::ConvertCSVToXML(c.csv).xml()) << c.what;
  }
  // Rows without any value are left out and not counted.
  size_t written = 99;
  auto text = modXML::CSVRowsAsXMLElements(modXML::ReadCSVRows("A,B\r\n1,2\r\n,\r\n\r\n,3\r\n"), true, &written);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "<row A=\"1\" B=\"2\"/><row A=\"\" B=\"3\"/>");
  EXPECT_EQ(written, 2u);
}

TEST(FormatAsXMLAttributeName, KeepsDigitsAndPlainLetters) {
  const std::pair<std::string, std::string> cases[] = {
      {"Start Date", "StartDate"}, {"[Class No.]", "ClassNo"}, {"Caf\xC3\xA9", "Caf"}, {"(.) -", ""},
      {"1st", "1st"},              {"a_b-c", "abc"},           {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(modXML::FormatAsXMLAttributeName(in), out) << in;
}

}  // namespace
}  // namespace businessobjects
