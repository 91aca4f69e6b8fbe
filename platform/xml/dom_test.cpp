// What an MSXML 3 document does with its text: parsing, serialisation, text(), node shape, tree changes.
#include "platform/xml/dom.h"
#include "platform/xml/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/com/error.h"

using namespace platform::xml;
using platform::xml::testing::parsed;
using platform::com::ComError;

namespace {


std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::filesystem::path scratch(const std::string& name) { return platform::xml::testing::scratchFolder() / name; }

struct XmlCase {
  const char* input;
  const char* xml;  // Document.xml after loadXML
};

}  // namespace

TEST(XmlDocument, SerialisesAsMsxml) {
  const XmlCase cases[] = {
      // The declaration is kept as a node; .xml drops its encoding; a CR LF follows every top-level node.
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", "<?xml version=\"1.0\"?>\r\n<a/>\r\n"},
      {"<?xml version='1.0' standalone='yes'?><a/>", "<?xml version='1.0' standalone='yes'?>\r\n<a/>\r\n"},
      {"<a/>", "<a/>\r\n"},
      // White space only text is dropped, other text kept as it is; <a></a> becomes <a/>.
      {"<a>\n  <b> x </b>\n  <c></c>\n</a>", "<a><b> x </b><c/></a>\r\n"},
      {"<a xml:space='preserve'> <b/> </a>", "<a xml:space=\"preserve\"> <b/> </a>\r\n"},
      // Attributes in double quotes, escaped as MSXML escapes them.
      {"<a x='say \"hi\"' y=\"it's\" z='&lt;&amp;&gt;'/>",
       "<a x=\"say &quot;hi&quot;\" y=\"it's\" z=\"&lt;&amp;>\"/>\r\n"},
      {"<a>&lt;&amp;&gt;&#65;</a>", "<a>&lt;&amp;&gt;A</a>\r\n"},
      {"<a><![CDATA[<x>]]><!--c--><?p d?></a>", "<a><![CDATA[<x>]]><!--c--><?p d?></a>\r\n"},
      // Namespace declarations stay where they were written.
      {"<xml xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'><rs:data><z:row a='1'/></rs:data></xml>",
       "<xml xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\"><rs:data><z:row a=\"1\"/>"
       "</rs:data></xml>\r\n"},
      {"<!--top--><a/><?pi?>", "<!--top-->\r\n<a/>\r\n<?pi?>\r\n"},
      // A DOCTYPE is dropped and its internal entities are written out as text.
      {"<!DOCTYPE a [<!ENTITY e 'val'>]><a>&e;</a>", "<a>val</a>\r\n"},
      {"<a>\xC3\xA9\xE2\x82\xAC</a>", "<a>\xC3\xA9\xE2\x82\xAC</a>\r\n"},
  };
  for (const auto& c : cases) {
    Document d = parsed(c.input);
    EXPECT_EQ(d.xml(), c.xml) << c.input;
  }
}

TEST(XmlDocument, SetDocumentElementReplacesTheElementInItsPlace) {
  Document doc = Document::create();
  ASSERT_TRUE(doc.loadXML("<?xml version=\"1.0\"?><!--a--><old><x/></old><!--b-->"));
  doc.setDocumentElement(doc.createElement("new"));
  EXPECT_EQ(doc.xml(), "<?xml version=\"1.0\"?>\r\n<!--a-->\r\n<new/>\r\n<!--b-->\r\n");
}

TEST(XmlDocument, TabsAndLineBreaksInAttributeValuesSurviveAReload) {
  Document d = parsed("<r/>");
  d.documentElement().setAttribute("v", "a\tb\nc\rd");
  const std::string xml = d.documentElement().xml();
  EXPECT_EQ(xml, "<r v=\"a&#x9;b&#xA;c&#xD;d\"/>");
  EXPECT_EQ(*parsed(xml).documentElement().getAttribute("v"), "a\tb\nc\rd");
}

TEST(XmlDocument, LoadXmlIgnoresTheDeclaredEncoding) {
  // The text is already Unicode: a declared 8-bit encoding must not reinterpret it.
  Document d = parsed("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>");
  EXPECT_EQ(d.documentElement().text(), "\xC3\xA9");
  EXPECT_EQ(d.firstChild().nodeName(), "xml");
  EXPECT_EQ(d.firstChild().nodeType(), NodeType::ProcessingInstruction);
  EXPECT_EQ(*d.firstChild().nodeValue(), "version=\"1.0\" encoding=\"ISO-8859-1\"");
}

