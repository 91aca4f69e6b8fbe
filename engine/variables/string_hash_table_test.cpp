#include "engine/variables/string_hash_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine/engine_errors.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

std::vector<std::pair<std::string, std::string>> Pairs(const TStringHashTable& t) {
  std::vector<std::pair<std::string, std::string>> out;
  auto e = t.GetEnumerator();
  while (e->MoveNext()) out.emplace_back(e->CurrentKey(), e->CurrentValue());
  return out;
}

TEST(StringHashTable, HashRotatesAndFoldsOnlyAsciiLetters) {
  EXPECT_EQ(TStringHashTable::HashKeyCaseSensitive(""), 0u);
  EXPECT_EQ(TStringHashTable::HashKeyCaseSensitive("A"), 0x41u);
  EXPECT_EQ(TStringHashTable::HashKeyCaseSensitive("AB"), (0x41u << 5) ^ 0x42u);
  // Against the step-by-step definition, for every length up to past a full turn of the rotation and all bytes.
  std::string key;
  for (int n = 0; n < 80; ++n) {
    std::uint32_t h = 0, folded = 0;
    for (unsigned char b : key) {
      h = ((h << 5) | (h >> 27)) ^ b;
      folded = ((folded << 5) | (folded >> 27)) ^ (b >= 'A' && b <= 'Z' ? b | 0x20u : b);
    }
    ASSERT_EQ(TStringHashTable::HashKeyCaseSensitive(key), h) << n;
    ASSERT_EQ(TStringHashTable::HashKeyIgnoreCase(key), folded) << n;
    key += static_cast<char>(n * 37 + 11);
  }
  EXPECT_EQ(TStringHashTable::HashKeyIgnoreCase("ABC"), TStringHashTable::HashKeyCaseSensitive("abc"));
  EXPECT_NE(TStringHashTable::HashKeyIgnoreCase("\xC9"), TStringHashTable::HashKeyIgnoreCase("\xE9"));  // É, é
}

TEST(StringHashTable, EmptyKeyIsIgnored) {
  TStringHashTable t(false, 0, 2.0);
  t.AddOrSetValue("", "x");
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.Size(), 0u);  // not even grown
  EXPECT_FALSE(t.ContainsKey(""));
  std::string v = "stale";
  EXPECT_FALSE(t.TryGetValue("", v));
  EXPECT_EQ(v, "");
}

TEST(StringHashTable, CaseInsensitiveKeysKeepTheirFirstSpelling) {
  TStringHashTable t(false, 0, 2.0);
  t.AddOrSetValue("TargetDir", "1");
  t.AddOrSetValue("TARGETDIR", "2");
  EXPECT_EQ(t.Count(), 1);
  EXPECT_THAT(Pairs(t), ElementsAre(Pair("TargetDir", "2")));
  std::string v;
  EXPECT_TRUE(t.TryGetValue("targetdir", v));
  EXPECT_EQ(v, "2");
  // Accented letters fold in the compare but not in the hash: they stay separate entries.
  t.AddOrSetValue("\xC9t\xE9", "upper");  // Été
  t.AddOrSetValue("\xE9t\xE9", "lower");  // été
  EXPECT_EQ(t.Count(), 3);

  TStringHashTable sensitive(true, 0, 2.0);
  sensitive.AddOrSetValue("a", "1");
  sensitive.AddOrSetValue("A", "2");
  EXPECT_EQ(sensitive.Count(), 2);
}

TEST(StringHashTable, GrowthFollowsThresholds) {
  TStringHashTable t(false, 0, 2.0);
  EXPECT_EQ(t.Threshold(), 0u);
  t.AddOrSetValue("k0", "");
  EXPECT_EQ(t.Size(), 32u);
  EXPECT_EQ(t.Threshold(), 64u);
  for (int i = 1; i < 64; ++i) t.AddOrSetValue("k" + std::to_string(i), "");
  EXPECT_EQ(t.Size(), 32u);
  t.AddOrSetValue("k64", "");  // the 65th distinct key
  EXPECT_EQ(t.Size(), 64u);
  EXPECT_EQ(t.Threshold(), 128u);
  for (int i = 65; i < 128; ++i) t.AddOrSetValue("k" + std::to_string(i), "");
  EXPECT_EQ(t.Size(), 64u);
  // Count equals Threshold: even replacing an existing key grows the table.
  t.AddOrSetValue("k0", "replaced");
  EXPECT_EQ(t.Size(), 128u);
  EXPECT_EQ(t.Count(), 128);
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(t.ContainsKey("K" + std::to_string(i))) << i;
}

TEST(StringHashTable, ThresholdRoundsHalvesToEven) {
  EXPECT_EQ(TStringHashTable(false, 5, 0.5).Threshold(), 2u);    // 2.5 -> 2
  EXPECT_EQ(TStringHashTable(false, 7, 0.5).Threshold(), 4u);    // 3.5 -> 4
  EXPECT_EQ(TStringHashTable(false, 16, 1.3).Threshold(), 21u);  // 20.8 -> 21
}

TEST(StringHashTable, LoadFactorRange) {
  EXPECT_NO_THROW(TStringHashTable(false, 0, 7.0));
  EXPECT_NO_THROW(TStringHashTable(false, 0, 0.1));
  for (double bad : {7.01, 0.09, 0.0, -1.0}) {
    try {
      TStringHashTable t(false, 0, bad);
      FAIL() << bad;
    } catch (const EArgumentOutOfRangeException& e) {
      EXPECT_STREQ(e.what(), "Argument out of range");
    }
  }
}

