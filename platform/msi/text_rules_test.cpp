// Conditions, formatted text and the property command line: tables of cases.
#include <gtest/gtest.h>

#include <map>

#include "platform/msi/command_line.h"
#include "platform/msi/condition.h"
#include "platform/msi/format.h"

namespace platform::msi {
namespace {

ConditionContext sampleConditions() {
  static const std::map<std::string, std::string> props = {
      {"VersionNT", "601"}, {"Name", "Quillon Setup"}, {"Empty", ""}, {"Flags", "12"}, {"Mixed", "AbC"}};
  ConditionContext c;
  c.property = [](std::string_view n) {
    auto it = props.find(std::string(n));
    return it == props.end() ? std::string() : it->second;
  };
  c.environment = [](std::string_view n) { return n == "OS" ? std::string("Windows_NT") : std::string(); };
  c.componentState = [](std::string_view n, bool action) { return n == "Main" ? (action ? 3 : 2) : -1; };
  c.featureState = [](std::string_view n, bool action) { return n == "Complete" ? (action ? 3 : -1) : -1; };
  return c;
}

TEST(Condition, EvaluatesTheTable) {
  struct Case {
    const char* text;
    ConditionResult expected;
  } cases[] = {
      {"", ConditionResult::None},
      {"   ", ConditionResult::None},
      {"VersionNT", ConditionResult::True},
      {"Missing", ConditionResult::False},
      {"Empty", ConditionResult::False},
      {"VersionNT >= 600", ConditionResult::True},
      {"VersionNT < 600", ConditionResult::False},
      {"VersionNT = \"601\"", ConditionResult::True},  // a property holding digits compares as text with a string
      {"Name = \"Quillon Setup\"", ConditionResult::True},
      {"Name ~= \"QUILLON SETUP\"", ConditionResult::True},
      {"Name = \"QUILLON SETUP\"", ConditionResult::False},
      {"Name >< \"Setup\"", ConditionResult::True},
      {"Name << \"Quil\"", ConditionResult::True},
      {"Name >> \"Setup\"", ConditionResult::True},
      {"Mixed ~<< \"ab\"", ConditionResult::True},
      {"Flags >< 4", ConditionResult::True},  // bitwise and for integers
      {"Flags >< 1", ConditionResult::False},
      {"Name = 5", ConditionResult::False},  // a string never equals an integer
      {"Name <> 5", ConditionResult::True},
      {"NOT Missing", ConditionResult::True},
      {"not VersionNT or Name", ConditionResult::True},
      {"VersionNT AND NOT (Name = \"x\" Or Missing)", ConditionResult::True},
      {"VersionNT Xor Name", ConditionResult::False},
      {"Missing Imp VersionNT", ConditionResult::True},
      {"VersionNT Eqv Missing", ConditionResult::False},
      {"%OS = \"Windows_NT\"", ConditionResult::True},
      {"$Main = 3 AND ?Main = 2", ConditionResult::True},
      {"&Complete = 3 AND !Complete = -1", ConditionResult::True},
      {"(VersionNT", ConditionResult::Error},
      {"VersionNT >=", ConditionResult::Error},
      {"\"open", ConditionResult::Error},
      {"VersionNT Name", ConditionResult::Error},
  };
  ConditionContext c = sampleConditions();
  for (const Case& k : cases) EXPECT_EQ(evaluateCondition(k.text, c), k.expected) << k.text;
}

TEST(FormatText, ExpandsReferencesAndGroups) {
  FormatContext c;
  c.property = [](std::string_view n) -> std::string {
    if (n == "INSTALLDIR") return "C:\\App\\";
    if (n == "Which") return "INSTALLDIR";
    if (n == "P0001_1") return "it's";
    return {};
  };
  c.environment = [](std::string_view n) { return n == "TEMP" ? std::string("C:\\Temp") : std::string(); };
  c.filePath = [](std::string_view k) { return k == "main.exe" ? std::string("C:\\App\\main.exe") : std::string(); };
  c.componentDirectory = [](std::string_view k) { return k == "Main" ? std::string("C:\\App\\") : std::string(); };
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"[INSTALLDIR]bin", "C:\\App\\bin"},
      {"[Missing]x", "x"},
      {"[%TEMP]\\f", "C:\\Temp\\f"},
      {"\"[#main.exe]\" /s", "\"C:\\App\\main.exe\" /s"},
      {"[$Main]", "C:\\App\\"},
      {"[[Which]]", "C:\\App\\"},
      {"[\\[]x[\\]]", "[x]"},
      {"a[~]b", std::string("a\0b", 3)},
      {"{Dir=[INSTALLDIR]}", "Dir=C:\\App\\"},
      {"{Dir=[Missing]}rest", "rest"},
      {"{plain}", "{plain}"},
      {"[P0001_1]", "it's"},
      {"open [bracket", "open [bracket"},
  };
  for (const Case& k : cases) EXPECT_EQ(formatText(k.text, c), k.expected) << k.text;
}

TEST(PropertyCommandLine, ParsesEveryFormTheRunnerComposes) {
  auto parsed = parsePropertyCommandLine(
      "ALLUSERS=\"\" REINSTALL=ALL REINSTALLMODE=vomus SRCDIR=\"C:\\My Setup\\data\\\" "
      "SOURCELIST=\"C:\\a\\;C:\\b c\\\" ARPINSTALLLOCATION=\"C:\\Program Files\\App\" Q=\"say \"\"hi\"\"\"  REBOOT=R ");
  ASSERT_TRUE(parsed);
  PropertyList expected = {{"ALLUSERS", ""},
                           {"REINSTALL", "ALL"},
                           {"REINSTALLMODE", "vomus"},
                           {"SRCDIR", "C:\\My Setup\\data\\"},
                           {"SOURCELIST", "C:\\a\\;C:\\b c\\"},
                           {"ARPINSTALLLOCATION", "C:\\Program Files\\App"},
                           {"Q", "say \"hi\""},
                           {"REBOOT", "R"}};
  EXPECT_EQ(*parsed, expected);
  EXPECT_EQ(parsePropertyCommandLine("")->size(), 0u);
  EXPECT_FALSE(parsePropertyCommandLine("NOEQUALS"));
  EXPECT_FALSE(parsePropertyCommandLine("=value"));
  EXPECT_FALSE(parsePropertyCommandLine("A=\"open"));
  EXPECT_EQ(*parsePropertyCommandLine(formatPropertyCommandLine(expected)), expected);
}

}  // namespace
}  // namespace platform::msi
