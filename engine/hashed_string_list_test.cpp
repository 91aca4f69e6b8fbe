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
