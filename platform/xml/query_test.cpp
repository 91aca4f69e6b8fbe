// Queries in MSXML 3's default selection language: prefixes from the document, relational operators on text.
#include <gtest/gtest.h>

#include "platform/com/error.h"
#include "platform/xml/dom.h"
#include "platform/xml/testing.h"
#include "platform/xml/internal.h"

using namespace platform::xml;
using platform::xml::testing::parsed;
using platform::com::ComError;

namespace {

const char* kRowset =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
    "<s:Schema id='RowsetSchema'><s:ElementType name='row'><s:AttributeType name='SSN'/>"
    "<s:AttributeType name='CompletionDate'/></s:ElementType></s:Schema>"
    "<rs:data>"
    "<z:row SSN='1' CompletionDate='2019-05-01T00:00:00' N='9'/>"
    "<z:row SSN='2' CompletionDate='2020-01-01T00:00:00' N='10'/>"
    "<z:row SSN='3' CompletionDate='2021-12-31T10:20:30' N='100'/>"
    "<z:row SSN='4' N='abc'/>"
    "</rs:data></xml>";


// The SSNs (or names) of what the query selects, joined with commas.
std::string selected(const Node& context, std::string_view query) {
  std::string out;
  for (const Node& n : context.selectNodes(query)) {
    if (!out.empty()) out += ',';
    auto ssn = n.nodeType() == NodeType::Element ? n.getAttribute("SSN") : std::nullopt;
    out += ssn ? *ssn : n.nodeName();
  }
  return out;
}

}  // namespace