TEST(XmlDocument, PreserveWhiteSpaceKeepsBlankText) {
  Document d = Document::create();
  d.setPreserveWhiteSpace(true);
  ASSERT_TRUE(d.loadXML("<a> <b/> </a>"));
  EXPECT_EQ(d.documentElement().childNodes().length(), 3u);
  EXPECT_EQ(d.xml(), "<a> <b/> </a>\r\n");
}

TEST(XmlNode, TextJoinsAndNormalisesAsMsxml) {
  const std::pair<const char*, const char*> cases[] = {
      {"<a>  hello  </a>", "hello"},
      {"<a>x<b>y</b>z</a>", "xyz"},
      {"<a>  hello  <b> world </b> </a>", "hello world"},
      {"<a>one  two</a>", "one  two"},
      {"<a><b>1</b> <c>2</c></a>", "12"},  // the blank between is white space only and dropped on parse
      {"<a><![CDATA[ c ]]>d</a>", "c d"},
      {"<a><!--no-->t</a>", "t"},
      {"<a/>", ""},
  };
  for (const auto& [input, text] : cases) EXPECT_EQ(parsed(input).documentElement().text(), text) << input;

  Document d = Document::create();
  d.setPreserveWhiteSpace(true);
  ASSERT_TRUE(d.loadXML("<a>  x <b> y</b></a>"));
  EXPECT_EQ(d.documentElement().text(), "  x  y");
}

TEST(XmlNode, ShapeOfEachKind) {
  Document d = parsed(
      "<?xml version='1.0'?><r xmlns:p='urn:p' a='1' p:b='2'><p:e>t</p:e><![CDATA[c]]><!--m--><?pi data?></r>");
  Node r = d.documentElement();
  EXPECT_EQ(d.nodeName(), "#document");
  EXPECT_EQ(d.nodeType(), NodeType::Document);
  EXPECT_FALSE(d.nodeValue());
  EXPECT_FALSE(d.ownerDocument());
  EXPECT_FALSE(d.parentNode());

  Node e = r.firstChild();
  EXPECT_EQ(e.nodeName(), "p:e");
  EXPECT_EQ(e.baseName(), "e");
  EXPECT_EQ(e.prefix(), "p");
  EXPECT_EQ(e.namespaceURI(), "urn:p");
  EXPECT_FALSE(e.nodeValue());
  EXPECT_EQ(e.firstChild().nodeName(), "#text");
  EXPECT_EQ(*e.firstChild().nodeValue(), "t");
  EXPECT_TRUE(e.ownerDocument() == d);
  EXPECT_TRUE(e.parentNode() == r);
  EXPECT_TRUE(r.parentNode() == d);

  Node cdata = e.nextSibling();
  EXPECT_EQ(cdata.nodeName(), "#cdata-section");
  EXPECT_EQ(cdata.nodeType(), NodeType::CData);
  Node comment = cdata.nextSibling();
  EXPECT_EQ(comment.nodeName(), "#comment");
  Node pi = comment.nextSibling();
  EXPECT_EQ(pi.nodeName(), "pi");
  EXPECT_EQ(*pi.nodeValue(), "data");
  EXPECT_TRUE(pi == r.lastChild());
  EXPECT_TRUE(pi.previousSibling() == comment);
  EXPECT_FALSE(pi.nextSibling());

  NamedNodeMap attrs = r.attributes();
  ASSERT_EQ(attrs.length(), 2u);  // namespace declarations are not attribute nodes here
  EXPECT_EQ(attrs.item(0).nodeName(), "a");
  Node b = attrs.getNamedItem("p:b");
  EXPECT_EQ(b.nodeType(), NodeType::Attribute);
  EXPECT_EQ(b.baseName(), "b");
  EXPECT_EQ(b.namespaceURI(), "urn:p");
  EXPECT_EQ(*b.nodeValue(), "2");
  EXPECT_EQ(b.xml(), "p:b=\"2\"");
  EXPECT_FALSE(b.parentNode());
  EXPECT_FALSE(attrs.item(2));
  EXPECT_EQ(*r.getAttribute("xmlns:p"), "urn:p");
  EXPECT_FALSE(r.getAttribute("missing"));
  EXPECT_EQ(e.xml(), "<p:e>t</p:e>");
}

