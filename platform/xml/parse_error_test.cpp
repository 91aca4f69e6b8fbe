// A failed load reports MSXML's parse error: its number, its wording, the line, the position and the line's text.
#include <gtest/gtest.h>

#include "platform/xml/dom.h"
#include "platform/xml/testing.h"

#include <fstream>

using namespace platform::xml;

namespace {

struct ErrorCase {
  const char* input;
  uint32_t code;
  const char* reason;  // without the CR LF that ends every reason
  int line;
  int linepos;
  const char* srcText;
};

}  // namespace

TEST(XmlParseError, MsxmlNumbersAndReasons) {
  const ErrorCase cases[] = {
      {"", 0xC00CE558, "XML document must have a top level element.", 0, 0, ""},
      {"   ", 0xC00CE558, "XML document must have a top level element.", 1, 4, "   "},
      {"\r\n", 0xC00CE558, "XML document must have a top level element.", 2, 1, ""},
      {"<?xml version='1.0'?>", 0xC00CE558, "XML document must have a top level element.", 1, 22,
       "<?xml version='1.0'?>"},
      {"abc", 0xC00CE556, "Invalid at the top level of the document.", 1, 1, "abc"},
      {"<a/>text", 0xC00CE556, "Invalid at the top level of the document.", 1, 5, "<a/>text"},
      {"<a/><b/>", 0xC00CE555, "Only one top level element is allowed.", 1, 5, "<a/><b/>"},
      {"<r><a>", 0xC00CE553, "The following tags were not closed: r, a.", 1, 7, "<r><a>"},
      {"<a>\n  <b>\n</a>", 0xC00CE56D, "End tag 'a' does not match the start tag 'b'.", 3, 5, "</a>"},
      {"<a b='1' b='2'/>", 0xC00CE554, "Duplicate attribute.", 1, 15, "<a b='1' b='2'/>"},
      {"<a b/>", 0xC00CE501, "Missing equals sign between attribute and attribute value.", 1, 5, "<a b/>"},
      {"<a b=c/>", 0xC00CE502, "A string literal was expected, but no opening quote character was found.", 1, 6,
       "<a b=c/>"},
      {"<1a/>", 0xC00CE504, "A name was started with an invalid character.", 1, 2, "<1a/>"},
      {"<a>&foo;</a>", 0xC00CE002, "Reference to undefined entity 'foo'.", 1, 9, "<a>&foo;</a>"},
      {"<a>&amp</a>", 0xC00CE50B, "A semi colon character was expected.", 1, 8, "<a>&amp</a>"},
      {"<p:a/>", 0xC00CE01D, "Reference to undeclared namespace prefix: 'p'.", 1, 5, "<p:a/>"},
      {"<a><!-- x</a>", 0xC00CE561, "A comment was not closed.", 1, 14, "<a><!-- x</a>"},
      {"<a><![CDATA[x</a>", 0xC00CE564, "A CDATA section was not closed.", 1, 18, "<a><![CDATA[x</a>"},
      {"<a>\x01</a>", 0xC00CE508, "An invalid character was found in text content.", 1, 4, "<a>\x01</a>"},
      {"<a><?xml version='1.0'?></a>", 0xC00CE557, "Invalid xml declaration.", 1, 9, "<a><?xml version='1.0'?></a>"},
  };
  for (const auto& c : cases) {
    Document d = Document::create();
    EXPECT_FALSE(d.loadXML(c.input)) << c.input;
    ParseError e = d.parseError();
    EXPECT_EQ(e.errorCode, static_cast<int32_t>(c.code)) << c.input;
    EXPECT_LT(e.errorCode, 0) << "MSXML's codes are negative 32-bit numbers";
    EXPECT_EQ(e.reason, std::string(c.reason) + "\r\n") << c.input;
    EXPECT_EQ(e.line, c.line) << c.input;
    EXPECT_EQ(e.linepos, c.linepos) << c.input;
    EXPECT_EQ(e.srcText, c.srcText) << c.input;
    EXPECT_EQ(e.url, "");
  }
}

// Documents beyond the parser's limits get the reason in the layer's words, never libxml2's hints about its
// options ("use XML_PARSE_HUGE option") or the names of its functions.
TEST(XmlParseError, LimitsAreReportedWithoutTheParsersHints) {
  const std::string big(10'000'001, 'x');
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  const struct {
    std::string input;
    const char* reason;
  } cases[] = {
      {deep, "Elements are nested too deeply (more than 256 levels)."},
      {"<" + std::string(60000, 'n') + "/>", "A name is too long."},
      {"<a b='" + big + "'/>", "An attribute value is too long."},
      {"<a>" + big + "</a>", "A text is too long."},
      {"<a><!--" + big + "--></a>", "A comment is too long."},
      {"<a><![CDATA[" + big + "]]></a>", "A CDATA section is too long."},
  };
  for (const auto& c : cases) {
    Document d = Document::create();
    EXPECT_FALSE(d.loadXML(c.input));
    const std::string reason = d.parseError().reason;
    EXPECT_EQ(reason, std::string(c.reason) + "\r\n") << c.input.substr(0, 20);
    EXPECT_EQ(reason.find("XML_PARSE"), std::string::npos) << reason;
  }
}

TEST(XmlParseError, FileposCountsCharactersFromTheStart) {
  Document d = Document::create();
  EXPECT_FALSE(d.loadXML("<a>\xC3\xA9\n<b></a>"));
  ParseError e = d.parseError();
  EXPECT_EQ(e.line, 2);
  EXPECT_EQ(e.srcText, "<b></a>");
  EXPECT_EQ(e.filepos, 5 + e.linepos - 1);  // "<a>é\n" is five characters
}

TEST(XmlParseError, NamespaceUriWarningsAreNoErrors) {
  // "#RowsetSchema" is no absolute URI; MSXML accepts it, and so must we.
  Document d = Document::create();
  EXPECT_TRUE(d.loadXML("<xml xmlns:z='#RowsetSchema'><z:row/></xml>"));
  EXPECT_EQ(d.parseError().errorCode, 0);
  EXPECT_EQ(d.parseError().reason, "");
}

TEST(XmlParseError, SourceTextOfAFileIsUtf8) {
  auto dir = platform::xml::testing::scratchFolder();
  struct File {
    const char* name;
    std::string bytes;
    const char* srcText;
  };
  const File files[] = {
      {"ansi.xml", std::string("<?xml version='1.0' encoding='windows-1252'?>\n<a>\xE9</b>"), "<a>\xC3\xA9</b>"},
      {"utf16.xml", std::string("\xFF\xFE<\0a\0>\0\xE9\0\n\0<\0/\0b\0>\0", 20), "</b>"},
  };
  for (const auto& [name, bytes, srcText] : files) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    Document d = Document::create();
    EXPECT_FALSE(d.load((dir / name).string()));
    EXPECT_EQ(d.parseError().errorCode, static_cast<int32_t>(0xC00CE56D)) << name;
    EXPECT_EQ(d.parseError().srcText, srcText) << name;
  }
}
