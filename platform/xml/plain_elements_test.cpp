// The tree-less reader must either give exactly what a document would (elements, attribute values, and the saved
// text) or refuse, so that the caller loads a document instead.
#include "platform/xml/plain_elements.h"

#include <gtest/gtest.h>

#include "platform/xml/dom.h"

using namespace platform::xml;

// Nesting of the given depth around one empty element.
std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  text += "<a/>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

TEST(PlainElements, ReadsWhatADocumentWouldOrRefuses) {
  const struct {
    std::string text;
    bool plain;
  } cases[] = {
      {"<xml ImportBatchID=\"7\"><row SSN=\"1\" Name=\"A &amp; B\"/><row/><g><row x=\"\"/></g></xml>", true},
      {"<a b=\"&lt;&quot;&#xA;&#x9;&#xD;\" c=\"x>y\" d=\"\xC3\xA9\" e=\"&amp;#38;\"/>", true},
      {"<a b=\"x&gt;y\"/>", false},         // saving writes '>' as it is
      {"<a b=\"&#38;\"/>", false},          // ... and '&' as &amp;
      {"<a b='1'/>", false},
      {"<a b=\"1\" />", false},
      {"<a></a>", false},
      {"<a><b/> </a>", false},
      {"<a>t</a>", false},
      {"<a><![CDATA[t]]></a>", false},
      {"<a><!--c--></a>", false},
      {"<a><?p d?></a>", false},
      {"<?xml version=\"1.0\"?><a/>", false},
      {"\xEF\xBB\xBF<a/>", false},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a b=\"&e;\"/>", false},
      {"<a xmlns:p=\"urn:p\" p:b=\"1\"/>", false},
      {"<a xmlns=\"urn:p\"/>", false},
      {"<a b=\"1\"/>\r\n", false},
      {"<a b=\"1\">", false},
      {"<a b=\"1\" b=\"2\"/>", false},
      {"<a b=\"\xFF\"/>", false},
      {"", false},
      {nested(150), true},
      {nested(300), false},  // deeper than the parser goes
      {"<" + std::string(2000, 'n') + " v=\"1\"/>", true},
  };
  for (const auto& c : cases) {
    PlainElements plain;
    const bool read = plain.read(c.text);
    EXPECT_EQ(read, c.plain) << c.text;
    if (!read) continue;
    Document d = Document::create();
    ASSERT_TRUE(d.loadXML(c.text)) << c.text;
    EXPECT_EQ(d.xml(), c.text + "\r\n");
    NodeList all = d.selectNodes("//*");
    ASSERT_EQ(all.length(), plain.elements().size()) << c.text;
    for (std::size_t i = 0; i < all.length(); ++i) {
      Node node = all.item(i);
      const auto& e = plain.elements()[i];
      EXPECT_EQ(plain.name(e), node.nodeName());
      EXPECT_EQ(e.depth, static_cast<int>(node.selectNodes("ancestor::*").length()));
      for (const char* name : {"ImportBatchID", "SSN", "Name", "x", "b", "c", "d", "e", "missing"}) {
        auto value = plain.attribute(e, name);
        EXPECT_EQ(value ? std::optional<std::string>(*value) : std::nullopt, node.getAttribute(name))
            << c.text << " " << name;
      }
    }
  }
}

// A look that starts where the last one found its name gives what a plain look gives, in any order.
TEST(PlainElements, ALookFromAnEarlierPositionFindsTheSame) {
  PlainElements plain;
  ASSERT_TRUE(plain.read("<xml><row a=\"1\" b=\"2\"/><row b=\"3\" a=\"4\"/><row b=\"5\"/><row/>"
                         "<row c=\"6\" a=\"7\" b=\"8\"/><row a=\"9\"/></xml>"));
  std::size_t atA = 0, atB = 5;  // the second beyond every row's attributes
  std::vector<std::string> seen;
  for (const auto& e : plain.elements()) {
    if (e.depth != 1) continue;
    auto a = plain.attribute(e, "a", atA), b = plain.attribute(e, "b", atB);
    seen.push_back(std::string(a.value_or("-")) + "/" + std::string(b.value_or("-")));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1/2", "4/3", "-/5", "-/-", "7/8", "9/-"}));
}
