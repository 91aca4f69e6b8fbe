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

namespace engine {
namespace {

// Every call the tray statements make on the hidden form's tray, in order.
class RecordingWizardTray : public WizardTray {
 public:
  std::vector<std::string>& calls;
  explicit RecordingWizardTray(std::vector<std::string>& c) : calls(c) {}
  void SetTrayVisible(bool v) override {
    calls.push_back(std::string("visible ") + (v ? "1" : "0"));
    if (refuse) throw std::runtime_error("Cannot remove shell notification icon");
  }
  void SetTrayHint(const std::string& h) override { calls.push_back("hint " + h); }
  void SetTrayBalloon(const std::string& title, const std::string& text, int flags, int ms) override {
    calls.push_back("balloon " + title + "|" + text + "|" + std::to_string(flags) + "|" + std::to_string(ms));
    timeout = ms;
  }
  int TrayBalloonTimeout() const override { return timeout; }
  bool ShowTrayBalloon() override {
    calls.push_back("show");
    return true;
  }
  void ShowTrayExBalloon(const std::string& title, const std::string& text, int ms, int flags) override {
    calls.push_back("showex " + title + "|" + text + "|" + std::to_string(ms) + "|" + std::to_string(flags));
  }
  void StartWin7Timer(std::uint32_t ms) override { calls.push_back("win7timer " + std::to_string(ms)); }
  void HideWizardToTray() override { calls.push_back("hide wizard"); }
  void RestoreWizardFromTray() override { calls.push_back("restore wizard"); }
  int timeout = 3000;
  bool refuse = false;
};

class TrayStatements : public MessageStatements {
 protected:
  void SetUp() override {
    MessageStatements::SetUp();
    auto tray = std::make_unique<RecordingWizardTray>(calls_);
    tray_ = tray.get();
    context_.SetWizardTray(std::move(tray));
    SetScriptVariable("TITLE", "Tessaly", "Test");
    SetSilentMode(false);
  }
  void TearDown() override { pm::setCurrentProfile(pm::Profile{}); }
  std::vector<std::string> calls_;
  RecordingWizardTray* tray_ = nullptr;
};

TEST_F(TrayStatements, BalloonTimeOutIsKeptBetweenTenAndThirtySeconds) {
  struct Case {
    const char* text;
    int seconds;
  } cases[] = {{"5", 10}, {"45", 30}, {"abc", 10}, {"", 10}, {"10", 10}, {"30", 30}, {"17", 17}, {"-3", 10}};
  for (const Case& c : cases) EXPECT_EQ(BalloonSeconds(c.text), c.seconds) << c.text;
  for (int icon : {0, 1, 2, 7}) {
    const int flags[] = {1, 2, 3, 0}, info[] = {1, 3, 0, 2};
    const int i = icon == 7 ? 3 : icon;
    EXPECT_EQ(BalloonFlagOfIcon(icon), flags[i]) << icon;
    EXPECT_EQ(InfoFlagOfIcon(icon), info[i]) << icon;
  }
}

TEST_F(TrayStatements, MessageBalloonShowsTheNoticeAndPausesTheTaskbar) {
  SetScriptVariable("WHAT", "files", "Test");
  Exec("MessageBalloon", {"Setup", "Copying $WHAT$", "1", "45"});
  EXPECT_EQ(calls_, (std::vector<std::string>{"balloon Setup|Copying files|2|30000", "visible 1", "hint Tessaly",
                                              "win7timer 30000", "show"}));
  EXPECT_EQ(CurrentTaskbarProgressState(), TaskbarProgressState::Paused);

  // Before Windows 2000 and Me the drawn balloon of TrayEx takes it, in milliseconds with its own flags.
  pm::Profile nt4;
  nt4.os.major = 4;
  nt4.os.minor = 0;
  pm::setCurrentProfile(nt4);
  calls_.clear();
  Exec("MessageBalloon", {"Setup", "Done", "2", "abc"});
  EXPECT_EQ(calls_.back(), "showex Setup|Done|10000|0");
}

TEST_F(TrayStatements, MessageBalloonCodesFailAlsoWhenSilentButNothingShows) {
  SetSilentMode(true);
  Exec("MessageBalloon", {"Setup", "Done", "0", "5"});
  EXPECT_TRUE(calls_.empty());
  EXPECT_THROW(Exec("MessageBalloon", {"Setup", "Done", "x", "5"}), std::exception);
}

TEST_F(TrayStatements, SystemTrayAppliesItsFourParametersInOrder) {
  struct Case {
    std::vector<std::string> parameters;
    bool silent;
    std::vector<std::string> calls;
  } cases[] = {
      {{"TRUE", "FALSE", "FALSE", "FALSE"}, false, {"hint Tessaly", "visible 1", "hide wizard"}},
      {{"TRUE", "FALSE", "FALSE", "FALSE"}, true, {"hide wizard"}},  // no icon in silent mode
      {{"FALSE", "TRUE", "FALSE", "FALSE"}, false, {"hint Tessaly", "visible 1"}},
      {{"FALSE", "TRUE", "FALSE", "FALSE"}, true, {}},
      {{"FALSE", "FALSE", "TRUE", "FALSE"}, true, {"restore wizard"}},
      {{"FALSE", "FALSE", "FALSE", "TRUE"}, false, {"visible 0", "restore wizard"}},
      {{"true", "True", "FALSE", "FALSE"}, false, {}},  // exactly "TRUE"
      {{"TRUE", "FALSE", "TRUE", "TRUE"}, false,
       {"hint Tessaly", "visible 1", "hide wizard", "restore wizard", "visible 0", "restore wizard"}},
  };
  for (const Case& c : cases) {
    calls_.clear();
    SetSilentMode(c.silent);
    Exec("System Tray", c.parameters);
    EXPECT_EQ(calls_, c.calls) << c.parameters[0] << c.parameters[1] << c.parameters[2] << c.parameters[3] << c.silent;
  }
}

TEST_F(TrayStatements, RemovingTheIconIgnoresTheShellsRefusal) {
  pm::setCurrentProfile(pm::Profile{});  // Windows 7: the overlay reaches the taskbar list
  Exec("System Tray", {"FALSE", "TRUE", "FALSE", "FALSE"});
  EXPECT_TRUE(TaskbarOverlayShown());
  tray_->refuse = true;
  EXPECT_NO_THROW(Exec("System Tray", {"FALSE", "FALSE", "FALSE", "TRUE"}));
  EXPECT_FALSE(TaskbarOverlayShown());
  EXPECT_EQ(calls_.back(), "restore wizard");
}

}  // namespace
}  // namespace engine
