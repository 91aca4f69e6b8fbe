#include "engine/statements/message_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/system/system_helpers.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/registry.h"
#include "platform/machine/restart.h"
#include "platform/machine/shell_folders.h"
#include "platform/ui/message_box.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace ui = platform::ui;

TEST(MessageBoxCodes, StyleAndAnswerTables) {
  struct Case {
    int icon, buttons;
    unsigned style;
  } cases[] = {
      {0, 0, ui::MB_ICONINFORMATION | ui::MB_ABORTRETRYIGNORE}, {1, 1, ui::MB_ICONQUESTION | ui::MB_OK},
      {2, 2, ui::MB_ICONWARNING | ui::MB_OKCANCEL},            {3, 3, ui::MB_ICONERROR | ui::MB_RETRYCANCEL},
      {3, 4, ui::MB_ICONERROR | ui::MB_YESNO},                 {0, 5, ui::MB_ICONINFORMATION | ui::MB_YESNOCANCEL},
      {9, 1, ui::MB_OK},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageBoxStyle(c.icon, c.buttons), c.style) << c.icon << "," << c.buttons;
  const std::vector<std::string> answers = {"", "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO", ""};
  for (int id = 0; id < static_cast<int>(answers.size()); ++id) EXPECT_EQ(MessageBoxAnswerText(id), answers[id]);
}

class MessageStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    RegisterMessageStatements(registry_);
    auto boxes = std::make_unique<ui::RecordingMessageBoxService>();
    boxes_ = boxes.get();
    context_.SetMessageBoxes(std::move(boxes));
    ResetTaskbarState();
  }
  void Exec(const std::string& command, std::vector<std::string> parameters) {
    testing::RunStatement(context_, registry_, command, std::move(parameters));
  }
  pm::TestMachine machine_;
  EngineContext context_;
  StatementRegistry registry_;
  ui::RecordingMessageBoxService* boxes_ = nullptr;
};

TEST_F(MessageStatements, MessageBoxStoresTheAnswerAndShowsTheErrorState) {
  SetSilentMode(false);
  SetScriptVariable("WHAT", "disk", "Test");
  boxes_->queueAnswer(ui::IDRETRY);
  Exec("MessageBox", {"Caption", "No $WHAT$", "3", "3", "answer"});
  ASSERT_EQ(boxes_->shown().size(), 1u);
  EXPECT_EQ(boxes_->shown()[0].text, "No disk");
  EXPECT_EQ(boxes_->shown()[0].flags, ui::MB_ICONERROR | ui::MB_RETRYCANCEL);
  EXPECT_EQ(GetScriptVariable("ANSWER"), "RETRY");
  EXPECT_EQ(CurrentTaskbarProgressState(), TaskbarProgressState::Normal);  // restored after the box

  // Silent: no box, the variable is not touched; a code that is no number still fails.
  SetSilentMode(true);
  SetScriptVariable("ANSWER", "kept", "Test");
  Exec("MessageBox", {"Caption", "Text", "0", "4", "ANSWER"});
  EXPECT_EQ(boxes_->shown().size(), 1u);
  EXPECT_EQ(GetScriptVariable("ANSWER"), "kept");
  EXPECT_THROW(Exec("MessageBox", {"Caption", "Text", "x", "4", "ANSWER"}), std::exception);
}

TEST_F(MessageStatements, TerminateWithExitCode) {
  for (auto [text, code] : {std::pair{"1603", 1603}, {"x", 0}, {"-5", -5}}) {
    context_.ExitCode = 77;
    Exec("Terminate with Exit Code", {text});
    EXPECT_EQ(context_.ExitCode, code) << text;
  }
}

TEST_F(MessageStatements, RebootAndResumeRegistersTheQuotedProgramAndAsksForARestart) {
  context_.script.product_code = "{12345678-1234-1234-1234-123456789012}";
  context_.startup.program_path = "C:\\Setup Files\\setup.exe";
  context_.startup.command_line_tail = "/s TARGETDIR=\"C:\\x\"";
  SetScriptVariable("ALLUSERS", "TRUE", "Test");
  Exec("Reboot and Resume", {});
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, pm::kRunOnceKey, "12345678"),
            "\"C:\\Setup Files\\setup.exe\" /s TARGETDIR=\"C:\\x\"");
  EXPECT_EQ(pm::pendingShutdownRequest(), pm::kEwxReboot);

  // Per user, and "Reboot and Login" writes Run; a self-extractor's path replaces the program's.
  SetScriptVariable("ALLUSERS", "FALSE", "Test");
  context_.startup.self_extractor_path = "C:\\Down\\pack.exe";
  context_.startup.command_line_tail.clear();
  Exec("Reboot and Login", {});
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_CURRENT_USER, pm::kRunKey, "12345678"), "\"C:\\Down\\pack.exe\"");
}

}  // namespace
}  // namespace engine
