#include "engine/statements/message_statements.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>

#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/system/system_helpers.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/process.h"
#include "platform/machine/registry.h"
#include "platform/machine/restart.h"
#include "platform/machine/shell_folders.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testing/private_display.h"
#include "platform/ui/window_handles.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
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

TEST_F(MessageStatements, MessageBoxBelongsToTheWizardWindowAndStandsAloneOnceItIsGone) {
  SetSilentMode(false);
  context_.WizardWindowHandle = ui::CreateWindowHandle();
  boxes_->queueAnswers({ui::IDYES, ui::IDNO});
  Exec("MessageBox", {"Caption", "First", "1", "4", "answer"});
  ASSERT_EQ(boxes_->shown().size(), 1u);
  EXPECT_EQ(boxes_->shown()[0].owner, context_.WizardWindowHandle);
  EXPECT_EQ(GetScriptVariable("ANSWER"), "YES");

  // The window is destroyed while the engine still holds its handle: the owned box fails (0) and the same box
  // is shown again without an owner, whose answer counts.
  ui::DestroyWindowHandle(context_.WizardWindowHandle);
  Exec("MessageBox", {"Caption", "Second", "1", "4", "answer"});
  const auto shown = boxes_->shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].owner, context_.WizardWindowHandle);
  EXPECT_EQ(shown[1].answer, 0);
  EXPECT_EQ(shown[2].owner, 0);
  EXPECT_EQ(shown[2].text, "Second");
  EXPECT_EQ(shown[2].answer, ui::IDNO);
  EXPECT_EQ(GetScriptVariable("ANSWER"), "NO");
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


using platform::ui::testing::PrivateDisplay;

TEST(FindTopWindow, WithoutADisplayNothingIsFound) {
  const char* old = std::getenv("DISPLAY");
  const std::optional<std::string> previous = old ? std::optional<std::string>(old) : std::nullopt;
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(FindTopWindow("", "Anything", false));
  if (previous) ::setenv("DISPLAY", previous->c_str(), 1);
}

TEST_F(MessageStatements, TerminateProgramClosesTheWindowByTitleAndClassParts) {
  PrivateDisplay display;
  if (!display.ready()) GTEST_SKIP() << "Xvfb could not be started";
  const std::string fixture = std::string(QEL_BIN_DIR) + "/platform_ui_top_window_child";
  fs::copy_file(fixture, machine_.root() / "drives/C/window.exe");
  auto child = pm::Process::start("C:\\window.exe", {"Setup Fixture Window", "QelFixture"},
                                  pm::LaunchOptions{});
  ASSERT_TRUE(child);
  // The window is up once the list shows it (a loaded machine may take seconds).
  for (int i = 0; i < 1500 && !FindTopWindow("QelFixture", "", false); ++i) ::usleep(20000);
  ASSERT_TRUE(FindTopWindow("QelFixture", "", false)) << "the fixture window never appeared";
  struct Case {
    const char* class_part;
    const char* title_part;
    bool found;
  } cases[] = {{"QelFix", "", true},   {"", "Fixture W", true}, {"QelFixture", "Setup", true},
               {"Other", "", false},   {"", "fixture", false},  {"", "", false}};
  for (const auto& c : cases)
    EXPECT_EQ(FindTopWindow(c.class_part, c.title_part, false), c.found) << c.class_part << "/" << c.title_part;
  EXPECT_EQ(child->exitCode(), pm::kStillActive);
  Exec("Terminate Program", {"Fixture", "QelFixture"});
  EXPECT_EQ(child->wait(25000), pm::kWaitObject0);
  EXPECT_EQ(child->exitCode(), 0u);  // it closed as asked, it was not killed
}

}  // namespace
}  // namespace engine
