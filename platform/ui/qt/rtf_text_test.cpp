#include "platform/ui/qt/rtf_text.h"

#include <gtest/gtest.h>

namespace platform::ui::qt {
namespace {

struct RtfCase {
  const char* name;
  const char* rtf;
  std::vector<std::string> lines;
  std::vector<std::string> html_has;  // fragments the HTML must contain
};

TEST(RtfText, ConvertsTheCommonSubset) {
  const RtfCase cases[] = {
      {"paragraphs", R"({\rtf1\ansi First\par Second\par})", {"First", "Second"}, {">First</p>", ">Second</p>"}},
      {"last paragraph without par", R"({\rtf1 One\par Two})", {"One", "Two"}, {}},
      {"line break", R"({\rtf1 a\line b\par})", {"a", "b"}, {"a<br>b"}},
      {"bold and italic", R"({\rtf1 x{\b bold}\i  it\i0  y\par})", {"xbold it y"},
       {"<span style=\"font-weight:bold;\">bold</span>", "<span style=\"font-style:italic;\"> it</span>"}},
      {"underline off", R"({\rtf1 \ul u\ulnone  n\par})", {"u n"}, {"text-decoration: underline;\">u</span>"}},
      {"font table and info skipped",
       R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}}{\info{\title T}}{\*\generator Writer;}\f0 Text\par})",
       {"Text"}, {}},
      {"hex escape in code page 1252", R"({\rtf1 Caf\'e9 \'80\par})", {"Caf\xE9 \x80"}, {"Café €"}},
      {"unicode with fallback", R"({\rtf1\uc1 \u937?mega \u-3913?x\par})", {"?mega ?x"}, {"Ωmega \xEF\x82\xB7x"}},
      {"escaped specials", R"({\rtf1 \{a\} b\\c\tab d\par})", {"{a} b\\c\td"}, {"{a} b\\c\td"}},
      {"html specials escaped", R"({\rtf1 <a & b>\par})", {"<a & b>"}, {"&lt;a &amp; b&gt;"}},
      {"colour table", R"({\rtf1{\colortbl ;\red255\green0\blue0;}\cf1 red\cf0  plain\par})", {"red plain"},
       {"color:#ff0000;\">red</span>"}},
      {"centred paragraph then reset", R"({\rtf1\qc Title\par\pard Body\par})", {"Title", "Body"},
       {"text-align:center;\">Title", "pre-wrap;\">Body"}},
      {"font size", R"({\rtf1\fs32 Big\par})", {"Big"}, {"font-size:16pt;"}},
      {"empty paragraph", R"({\rtf1 a\par\par b\par})", {"a", "", "b"}, {"&nbsp;"}},
      {"missing closing brace", R"({\rtf1 open\par)", {"open"}, {}},
      {"text after the document ignored", R"({\rtf1 in\par} out)", {"in"}, {}},
      {"picture skipped", R"({\rtf1 a{\pict\pngblip 89504e47}b\par})", {"ab"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RtfText t = ConvertRtf(c.rtf);
    EXPECT_EQ(t.lines, c.lines);
    for (const auto& h : c.html_has) EXPECT_NE(t.html.find(h), std::string::npos) << t.html;
  }
}

TEST(RtfText, RefusesWhatIsNotRtf) {
  EXPECT_TRUE(LooksLikeRtf("  \r\n{\\rtf1 x}"));
  EXPECT_FALSE(LooksLikeRtf("plain readme"));
  EXPECT_FALSE(LooksLikeRtf(""));
  EXPECT_THROW(ConvertRtf("plain readme"), RtfError);
  EXPECT_THROW(ConvertRtf("{\\rt"), RtfError);
}

}  // namespace
}  // namespace platform::ui::qt