TEST(StringHashTable, ChangesRefusedWhileEnumerating) {
  TStringHashTable t(false, 0, 2.0);
  t.AddOrSetValue("a", "1");
  {
    auto e = t.GetEnumerator();
    EXPECT_THROW(
        {
          try {
            t.AddOrSetValue("b", "2");
          } catch (const ENotSupportedException& ex) {
            EXPECT_STREQ(ex.what(), "Can not modify a collection while iterating");
            throw;
          }
        },
        ENotSupportedException);
    EXPECT_THROW(t.Clear(), ENotSupportedException);
    EXPECT_TRUE(t.ContainsKey("a"));  // lookups still work
    // The guard is a flag: freeing a second enumerator lifts it although the first lives on.
    { auto second = t.GetEnumerator(); }
    EXPECT_NO_THROW(t.AddOrSetValue("c", "3"));
  }
  t.AddOrSetValue("b", "2");
  EXPECT_EQ(t.Count(), 3);
}

TEST(StringHashTable, EnumerationIsBucketOrderNewestFirst) {
  TStringHashTable t(true, 1, 7.0);  // one bucket: a single chain
  t.AddOrSetValue("first", "1");
  t.AddOrSetValue("second", "2");
  t.AddOrSetValue("third", "3");
  EXPECT_THAT(Pairs(t), ElementsAre(Pair("third", "3"), Pair("second", "2"), Pair("first", "1")));
}

TEST(StringHashTable, ClearReturnsToInitialCapacity) {
  TStringHashTable sized(false, 16, 2.0);
  for (int i = 0; i < 100; ++i) sized.AddOrSetValue(std::to_string(i), "");
  sized.Clear();
  EXPECT_EQ(sized.Count(), 0);
  EXPECT_EQ(sized.Size(), 16u);
  EXPECT_EQ(sized.Threshold(), 32u);
  TStringHashTable unsized(false, 0, 2.0);
  unsized.AddOrSetValue("a", "");
  unsized.Clear();
  EXPECT_EQ(unsized.Size(), 0u);
  EXPECT_EQ(unsized.Threshold(), 0u);
  unsized.AddOrSetValue("a", "again");  // grows again on the next add
  EXPECT_EQ(unsized.Size(), 32u);
}

TEST(StringHashTable, AssignCopiesPairsAndKeepsTheDestinationsCaseRule) {
  TStringHashTable source(true, 0, 2.0);
  source.AddOrSetValue("a", "1");
  source.AddOrSetValue("A", "2");
  TStringHashTable dest(false, 0, 2.0);
  dest.AddOrSetValue("old", "x");
  dest.Assign(&source);
  EXPECT_FALSE(dest.ContainsKey("old"));
  EXPECT_EQ(dest.Count(), 1);  // "a" and "A" meet in the case-insensitive copy
  try {
    dest.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TStringHashTable");
  }
  EXPECT_EQ(dest.Count(), 1);  // unchanged by the failure
}

std::string Record(std::string_view key, std::string_view value) {
  auto len = [](std::size_t n) {
    return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 24)};
  };
  return len(key.size()) + std::string(key) + len(value.size()) + std::string(value);
}

TEST(StringHashTable, StreamFormatRoundTrip) {
  TStringHashTable t(false, 0, 2.0);
  t.AddOrSetValue("Empty", "");
  t.AddOrSetValue("Path", "C:\\x y\r\n\"z\"");
  std::stringstream s;
  t.SaveToStream(s);
  EXPECT_EQ(s.str().size(), Record("Empty", "").size() + Record("Path", "C:\\x y\r\n\"z\"").size());

  TStringHashTable back(false, 0, 2.0);
  back.AddOrSetValue("gone", "1");
  back.LoadFromStream(s);
  EXPECT_THAT(Pairs(back), UnorderedElementsAre(Pair("Empty", ""), Pair("Path", "C:\\x y\r\n\"z\"")));
}

TEST(StringHashTable, StreamLoadEdgeCases) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const std::string two = Record("a", "1") + Record("b", "2");
  const Case cases[] = {
      {"empty key dropped", Record("", "v"), {}},
      {"later record replaces", Record("k", "1") + Record("K", "2"), {{"k", "2"}}},
      {"record cut in its value", two.substr(0, two.size() - 1), {{"a", "1"}}},
      {"record cut in a length", Record("a", "1") + std::string("\x05\x00", 2), {{"a", "1"}}},
      {"length beyond the stream", Record("a", "1") + std::string("\xFF\xFF\xFF\x7F", 4) + "xy", {{"a", "1"}}},
      {"negative length", Record("a", "1") + std::string("\xFF\xFF\xFF\xFF", 4), {{"a", "1"}}},
  };
  for (const Case& c : cases) {
    TStringHashTable t(false, 0, 2.0);
    std::stringstream s(c.bytes);
    t.LoadFromStream(s);
    EXPECT_THAT(Pairs(t), ::testing::UnorderedElementsAreArray(c.expected)) << c.name;
  }
}

TEST(StringHashTable, FileRoundTrip) {
  const std::string dir = std::string(std::getenv("QEL_TEST_TMP") ? std::getenv("QEL_TEST_TMP") : "/tmp");
  std::filesystem::create_directories(dir + "/engine");
  const std::string file = dir + "/engine/table.bin";
  TStringHashTable t(false, 0, 2.0);
  t.AddOrSetValue("k", "v");
  t.SaveToFile(file);
  TStringHashTable back(false, 0, 2.0);
  back.LoadFromFile(file);
  EXPECT_THAT(Pairs(back), ElementsAre(Pair("k", "v")));
  EXPECT_THROW(back.LoadFromFile(dir + "/engine/missing.bin"), EngineError);
}

}  // namespace
}  // namespace engine