TEST(XmlNode, TreeChanges) {
  Document d = parsed("<r><a/><b/></r>");
  Node r = d.documentElement();
  Node c = d.createElement("c");
  EXPECT_FALSE(c.parentNode());
  r.insertBefore(c, r.firstChild());
  EXPECT_EQ(r.xml(), "<r><c/><a/><b/></r>");
  r.appendChild(c);  // moves
  EXPECT_EQ(r.xml(), "<r><a/><b/><c/></r>");
  Node removed = r.removeChild(r.firstChild());
  EXPECT_EQ(removed.nodeName(), "a");
  EXPECT_FALSE(removed.parentNode());
  EXPECT_EQ(r.xml(), "<r><b/><c/></r>");
  Node old = r.replaceChild(removed, c);
  EXPECT_TRUE(old == c);
  EXPECT_EQ(r.xml(), "<r><b/><a/></r>");

  // Adjacent text nodes are never merged.
  r.appendChild(d.createTextNode("x"));
  r.appendChild(d.createTextNode("y"));
  EXPECT_EQ(r.childNodes().length(), 4u);
  EXPECT_EQ(r.text(), "xy");

  Node frag = d.createDocumentFragment();
  frag.appendChild(d.createElement("f1"));
  frag.appendChild(d.createElement("f2"));
  r.appendChild(frag);
  EXPECT_EQ(r.xml(), "<r><b/><a/>xy<f1/><f2/></r>");
  EXPECT_FALSE(frag.hasChildNodes());

  r.setText("only");
  EXPECT_EQ(r.xml(), "<r>only</r>");
  EXPECT_TRUE(removed.ownerDocument() == d);
}

