#include "platform/text/comma_text.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

using List = std::vector<std::string>;

TEST(CommaText, Writing) {
  struct Case {
    List items;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "", "b"}, "a,,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"x,y"}, "\"x,y\""},
      {{"line\r\nnext"}, "\"line\r\nnext\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"caf\xE9"}, "caf\xE9"},
      {{std::string("n\0l", 3)}, std::string("\"n\0l\"", 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(ToCommaText(c.items), c.text);
}

TEST(CommaText, Reading) {
  struct Case {
    std::string text;
    List items;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"\"\"", {""}},
      {"a,b", {"a", "b"}},
      {"a b", {"a", "b"}},            // an unquoted item ends at a blank
      {" a , b ", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a", ""}},               // a final delimiter adds an empty item
      {"a, ", {"a"}},                  // ... but not when blanks follow it
      {",", {"", ""}},
      {"\"a,b\",\"c \"\"d\"\"\"", {"a,b", "c \"d\""}},
      {"\"ab\"cd,e", {"ab", "cd", "e"}},
      {"\"abc", {"abc"}},              // an unterminated quote keeps the rest
      {"a\r\nb", {"a", "b"}},
      {"\"a\r\nb\"", {"a\r\nb"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FromCommaText(c.text), c.items) << c.text;
}

TEST(CommaText, RoundTrips) {
  const List lists[] = {
      {"a", "b", "c"},        {"", ""},          {"a", ""},      {"", "a", ""},
      {" lead", "trail "},    {"with,comma"},    {"\"quoted\""}, {"CR\rLF\n"},
      {"\"", "\"\"", ","},    {"x", "", "", "y"}, {""},          {"C:\\Program Files\\App", "%1"},
  };
  for (const auto& items : lists) {
    EXPECT_EQ(FromCommaText(ToCommaText(items)), items) << ToCommaText(items);
    EXPECT_EQ(FromDelimitedText(ToDelimitedText(items, ';', '\''), ';', '\''), items);
  }
}

TEST(CommaText, OtherDelimiterAndQuote) {
  EXPECT_EQ(ToDelimitedText({"a;b", "it's", "c,d"}, ';', '\''), "'a;b';'it''s';c,d");
  EXPECT_EQ(FromDelimitedText("'a;b';'it''s';c,d", ';', '\''), (List{"a;b", "it's", "c,d"}));
  EXPECT_EQ(FromDelimitedText("a|b|", '|', '"'), (List{"a", "b", ""}));
}

}  // namespace
}  // namespace platform::text
