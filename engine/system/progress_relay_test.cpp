#include "engine/system/progress_relay.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/engine_context.h"
#include "engine/variables/script_variables.h"

namespace engine {
namespace {

std::string Relay() {
  const TVariableManager& s = GlobalVariables();
  return s.GetVariable("VOSK_thProgressText") + "|" + s.GetVariable("VOSK_thProgress") + "|" +
         s.GetVariable("VOSK_thMin") + "|" + s.GetVariable("VOSK_thMax");
}

TEST(SetThreadProgress, RelayRules) {
  struct Case {
    const char* text;
    std::int64_t position, max, min;
    const char* after;  // starting from "old|5|1|10"
  };
  const Case cases[] = {
      {"Copying", 40, 100, 0, "Copying|40|0|100"},
      {"Copying", -1, 100, 0, "Copying|5|1|10"},      // -1 keeps the numbers
      {"$IGNORE$", 7, 8, 2, "old|7|2|8"},             // keeps the text
      {"$IGNORE$", -1, 0, 0, "old|5|1|10"},           // only the tick
      {"$VOSK$", 99, 99, 99, "old|5|1|10"},           // rewrites what the variables hold
      {"", 5000000000, 5000000000, 0, "|5000000000|0|5000000000"},
  };
  TVariableManager& s = GlobalVariables();
  for (const Case& c : cases) {
    s.WriteVariable("VOSK_thProgressText", "old");
    s.WriteVariable("VOSK_thProgress", "5");
    s.WriteVariable("VOSK_thMin", "1");
    s.WriteVariable("VOSK_thMax", "10");
    s.WriteVariable("VOSK_LastDelegateTick", "stale");
    SetThreadProgress(c.text, c.position, c.max, c.min);
    EXPECT_EQ(Relay(), c.after) << c.text << " " << c.position;
    EXPECT_NE(s.GetVariable("VOSK_LastDelegateTick"), "stale") << c.text;
  }
  // "$VOSK$" over values that are no number: they read as 0.
  s.WriteVariable("VOSK_thProgressText", "old");
  s.WriteVariable("VOSK_thMin", "1");
  s.WriteVariable("VOSK_thMax", "");
  s.WriteVariable("VOSK_thProgress", "x");
  SetThreadProgress("$VOSK$", 0, 0, 0);
  EXPECT_EQ(Relay(), "old|0|1|0");
}

TEST(SetThreadProgress, ConcurrentWritersLeaveWholeValues) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) SetThreadProgress("w" + std::to_string(t), i, 2000, 0);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(GlobalVariables().GetVariable("VOSK_thProgress"), "1999");
  EXPECT_EQ(GlobalVariables().GetVariable("VOSK_thMax"), "2000");
}

struct Shown : DialogList {
  std::vector<ProgressValues> values;
  void ShowProgress(EngineContext&, const ProgressValues& v) override { values.push_back(v); }
};

TEST(UpdateDialogProgress, PassesTheCancelOnAndShowsOnlyWhenNotSilent) {
  EngineContext context;
  auto shown = std::make_unique<Shown>();
  Shown& display = *shown;
  context.SetDialogs(std::move(shown));
  TVariableManager& s = GlobalVariables();
  s.WriteVariable("VOSK_thProgressText", "Extracting");
  s.WriteVariable("VOSK_thProgress", "3");
  s.WriteVariable("VOSK_thMin", "0");
  s.WriteVariable("VOSK_thMax", "9");
  s.WriteVariable("VOSK_IsCancelled", "-1");
  SetSilentMode(false);
  EXPECT_TRUE(UpdateDialogProgress(context, "$VOSK$", true, 0, 0, 0));
  EXPECT_EQ(s.GetVariable("VOSK_thCancelled"), "TRUE");
  ASSERT_EQ(display.values.size(), 1u);
  EXPECT_EQ(display.values[0].text, "Extracting");
  EXPECT_EQ(display.values[0].position, 3);
  EXPECT_EQ(display.values[0].max, 9);
  s.WriteVariable("VOSK_IsCancelled", "FALSE");
  EXPECT_FALSE(UpdateDialogProgress(context, "Own", false, 4, 100, 0));  // not stored: thCancelled stays
  EXPECT_EQ(s.GetVariable("VOSK_thCancelled"), "TRUE");
  EXPECT_EQ(display.values.back().text, "Own");
  SetSilentMode(true);
  EXPECT_FALSE(UpdateDialogProgress(context, "$VOSK$", true, 0, 0, 0));
  EXPECT_EQ(s.GetVariable("VOSK_thCancelled"), "FALSE");
  EXPECT_EQ(display.values.size(), 2u);
  SetSilentMode(false);
}

}  // namespace
}  // namespace engine