TEST(XmlNode, TreeChangeErrors) {
  Document d = parsed("<r><a><b/></a></r>");
  Node r = d.documentElement();
  Node a = r.firstChild();
  auto number = [](auto&& f) {
    try {
      f();
    } catch (const ComError& e) {
      EXPECT_EQ(e.source(), e.number() == 91 || e.number() == 438 ? platform::com::defaultErrorSource() : "msxml3.dll");
      return e.number();
    }
    return 0;
  };
  EXPECT_EQ(number([&] { a.firstChild().appendChild(r); }), static_cast<int32_t>(0x80004005));  // ancestor
  EXPECT_EQ(number([&] { r.removeChild(a.firstChild()); }), static_cast<int32_t>(0x80070057));  // not a child
  EXPECT_EQ(number([&] { d.appendChild(d.createElement("second")); }), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(number([&] { d.appendChild(d.createTextNode("t")); }), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(number([&] { r.appendChild(d.createAttribute("x")); }), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(number([&] { r.appendChild(Node()); }), static_cast<int32_t>(0x80070057));
  r.setAttribute("k", "v");
  EXPECT_EQ(number([&] { r.insertBefore(d.createElement("e"), r.getAttributeNode("k")); }),
            static_cast<int32_t>(0x80070057));  // an attribute is no child
  EXPECT_EQ(number([&] { r.replaceChild(d.createElement("e"), r.getAttributeNode("k")); }),
            static_cast<int32_t>(0x80070057));
  EXPECT_EQ(number([&] { d.createElement("a b"); }), static_cast<int32_t>(0x80004005));
  // The message names the character that is wrong.
  const std::pair<const char*, const char*> badNames[] = {
      {"a b", " "}, {"a%b", "%"}, {"1st", "1"}, {"ok(x)", "("}, {"caf\xC3\xA9\xC2\xA7", "\xC2\xA7"}};
  for (const auto& [name, bad] : badNames) {
    try {
      d.createElement(name);
      ADD_FAILURE() << name;
    } catch (const platform::com::ComError& e) {
      EXPECT_EQ(e.description(), std::string("This name may not contain the '") + bad + "' character.") << name;
    }
  }
  EXPECT_EQ(number([&] { d.createElement(""); }), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(number([&] { (void)d.xml(); r.firstChild().firstChild().getAttribute("x"); }), 0);
  EXPECT_EQ(number([&] { (void)d.getAttribute("x"); }), 438);  // a document is no element
  EXPECT_EQ(number([&] { a.firstChild().setNodeValue("x"); }), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(number([&] { d.setProperty("NoSuchProperty", "x"); }), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(number([&] { d.setProperty("SelectionLanguage", "SQL"); }), static_cast<int32_t>(0x80004005));
  EXPECT_EQ(number([&] { d.setProperty("SelectionNamespaces", "rs='x'"); }), static_cast<int32_t>(0x80004005));
  // Nothing raises the runtime's "object not set" error.
  Node nothing;
  EXPECT_EQ(number([&] { (void)nothing.nodeName(); }), 91);
  EXPECT_EQ(number([&] { Document().createElement("a"); }), 91);
  EXPECT_EQ(number([&] { d.ownerDocument().createElement("a"); }), 91);
  EXPECT_EQ(number([&] { d.attributes().setNamedItem(d.createAttribute("x")); }), 91);
}

TEST(XmlElement, Attributes) {
  Document d = parsed("<r xmlns:p='urn:p' a='1'/>");
  Node r = d.documentElement();
  r.setAttribute("a", "2");
  r.setAttribute("b", "<&\">");
  r.setAttribute("p:c", "3");
  EXPECT_EQ(r.xml(), "<r xmlns:p=\"urn:p\" a=\"2\" b=\"&lt;&amp;&quot;>\" p:c=\"3\"/>");
  EXPECT_EQ(r.getAttributeNode("p:c").namespaceURI(), "urn:p");
  EXPECT_EQ(*r.getAttribute("b"), "<&\">");

  Node held = r.getAttributeNode("a");
  r.removeAttribute("a");
  EXPECT_FALSE(r.getAttribute("a"));
  EXPECT_EQ(*held.nodeValue(), "2");  // the removed attribute stays usable
  r.removeAttribute("never");         // no error

  Node x = d.createAttribute("b");
  x.setNodeValue("new");
  Node replaced = r.attributes().setNamedItem(x);
  EXPECT_TRUE(replaced == x);
  EXPECT_EQ(*r.getAttribute("b"), "new");
  EXPECT_EQ(r.attributes().length(), 2u);
  Node gone = r.attributes().removeNamedItem("b");
  EXPECT_EQ(*gone.nodeValue(), "new");
  EXPECT_EQ(r.attributes().length(), 1u);

  r.setAttribute("xmlns:q", "urn:q");
  r.setAttribute("q:d", "4");
  EXPECT_EQ(r.getAttributeNode("q:d").namespaceURI(), "urn:q");
}

TEST(XmlElement, GetElementsByTagName) {
  Document d = parsed("<r><a i='1'><a i='2'/></a><b><a i='3'/></b></r>");
  NodeList as = d.getElementsByTagName("a");
  ASSERT_EQ(as.length(), 3u);
  std::string order;
  for (const Node& a : as) order += *a.getAttribute("i");
  EXPECT_EQ(order, "123");
  EXPECT_EQ(d.documentElement().getElementsByTagName("*").length(), 4u);
  EXPECT_EQ(as.item(0).getElementsByTagName("a").length(), 1u);
}

TEST(XmlDocument, CreateNodeInANamespace) {
  Document d = parsed("<xml xmlns:rs='urn:schemas-microsoft-com:rowset'/>");
  Node data = d.createNode(NodeType::Element, "rs:data", "urn:schemas-microsoft-com:rowset");
  EXPECT_EQ(data.xml(), "<rs:data xmlns:rs=\"urn:schemas-microsoft-com:rowset\"/>");
  d.documentElement().appendChild(data);
  // Appended where the prefix is already declared, the element needs no declaration of its own.
  EXPECT_EQ(d.xml(), "<xml xmlns:rs=\"urn:schemas-microsoft-com:rowset\"><rs:data/></xml>\r\n");
  EXPECT_EQ(data.namespaceURI(), "urn:schemas-microsoft-com:rowset");

  Node attr = d.createNode(NodeType::Attribute, "p:x", "urn:p");
  attr.setNodeValue("v");
  data.attributes().setNamedItem(attr);
  EXPECT_EQ(data.xml(), "<rs:data xmlns:p=\"urn:p\" p:x=\"v\"/>");
  EXPECT_EQ(d.createNode(NodeType::Text, "", "").nodeType(), NodeType::Text);
}

TEST(XmlNode, CloneNode) {
  Document d = parsed("<r xmlns:z='#RowsetSchema'><z:row a='1'><c/></z:row></r>");
  Node row = d.documentElement().firstChild();
  Node deep = row.cloneNode(true);
  Node shallow = row.cloneNode(false);
  EXPECT_FALSE(deep.parentNode());
  EXPECT_EQ(deep.xml(), "<z:row xmlns:z=\"#RowsetSchema\" a=\"1\"><c/></z:row>");
  EXPECT_EQ(shallow.xml(), "<z:row xmlns:z=\"#RowsetSchema\" a=\"1\"/>");
  d.documentElement().appendChild(deep);
  EXPECT_EQ(d.documentElement().xml(),
            "<r xmlns:z=\"#RowsetSchema\"><z:row a=\"1\"><c/></z:row><z:row a=\"1\"><c/></z:row></r>");

  Node asNode = d.cloneNode(true);
  EXPECT_EQ(asNode.xml(), d.xml());
  EXPECT_EQ(asNode.nodeType(), NodeType::Document);
  Document copy(asNode);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy.selectNodes("r/z:row").length(), 2u);
  EXPECT_FALSE(Document(row));
  EXPECT_EQ(row.getAttributeNode("a").cloneNode(true).xml(), "a=\"1\"");
}

TEST(XmlDocument, LoadAndSaveFiles) {
  auto path = scratch("load.xml");
  {
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<a x=\"\xE9\">\x80</a>";
  }
  Document d = Document::create();
  ASSERT_TRUE(d.load(path.string()));
  EXPECT_EQ(d.documentElement().text(), "\xE2\x82\xAC");  // the euro sign of windows-1252
  EXPECT_EQ(d.url(), path.string());
  d.documentElement().setAttribute("y", "\xE4\xB8\xAD");  // not in windows-1252
  d.save(path.string());
  EXPECT_EQ(readFile(path),
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<a x=\"\xE9\" y=\"&#20013;\">\x80</a>\r\n");

  Document fresh = parsed("<r><a><b>t</b></a><c/></r>");
  fresh.save(path.string(), SaveFormat::Indented);
  EXPECT_EQ(readFile(path), "<r>\r\n  <a>\r\n    <b>t</b>\r\n  </a>\r\n  <c/>\r\n</r>\r\n");
  fresh.save(path.string(), SaveFormat::Flat);
  EXPECT_EQ(readFile(path), "<r>\r\n<a>\r\n<b>t</b>\r\n</a>\r\n<c/>\r\n</r>\r\n");

  // A save that cannot happen raises and leaves nothing behind.
  EXPECT_THROW(fresh.save((scratch("no-such-dir") / "x.xml").string()), ComError);
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".load.xml.", 0), std::string::npos) << entry.path();

  Document missing = Document::create();
  EXPECT_FALSE(missing.load(scratch("absent.xml").string()));
  EXPECT_EQ(missing.parseError().errorCode, static_cast<int32_t>(0x800C0006));
  EXPECT_EQ(missing.parseError().reason, "The system cannot locate the object specified.\r\n");
  EXPECT_EQ(missing.parseError().url, scratch("absent.xml").string());
}

TEST(XmlDocument, NoExternalEntitiesOrNetwork) {
  auto secret = scratch("secret.txt");
  {
    std::ofstream out(secret);
    out << "SECRET";
  }
  Document d = Document::create();
  std::string text = "<!DOCTYPE a [<!ENTITY e SYSTEM 'file://" + secret.string() + "'>]><a>&e;</a>";
  if (d.loadXML(text)) {
    EXPECT_EQ(d.xml().find("SECRET"), std::string::npos);
  }

  // An entity that expands without limit is refused, not expanded.
  std::string bomb = "<!DOCTYPE a [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
  for (int i = 1; i < 12; ++i)
    bomb += "<!ENTITY a" + std::to_string(i) + " '&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) +
            ";&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) +
            ";&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) +
            ";&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";'>";
  bomb += "]><a>&a11;</a>";
  Document b = Document::create();
  EXPECT_FALSE(b.loadXML(bomb));
  EXPECT_NE(b.parseError().errorCode, 0);
}

TEST(XmlDocument, FailedLoadEmptiesTheDocument) {
  Document d = parsed("<a/>");
  Node kept = d.documentElement();
  EXPECT_FALSE(d.loadXML("<a>"));
  EXPECT_EQ(d.xml(), "");
  EXPECT_FALSE(d.documentElement());
  EXPECT_EQ(kept.nodeName(), "a");  // a handle into the old content stays usable
  EXPECT_TRUE(d.loadXML("<b/>"));
  EXPECT_EQ(d.parseError().errorCode, 0);
}

TEST(XmlXPathLiteral, QuotesAnyText) {
  EXPECT_EQ(xpathLiteral("abc"), "'abc'");
  EXPECT_EQ(xpathLiteral("it's"), "\"it's\"");
  EXPECT_EQ(xpathLiteral("a'b\"c"), "concat('a', \"'\", 'b\"c')");
  Document d = parsed("<r><v k=\"a'b&quot;c\"/></r>");
  EXPECT_TRUE(d.selectSingleNode("r/v[@k=" + xpathLiteral("a'b\"c") + "]"));
}
