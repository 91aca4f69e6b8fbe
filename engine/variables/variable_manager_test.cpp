#include "engine/variables/variable_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace engine {
namespace {

struct ExpandCase {
  const char* text;
  const char* plain;
  const char* quoted;
};

class ExpansionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_.SetVariable("A", "1");
    m_.SetVariable("B", "x");
    m_.SetVariable("Two", "2");
    m_.SetVariable("Ref", "$Two$");
    m_.SetVariable("Q", "say \"hi\"");
    m_.SetVariable("Empty", "");
    m_.SetVariable("Dollar", "$");
    m_.SetVariable("Self", "x$Self$");
    m_.SetVariable("P", "$Q2$y");  // P and Q2 refer to each other
    m_.SetVariable("Q2", "$P$z");
    m_.SetVariable("Twice", "$A$$A$");
    m_.SetVariable("Spaced name", "ok");
  }
  TVariableManager m_{false, true};
};

TEST_F(ExpansionTest, Table) {
  const ExpandCase cases[] = {
      {"no dollar at all", "no dollar at all", "no dollar at all"},
      {"$A$-$Undefined$", "1-$Undefined$", "\"1\"-$Undefined$"},
      {"$C$B$", "$Cx", "$C\"x\""},  // the closing $ of an undefined name opens the next reference
      {"$$", "$$", "$$"},
      {"Cost $5", "Cost $5", "Cost $5"},
      {"$A$$Two$", "12", "\"1\"\"2\""},
      {"$Ref$", "2", "\"\"2\"\""},  // the inserted value is scanned again
      {"$a$", "1", "\"1\""},        // names ignore case
      {"$Q$", "say \"hi\"", "\"say \"hi\"\""},
      {"[$Empty$]", "[]", "[\"\"]"},
      {"$Dollar$B$", "x", "\"$\"B$"},  // the inserted "$" opens a reference with what follows
      {"$Self$", "x$Self$", "\"x$Self$\""},
      {"$P$", "$P$zy", "\"\"$P$z\"y\""},
      {"$Twice$", "11", "\"\"1\"\"1\"\""},
      {"$Spaced name$", "ok", "\"ok\""},
      {"$ A$", "$ A$", "$ A$"},  // no trimming of names
      {"$A$ and $Self$ and $A$", "1 and x$Self$ and 1", "\"1\" and \"x$Self$\" and \"1\""},
  };
  for (const ExpandCase& c : cases) {
    EXPECT_EQ(m_.ExpandVariables(c.text), c.plain) << c.text;
    EXPECT_EQ(m_.ExpandVariablesQuoted(c.text), c.quoted) << c.text;
  }
}

TEST_F(ExpansionTest, GrowthWithoutCycleIsCapped) {
  // Each level doubles the text: 40 levels would be petabytes.
  m_.SetVariable("L0", std::string(4096, 'a'));
  for (int i = 1; i <= 40; ++i) {
    m_.SetVariable("L" + std::to_string(i), "$L" + std::to_string(i - 1) + "$$L" + std::to_string(i - 1) + "$");
  }
  const std::string result = m_.ExpandVariables("$L40$");
  EXPECT_GT(result.size(), TVariableManager::kMaxExpandedLength);
  EXPECT_LT(result.size(), 2 * TVariableManager::kMaxExpandedLength);
}

TEST(VariableManager, ExistsTellsEmptyFromUndefined) {
  TVariableManager m(false, true);
  m.SetVariable("Empty", "");
  EXPECT_TRUE(m.Exists("EMPTY"));
  EXPECT_FALSE(m.Exists("Other"));
  EXPECT_FALSE(m.Exists(""));
  m.SetVariable("", "ignored");
  EXPECT_EQ(m.GetVariable(""), "");
  std::vector<std::string> list;
  EXPECT_EQ(m.GetVariables(list), 2);
  EXPECT_EQ(list, (std::vector<std::string>{"Empty", ""}));
  m.Clear();
  EXPECT_FALSE(m.Exists("Empty"));
}

TEST(VariableManager, EveryWriteAndNoReadMovesTheGeneration) {
  TVariableManager m(false, true);
  m.SetVariable("A", "1");
  const auto after_write = m.Generation();
  EXPECT_EQ(m.GetVariable("a"), "1");
  EXPECT_TRUE(m.Exists("A"));
  EXPECT_TRUE(m.Holds("A", "1"));
  EXPECT_EQ(m.ExpandVariables("$A$"), "1");
  std::vector<std::string> list;
  m.GetVariables(list);
  EXPECT_EQ(m.Generation(), after_write);  // reads leave it
  m.WriteVariable("A", "1");               // the same value written again is a write
  EXPECT_GT(m.Generation(), after_write);
  const auto after_same = m.Generation();
  m.Clear();
  EXPECT_GT(m.Generation(), after_same);
  const auto after_clear = m.Generation();
  m.SetVariable("", "ignored");
  EXPECT_EQ(m.Generation(), after_clear);  // an empty name writes nothing
}

TEST(VariableManager, CaseSensitiveStoreKeepsNamesApart) {
  TVariableManager m(true, false);
  m.SetVariable("a", "lower");
  m.WriteVariable("A", "upper");
  EXPECT_EQ(m.GetVariable("a"), "lower");
  EXPECT_EQ(m.GetVariable("A"), "upper");
  EXPECT_EQ(m.ExpandVariables("$a$$A$"), "lowerupper");
}

// Workers write while the main thread reads, expands and enumerates. Run under ThreadSanitizer (the tsan
// preset) this shows that every path takes the lock; in any build it shows that enumeration never meets the
// table's "modify while iterating" guard.
TEST(VariableManager, WritersAlongsideExpansionAndEnumeration) {
  TVariableManager m(false, true);
  m.SetVariable("Greeting", "Hello $Name$");
  m.SetVariable("Name", "World");
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&m, &stop, w] {
      for (int i = 0; i < 300 || !stop; ++i) {
        m.SetVariable("VOSK_thProgress" + std::to_string(w), std::to_string(i));
        m.WriteVariable("Worker" + std::to_string(w) + "_" + std::to_string(i % 300), "v");
        if (i % 50 == 0) m.SetVariable("Name", i % 100 == 0 ? "World" : "There");
      }
    });
  }
  std::vector<std::string> list;
  for (int i = 0; i < 2000; ++i) {
    const std::string text = m.ExpandVariables("$Greeting$!");
    ASSERT_TRUE(text == "Hello World!" || text == "Hello There!") << text;
    ASSERT_NO_THROW(m.GetVariables(list));
    ASSERT_EQ(list.size() % 2, 0u);
    ASSERT_TRUE(m.Exists("greeting"));
  }
  stop = true;
  for (auto& t : workers) t.join();
  m.GetVariables(list);
  EXPECT_EQ(list.size(), 2u * (2 + 4 + 4 * 300));
}

}  // namespace
}  // namespace engine
