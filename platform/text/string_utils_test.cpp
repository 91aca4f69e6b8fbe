#include "platform/text/string_utils.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(StringUtils, Trim) {
  const std::string s = std::string("\0 \t\r\nab c\x01 ", 11);
  EXPECT_EQ(Trim(s), "ab c");
  EXPECT_EQ(TrimLeft(s), "ab c\x01 ");
  EXPECT_EQ(TrimRight(s), std::string("\0 \t\r\nab c", 9));
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // no-break space is not trimmed
  EXPECT_EQ(Trim("   "), "");
}

TEST(StringUtils, StringReplace) {
  struct Case {
    std::string s, from, to;
    bool all;
    CaseMode mode;
    std::string out;
  } cases[] = {
      {"aXbXc", "X", "-", true, CaseMode::Exact, "a-b-c"},
      {"aXbXc", "X", "-", false, CaseMode::Exact, "a-bXc"},
      {"axbXc", "X", "-", true, CaseMode::Exact, "axb-c"},
      {"axbXc", "X", "-", true, CaseMode::IgnoreAscii, "a-b-c"},
      {"aaa", "a", "aa", true, CaseMode::Exact, "aaaaaa"},  // replaced text is not searched again
      {"aaaa", "aa", "b", true, CaseMode::Exact, "bb"},
      {"abc", "", "x", true, CaseMode::Exact, "abc"},
      {"\xE9t\xC9", "\xC9", "e", true, CaseMode::IgnoreAscii, "\xE9te"},
      {"\xE9t\xC9", "\xC9", "e", true, CaseMode::IgnoreAnsi, "ete"},
      {"%APPDIR%\\x %appdir%", "%AppDir%", "C:\\A", true, CaseMode::IgnoreAnsi, "C:\\A\\x C:\\A"},
      {"short", "longer pattern", "x", true, CaseMode::IgnoreAnsi, "short"},
  };
  for (const auto& c : cases) EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.all, c.mode), c.out) << c.s;
}

TEST(StringUtils, Find) {
  EXPECT_EQ(Find("abcABC", "BC", 0, CaseMode::Exact), 4u);
  EXPECT_EQ(Find("abcABC", "BC", 0, CaseMode::IgnoreAscii), 1u);
  EXPECT_EQ(Find("abcABC", "BC", 2, CaseMode::IgnoreAscii), 4u);
  EXPECT_EQ(Find("abc", "", 0), std::string_view::npos);
}

}  // namespace
}  // namespace platform::text
