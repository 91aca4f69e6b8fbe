#include "engine/statements/message_statements.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

extern char** environ;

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


// A private X display (Xvfb) for the window-list tests; DISPLAY names it while the object lives.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char xvfb[] = "Xvfb", displayfd[] = "-displayfd", three[] = "3", nolisten[] = "-nolisten", tcp[] = "tcp";
    char* argv[] = {xvfb, displayfd, three, nolisten, tcp, nullptr};
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char number[16] = {};
    if (pid_ != 0 && ::read(fds[0], number, sizeof number - 1) > 0) {
      std::string text(number);
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      display_ = ":" + text;
      const char* old = std::getenv("DISPLAY");
      previous_ = old ? std::optional<std::string>(old) : std::nullopt;
      ::setenv("DISPLAY", display_.c_str(), 1);
    }
    ::close(fds[0]);
  }
  ~PrivateDisplay() {
    if (previous_) ::setenv("DISPLAY", previous_->c_str(), 1);
    else ::unsetenv("DISPLAY");
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return !display_.empty(); }

 private:
  pid_t pid_ = 0;
  std::string display_;
  std::optional<std::string> previous_;
};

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
