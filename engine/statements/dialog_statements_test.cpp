#include "engine/statements/dialog_statements.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include <deque>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"

namespace engine {
namespace {

using testing::InterpreterHarness;
using testing::Line;

// A dialog engine that records the calls and answers the displays from a queue.
class FakeDisplay : public DialogEngine, public DialogDisplay {
 public:
  void InitDialogEngine(EngineContext&, const std::string&) override {}
  void LoadDialog(EngineContext&, const std::string&, const std::string&) override {}
  void FreeDialogs(EngineContext&) override {}

  void BindDialog(EngineContext&, const std::string& key) override { calls.push_back("bind " + key); }
  void UnbindDialog(EngineContext&, const std::string& key) override { calls.push_back("unbind " + key); }
  std::intptr_t ShowDialog(EngineContext&, const std::string& key, std::string& custom, bool modal,
                           bool) override {
    calls.push_back(std::string(modal ? "modal " : "show ") + key);
    if (!modal) return 4242;
    const Answer a = answers.empty() ? Answer{kDialogNext, ""} : answers.front();
    if (!answers.empty()) answers.pop_front();
    custom = a.custom;
    return a.result;
  }
  void HideDialog(EngineContext&, const std::string& key) override { calls.push_back("hide " + key); }

  struct Answer {
    std::intptr_t result;
    std::string custom;
  };
  std::deque<Answer> answers;
  std::vector<std::string> calls;
};

class DialogStatementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto display = std::make_unique<FakeDisplay>();
    fake = display.get();
    h.context.SetDialogs(std::move(display));
    h.context.startup.silent = false;
  }
  std::vector<std::string> Shown() const {
    std::vector<std::string> keys;
    for (const std::string& c : fake->calls)
      if (c.rfind("modal ", 0) == 0) keys.push_back(c.substr(6));
    return keys;
  }
  static Line Dialog(const std::string& name, const std::string& result = "R", const std::string& modal = "TRUE",
                     const std::string& condition = "", const std::string& negate = "FALSE") {
    return {"Display Dialog", {name, result, modal, condition, "", negate}};
  }

  InterpreterHarness h;
  FakeDisplay* fake = nullptr;
};

TEST_F(DialogStatementsTest, WizardLoopWalksNextAndBackAndEndsAfterTheLastPage) {
  fake->answers = {{kDialogNext, ""}, {kDialogNext, ""}, {kDialogBack, ""}, {kDialogNext, ""}, {kDialogNext, ""}};
  h.Run({{"Wizard Loop", {}}, Dialog("One"), Dialog("Two"), Dialog("Three"), {"End", {}}, {"Trace", {"$R$"}}});
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1", "2", "3", "2", "3"}));
  EXPECT_EQ(h.trace, std::vector<std::string>{"NEXT"});
  // The dialog shown before is unbound before the next one is bound.
  EXPECT_EQ(fake->calls[0], "bind 1");
  EXPECT_EQ(fake->calls[2], "unbind 1");
  EXPECT_EQ(fake->calls[3], "bind 2");
}

TEST_F(DialogStatementsTest, CancelInsideAWizardLeavesTheLoop) {
  fake->answers = {{kDialogNext, ""}, {kDialogCancel, ""}};
  h.Run({{"Wizard Loop", {}}, Dialog("One"), Dialog("Two"), Dialog("Three"), {"End", {}}, {"Trace", {"$R$"}}});
  EXPECT_EQ(Shown(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(h.trace, std::vector<std::string>{"CANCEL"});
}

TEST_F(DialogStatementsTest, ResultTexts) {
  struct Case {
    std::intptr_t result;
    std::string custom, expected;
  } cases[] = {{kDialogNext, "", "NEXT"}, {kDialogBack, "", "BACK"}, {kDialogCancel, "", "CANCEL"},
               {kDialogCustom, "Skip", "SKIP"}, {5, "", "before"}};
  for (const Case& c : cases) {
    fake->answers = {{c.result, c.custom}};
    h.Run({{"Set", {"Result", "before"}}, Dialog("One", "Result"), {"Trace", {"$RESULT$"}}});
    EXPECT_EQ(h.trace.back(), c.expected) << c.result;
  }
}

TEST_F(DialogStatementsTest, MissingResultVariableIsCreatedUpperCased) {
  h.Run({Dialog("One", "chosen")});
  EXPECT_TRUE(ScriptVariableExists("CHOSEN"));
  EXPECT_EQ(GetScriptVariable("CHOSEN"), "NEXT");
}

TEST_F(DialogStatementsTest, DisplayConditionWithNegation) {
  struct Case {
    std::string value, negate;
    bool shown;
  } cases[] = {{"TRUE", "FALSE", true},  {"true", "FALSE", true}, {"-1", "FALSE", true}, {"yes", "FALSE", false},
               {"FALSE", "TRUE", true},  {"TRUE", "TRUE", false}};
  for (const Case& c : cases) {
    fake->calls.clear();
    h.Run({{"Set", {"SHOWIT", c.value}}, Dialog("One", "R", "TRUE", "SHOWIT", c.negate)});
    EXPECT_EQ(!Shown().empty(), c.shown) << c.value << " " << c.negate;
    fake->calls.clear();
    h.Run({{"Set", {"SHOWIT", c.value}}, Dialog("One", "R", "TRUE", "$SHOWIT$", c.negate)});
    EXPECT_EQ(!Shown().empty(), c.shown) << "reference " << c.value << " " << c.negate;
  }
}

TEST_F(DialogStatementsTest, NonModalDisplayPublishesItsWindowAndHideDialogClearsIt) {
  h.Run({Dialog("Progress", "R", "FALSE"), {"Trace", {"$R$ $WINDOWHANDLE$"}}, {"Hide Dialog", {}},
         {"Trace", {"$WINDOWHANDLE$"}}, Dialog("Next")});
  EXPECT_EQ(h.trace, (std::vector<std::string>{"NOTMODAL 4242", "0"}));
  // The hidden dialog is unbound by the next display.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"bind 0", "show 0", "hide temp", "unbind 0", "bind 4",
                                                   "modal 4"}));
}