TEST(XmlQuery, RowsetPathsAndComparisons) {
  Document d = parsed(kRowset);
  const std::pair<const char*, const char*> cases[] = {
      {"xml/rs:data/z:row", "1,2,3,4"},
      {"xml/rs:data/z:row[@SSN='3']", "3"},
      {"xml/s:Schema/s:ElementType/s:AttributeType/@name", "name,name"},
      // Strings compare as text, as MSXML 3 does (XPath 1.0 alone would give nothing: dates are NaN as numbers).
      {"xml/rs:data/z:row[@CompletionDate < '2020-01-01T00:00:00']", "1"},
      {"xml/rs:data/z:row[@CompletionDate <= '2020-01-01T00:00:00']", "1,2"},
      {"xml/rs:data/z:row[@CompletionDate > '2020-01-01T00:00:00']", "3"},
      {"xml/rs:data/z:row[@CompletionDate >= '2020']", "2,3"},
      {"xml/rs:data/z:row[@CompletionDate]", "1,2,3"},
      // Text against text: "9" sorts after "10".
      {"xml/rs:data/z:row[@N > '10']", "1,3,4"},
      // A number on one side compares as numbers.
      {"xml/rs:data/z:row[@N > 10]", "3"},
      {"xml/rs:data/z:row[@N >= 10]", "2,3"},
      {"xml/rs:data/z:row[10 < @N]", "3"},
      {"xml/rs:data/z:row[@N + 0 > '10']", "3"},  // arithmetic gives a number
      {"xml/rs:data/z:row[@N < @SSN]", "2,3"},     // node against node: text, "10" < "2" and "abc" > "4"
      {"xml/rs:data/z:row[position() < 3]", "1,2"},
      {"xml/rs:data/z:row[@SSN > '1' and @SSN < '4']", "2,3"},
      {"xml/rs:data/z:row[(@SSN < '2') or (@SSN > '3')]", "1,4"},
      {"xml/rs:data/z:row[not(@CompletionDate < '2020')]", "2,3,4"},
      {"xml/rs:data/z:row[count(../z:row[@SSN < '3']) = 2]", "1,2,3,4"},
      {"xml/rs:data/z:row[string-length(@SSN) < 2][@SSN > '2']", "3,4"},
      {"//z:row[@SSN='2'] | //z:row[@SSN='1']", "1,2"},
      {"xml/rs:data/z:row[@SSN != '2' and @N = 'abc']", "4"},
      {"xml/rs:data/z:row[@CompletionDate < \"2020\" = true()]", "1"},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(selected(d, query), expected) << query;
}

TEST(XmlQuery, NodeAgainstNodeComparesText) {
  Document d = parsed("<r><v a='10' b='9'/><v a='2' b='1'/></r>");
  EXPECT_EQ(d.selectNodes("r/v[@a < @b]").length(), 1u);  // "10" < "9" as text
  d.setProperty("SelectionLanguage", "XPath");
  EXPECT_EQ(d.selectNodes("r/v[@a < @b]").length(), 0u);  // plain XPath 1.0 compares numbers
}

TEST(XmlQuery, RelationalRewrite) {
  const std::pair<const char*, const char*> cases[] = {
      {"a[@x > 'abc']", "a[_qelrel(@x , 'abc', '>')]"},
      {"a[@x<1]", "a[_qelrel(@x,1, '<')]"},
      {"a[b < c < d]", "a[_qelrel(_qelrel(b , c, '<') , d, '<')]"},
      {"a[@x = 'a<b']", "a[@x = 'a<b']"},  // inside a literal nothing is an operator
      {"a[f(b < 1, 2)]", "a[f(_qelrel(b , 1, '<'), 2)]"},
      {"div/mod[and < or]", "div/mod[_qelrel(and , or, '<')]"},  // element names that look like operators
      {"a[x - 1 >= y * 2]", "a[_qelrel(x - 1 , y * 2, '>=')]"},
      {"a[(b<c) = true()]", "a[(_qelrel(b,c, '<')) = true()]"},
      {"text()", "text()"},
  };
  for (const auto& [query, rewritten] : cases)
    EXPECT_EQ(detail::translateRelational(query), rewritten) << query;
}

TEST(XmlQuery, PrefixesResolveThroughTheDocument) {
  // Declared below the context, on a sibling branch, and shadowed: the nearest declaration in scope wins, then
  // the first in the document.
  Document d = parsed(
      "<r><a xmlns:p='urn:one'><p:x i='1'/></a><b xmlns:p='urn:two'><p:x i='2'/></b>"
      "<c xmlns:q='urn:two'><q:x i='3'/></c></r>");
  EXPECT_EQ(d.selectNodes("//p:x").length(), 1u);
  EXPECT_EQ(*d.selectSingleNode("//p:x").getAttribute("i"), "1");
  Node b = d.selectSingleNode("r/b");
  EXPECT_EQ(*b.selectSingleNode("p:x").getAttribute("i"), "2");
  EXPECT_EQ(selected(d, "//q:x/@i"), "i,i");  // q names urn:two, which b's p:x is in too

  d.setProperty("SelectionNamespaces", "xmlns:p='urn:two' xmlns:w=\"urn:one\"");
  EXPECT_EQ(*d.selectSingleNode("//p:x").getAttribute("i"), "2");
  EXPECT_EQ(*d.selectSingleNode("//w:x").getAttribute("i"), "1");
  EXPECT_EQ(d.getProperty("SelectionNamespaces"), "xmlns:p='urn:two' xmlns:w=\"urn:one\"");

  // In XPath mode only the SelectionNamespaces count.
  d.setProperty("SelectionLanguage", "XPath");
  EXPECT_EQ(d.getProperty("SelectionLanguage"), "XPath");
  EXPECT_EQ(*d.selectSingleNode("//w:x").getAttribute("i"), "1");
  EXPECT_THROW(d.selectNodes("//q:x"), ComError);
}

TEST(XmlQuery, ContextsAndResults) {
  Document d = parsed("<r a='1'><e>t1<f/>t2</e><e/></r>");
  Node r = d.documentElement();
  EXPECT_TRUE(d.selectSingleNode(".") == d);
  EXPECT_TRUE(d.selectSingleNode("r") == r);
  EXPECT_FALSE(d.selectSingleNode("e"));
  EXPECT_EQ(*r.selectSingleNode("@a").nodeValue(), "1");
  EXPECT_EQ(*r.selectSingleNode("e/text()").nodeValue(), "t1");
  EXPECT_EQ(r.selectNodes("e/text()").length(), 2u);
  Node attr = r.getAttributeNode("a");
  EXPECT_TRUE(attr.selectSingleNode("..") == r);
  EXPECT_EQ(r.selectNodes("nothing").length(), 0u);
  EXPECT_FALSE(r.selectNodes("nothing").item(0));
}

// The catalog's parameter paths are read without making nodes: the value must be what the general road selects,
// and any other query must be left to it.
TEST(XmlQuery, PlainAttributeQueriesAgreeWithTheGeneralRoad) {
  Document d = parsed("<p id='7' xmlns:x='urn:x'><c a='1' e='' x:b='ns' b2='2'/></p>");
  Node c = d.selectSingleNode("p/c");
  for (const char* query : {"@a", "@e", "@missing", "../@id", "../@missing", "@b"}) {
    std::optional<std::string> value = "unset";
    ASSERT_TRUE(c.selectPlainAttribute(query, value)) << query;
    Node general = c.selectSingleNode(query);
    EXPECT_EQ(value, general ? general.nodeValue() : std::nullopt) << query;
  }
  std::optional<std::string> value;
  for (const char* query : {"@x:b", "c/@a", "@*", "@1a", "@", ".", "../../@id"})
    EXPECT_FALSE(c.selectPlainAttribute(query, value)) << query;
  EXPECT_FALSE(d.selectPlainAttribute("@id", value));
  EXPECT_FALSE(c.getAttributeNode("a").selectPlainAttribute("../@id", value));
}

TEST(XmlQuery, ErrorsAreMsxmlErrors) {
  Document d = parsed(kRowset);
  auto error = [&](std::string_view query) {
    try {
      d.selectNodes(query);
    } catch (const ComError& e) {
      EXPECT_EQ(e.number(), static_cast<int32_t>(0x80004005)) << query;
      EXPECT_EQ(e.source(), "msxml3.dll");
      return e.description();
    }
    return std::string("no error");
  };
  EXPECT_EQ(error("xml/q:row"), "Reference to undeclared namespace prefix: 'q'.");
  EXPECT_EQ(error("xml/rs:data/z:row[@SSN='it's']"), "The query is not valid: Invalid expression.");
  EXPECT_NE(error("xml/[@a"), "no error");
  EXPECT_NE(error("xml/rs:data/z:row[@SSN < ]"), "no error");
  EXPECT_EQ(error("1 + 1"), "Expression does not return a DOM node.");
}

// Deeply nested queries end in a query error, in both selection languages, never in a crash.
TEST(XmlQuery, DeepNestingIsAQueryError) {
  Document d = parsed("<r><a/></r>");
  for (const char* language : {"XPath", "XSLPattern"}) {
    d.setProperty("SelectionLanguage", language);
    for (std::size_t levels : {500u, 120000u}) {
      SCOPED_TRACE(std::string(language) + " " + std::to_string(levels));
      std::string query = "r";
      for (std::size_t i = 0; i < levels; ++i) query += "[a";
      query += std::string(levels, ']');
      try {
        d.selectNodes(query);
        ADD_FAILURE() << "no error";
      } catch (const ComError& e) {
        EXPECT_EQ(e.description(), "The query is not valid: Expression nested too deeply (more than 499 levels).");
      }
    }
    std::string deepest = "r";
    for (int i = 0; i < 499; ++i) deepest += "[a";
    EXPECT_EQ(d.selectNodes(deepest + std::string(499, ']')).length(), 0u) << language;
    EXPECT_EQ(d.selectNodes("r[(((a)))]").length(), 1u) << language;
  }
}

TEST(XmlQuery, PrefixesFollowChangesToTheDocument) {
  Document d = parsed("<r/>");
  EXPECT_THROW(d.selectNodes("r/p:x"), ComError);
  Node x = d.documentElement().appendChild(d.createNode(NodeType::Element, "p:x", "urn:p"));
  EXPECT_TRUE(d.selectSingleNode("r/p:x") == x);
  d.documentElement().removeChild(x);
  EXPECT_THROW(d.selectNodes("r/p:x"), ComError);
  d.documentElement().setAttribute("xmlns:p", "urn:p");
  EXPECT_EQ(d.selectNodes("r/p:x").length(), 0u);
}

// Subtrees linked in one by one, as rows copied from a rowset are: the prefixes a query resolves are the first
// declarations in document order of the tree as it is now, whether a subtree brings a prefix the document had,
// a new one, one bound elsewhere to another URI, or lands in a detached element first.
TEST(XmlQuery, PrefixesFollowLinkedSubtrees) {
  Document d = parsed("<r><a/><b/></r>");
  Document rows = parsed("<xml xmlns:p='urn:one'><p:x i='1'/><p:x i='2'/><p:y i='3' xmlns:p='urn:two'/></xml>");
  EXPECT_THROW(d.selectNodes("//p:x"), ComError);
  auto ids = [&](std::string_view query) {
    std::string out;
    for (const Node& n : d.selectNodes(query)) out += n.getAttribute("i").value_or("-");
    return out;
  };
  Node b = d.selectSingleNode("r/b");
  b.appendChild(rows.selectSingleNode("xml/p:x[@i='1']"));  // moved: it declares p itself now
  EXPECT_EQ(ids("//p:x"), "1");
  b.appendChild(rows.selectSingleNode("xml/p:x[@i='2']").cloneNode(true));
  EXPECT_EQ(ids("//p:x"), "12");
  // p bound to urn:two before the others in document order: p now names urn:two.
  d.documentElement().insertBefore(rows.selectSingleNode("xml/*[@i='3']").cloneNode(true), d.selectSingleNode("r/a"));
  EXPECT_EQ(ids("//p:x"), "");
  EXPECT_EQ(ids("//p:y"), "3");
  // A declaration inside a detached element is no declaration of the document until the element is linked.
  Node c = d.createElement("c");
  c.appendChild(parsed("<q:z xmlns:q='urn:q' i='4'/>").documentElement());
  EXPECT_THROW(d.selectNodes("//q:z"), ComError);
  d.documentElement().appendChild(c);
  EXPECT_EQ(ids("//q:z"), "4");
}
