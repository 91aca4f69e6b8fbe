#include "setup/dialogs/screen/qt_balloon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "platform/machine/test_support.h"
#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/text_form.h"
#include "platform/ui/taskbar_geometry.h"
#include "platform/ui/testing/private_display.h"
#include "setup/controls/sx_tray_icon.h"

namespace setup {
namespace {

namespace forms = platform::ui::forms;
namespace ui = platform::ui;
using controls::TSxBalloonManager;

// A tray icon's balloon drawn on a private X display: the window is a frameless topmost tool window cut to the
// rounded body and the tail; its picture (QEL_SCREENSHOTS) shows the tail in the tooltip colour and the corners
// outside the region; a click on the close button closes it.
TEST(QtBalloon, DrawnWithItsTailOnAPrivateDisplay) {
  ui::testing::PrivateDisplay x;
  if (!x.ready()) GTEST_SKIP() << "Xvfb is needed (tools/install-deps)";
  ASSERT_EQ(QApplication::instance(), nullptr);
  const char* tmp = std::getenv("QEL_TEST_TMP");
  const auto shots = std::filesystem::path(tmp ? tmp : "/tmp") / ("balloon-shots-" + std::to_string(::getpid()));
  std::filesystem::remove_all(shots);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::setenv("QEL_SCREENSHOTS", shots.c_str(), 1);
  static int argc = 1;
  static char name[] = "qt_balloon_test";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  platform::machine::TestMachine machine;  // Windows 7
  ui::setNotificationArea(std::make_unique<ui::RecordingNotificationArea>());
  ui::DesktopTaskbar desktop;
  desktop.screen = {0, 0, 1024, 768};
  desktop.workArea = {0, 0, 1024, 738};
  desktop.window = 1;
  desktop.windowRect = desktop.appBarRect = {0, 738, 1024, 768};
  desktop.trayRect = {900, 738, 1024, 768};
  ui::setTaskbarGeometry(std::make_unique<ui::FixedTaskbarGeometry>(desktop));
  forms::ManualTimerService timers;
  QtBalloonScreen screen(&timers);
  TSxBalloonManager::Instance().SetScreen(&screen);
  {
    auto owner = forms::load_form(forms::parse_text_form("object Owner: TForm\r\nend\r\n")).form;
    auto& icon = static_cast<controls::TSxTrayIcon&>(
        owner->adopt(std::make_unique<controls::TSxTrayIcon>("TrayEx", owner.get())));
    icon.set_boolean("UseOwnInfo", true);
    icon.set_boolean("FadeEffect", false);
    icon.set("InfoTitle", "Setup");
    icon.set("InfoText", "The files were copied & registered.");
    icon.SetInfoFlags(controls::niifInfo);
    icon.ShowBalloon();
    controls::TSxBalloonForm* balloon = TSxBalloonManager::Instance().Current();
    ASSERT_NE(balloon, nullptr);
    const controls::BalloonLayout layout = balloon->Layout();
    ASSERT_EQ(layout.direction, 1);  // above the icon's place, tail at the bottom right
    QApplication::processEvents();

    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) window = w;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window->geometry(), QRect(layout.bounds.left, layout.bounds.top, layout.width(), layout.height()));
    const int w = layout.width(), h = layout.height();
    const QPoint in_tail(w - 22, h - 12), below_body(10, h - 5);
    EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));  // the rounded corner
    EXPECT_TRUE(window->mask().contains(in_tail));
    EXPECT_FALSE(window->mask().contains(below_body));

    const QImage shot(QString::fromStdString((shots / "001-balloon.png").string()));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixelColor(in_tail), QColor(255, 255, 225));  // the tooltip colour fills the tail
    EXPECT_EQ(shot.pixelColor(below_body), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(w / 2, 0), QColor(Qt::black));  // the frame along the region

    const QPoint close(balloon->Child("imgClose").integer("Left") + 7, balloon->Child("imgClose").integer("Top") + 7);
    QTest::mouseClick(window, Qt::LeftButton, {}, close);
    EXPECT_EQ(TSxBalloonManager::Instance().Current(), nullptr);
    EXPECT_FALSE(window->isVisible());
  }
  TSxBalloonManager::Instance().SetScreen(nullptr);
  ui::setTaskbarGeometry(nullptr);
  ui::setNotificationArea(nullptr);
  if (!std::getenv("QEL_KEEP_SCREENSHOTS")) std::filesystem::remove_all(shots);
}

}  // namespace
}  // namespace setup
