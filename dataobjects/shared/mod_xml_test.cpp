#include "dataobjects/shared/mod_xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/error.h"
#include "platform/machine/windows_path.h"

using namespace dataobjects;
using platform::com::ComError;
using platform::com::ErrorSourceScope;
using platform::xml::Document;
using platform::xml::Node;
using platform::xml::NodeType;

namespace {

template <class F>
ComError raised(F&& f) {
  try {
    f();
  } catch (const ComError& e) {
    return e;
  }
  ADD_FAILURE() << "no error raised";
  return ComError(0, "", "");
}

std::filesystem::path scratch() {
  const char* base = std::getenv("QEL_TEST_TMP");
  auto dir = std::filesystem::path(base ? base : "/tmp") / "mod_xml";
  std::filesystem::create_directories(dir);
  return dir;
}

constexpr int32_t kMissingRoot = static_cast<int32_t>(0xC00CE558);

}  // namespace

TEST(ModXmlCreateXMLDoc, EmptyOrBlankTextGivesAnEmptyDocument) {
  for (const char* text : {"", " ", "     "}) {
    Document d = modXML::CreateXMLDoc(text);
    EXPECT_FALSE(d.documentElement()) << '"' << text << '"';
    EXPECT_EQ(d.xml(), "");
    EXPECT_TRUE(d.async()) << "left at the DOM's default";
  }
  Document d = modXML::CreateXMLDoc("  <a x='1'/>  ");
  EXPECT_EQ(d.xml(), "<a x=\"1\"/>\r\n");
  EXPECT_FALSE(d.async());
}

TEST(ModXmlCreateXMLDoc, ParseFailureCarriesCodeFormattedTextAndSource) {
  ErrorSourceScope project("Tessaly_DO");
  // Line breaks or tabs only are parsed, and fail.
  ComError e = raised([] { modXML::CreateXMLDoc("\r\n"); });
  EXPECT_EQ(e.number(), kMissingRoot);
  EXPECT_EQ(e.number(), -1072896680);
  EXPECT_EQ(e.source(), "*modXML.CreateXMLDoc - Tessaly_DO Line #: 110");
  EXPECT_EQ(e.description(),
            "Error parsing XML.\r\n"
            "Line: 2\tPosition: 1\r\n"
            "Reason: XML document must have a top level element.\r\n\r\n"
            "SourceText: \r\n"
            "URL: \r\n"
            "--- XML ---");

  e = raised([] { modXML::CreateXMLDoc("<a>\n<b></a>"); });
  EXPECT_EQ(e.number(), -1072896659);
  EXPECT_EQ(e.source(), "*modXML.CreateXMLDoc - Tessaly_DO Line #: 110");
  EXPECT_EQ(e.description(),
            "Error parsing XML.\r\n"
            "Line: 2\tPosition: 8\r\n"
            "Reason: End tag 'a' does not match the start tag 'b'.\r\n\r\n"
            "SourceText: <b></a>\r\n"
            "URL: \r\n"
            "--- XML ---");
  EXPECT_EQ(raised([] { modXML::CreateXMLDoc("\t"); }).number(), kMissingRoot);
}

TEST(ModXmlFormatXMLParseError, ShowsTheDocumentsCurrentXml) {
  Document d = Document::create();
  EXPECT_FALSE(d.loadXML("<x y='1' y='2'/>"));
  d.appendChild(d.createElement("now"));
  EXPECT_EQ(modXML::FormatXMLParseError(d),
            "Error parsing XML.\r\nLine: 1\tPosition: 15\r\nReason: Duplicate attribute.\r\n\r\n"
            "SourceText: <x y='1' y='2'/>\r\nURL: \r\n--- XML ---<now/>\r\n");
  ErrorSourceScope project("Tessaly_Reports");
  ComError e = raised([] { modXML::FormatXMLParseError(Document()); });
  EXPECT_EQ(e.number(), 91);
  EXPECT_EQ(e.source(), "*modXML.FormatXMLParseError - Tessaly_Reports Line #: 100");
}

