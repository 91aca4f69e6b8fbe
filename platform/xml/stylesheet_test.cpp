// XSLT through transformNode and transformNodeToObject, with file writes and network access refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "platform/com/error.h"
#include "platform/xml/dom.h"
#include "platform/xml/testing.h"

using namespace platform::xml;
using platform::xml::testing::parsed;
using platform::com::ComError;

namespace {


const char* kRows =
    "<xml xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><rs:data>"
    "<z:row Name='B'/><z:row Name='A'/></rs:data></xml>";

const char* kToList =
    "<?xml version='1.0'?>"
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema' exclude-result-prefixes='rs z'>"
    "<xsl:output method='xml' omit-xml-declaration='yes'/>"
    "<xsl:template match='/'><List><xsl:for-each select='xml/rs:data/z:row'><xsl:sort select='@Name'/>"
    "<Item><xsl:value-of select='@Name'/></Item></xsl:for-each></List></xsl:template>"
    "</xsl:stylesheet>";

}  // namespace

TEST(XmlStylesheet, TransformNodeAndToObject) {
  Document rows = parsed(kRows);
  Document style = parsed(kToList);
  EXPECT_EQ(rows.transformNode(style), "<List><Item>A</Item><Item>B</Item></List>\n");
  Document out = parsed("<old/>");
  Node old = out.documentElement();
  rows.transformNodeToObject(style, out);
  EXPECT_EQ(out.xml(), "<List><Item>A</Item><Item>B</Item></List>\r\n");
  EXPECT_EQ(out.selectNodes("List/Item").length(), 2u);
  EXPECT_EQ(old.nodeName(), "old");
  // The compiled stylesheet is reused, and a changed stylesheet is compiled again.
  EXPECT_EQ(rows.transformNode(style), "<List><Item>A</Item><Item>B</Item></List>\n");
  style.selectSingleNode("//xsl:sort").setAttribute("order", "descending");
  EXPECT_EQ(rows.transformNode(style), "<List><Item>B</Item><Item>A</Item></List>\n");
  // A transform of an element sees that element as the document's root element.
  EXPECT_EQ(rows.documentElement().transformNode(style), "<List><Item>B</Item><Item>A</Item></List>\n");
}

TEST(XmlStylesheet, MsxslNodeSet) {
  Document style = parsed(
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform' "
      "xmlns:msxsl='urn:schemas-microsoft-com:xslt'><xsl:output method='text'/>"
      "<xsl:variable name='v'><a>1</a><a>2</a></xsl:variable>"
      "<xsl:template match='/'><xsl:value-of select='count(msxsl:node-set($v)/a)'/></xsl:template>"
      "</xsl:stylesheet>");
  EXPECT_EQ(parsed("<r/>").transformNode(style), "2");
}

TEST(XmlStylesheet, RefusesFileWritesAndBadStylesheets) {
  auto target = platform::xml::testing::scratchFolder() / "written-by-xslt.txt";
  std::filesystem::remove(target);
  Document writer = parsed(
      "<xsl:stylesheet version='1.1' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:template match='/'><xsl:document href='" + target.string() + "'><x/></xsl:document></xsl:template>"
      "</xsl:stylesheet>");
  EXPECT_THROW(parsed("<r/>").transformNode(writer), ComError);
  EXPECT_FALSE(std::filesystem::exists(target));

  Document notXsl = parsed("<notastylesheet/>");
  try {
    parsed("<r/>").transformNode(notXsl);
    ADD_FAILURE() << "no error";
  } catch (const ComError& e) {
    EXPECT_EQ(e.number(), static_cast<int32_t>(0x80004005));
    EXPECT_EQ(e.source(), "msxml3.dll");
    EXPECT_EQ(e.description().rfind("The stylesheet could not be used: ", 0), 0u) << e.description();
  }
}

TEST(XmlStylesheet, LeavesTheSourceTreeAlone) {
  Document source = Document::create();
  source.setPreserveWhiteSpace(true);
  ASSERT_TRUE(source.loadXML("<?xml version='1.0'?><r> <a/> </r>"));
  Node blank = source.documentElement().firstChild();
  Document strip = parsed(
      "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      "<xsl:strip-space elements='*'/><xsl:output method='text'/>"
      "<xsl:template match='/'><xsl:value-of select='count(/node())'/>:"
      "<xsl:value-of select='count(r/node())'/></xsl:template></xsl:stylesheet>");
  // The declaration is no node for the stylesheet; the blanks are stripped in what it sees only.
  EXPECT_EQ(source.transformNode(strip), "1:1");
  EXPECT_EQ(*blank.nodeValue(), " ");
  EXPECT_EQ(source.xml(), "<?xml version='1.0'?>\r\n<r> <a/> </r>\r\n");
}

TEST(XmlStylesheet, OneCachedStylesheetServesSeveralThreads) {
  Document style = Document::createFreeThreaded();
  ASSERT_TRUE(style.loadXML(kToList));
  std::vector<std::thread> threads;
  std::vector<std::string> results(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) results[t] = parsed(kRows).transformNode(style);
    });
  for (auto& th : threads) th.join();
  for (const auto& r : results) EXPECT_EQ(r, "<List><Item>A</Item><Item>B</Item></List>\n");
}
