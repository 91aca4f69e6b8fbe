#include "engine/structure_check.h"

#include <gtest/gtest.h>

#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"

namespace engine {
namespace {

using testing::Line;
using testing::ScriptFixture;

struct Outcome {
  int result;
  std::string message;
  std::vector<std::string> labels, states;
};

Outcome Check(const std::vector<Line>& lines) {
  ScriptFixture script(lines);
  Outcome out;
  out.result = CompileScript(script.lists(), out.labels, out.states, out.message);
  return out;
}

Line C(std::string command, std::vector<std::string> parameters = {}) { return Line{std::move(command), std::move(parameters)}; }
Line Commented(std::string command, std::vector<std::string> parameters = {}) {
  return Line{std::move(command), std::move(parameters), true};
}
Line If(std::string left = "TITLE", std::string op = "0", std::string right = "x") {
  return C("If", {std::move(left), std::move(op), std::move(right)});
}

TEST(StructureCheck, SoundScriptPassesAndLeavesPredefinedAndDeclaredVariables) {
  const Outcome out = Check({
      C("Set Variable", {"COUNT", "1"}),
      C("While", {"COUNT", "2", "3"}),
      C("Mathematics", {"$COUNT$", "1", "0", "count"}),
      C("Break"),
      C("Wend"),
      C("Label", {"Done"}),
      C("Repeat"),
      If(),
      C("Continue"),
      C("End"),
      C("Until", {"COUNT", "0", "3"}),
  });
  EXPECT_EQ(out.result, kScriptPassed);
  EXPECT_EQ(out.message, "Script compiled successfully");
  EXPECT_EQ(out.labels, std::vector<std::string>{"DONE"});
  EXPECT_TRUE(ScriptVariableExists("COUNT"));
  EXPECT_EQ(GetScriptVariable("NATIVE_ERROR"), "PROMPT");
  EXPECT_EQ(GetScriptVariable("VOSK_TIMEOUT"), "FALSE");
  EXPECT_TRUE(ScriptVariableExists("SAVEDATA"));
  EXPECT_EQ(out.states.size(), 11u);
}

// Every structure message with the result it comes with.
TEST(StructureCheck, EachFaultGivesItsMessageAndResult) {
  struct Case {
    const char* what;
    std::vector<Line> lines;
    int result;
    std::string message;
  };
  const Case cases[] = {
      {"If without End", {If(), C("Comment")}, kBlockCountMismatch, "Insufficient END statements"},
      {"Wizard Loop counts as opened", {C("Wizard Loop")}, kBlockCountMismatch, "Insufficient END statements"},
      {"surplus End", {If(), C("End"), C("End")}, kBlockCountMismatch, "Too many END statements"},
      {"While without Wend", {C("While", {"TITLE", "5", ""})}, kBlockCountMismatch, "Insufficient WEND statements"},
      {"surplus Wend", {C("Wend")}, kBlockCountMismatch, "Too many WEND statements"},
      {"Repeat without Until", {C("Repeat")}, kBlockCountMismatch, "Insufficient UNTIL statements"},
      {"surplus Until", {C("Until", {"TITLE", "5", ""})}, kBlockCountMismatch, "Too many UNTIL statements"},
      {"Break outside loops", {C("Comment"), C("Break")}, 1, "Break not allowed outside of LOOP scope"},
      {"Continue outside loops", {C("Continue")}, 0, "Continue not allowed outside of LOOP scope"},
      {"If closed across a While", {C("While", {"TITLE", "5", ""}), If(), C("Wend"), C("End")}, 2,
       "WHILE loop closed outside of CONDITIONAL or REPEAT loop scope"},
      {"End closes across a Repeat", {If(), C("Repeat"), C("End"), C("Until", {"TITLE", "5", ""})}, 2,
       "IF conditional closed outside of LOOP scope"},
      {"Until closes across an If", {C("Repeat"), If(), C("Until", {"TITLE", "5", ""}), C("End")}, 2,
       "REPEAT loop closed outside of CONDITIONAL or WHILE loop scope"},
      {"Label inside If", {If(), C("Label", {"A"}), C("End")}, 1,
       "LABEL statements cannot be nested inside loops/conditionals"},
      {"label twice", {C("Label", {"Start"}), C("Label", {"START"})}, 1, "LABEL re-defined: START"},
      {"undefined label", {C("GoTo Label", {"Nowhere"})}, 0, "LABEL undefined: Nowhere"},
      {"result required", {C("Read Registry", {""})}, 0, "Variable required"},
      {"second result required", {C("Get File Version", {"C:\\x.dll", ""})}, 0, "Variable required"},
      {"Mathematics result", {C("Mathematics", {"1", "2", "0", ""})}, 0, "Variable required"},
      {"Parse String both empty", {C("Parse String", {"a,b", ",", "", "", "0"})}, 0, "Variable required"},
      {"Set Variable target", {C("Set Variable", {"$VOSK$VOSK$TRUE", "x"})}, 0, "Variable required"},
      {"System Restore result", {C("System Restore", {"TRUE", "x", ""})}, 0, "Variable required"},
      {"bad expression", {C("Evaluate Expression", {"$A$ = ", "R"})}, 0,
       "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax."},
      {"empty expression", {C("Evaluate Expression", {"", "R"})}, 0,
       "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax."},
      {"media name", {C("Web Media Block", {"a|b", "http://x"})}, 0, "Web Media Block name must be a legal file name"},
      {"media URL (wins over the name)", {C("Web Media Block", {"a|b", ""})}, 0,
       "Web Media Block must have at least one download URL"},
      {"delete mode", {C("Delete Files", {"x", "*.*", "FALSE", "FALSE"})}, 0, "At least one delete mode must be selected"},
      {"install target", {C("Install Files", {"src", "", ""})}, 0,
       "A target folder must be specified for files that are being installed.\rThe value $TARGETDIR$ represents the "
       "destination folder chosen by the user."},
      {"dialog name", {C("Display Dialog", {"", "R"})}, 0, "Dialog name not specified"},
      {"dialog variable", {C("Display Dialog", {"Welcome", "R", "FALSE", "MISSING"})}, 0,
       "Variable not defined: MISSING"},
      {"Convert Path before the write", {C("Convert Path", {"LATER", "TRUE"}), C("Set Variable", {"LATER", "x"})}, 0,
       "Variable not defined: LATER"},
      {"If left operand", {If("NOPE", "0", "x"), C("End")}, 0, "Variable not defined: NOPE"},
      {"If right reference (reported when both fail)", {If("NOPE", "0", "$ALSO$"), C("End")}, 0,
       "Variable not defined: $ALSO$"},
      {"If inside an open Wizard Loop takes its End", {C("Wizard Loop"), If(), C("End"), C("End")}, 1,
       "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP"},
      {"If after a closed Wizard Loop",
       {C("Wizard Loop"), C("Display Dialog", {"A", "R", "FALSE", ""}), C("End"), If(), C("End"), C("End")},
       kBlockCountMismatch, "Too many END statements"},
      {"Wizard Loop content", {C("Wizard Loop"), C("Display Dialog", {"A", "R", "FALSE", ""}), C("Set Variable", {"X", "1"}), C("End")},
       2, "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP"},
  };
  for (const auto& c : cases) {
    const Outcome out = Check(c.lines);
    EXPECT_EQ(out.result, c.result) << c.what;
    EXPECT_EQ(out.message, c.message) << c.what;
  }
}

TEST(StructureCheck, PassingCasesOfTheVariableAndLabelRules) {
  const std::vector<std::vector<Line>> scripts = {
      {C("GoTo Label", {"later"}), C("Label", {"Later"})},                  // labels are collected first
      {If("TITLE", "0", "literal"), C("End")},                              // plain name and literal
      {If("$TITLE$", "0", "$TITLE$"), C("End")},                            // references
      {If("UNDEFINED", "5", "$ALSO$"), C("End")},                           // operator 5 tests nothing
      {C("Convert Case", {"EARLY", "TRUE"}), C("Set Variable", {"EARLY$VOSK$VOSK$TRUE", "x"})},  // early declaration
      {C("Wizard Loop"), C("Display Dialog", {"A", "R", "FALSE", ""}), C("Comment"), C("End")},
      {C("Mathematics", {"1", "2", "13", ""})},                             // 13 and 14 need no result
      {C("Evaluate Expression", {"$A$ = \"1\" and (\"b\" <> $C$)", "R"}), C("If", {"R", "0", "TRUE"}), C("End")},
      {C("Web Media Block", {"", ""})},
      {Commented("Break"), Commented("End"), Commented("Label", {"x"})},   // commented statements are not checked
  };
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const Outcome out = Check(scripts[i]);
    EXPECT_EQ(out.result, kScriptPassed) << "script " << i << ": " << out.message;
  }
}

TEST(StructureCheck, EarlyDeclarationOnlyForTheTrueMarker) {
  const Outcome out = Check({C("Convert Case", {"LATE", "TRUE"}), C("Set Variable", {"LATE$VOSK$VOSK$FALSE", "x"})});
  EXPECT_EQ(out.message, "Variable not defined: LATE");
}

TEST(StructureCheck, WizardLoopContentIsCheckedOnlyAfterAllStatementChecksPass) {
  const Outcome out = Check({C("Wizard Loop"), C("Set Variable", {"X", "1"}), C("End"), C("Read Registry", {""})});
  EXPECT_EQ(out.message, "Variable required");
  EXPECT_EQ(out.result, 3);
}

TEST(StructureCheck, ActionStatesMarkInstallStatementsAndCommentedOnesGetSkip) {
  const Outcome out = Check({C("Write Registry", {"x"}), Commented("Install Files", {"a", "b", "c"}),
                             C("Install Files", {"a", "b", "$TARGETDIR$"}), C("Set Variable", {"X", "1"}),
                             C("Delete Files", {"x", "*", "TRUE", "FALSE"})});
  ASSERT_EQ(out.result, kScriptPassed) << out.message;
  EXPECT_EQ(out.states, (std::vector<std::string>{"FALSE", "SKIP", "FALSE", "SKIP", "FALSE"}));
}

TEST(StructureCheck, TheServiceFillsTheLabelIndex) {
  ScriptFixture script({C("Label", {"one"}), C("Label", {"Two"})});
  EngineContext context;
  ScriptStructureCheck check;
  std::string message;
  EXPECT_EQ(check.ValidateScript(context, script.lists(), message), kScriptPassed);
  EXPECT_EQ(context.LabelIndex.lines(), (std::vector<std::string>{"ONE", "TWO"}));
  EXPECT_EQ(check.StatementActionStates().size(), 2u);
}

}  // namespace
}  // namespace engine