TEST(ModXmlGetNodeValue, ValuesOfWhatTheQuerySelects) {
  Document d = modXML::CreateXMLDoc(
      "<r e='' a='v'><mixed>first<c>inner</c>second</mixed><empty/><parent><c>t</c></parent>"
      "<CompletionDate>  2020-01-01T00:00:00 </CompletionDate></r>");
  Node r = d.documentElement();
  const std::pair<const char*, const char*> cases[] = {
      {"@a", "v"},
      {"@e", ""},
      {"@missing", ""},
      {"mixed", "first"},  // only the first text child counts
      {"mixed/text()", "first"},
      {"empty", ""},
      {"parent", ""},  // child elements are not looked into
      {"CompletionDate", "  2020-01-01T00:00:00 "},  // nothing is trimmed
      {"nothing/here", ""},
  };
  for (const auto& [query, value] : cases) EXPECT_EQ(modXML::GetNodeValue(r, query), value) << query;
  EXPECT_EQ(modXML::GetNodeValue(d, "."), "");  // a document node has a null value
  EXPECT_EQ(modXML::GetNodeValue(Node(), "@a"), "");
  EXPECT_EQ(modXML::GetNodeValue(d, "r/@a"), "v");
}

TEST(ModXmlGetNodeValue, QueryErrorsNameTheQuery) {
  Document d = modXML::CreateXMLDoc("<xml xmlns:z='#RowsetSchema'><z:row SSN='1'/></xml>");
  ComError e = raised([&] { modXML::GetNodeValue(d, "xml/z:row[@SSN='it's']"); });
  EXPECT_EQ(e.number(), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(e.source(), "*modXML.GetNodeValue - msxml3.dll Line #: 104");
  EXPECT_EQ(e.description(), "The query is not valid: Invalid expression.XPath: xml/z:row[@SSN='it's']");
  e = raised([&] { modXML::GetNodeValue(d, "xml/q:row"); });
  EXPECT_EQ(e.description(), "Reference to undeclared namespace prefix: 'q'.XPath: xml/q:row");
  EXPECT_EQ(modXML::GetNodeValue(d, "xml/z:row/@SSN"), "1");
}

TEST(ModXmlAddChildNode, AppendsAnElementWithItsText) {
  Document d = modXML::CreateXMLDoc("<Results><x/></Results>");
  Node added = modXML::AddChildNode(d.documentElement(), "File", "");
  EXPECT_EQ(added.nodeName(), "File");
  ASSERT_TRUE(added.firstChild());  // an empty text child all the same
  EXPECT_EQ(added.firstChild().nodeType(), NodeType::Text);
  modXML::AddChildNode(d.documentElement(), "Name", "a<b");
  EXPECT_EQ(d.documentElement().xml(), "<Results><x/><File></File><Name>a&lt;b</Name></Results>");

  ErrorSourceScope project("Tessaly_BO");
  ComError e = raised([&] { modXML::AddChildNode(d, "Root", "t"); });  // a document has no owner document
  EXPECT_EQ(e.number(), 91);
  EXPECT_EQ(e.source(), "*modXML.AddChildNode - Tessaly_BO Line #: 100");
  EXPECT_EQ(e.description(), "Object variable or With block variable not set");
}

TEST(ModXmlAddAttribute, ReturnsTheNewAttributeAndReplacesOneOfTheSameName) {
  Document d = modXML::CreateXMLDoc("<ATRRSQualified Login='old' x='1'/>");
  Node root = d.documentElement();
  Node attr = modXML::AddAttribute(root, "Login", "new\"one");
  EXPECT_EQ(attr.nodeType(), NodeType::Attribute);
  EXPECT_EQ(attr.nodeName(), "Login");
  EXPECT_EQ(*root.getAttribute("Login"), "new\"one");
  EXPECT_EQ(root.xml(), "<ATRRSQualified x=\"1\" Login=\"new&quot;one\"/>");
  EXPECT_EQ(root.attributes().length(), 2u);

  ErrorSourceScope project("Tessaly_BO");
  ComError e = raised([] { modXML::AddAttribute(Node(), "Login", "x"); });
  EXPECT_EQ(e.number(), 91);
  EXPECT_EQ(e.source(), "*modXML.AddAttribute - Tessaly_BO Line #: 100");
  Document t = modXML::CreateXMLDoc("<a>text</a>");
  e = raised([&] { modXML::AddAttribute(t.documentElement().firstChild(), "a", "b"); });  // text has no map
  EXPECT_EQ(e.number(), 91);
  EXPECT_EQ(e.source(), "*modXML.AddAttribute - Tessaly_BO Line #: 104");
}

TEST(ModXmlSetTextNode, FirstTextChildOrAppendedText) {
  Document d = modXML::CreateXMLDoc("<r><kids><c/></kids><two>a<b/>c</two><v x='1'/></r>");
  Node r = d.documentElement();
  modXML::SetTextNode(r.selectSingleNode("kids"), "after");
  modXML::SetTextNode(r.selectSingleNode("two"), "A");
  modXML::SetTextNode(r.selectSingleNode("v/@x"), "2");
  EXPECT_EQ(r.xml(), "<r><kids><c/>after</kids><two>A<b/>c</two><v x=\"2\"/></r>");

  ErrorSourceScope project("Tessaly_DO");
  ComError e = raised([] { modXML::SetTextNode(Node(), "x"); });
  EXPECT_EQ(e.number(), 91);
  EXPECT_EQ(e.source(), "*modXML.SetTextNode - Tessaly_DO 100");
  e = raised([&] { modXML::SetTextNode(d, "x"); });
  EXPECT_EQ(e.source(), "*modXML.SetTextNode - msxml3.dll 110");
}

TEST(ModXmlCreateXMLDocFromFile, LoadsWindowsPathsOfTheMachine) {
  auto root = scratch() / "machine";
  std::filesystem::create_directories(root / "drives" / "C" / "App");
  {
    std::ofstream(root / "drives" / "C" / "App" / "DBUpdates.xml") << "<Updates><Update n='1'/></Updates>";
    std::ofstream(root / "drives" / "C" / "App" / "Broken.xml") << "<Updates>";
  }
  platform::machine::setCurrentFileNamespace(std::make_shared<platform::machine::FileNamespace>(root));
  Document d = modXML::CreateXMLDocFromFile("C:\\app\\dbupdates.xml");
  EXPECT_EQ(modXML::GetNodeValue(d, "Updates/Update/@n"), "1");
  EXPECT_EQ(d.url(), "C:\\app\\dbupdates.xml");

  ErrorSourceScope project("Plinth");
  ComError e = raised([] { modXML::CreateXMLDocFromFile("C:\\App\\Missing.xml"); });
  EXPECT_EQ(e.number(), static_cast<int32_t>(0x800C0006));
  EXPECT_EQ(e.source(), "*modXML.CreateXMLDocFromFile - Plinth Line #: 106");
  EXPECT_EQ(e.description(),
            "Error parsing XML.\r\nLine: 0\tPosition: 0\r\nReason: The system cannot locate the object specified.\r\n"
            "\r\nSourceText: \r\nURL: C:\\App\\Missing.xml\r\n--- XML ---");
  e = raised([] { modXML::CreateXMLDocFromFile("C:\\App\\Broken.xml"); });
  EXPECT_EQ(e.number(), static_cast<int32_t>(0xC00CE553));
  EXPECT_NE(e.description().find("URL: C:\\App\\Broken.xml\r\n"), std::string::npos);
  platform::machine::setCurrentFileNamespace(nullptr);
}
