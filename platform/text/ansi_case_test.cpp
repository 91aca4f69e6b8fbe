#include "platform/text/ansi_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace platform::text {
namespace {

TEST(AnsiCase, AnsiUpperAndLowerPairs) {
  struct Case {
    unsigned char lower, upper;
  } pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xE9, 0xC9}, {0xFE, 0xDE},
               {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
  for (const auto& p : pairs) {
    EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(p.lower))), p.upper) << int(p.lower);
    EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(p.upper))), p.lower) << int(p.upper);
  }
  for (int stay : {0xDF, 0xB5, 0xF7, 0xD7, 0x83, 0xAA, 0xBA, 0x31, 0x5F}) {
    EXPECT_EQ(static_cast<unsigned char>(AnsiUpperChar(static_cast<char>(stay))), stay) << int(stay);
    EXPECT_EQ(static_cast<unsigned char>(AnsiLowerChar(static_cast<char>(stay))), stay) << int(stay);
  }
  EXPECT_EQ(AnsiUpperCase("stra\xDF" "e \xE9t\xE9"), "STRA\xDF" "E \xC9T\xC9");
  EXPECT_EQ(UpperCase("\xE9t\xE9"), "\xE9T\xE9");  // ASCII only
  EXPECT_EQ(LowerCase("\xC9TE"), "\xC9te");
}

TEST(AnsiCase, Equality) {
  EXPECT_TRUE(SameText("Program Files", "PROGRAM files"));
  EXPECT_FALSE(SameText("\xE9", "\xC9"));  // accented letters do not fold by the ASCII rule
  EXPECT_TRUE(AnsiSameText("\xE9t\xE9", "\xC9T\xC9"));
  EXPECT_TRUE(AnsiSameText("\xFF", "\x9F"));
  EXPECT_FALSE(AnsiSameText("e", "\xE9"));   // accents still count
  EXPECT_FALSE(AnsiSameText("ss", "\xDF"));
  EXPECT_FALSE(AnsiSameText("ab", "abc"));
}

TEST(AnsiCase, CompareTextIsAsciiOrdinal) {
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("a", "_"), 0);  // 'A' (0x41) < '_' (0x5F)
  EXPECT_LT(CompareText("ab", "abc"), 0);
  EXPECT_GT(CompareText("\xE9", "f"), 0);
  EXPECT_LT(CompareStr("B", "a"), 0);
}

TEST(AnsiCase, LinguisticOrder) {
  // Each list is in ascending AnsiCompareText order.
  const std::vector<std::vector<std::string>> chains = {
      {"a", "B", "c"},
      {"_x", "1", "a"},
      {"coop", "co-op", "cop"},
      {"e", "\xE9", "f"},
      {"\xC9t\xE9", "etz"},
      {"ae", "\xE6", "af"},
      {"z", "\xFE"},
      {"2", "\xB2", "3"},
  };
  for (const auto& chain : chains)
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      EXPECT_LT(AnsiCompareText(chain[i], chain[i + 1]), 0) << chain[i] << " < " << chain[i + 1];
      EXPECT_GT(AnsiCompareText(chain[i + 1], chain[i]), 0) << chain[i + 1] << " > " << chain[i];
    }
  EXPECT_EQ(AnsiCompareText("\xE9T\xE9", "\xC9t\xC9"), 0);
  EXPECT_LT(AnsiCompareStr("abc", "ABC"), 0);  // lower case first
  EXPECT_LT(AnsiCompareStr("ABC", "abd"), 0);  // case decides only on a tie
  EXPECT_EQ(AnsiCompareStr("abc", "abc"), 0);
  // Ignored characters still make strings different.
  EXPECT_NE(AnsiCompareText("a\x01", "a"), 0);
}

TEST(AnsiCase, LinguisticOrderIsAStrictWeakOrder) {
  std::vector<std::string> words = {"b", "A", "a", "\xE1", "co-op", "coop", "Z", "_", "10", "9", "\xC6", "ae", ""};
  std::sort(words.begin(), words.end(), [](const auto& x, const auto& y) { return AnsiCompareText(x, y) < 0; });
  for (std::size_t i = 0; i + 1 < words.size(); ++i) EXPECT_LE(AnsiCompareText(words[i], words[i + 1]), 0);
  for (const auto& x : words)
    for (const auto& y : words) EXPECT_EQ(AnsiCompareText(x, y) == 0, AnsiSameText(x, y)) << x << "|" << y;
}

}  // namespace
}  // namespace platform::text