TEST_F(DialogStatementsTest, ModalFlagFalseInsideAWizardIsStillModal) {
  h.Run({{"Wizard Loop", {}}, Dialog("One", "R", "FALSE"), {"End", {}}});
  EXPECT_EQ(Shown(), std::vector<std::string>{"1"});
}

TEST_F(DialogStatementsTest, HideDialogWithoutAnyDialogOnlyResetsTheWindowHandle) {
  h.Run({{"Set", {"WINDOWHANDLE", "77"}}, {"Hide Dialog", {}}, {"Trace", {"$WINDOWHANDLE$"}}, Dialog("One")});
  EXPECT_EQ(h.trace, std::vector<std::string>{"0"});
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"hide temp", "bind 3", "modal 3"}));
}

TEST(DialogStatementsWithoutDisplay, SilentRunAnswersNextAndAVisibleRunFailsClearly) {
  InterpreterHarness h;  // the context's default dialog engine only lists dialogs
  h.Run({{"Set", {"VOSK_IsCancelled", "TRUE"}},
         {"Display Dialog", {"One", "R", "TRUE", "", "", "FALSE"}},
         {"Trace", {"$R$ $VOSK_IsCancelled$"}}});
  EXPECT_EQ(h.trace, std::vector<std::string>{"NEXT FALSE"});

  h.context.startup.silent = false;
  h.trace.clear();
  const int code = h.Run({{"Display Dialog", {"One", "R", "TRUE", "", "", "FALSE"}}, {"Trace", {"after"}}});
  EXPECT_NE(code, 0);
  EXPECT_TRUE(h.trace.empty());
  ASSERT_EQ(h.boxes().size(), 1u);
  EXPECT_NE(h.boxes()[0].text.find("cannot be shown"), std::string::npos);
}

// "Web Media Block" only sets the block parameters: the stored value of its block (else of "offline") goes to the
// web-media service to be unscrambled; a malformed value fails the run.
class RecordingWebMedia : public WebMedia {
 public:
  explicit RecordingWebMedia(std::vector<std::string>* seen) : seen_(seen) {}
  std::string DescrambleMediaValue(const std::string& stored) override {
    seen_->push_back(stored);
    if (stored == "bad") throw std::invalid_argument("'bad' is not a valid scrambled value");
    return stored;
  }
  void PrepareWebMediaBlock(EngineContext&, ScriptRun&, const std::string&) override {}
  bool ExtractArchive(const ArchiveExtraction&, platform::ui::WorkerContext&, std::string&) override { return false; }

 private:
  std::vector<std::string>* seen_;
};

TEST(DialogStatementsWithoutDisplay, WebMediaBlockSetsTheBlockParameters) {
  InterpreterHarness h;
  h.context.startup.silent = false;
  std::vector<std::string> seen;
  h.context.SetWebMedia(std::make_unique<RecordingWebMedia>(&seen));
  h.context.script.web_media = {"Block1", "v1", "OFFLINE", "v0", "Broken", "bad"};
  EXPECT_EQ(h.Run({{"Web Media Block", {"block1", "http://example.invalid/a.7z$NEWLINE$http://b/a.7z", ""}},
                   {"Web Media Block", {"Block2", "http://example.invalid/b.7z", ""}},
                   {"Trace", {"after"}}}),
            0);
  EXPECT_EQ(h.trace, std::vector<std::string>{"after"});
  EXPECT_EQ(seen, (std::vector<std::string>{"v1", "v0"}));
  EXPECT_TRUE(h.boxes().empty());

  const int code = h.Run({{"Web Media Block", {"Broken", "http://example.invalid/c.7z", ""}}, {"Trace", {"after"}}});
  EXPECT_NE(code, 0);
  ASSERT_EQ(h.boxes().size(), 1u);
  EXPECT_NE(h.boxes()[0].text.find("not a valid scrambled value"), std::string::npos);
}

}  // namespace
}  // namespace engine
