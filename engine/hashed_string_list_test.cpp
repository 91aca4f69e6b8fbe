#include "engine/hashed_string_list.h"

#include <gtest/gtest.h>

#include "engine/engine_errors.h"

namespace engine {
namespace {

TEST(HashedStringList, WholeLineLookupIgnoringCaseFindsTheFirst) {
  HashedStringList list({"Set Variable", "caf\xE9", "SET VARIABLE", ""});
  EXPECT_EQ(list.IndexOf("set variable"), 0);
  EXPECT_EQ(list.IndexOf("CAF\xC9"), 1);  // Windows-1252 letters fold too
  EXPECT_EQ(list.IndexOf("Set"), HashedStringList::npos);
  EXPECT_EQ(list.IndexOf(""), 3);
  list.Set(0, "Other");
  EXPECT_EQ(list.IndexOf("set variable"), 2);  // the index follows changes
  list.Add("Last");
  EXPECT_EQ(list.IndexOf("LAST"), 4);
  list.Add("other");
  EXPECT_EQ(list.IndexOf("OTHER"), 0);
  list.Clear();
  EXPECT_EQ(list.IndexOf("Other"), HashedStringList::npos);
}

TEST(HashedStringList, EveryWindows1252CasePairFindsItsLine) {
  // Each pair in a line of its own, long enough that the lookup reads whole eight-byte words and a tail.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"{0000a-0000-z}", "{0000A-0000-Z}"}, {"caf\xE9 cr\xE8me br\xFBl\xE9" "e", "CAF\xC9 CR\xC8ME BR\xDBL\xC9" "E"},
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"}};
  std::vector<std::string> lines;
  for (const auto& [lower, upper] : pairs) lines.push_back(lower);
  lines.push_back("stra\xDF" "e");  // sharp s has no upper case: "STRASSE" and "STRA\xDF" "E" stay other lines
  HashedStringList list(lines);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(list.IndexOf(pairs[i].second), static_cast<std::ptrdiff_t>(i)) << pairs[i].second;
    EXPECT_EQ(list.IndexOf(pairs[i].first), static_cast<std::ptrdiff_t>(i));
  }
  EXPECT_EQ(list.IndexOf("STRA\xDF" "E"), 3);
  EXPECT_EQ(list.IndexOf("STRASSE"), HashedStringList::npos);
  EXPECT_EQ(list.IndexOf("{0000A-0000-Z"), HashedStringList::npos);  // a prefix is no match
  EXPECT_EQ(list.IndexOf("{0000@-0000-Z}"), HashedStringList::npos);  // '@' and '`' hash alike, compare apart
}

TEST(HashedStringList, IndexErrors) {
  HashedStringList list({"a"});
  EXPECT_EQ(list.At(0), "a");
  for (std::ptrdiff_t bad : {-1, 1, 100}) {
    try {
      list.At(bad);
      FAIL() << bad;
    } catch (const EStringListError& e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  EXPECT_THROW(list.Set(1, "x"), EStringListError);
  EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace engine
