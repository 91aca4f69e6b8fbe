#include "engine/control_flow.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/testing/script_fixture.h"

namespace engine {
namespace {

using testing::InterpreterHarness;
using testing::Line;
using Trace = std::vector<std::string>;

Line If(std::string left, std::string op, std::string right, std::string negate = "FALSE") {
  return {"If", {left, op, right, negate}};
}
Line ElseIf(std::string left, std::string op, std::string right) { return {"Else If", {left, op, right, "FALSE"}}; }
Line While(std::string left, std::string op, std::string right, std::string negate = "FALSE") {
  return {"While", {left, op, right, negate}};
}
Line Until(std::string left, std::string op, std::string right) { return {"Until", {left, op, right, "FALSE"}}; }
Line T(std::string text) { return {"Trace", {text}}; }
Line Inc(std::string name) { return {"Inc", {name}}; }
Line S(std::string command) { return {command, {}}; }
Line Commented(Line line) {
  line.commented = true;
  return line;
}

TEST(CompareOperands, Table) {
  struct Case {
    const char *op, *left, *right;
    bool expected;
  };
  const Case cases[] = {
      {"0", "5", "05", true},       // both integers: compared as numbers
      {"0", "5", "5x", false},      // texts
      {"0", "abc", "ABC", false},   // case-sensitive
      {"1", "123", "2", false},     // integers: equality, not containment
      {"1", "abcd", "bc", true},
      {"1", "abcd", "BC", false},
      {"2", "b", "abc", true},      // byte order
      {"2", "abc", "abcd", false},  // a proper prefix is smaller
      {"2", "10", "9", true},       // numbers, not texts
      {"2", "-1", "0", false},
      {"3", "Hello", "ELL", true},
      {"4", "abc", "ABC", true},
      {"4", "10", "010", true},
      {"6", "1.10", "1.9", true},   // dotted versions, part by part
      {"6", "2.0", "2.0.0.0", false},
      {"9", "a", "a", false},       // unknown operator
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareOperands(c.op, c.left, c.right), c.expected) << c.left << " " << c.op << " " << c.right;
  }
}

TEST(Condition, OperandsNegationAndDefinedTest) {
  InterpreterHarness h;
  h.Run({{"Inc", {"A"}},  // A = 1
         If("A", "0", "01"), T("A is 1"), S("End"),
         If("$A$", "0", "1"), T("reference read"), S("End"),
         If("A", "0", "1", "TRUE"), T("negated"), S("End"),
         If("A", "5", ""), T("A defined"), S("End"),
         If("$A$", "5", ""), T("$A$ defined"), S("End"),
         If("UNSET", "0", ""), T("unset is empty"), S("End")});
  EXPECT_EQ(h.trace, (Trace{"A is 1", "reference read", "A defined", "unset is empty"}));
}

TEST(IfChain, RunsExactlyOneBranch) {
  struct Case {
    const char *a, *b;
    Trace expected;
  };
  const Case cases[] = {
      {"1", "0", {"A", "after"}},
      {"0", "1", {"B", "after"}},
      {"0", "0", {"else", "after"}},
      {"1", "1", {"A", "after"}},
  };
  for (const auto& c : cases) {
    InterpreterHarness h;
    h.context.startup.command_line_variables = {"A", c.a, "B", c.b};
    h.Run({If("A", "0", "1"), T("A"), ElseIf("B", "0", "1"), T("B"), S("Else"), T("else"), S("End"), T("after")});
    EXPECT_EQ(h.trace, c.expected) << c.a << c.b;
  }
}

TEST(IfChain, ElseIfAfterARunBranchIsSkippedWhateverHappenedInside) {
  InterpreterHarness h;
  h.context.startup.command_line_variables = {"B", "1", "C", "1"};
  h.Run({If("B", "0", "1"), T("B"), If("A", "0", "1"), T("A"), S("End"), ElseIf("C", "0", "1"), T("C"), S("End"),
         T("after")});
  EXPECT_EQ(h.trace, (Trace{"B", "after"}));
}

TEST(IfChain, SkipsNestedBlocksAndIgnoresCommentedEnds) {
  InterpreterHarness h;
  h.Run({If("X", "0", "1"), T("no"), If("Y", "0", ""), T("nested"), S("Else"), T("nested else"), S("End"),
         Commented(S("End")), S("Ignore"), T("still no"), S("Else"), T("else"), S("End"), T("after")});
  EXPECT_EQ(h.trace, (Trace{"else", "after"}));
}

TEST(Loops, WhileCountsAndAFalseStartRunsNothing) {
  InterpreterHarness h;
  h.Run({{"Inc", {"I"}}, While("I", "0", "4"), T("not yet"), S("Wend"),  // I = 1: false at the start
         While("I", "0", "1"), T("$I$"), Inc("I"), Inc("I"), S("Wend"), T("end $I$")});
  EXPECT_EQ(h.trace, (Trace{"1", "end 3"}));
  EXPECT_TRUE(h.context.LoopStack.empty());
}

TEST(Loops, NestedLoopsBreakAndRepeat) {
  InterpreterHarness h;
  // Outer While runs until Break; inside, a Repeat runs three rounds.
  h.Run({While("GO", "0", ""), Inc("OUTER"), {"Repeat", {}}, Inc("R"), Until("R", "2", "2"), T("repeats $R$"),
         If("OUTER", "0", "2"), S("Break"), S("End"), S("Wend"), T("out $OUTER$")});
  EXPECT_EQ(h.trace, (Trace{"repeats 3", "repeats 4", "out 2"}));
  EXPECT_TRUE(h.context.LoopStack.empty());
}

TEST(Loops, RepeatRunsAtLeastOnceAndBreakLeavesIt) {
  InterpreterHarness h;
  h.Run({S("Repeat"), T("body"), If("X", "0", ""), S("Break"), S("End"), T("not reached"), Until("X", "0", ""),
         T("after")});
  EXPECT_EQ(h.trace, (Trace{"body", "after"}));
  EXPECT_TRUE(h.context.LoopStack.empty());
}

// Continue restarts the body without testing the condition: a loop whose condition is already false when the
// body continues runs on until a Break leaves it.
TEST(Loops, ContinueRestartsTheBodyWithoutTheTest) {
  InterpreterHarness h;
  h.Run({While("I", "2", "0", "TRUE"), Inc("I"), T("round $I$"), If("I", "0", "3"), S("Break"), S("End"),
         S("Continue"), T("never"), S("Wend"), T("end $I$")});
  EXPECT_EQ(h.trace, (Trace{"round 1", "round 2", "round 3", "end 3"}));
  EXPECT_TRUE(h.context.LoopStack.empty());

  InterpreterHarness r;
  r.Run({S("Repeat"), Inc("I"), T("round $I$"), If("I", "0", "3"), S("Break"), S("End"), S("Continue"), T("never"),
         Until("I", "2", "0"), T("end $I$")});
  EXPECT_EQ(r.trace, (Trace{"round 1", "round 2", "round 3", "end 3"}));
  EXPECT_TRUE(r.context.LoopStack.empty());
}

TEST(Loops, ContinueInAWhileSkipsTheRestOfTheBody) {
  InterpreterHarness h;
  h.Run({While("I", "4", ""), Inc("N"), If("N", "0", "2"), S("Continue"), S("End"), T("round $N$"),
         If("N", "0", "3"), {"GoTo Label", {"out"}}, S("End"), S("Wend"), {"Label", {"out"}}, T("out")});
  EXPECT_EQ(h.trace, (Trace{"round 1", "round 3", "out"}));
}

TEST(GoToLabel, JumpsOutOfABranchAndClearsTheSkipState) {
  InterpreterHarness h;
  h.Run({If("X", "0", ""), If("Y", "0", ""), {"GoTo Label", {"Done"}}, S("End"), S("Else"), T("else"), S("End"),
         T("skipped"), {"Label", {"done"}}, T("after label"), If("X", "0", "1"), T("no"), S("Else"), T("yes"),
         S("End")});
  EXPECT_EQ(h.trace, (Trace{"after label", "yes"}));
  EXPECT_EQ(h.context.ExitCode, 0);
}

TEST(GoToLabel, UndefinedLabelFailsTheRunNamingIt) {
  InterpreterHarness h;
  h.context.startup.silent = false;
  h.Run({T("before"), {"GoTo Label", {"nowhere"}}, T("after")});
  EXPECT_EQ(h.trace, (Trace{"before"}));
  ASSERT_EQ(h.boxes().size(), 1u);
  EXPECT_NE(h.boxes()[0].text.find("LABEL undefined: nowhere"), std::string::npos);
  EXPECT_NE(h.boxes()[0].text.find("Line Number: 2"), std::string::npos);
}

TEST(GoToLabel, ALabelNamedLikeAStatementIndexIsFoundByName) {
  InterpreterHarness h;
  h.Run({{"GoTo Label", {"3"}}, T("skipped"), {"Label", {"1"}}, T("at 1"), {"Label", {"3"}}, T("at 3")});
  EXPECT_EQ(h.trace, (Trace{"at 3"}));
}

class WizardTest : public ::testing::Test {
 protected:
  // Display Dialog double: answers from the queue (6 Next, 7 Back, 2 Cancel), records the dialog name.
  void SetUp() override {
    h.context.statements().Register("Display Dialog", [this](ScriptRun& run, const Statement&) {
      shown.push_back(run.Parameter(1));
      const int answer = answers.empty() ? 6 : answers.front();
      if (!answers.empty()) answers.pop_front();
      SetScriptVariable("RESULT", answer == 6 ? "NEXT" : answer == 7 ? "BACK" : "CANCEL", "Test");
      if (run.WizardActive) run.WizardStep = answer == 6 ? 1 : answer == 7 ? -1 : 0;
    });
  }
  Trace RunWizard() {
    h.Run({S("Wizard Loop"), {"Display Dialog", {"One"}}, S("Ignore"), {"Display Dialog", {"Two"}},
           Commented({"Display Dialog", {"Hidden"}}), {"Display Dialog", {"Three"}}, S("End"), T("$RESULT$")});
    return shown;
  }
  InterpreterHarness h;
  std::deque<int> answers;
  Trace shown;
};

TEST_F(WizardTest, NextAndBackStepThroughTheDialogs) {
  answers = {6, 6, 7, 6, 6};
  EXPECT_EQ(RunWizard(), (Trace{"One", "Two", "Three", "Two", "Three"}));
  EXPECT_EQ(h.trace, (Trace{"NEXT"}));
}

TEST_F(WizardTest, BackOnTheFirstDialogEndsTheLoop) {
  answers = {7};
  EXPECT_EQ(RunWizard(), (Trace{"One"}));
  EXPECT_EQ(h.trace, (Trace{"BACK"}));
}

TEST_F(WizardTest, CancelEndsTheLoop) {
  answers = {6, 2};
  EXPECT_EQ(RunWizard(), (Trace{"One", "Two"}));
  EXPECT_EQ(h.trace, (Trace{"CANCEL"}));
}

TEST(Scans, AMissingPartnerFailsTheRunWithAClearError) {
  const std::vector<std::vector<Line>> scripts = {
      {While("X", "0", "1"), T("body")},         // no Wend to skip to
      {S("Wend")},                                // no While
      {S("Break")},                               // outside any loop
      {If("X", "0", "1"), T("no End")},          // no End
  };
  for (const auto& script : scripts) {
    InterpreterHarness h;
    h.Run(script);
    EXPECT_EQ(h.context.ExitCode, 11) << script[0].command;
  }
}

}  // namespace
}  // namespace engine
