#include "setup/dialogs/screen/wizard_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>

#include "engine/engine_context.h"
#include "engine/testing/script_fixture.h"
#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/ui/desktop_services.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box.h"
#include "platform/ui/forms/binary_form.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/text_form.h"
#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/dialog_display.h"
#include "setup/dialogs/screen/qt_dialog_screen.h"
#include "setup/forms/image_list_pool.h"

namespace setup {
namespace {

using platform::ui::forms::Component;

// Whether a Qt application exists is process state, and the first half needs a process that has never made
// one: the checks run in a fresh process of this test program (gtest's re-executing death-test style), so they
// hold whichever tests ran before them in this process.
void QtAppearsOnlyWhenADisplayIsWantedAndSomethingIsShown() {
  platform::machine::TestMachine machine;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
  engine::SetSilentMode(false);
  platform::ui::Dispatcher dispatcher;
  {
    engine::EngineContext context;
    auto boxes = std::make_unique<platform::ui::RecordingMessageBoxService>();
    auto* recorder = boxes.get();
    WizardDialogs& dialogs = InstallWizardUi(context, &dispatcher, std::move(boxes));
    EXPECT_EQ(&context.dialogs(), &dialogs);
    context.ShowMessage("no display", platform::ui::MB_OK, platform::ui::IDOK);
    ASSERT_EQ(recorder->shown().size(), 1u);
    std::string folder;
    EXPECT_FALSE(engine::BrowseForFolder("", u"", folder, 0));
    EXPECT_EQ(dynamic_cast<QtDialogScreen*>(&dialogs.Screen()), nullptr);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  {
    engine::EngineContext context;
    WizardDialogs& dialogs = InstallWizardUi(context, &dispatcher, std::make_unique<platform::ui::RecordingMessageBoxService>());
    engine::SetSilentMode(true);
    EXPECT_FALSE(dialogs.HasScreen());
    EXPECT_EQ(QCoreApplication::instance(), nullptr);  // silent: still nothing of Qt
    engine::SetSilentMode(false);
    EXPECT_NE(dynamic_cast<QtDialogScreen*>(&dialogs.Screen()), nullptr);
    EXPECT_NE(QCoreApplication::instance(), nullptr);
  }
  engine::SetFolderPicker(nullptr);
}

TEST(WizardUi, QtAppearsOnlyWhenADisplayIsWantedAndSomethingIsShown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QtAppearsOnlyWhenADisplayIsWantedAndSomethingIsShown();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Web, mail and sound links of a page go to the desktop; without a display to the headless desktop service.
TEST(WizardUi, PageLinksGoToTheDesktopService) {
  platform::machine::TestMachine machine;
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("QT_QPA_PLATFORM");
  engine::SetSilentMode(false);
  platform::ui::Dispatcher dispatcher;
  engine::EngineContext context;
  auto desktop = std::make_shared<platform::ui::RecordingDesktopService>();
  WizardDialogs& dialogs =
      InstallWizardUi(context, &dispatcher, std::make_unique<platform::ui::RecordingMessageBoxService>(), desktop);
  dialogs.Host().Options().open_url("https://example.invalid/help");
  dialogs.Host().Options().play_sound("C:\\Windows\\Media\\chimes.wav");
  EXPECT_EQ(desktop->urls(), std::vector<std::string>{"https://example.invalid/help"});
  ASSERT_EQ(desktop->sounds().size(), 1u);
  EXPECT_EQ(desktop->sounds()[0], platform::machine::resolveWindowsPath("C:\\Windows\\Media\\chimes.wav")->string());
  engine::SetFolderPicker(nullptr);
}

// Runs after the test above, with Qt in the process: a Qt timer armed by one statement fires while later
// statements run, because the statement loop pumps through the Qt screen once it exists.
TEST(WizardUi, StatementLoopServesQtEventsOnceTheQtScreenExists) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  platform::ui::Dispatcher dispatcher;
  engine::testing::InterpreterHarness harness;
  harness.context.startup.silent = false;
  harness.context.SetDispatcher(&dispatcher);
  WizardDialogs& dialogs =
      InstallWizardUi(harness.context, &dispatcher, std::make_unique<platform::ui::RecordingMessageBoxService>());
  ASSERT_NE(dynamic_cast<QtDialogScreen*>(&dialogs.Screen()), nullptr);
  bool fired = false;
  harness.context.statements().Register("Arm", [&](engine::ScriptRun&, const engine::Statement&) {
    QTimer::singleShot(0, [&fired] { fired = true; });
  });
  // Longer than the loop's pump interval, so the loop pumps before the next statement.
  harness.context.statements().Register("Work", [](engine::ScriptRun&, const engine::Statement&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  });
  harness.context.statements().Register("Check", [&](engine::ScriptRun&, const engine::Statement&) {
    harness.trace.push_back(fired ? "fired" : "pending");
  });
  harness.Run({{"Check", {}}, {"Arm", {}}, {"Work", {}}, {"Check", {}}});
  EXPECT_EQ(harness.trace, (std::vector<std::string>{"pending", "fired"}));
  engine::SetSilentMode(false);
  engine::SetFolderPicker(nullptr);
}

// The program's wizard binds feature trees and information texts to the run's component model: what the
// component statements define is what a Tag 1 tree shows, and the texts follow the model.
TEST(WizardUi, FeatureTreesAndInfoTextsShowTheRunsComponentModel) {
  platform::machine::TestMachine machine;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
  engine::SetSilentMode(false);
  platform::ui::Dispatcher dispatcher;
  engine::EngineContext context;
  WizardDialogs& dialogs = InstallWizardUi(context, &dispatcher, std::make_unique<platform::ui::RecordingMessageBoxService>());
  const std::string support = "C:\\Support\\";
  const auto folder = *platform::machine::resolveWindowsPath(support);
  std::filesystem::create_directories(folder);
  const auto binary = platform::ui::forms::write_binary_form(platform::ui::forms::parse_text_form(R"(object Features: TForm
  object Tree1: TTreeView
    Tag = 1
  end
  object Need1: TStaticText
    Tag = 4
    Caption = 'design text'
  end
end
)"));
  platform::ui::forms::write_file_atomically(folder / "features.dfm", std::string(binary.begin(), binary.end()));
  platform::ui::forms::write_file_atomically(folder / "features.dfm.qelf", "");
  dialogs.InitDialogEngine(context, support);
  engine::ComponentModel& model = context.components;
  model.ComponentSizes = {"A", "3000", "A\\B", "2000000"};
  model.DefineComponent("A\\B", "", false);
  model.DefineComponent("A", "", true);
  dialogs.LoadDialog(context, "0", support + "features.dfm");
  TPoolTemplate& form = *dialogs.FindDialog("0");
  BindDialog(dialogs, context, "0");
  FeatureTree* tree = dialogs.Host().Options().features.nodes(*form.FindComponent("Tree1"));
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->Roots().size(), 1u);
  EXPECT_EQ(tree->Roots()[0]->text, "A");
  ASSERT_EQ(tree->Roots()[0]->children.size(), 1u);
  EXPECT_EQ(tree->Roots()[0]->children[0]->text, "B");
  EXPECT_EQ(form.FindComponent("Need1")->text("Caption"), "3,000 bytes");
  engine::SetFolderPicker(nullptr);
}

// A page with a meta refresh, loaded when the dialog is bound, moves on to its target when the refresh timer
// fires, and the dialog takes the new page's title.
// The program's wizard on the offscreen display, with its support folder.
class OffscreenWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    engine::SetSilentMode(false);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { engine::SetFolderPicker(nullptr); }
  platform::machine::TestMachine machine;
  platform::ui::Dispatcher dispatcher;
  engine::EngineContext context;
  WizardDialogs& dialogs =
      InstallWizardUi(context, &dispatcher, std::make_unique<platform::ui::RecordingMessageBoxService>());
  const std::string support = "C:\\Support\\";
  const std::filesystem::path folder = *platform::machine::resolveWindowsPath(support);
};

TEST_F(OffscreenWizard, AMetaRefreshOfThePageLoadedAtBindingFires) {
  const auto binary = platform::ui::forms::write_binary_form(platform::ui::forms::parse_text_form(R"(object Page: TForm
  object Viewer1: THTMLViewer
    Tag = 1
  end
end
)"));
  platform::ui::forms::write_file_atomically(folder / "page.dfm", std::string(binary.begin(), binary.end()));
  platform::ui::forms::write_file_atomically(folder / "page.dfm.qelf", "");
  platform::ui::forms::write_file_atomically(
      folder / "index.htm", "<html><head><meta http-equiv=\"refresh\" content=\"2; url=next.htm\"></head>"
                            "<body>first</body></html>");
  platform::ui::forms::write_file_atomically(folder / "next.htm",
                                             "<html><head><title>Next page</title></head><body>next</body></html>");
  dialogs.InitDialogEngine(context, support);
  dialogs.LoadDialog(context, "0", support + "page.dfm");
  TPoolTemplate& form = *dialogs.FindDialog("0");
  BindDialog(dialogs, context, "0");
  Component& viewer = *form.FindComponent("Viewer1");
  EXPECT_TRUE(platform::text::AnsiSameText(dialogs.Screen().HtmlFile(form, viewer), support + "index.htm"));
  ASSERT_NE(form.MetaTimer, nullptr);
  EXPECT_TRUE(form.MetaTimer->boolean("Enabled"));
  EXPECT_EQ(form.MetaTimer->integer("Interval"), 2000);
  form.MetaTimer->fire("OnTimer");  // the two seconds are up
  EXPECT_FALSE(form.MetaTimer->boolean("Enabled"));
  EXPECT_TRUE(platform::text::AnsiSameText(dialogs.Screen().HtmlFile(form, viewer), support + "next.htm"));
  EXPECT_EQ(form.Form().text("Caption"), "Next page");
}

// On a display a right-button release on the tray icon pops its PopupMenu up where the cursor is, and the item
// chosen runs its OnClick.
TEST_F(OffscreenWizard, TheTrayIconsPopupMenuOpensAtTheCursor) {
  dialogs.InitDialogEngine(context, support);
  TImageListPool* pool = ImageListPool();
  ASSERT_NE(pool, nullptr);
  Component& menu = pool->AddComponent("TPopupMenu", "TrayMenu");
  Component& restore = pool->AddComponent("TMenuItem", "Restore1");
  restore.set_parent(&menu);
  restore.set("Caption", "&Restore");
  bool restored = false;
  restore.set_handler("OnClick", [&](Component&) { restored = true; });
  controls::TTrayIcon& tray = pool->Tray();
  tray.set("PopupMenu", "TrayMenu");

  const QPoint cursor(320, 240);
  QPoint placed(-1, -1);
  std::function<void()> look = [&] {
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!shown || !shown->isVisible()) return QTimer::singleShot(10, look);
    placed = shown->geometry().topLeft();
    shown->setActiveAction(shown->actions().front());
    QTest::keyClick(shown, Qt::Key_Return);
  };
  QTimer::singleShot(0, look);
  tray.HandleTrayMessage(controls::kTrayCallbackMessage, platform::ui::WM_RBUTTONUP, {cursor.x(), cursor.y()}, 0);
  EXPECT_EQ(placed, cursor);
  EXPECT_TRUE(restored);
}

}  // namespace
}  // namespace setup
