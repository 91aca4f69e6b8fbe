// What a load leaves behind: a tree that owns its namespaces and text whatever happens to the parse, the white
// space rules of xml:space, and reloads over a tree that handles still refer into.
#include <gtest/gtest.h>

#include "platform/xml/dom.h"
#include "platform/xml/testing.h"

using namespace platform::xml;
using platform::xml::testing::parsed;

namespace {

constexpr const char* kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

TEST(XmlLoad, WhiteSpaceFollowsXmlSpaceAtEveryLevel) {
  struct Case {
    bool preserve;  // Document.preserveWhiteSpace
    const char* input;
    const char* xml;
  };
  const Case cases[] = {
      {false, "<a xml:space='preserve'> <b xml:space='default'> <c/> </b> <d> </d></a>",
       "<a xml:space=\"preserve\"> <b xml:space=\"default\"><c/></b> <d> </d></a>\r\n"},
      {true, "<a> <b xml:space='default'> <c/> </b> </a>", "<a> <b xml:space=\"default\"><c/></b> </a>\r\n"},
      // Values other than the two keywords leave the rule as it was.
      {false, "<a xml:space='preserve'><b xml:space='other'> </b></a>",
       "<a xml:space=\"preserve\"><b xml:space=\"other\"> </b></a>\r\n"},
      // Blank text next to other text, entities and CDATA is no white space only node.
      {false, "<a> &amp; <b/> <![CDATA[ ]]> </a>", "<a> &amp; <b/><![CDATA[ ]]></a>\r\n"},
      {false, "<a>\r\n\t<b/>\r\n</a>", "<a><b/></a>\r\n"},
      // Blanks before a line break and text belong to that text.
      {false, "<a>  \r\nx<b/>  \rx</a>", "<a>  \nx<b/>  \nx</a>\r\n"},
  };
  // Long blank runs in text with characters beyond ASCII (the parser reads those in pieces).
  const std::string blanks(700, ' ');
  const std::string longText = "<a>\xC3\xA9" + blanks + "\r" + blanks + "x<b/>" + blanks + "\xC3\xA9" + blanks + "</a>";
  EXPECT_EQ(parsed(longText).xml(),
            "<a>\xC3\xA9" + blanks + "\n" + blanks + "x<b/>" + blanks + "\xC3\xA9" + blanks + "</a>\r\n");
  for (const auto& c : cases) {
    Document d = Document::create();
    d.setPreserveWhiteSpace(c.preserve);
    ASSERT_TRUE(d.loadXML(c.input)) << c.input;
    EXPECT_EQ(d.xml(), c.xml) << c.input;
  }
}

TEST(XmlLoad, LoadedNodesKeepTheXmlNamespaceAndEntityTextAfterTheParse) {
  Document d = parsed("<!DOCTYPE r [<!ENTITY e 'ent'>]><r xml:lang='de' a='x&e;y'><xml:b/>&e;</r>");
  Node r = d.documentElement();
  Node lang = r.getAttributeNode("xml:lang");
  ASSERT_TRUE(lang);
  EXPECT_EQ(lang.namespaceURI(), kXmlNamespace);
  EXPECT_EQ(r.firstChild().namespaceURI(), kXmlNamespace);
  EXPECT_EQ(*r.getAttribute("a"), "xenty");
  EXPECT_EQ(d.xml(), "<r xml:lang=\"de\" a=\"xenty\"><xml:b/>ent</r>\r\n");
  // The nodes stay sound when they move on into another document.
  Document other = parsed("<o/>");
  other.documentElement().appendChild(r.cloneNode(true));
  EXPECT_EQ(other.xml(), "<o><r xml:lang=\"de\" a=\"xenty\"><xml:b/>ent</r></o>\r\n");
  EXPECT_EQ(other.selectNodes("//*[@xml:lang='de']").length(), 1u);

  Document nested = parsed("<!DOCTYPE r [<!ENTITY e 'ent'><!ENTITY f '(&e;&#65;)'>]><r a='&f;&amp;'/>");
  EXPECT_EQ(*nested.documentElement().getAttribute("a"), "(entA)&");
  EXPECT_EQ(nested.xml(), "<r a=\"(entA)&amp;\"/>\r\n");
}

TEST(XmlLoad, ReloadOverHeldNodesKeepsThemWholeAndFreesTheRest) {
  Document d = parsed(
      "<xml xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><rs:data><z:row a='1'/>"
      "<z:row a='2'/></rs:data></xml>");
  Node row = d.selectSingleNode("xml/rs:data/z:row[@a='2']");
  Node attr = d.selectSingleNode("xml/rs:data/z:row/@a");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.loadXML("<n>" + std::to_string(i) + "</n>"));
  // The held row still sits in the tree it left, which keeps the declarations.
  EXPECT_EQ(row.xml(), "<z:row a=\"2\"/>");
  EXPECT_EQ(row.parentNode().parentNode().xml(),
            "<xml xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\"><rs:data><z:row a=\"1\"/>"
            "<z:row a=\"2\"/></rs:data></xml>");
  EXPECT_EQ(row.namespaceURI(), "#RowsetSchema");
  EXPECT_EQ(*attr.nodeValue(), "1");
  EXPECT_EQ(d.xml(), "<n>2</n>\r\n");
  EXPECT_EQ(d.selectNodes("//n").length(), 1u);
  // Moved in, it declares what it uses from the tree it left.
  d.documentElement().appendChild(row);
  EXPECT_EQ(d.xml(), "<n>2<z:row xmlns:z=\"#RowsetSchema\" a=\"2\"/></n>\r\n");
}

}  // namespace
