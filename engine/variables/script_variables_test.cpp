#include "engine/variables/script_variables.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// The engine-wide functions work on the one global store; every test starts from an empty, non-silent one.
class ScriptVariablesTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ClearScriptVariables();
    SetSilentMode(false);
    SetCommandLineVariables({});
  }
};

TEST_F(ScriptVariablesTest, SelfReferenceIsStoredEmpty) {
  SetScriptVariable("A", "$a$", "Set Variable Action");
  EXPECT_TRUE(ScriptVariableExists("A"));
  EXPECT_EQ(GetScriptVariable("A"), "");
  SetScriptVariable("A", "1", "Set Variable Action");
  UpdateScriptVariable("a", "$A$", "Set Variable Action");  // through the update path too
  EXPECT_EQ(GetScriptVariable("A"), "");
  SetScriptVariable("", "x", "Initialization");
  EXPECT_FALSE(ScriptVariableExists(""));
}

TEST_F(ScriptVariablesTest, FirstSpellingOfANameIsKept) {
  SetScriptVariable("TargetDir", "C:\\a", "Initialization");
  SetScriptVariable("TARGETDIR", "C:\\b", "Initialization");
  EXPECT_EQ(SaveVariablesToCommaText(), "TargetDir,C:\\b");
}

TEST_F(ScriptVariablesTest, SilentModeProtectsCommandLineValues) {
  struct Case {
    bool silent;
    const char* reason;
    const char* expected;
  };
  const Case cases[] = {
      {true, "Set Variable Action", "C:\\x"},
      {true, "Inject Override Command Line", "D:\\y"},
      {false, "Set Variable Action", "D:\\y"},
      {false, "Inject Override Command Line", "D:\\y"},
  };
  for (const Case& c : cases) {
    ClearScriptVariables();
    SetCommandLineVariables({"PATH1", "C:\\x", "OTHER", "PATH2"});
    SetSilentMode(false);
    SetScriptVariable("PATH1", "C:\\x", "Inject Override Command Line");
    SetSilentMode(c.silent);
    SetScriptVariable("path1", "D:\\y", c.reason);
    EXPECT_EQ(GetScriptVariable("PATH1"), c.expected) << c.silent << " " << c.reason;
  }
  // A command-line value that reads like a name does not protect that name.
  SetSilentMode(true);
  SetScriptVariable("PATH2", "free", "Set Variable Action");
  EXPECT_EQ(GetScriptVariable("PATH2"), "free");
}

TEST_F(ScriptVariablesTest, PathExpansionCollapsesDoubledBackslashes) {
  SetScriptVariable("DIR", "C:\\Program Files\\", "Initialization");
  SetScriptVariable("SHARE", "\\\\server\\", "Initialization");
  const std::pair<const char*, const char*> cases[] = {
      {"$DIR$\\App", "C:\\Program Files\\App"},
      {"\\\\server\\\\share\\dir", "\\\\server\\share\\dir"},
      {"$SHARE$\\share", "\\\\server\\share"},
      {"a\\\\\\b", "a\\\\b"},  // three become two
      {"plain", "plain"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ExpandPathVariables(in), out) << in;
}

TEST_F(ScriptVariablesTest, BooleanTexts) {
  for (const char* t : {"TRUE", "true", "TrUe", "-1"}) EXPECT_TRUE(ScriptTextToBool(t)) << t;
  for (const char* t : {"1", "YES", "", " TRUE", "TRUE ", "-1 "}) EXPECT_FALSE(ScriptTextToBool(t)) << t;
  EXPECT_EQ(BoolToScriptText(true), "TRUE");
  EXPECT_EQ(BoolToScriptText(false), "FALSE");
}

TEST_F(ScriptVariablesTest, NewlineTokens) {
  EXPECT_EQ(DecodeNewlineToken("a$NEWLINE$b$newline$c"), "a\r\nb\r\nc");
  EXPECT_EQ(EncodeNewlineToken("a\r\nb\rc\nd"), "a$NEWLINE$b\rc\nd");
}

TEST_F(ScriptVariablesTest, ValueOrMissing) {
  SetScriptVariable("X", "$Y$!", "Initialization");
  SetScriptVariable("Y", "why", "Initialization");
  EXPECT_EQ(GetVariableValueOrMissing("X"), "why!");
  EXPECT_EQ(GetVariableValueOrMissing("$X$"), "why!");
  EXPECT_EQ(GetVariableValueOrMissing("$Nope$"), "$VOSKNX$");
  EXPECT_EQ(GetExpandedVariable("Nope"), "");
  EXPECT_EQ(GetExpandedVariable("$x$"), "why!");
}

TEST_F(ScriptVariablesTest, ReferencedVariableNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"$NAME$", "NAME"}, {"$A$B$", ""}, {"NAME", ""}, {"$$", ""}, {"", ""}, {"$NAME", ""}, {"$", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(GetReferencedVariableName(in), out) << in;
  SetScriptVariable("Known", "", "Initialization");
  EXPECT_TRUE(IsVariableReferenceDefined("$Known$", false));
  EXPECT_FALSE(IsVariableReferenceDefined("$Unknown$", true));
  EXPECT_TRUE(IsVariableReferenceDefined("literal text", true));
  EXPECT_FALSE(IsVariableReferenceDefined("literal text", false));
  EXPECT_TRUE(IsVariableReferenceDefined("known", false));
}

TEST_F(ScriptVariablesTest, CommaTextRoundTrip) {
  const std::vector<std::pair<std::string, std::string>> vars = {
      {"Comma", "a,b"},  {"Blank", "two words"}, {"Quote", "say \"hi\""}, {"Lines", "one\r\ntwo"}, {"Empty", ""},
      {"Lead", " lead"}, {"Only quote", "\""},   {"Dollar", "$"},         {"Tab", "a\tb"},         {"Ansi", "caf\xE9"},
  };
  for (const auto& [n, v] : vars) SetScriptVariable(n, v, "Initialization");
  const std::string text = SaveVariablesToCommaText();
  ClearScriptVariables();
  SetScriptVariable("Stale", "gone", "Initialization");
  LoadVariablesFromCommaText(text);
  EXPECT_FALSE(ScriptVariableExists("Stale"));
  for (const auto& [n, v] : vars) {
    EXPECT_TRUE(ScriptVariableExists(n)) << n;
    EXPECT_EQ(GetScriptVariable(n), v) << n;
  }
  std::vector<std::string> list;
  EXPECT_EQ(GlobalVariables().GetVariables(list), static_cast<int>(2 * vars.size()));
}

TEST_F(ScriptVariablesTest, CommaTextLoadIgnoresAnOddLastItem) {
  LoadVariablesFromCommaText("A,1,B");
  EXPECT_EQ(GetScriptVariable("A"), "1");
  EXPECT_FALSE(ScriptVariableExists("B"));
  LoadVariablesFromCommaText("A,,B,");  // empty values between and at the end
  EXPECT_TRUE(ScriptVariableExists("B"));
  EXPECT_EQ(GetScriptVariable("A"), "");
}

}  // namespace
}  // namespace engine
