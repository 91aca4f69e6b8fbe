// A wizard dialog with a Flash frame on a real X display (a private Xvfb): the binding loads the dialog
// folder's movie into the platform's player and it plays on screen.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "engine/engine_context.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/forms/binary_form.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/text_form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt/flash/colour_movie.h"
#include "platform/ui/testing/private_display.h"
#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/dialog_display.h"
#include "setup/dialogs/screen/qt_dialog_screen.h"
#include "setup/dialogs/screen/wizard_ui.h"

namespace setup {
namespace {

TEST(FlashScreen, TheDialogsMoviePlaysInItsFrame) {
#if defined(__SANITIZE_ADDRESS__)
  // The web engine's own sized deletes trip AddressSanitizer; platform/ui/qt/flash's tests run the control under
  // it with that check off, which this program's other tests keep.
  GTEST_SKIP() << "the web engine is not run under AddressSanitizer here";
#endif
  if (std::system("command -v Xvfb >/dev/null") != 0) GTEST_SKIP() << "Xvfb is needed (tools/install-deps)";
  platform::ui::testing::PrivateDisplay display;
  if (!display.accepting()) GTEST_SKIP() << "Xvfb did not start";
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  platform::machine::TestMachine machine;
  engine::SetSilentMode(false);
  platform::ui::Dispatcher dispatcher;
  engine::EngineContext context;
  WizardDialogs& dialogs =
      InstallWizardUi(context, &dispatcher, std::make_unique<platform::ui::RecordingMessageBoxService>());
  const std::string support = "C:\\Support\\";
  const auto folder = *platform::machine::resolveWindowsPath(support);
  std::filesystem::create_directories(folder);
  const auto binary = platform::ui::forms::write_binary_form(platform::ui::forms::parse_text_form(R"(object Page: TForm
  Left = 0
  Top = 0
  ClientWidth = 260
  ClientHeight = 200
  object Flash1: TFlashFrame
    Left = 10
    Top = 10
    Width = 50
    Height = 50
    Tag = 1
    AutoSize = True
    Loop = True
  end
end
)"));
  platform::ui::forms::write_file_atomically(folder / "page.dfm", std::string(binary.begin(), binary.end()));
  platform::ui::forms::write_file_atomically(folder / "page.dfm.qelf", "");
  const auto movie = platform::ui::qt::flash::ColourMovie(200, 150, 4, {0xff0000, 0x0000ff, 0x00c000});
  platform::ui::forms::write_file_atomically(folder / "movie.swf", std::string(movie.begin(), movie.end()));
  dialogs.InitDialogEngine(context, support);
  dialogs.LoadDialog(context, "0", support + "page.dfm");
  TPoolTemplate& form = *dialogs.FindDialog("0");
  BindDialog(dialogs, context, "0");

  auto* screen = dynamic_cast<QtDialogScreen*>(&dialogs.Screen());
  ASSERT_NE(screen, nullptr);
  platform::ui::forms::Component& frame = *form.FindComponent("Flash1");
  EXPECT_NE(frame.text("Caption"), "Unable to play Flash movie");
  ASSERT_EQ(form.FlashFrames.count(&frame), 1u);
  ASSERT_TRUE(form.FlashFrames[&frame]->HasPlayer());
  // The frame took the movie's size from its header.
  EXPECT_EQ(frame.integer("Width"), 200);
  EXPECT_EQ(frame.integer("Height"), 150);

  screen->ShowForm(form);
  QWidget* panel = screen->View(form).widget(frame);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window(), 10000));
  // The frame's middle on the screen, read back until the movie's three colours have followed each other. The
  // movie goes round, so they are seen however long the player (in processes of its own) takes to start on a
  // loaded machine; the deadline only bounds a hang.
  const char* tmp = std::getenv("QEL_TEST_TMP");
  const auto shots = std::filesystem::path(tmp ? tmp : "/tmp") / "flash-screen";
  std::filesystem::create_directories(shots);
  std::set<QRgb> seen;
  auto allSeen = [&] { return seen.count(0xff0000) && seen.count(0x0000ff) && seen.count(0x00c000); };
  QElapsedTimer clock;
  clock.start();
  while (!allSeen() && clock.elapsed() < 60000) {
    QTest::qWait(100);
    const QImage window = QGuiApplication::primaryScreen()->grabWindow(panel->window()->winId()).toImage();
    const QRgb middle = window.pixel(panel->geometry().center()) & 0xffffff;
    if (seen.insert(middle).second)
      window.save(QString::fromStdString((shots / ("frame-" + std::to_string(seen.size()) + ".png")).string()));
  }
  EXPECT_TRUE(allSeen()) << ::testing::PrintToString(seen);

  UnbindDialog(dialogs, context, "0");
  EXPECT_EQ(form.FlashFrames.count(&frame), 0u);  // the player is stopped and gone
  screen->HideForm(form);
}

}  // namespace
}  // namespace setup
