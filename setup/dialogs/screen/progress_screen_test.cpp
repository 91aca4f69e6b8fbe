// The progress display on the Qt screen (offscreen): a plug-in that keeps reporting while the user confirms
// Cancel on the dialog, a byte-count bar, the marquee and the taskbar button; screenshots in the test folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "engine/engine_context.h"
#include "engine/plugins/plugin_runner.h"
#include "engine/system/progress_relay.h"
#include "engine/testing/install_doubles.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/forms/binary_form.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/text_form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt/form_view.h"
#include "platform/ui/taskbar_list.h"
#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/dialog_display.h"
#include "setup/dialogs/screen/qt_dialog_screen.h"
#include "setup/dialogs/screen/wizard_ui.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

constexpr char kProgressDesign[] = R"(object Progress: TForm
  ClientWidth = 400
  ClientHeight = 160
  Caption = 'Installing'
  object Status: TStaticText
    Left = 16
    Top = 16
    Width = 360
    Height = 17
    Tag = 1
    Caption = ''
  end
  object Bar: TProgressBar
    Left = 16
    Top = 48
    Width = 360
    Height = 17
    Tag = 1
  end
  object Cancel1: TButton
    Left = 300
    Top = 110
    Width = 75
    Height = 25
    Tag = 3
    Caption = 'Cancel'
  end
end
)";

// Answers every box the screen shows (Yes where there is one, else its default button) and keeps its text.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    timer_ = new QTimer(qApp);
    timer_->setInterval(20);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || box->property("answered").toBool()) return;
      box->setProperty("answered", true);
      texts.push_back(box->text().toStdString());
      QAbstractButton* yes = nullptr;
      for (QAbstractButton* b : box->buttons())
        if (b->text() == "&Yes") yes = b;
      if (yes) yes->click();
      else if (box->defaultButton()) box->defaultButton()->click();
      else box->accept();
    });
    timer_->start();
  }
  ~BoxAnswerer() { delete timer_; }
  std::vector<std::string> texts;

 private:
  QTimer* timer_;
};

class ProgressScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    engine::ClearScriptVariables();
    engine::SetSilentMode(false);
    context.SetDispatcher(&dispatcher);
    auto recorder = std::make_unique<platform::ui::RecordingMessageBoxService>();
    boxes = recorder.get();
    dialogs = &InstallWizardUi(context, &dispatcher, std::move(recorder));
    const fs::path support = *platform::machine::resolveWindowsPath("C:\\Support\\");
    fs::create_directories(support);
    const auto binary = platform::ui::forms::write_binary_form(platform::ui::forms::parse_text_form(kProgressDesign));
    platform::ui::forms::write_file_atomically(support / "progress.dfm", std::string(binary.begin(), binary.end()));
    platform::ui::forms::write_file_atomically(support / "progress.dfm.qelf", "");
    fs::copy_file(fs::path(QEL_BIN_DIR) / "sample_plugin.so", support / "sample.dll");
    context.startup.support_folder = "C:\\Support\\";
    dialogs->InitDialogEngine(context, "C:\\Support\\");
    dialogs->LoadDialog(context, "0", "C:\\Support\\progress.dfm");
    form = dialogs->FindDialog("0");
    dialogs->BindDialog(context, "0");
    std::string custom;
    dialogs->ShowDialog(context, "0", custom, false, false);  // stays on screen while the statements run
    screen = dynamic_cast<QtDialogScreen*>(&dialogs->Screen());
    ASSERT_NE(screen, nullptr);
  }
  void TearDown() override { engine::SetSilentMode(false); }

  QProgressBar* Bar() { return dynamic_cast<QProgressBar*>(screen->View(*form).widget("Bar")); }
  void Refresh() {
    context.ProgressRelayActive = true;
    dialogs->Host().Run(*form, "Timer1Timer", *form->ProgressTimer);
    screen->PumpAll();
  }
  void Screenshot(const char* name) {
    const fs::path folder = platform::machine::testTempFolder() / "screenshots";
    fs::create_directories(folder);
    EXPECT_TRUE(screen->View(*form).saveScreenshot(folder / name));
  }

  platform::machine::TestMachine machine;
  platform::ui::Dispatcher dispatcher;
  engine::EngineContext context;
  engine::testing::InstallDoubles doubles{context};
  platform::ui::RecordingMessageBoxService* boxes = nullptr;
  WizardDialogs* dialogs = nullptr;
  TPoolTemplate* form = nullptr;
  QtDialogScreen* screen = nullptr;
};

TEST_F(ProgressScreen, CancelConfirmedWhileAPluginReports) {
  engine::SetScriptVariable("ABORTONERROR", "FALSE", "test");
  BoxAnswerer answers;  // "Are you sure ...?" gets Yes
  // The user presses Cancel once the plug-in is running.
  dispatcher.post([this] { form->FindComponent("Cancel1")->fire("OnClick"); });
  engine::testing::ScriptFixture script({engine::testing::Line{"Sample", {"report", "sample.dll"}},
                                          engine::testing::Line{"Next", {}}});
  const engine::ScriptLists lists = script.lists();
  engine::ScriptRun run(context, lists);
  run.Pointer = 1;
  engine::PluginCommandRunner runner;
  runner.RunPluginCommand(run, run.Current());
  ASSERT_EQ(answers.texts.size(), 2u);  // the question, then one "Setup cancelled"
  EXPECT_EQ(answers.texts[1], "Setup cancelled");
  EXPECT_EQ(engine::GetScriptVariable("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(engine::GetScriptVariable("VOSK_IsCancelled"), "TRUE");
  EXPECT_FALSE(run.EndRequested);  // the next statement runs
  Screenshot("cancelled.png");
}

TEST_F(ProgressScreen, ByteCountsMarqueeAndTheTaskbarButton) {
  auto* taskbar = dynamic_cast<platform::ui::RecordingTaskbarList*>(&platform::ui::taskbarList());
  ASSERT_NE(taskbar, nullptr);  // the launcher entry keeps what it was told
  engine::SetThreadProgress("Copying 5 GB", 2500000000, 5000000000, 0);
  Refresh();
  EXPECT_EQ(form->FindComponent("Bar")->integer("Max"), 4882812);
  ASSERT_NE(Bar(), nullptr);
  EXPECT_EQ(Bar()->maximum(), 4882812);
  EXPECT_EQ(Bar()->value(), 2441406);
  EXPECT_EQ(taskbar->button(context.WizardWindowHandle).state, platform::ui::kTaskbarNormal);
  Screenshot("bytes.png");

  engine::SetScriptVariable("PROGRESSMODE", "MARQUEE", "test");
  Refresh();
  EXPECT_EQ(Bar()->maximum(), 0);  // an indeterminate bar
  EXPECT_EQ(taskbar->button(context.WizardWindowHandle).state, platform::ui::kTaskbarIndeterminate);
  Screenshot("marquee.png");

  engine::SetScriptVariable("PROGRESSMODE", "", "test");
  engine::SetScriptVariable("CUSTOM_TASKBAR_PROGRESS_ENABLED", "TRUE", "test");
  engine::SetScriptVariable("CUSTOM_TASKBAR_PROGRESS_PERCENT", "3", "test");
  engine::SetScriptVariable("CUSTOM_TASKBAR_PROGRESS_MAX", "4", "test");
  Refresh();
  EXPECT_EQ(Bar()->maximum(), 4882812);
  EXPECT_EQ(taskbar->button(context.WizardWindowHandle).completed, 3u);
  EXPECT_EQ(taskbar->button(context.WizardWindowHandle).total, 4u);
}

}  // namespace
}  // namespace setup
