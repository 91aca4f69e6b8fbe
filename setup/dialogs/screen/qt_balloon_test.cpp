#include "setup/dialogs/screen/qt_balloon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <xcb/xcb.h>

#include <chrono>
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

// A program's window on a private display, with the balloon pointing at it: moving the window closes the
// balloon, and so does destroying it.
TEST(QtBalloon, ClosesWhenTheWindowItPointsAtMovesOrGoes) {
  ui::testing::PrivateDisplay x;
  if (!x.ready()) GTEST_SKIP() << "Xvfb is needed (tools/install-deps)";
  ASSERT_EQ(QApplication::instance(), nullptr);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char name[] = "qt_balloon_test";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  platform::machine::TestMachine machine;
  ui::setNotificationArea(std::make_unique<ui::RecordingNotificationArea>());

  // The other program: its own connection and a plain top-level window at (100, 100), 200 x 50.
  xcb_connection_t* other = xcb_connect(x.name().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(other));
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
  auto open_window = [&] {
    const xcb_window_t w = xcb_generate_id(other);
    xcb_create_window(other, XCB_COPY_FROM_PARENT, w, screen->root, 100, 100, 200, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(other, w);
    std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));  // the server has it
    return w;
  };
  auto closes = [] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (TSxBalloonManager::Instance().Current() && std::chrono::steady_clock::now() < until) {
      QApplication::processEvents();
      QThread::msleep(5);
    }
    return TSxBalloonManager::Instance().Current() == nullptr;
  };

  forms::ManualTimerService timers;
  QtBalloonScreen balloons(&timers);
  TSxBalloonManager::Instance().SetScreen(&balloons);
  // A failed check leaves no balloon behind the application.
  struct Restore {
    xcb_connection_t* other;
    ~Restore() {
      TSxBalloonManager::Instance().SetScreen(nullptr);
      xcb_disconnect(other);
      ui::setNotificationArea(nullptr);
    }
  } restore{other};
  controls::BalloonAnchor anchor;
  anchor.rect = {150, 110, 250, 140};
  for (const char* change : {"move", "destroy"}) {
    SCOPED_TRACE(change);
    const xcb_window_t w = open_window();
    ASSERT_TRUE(controls::ShowBalloonAt("Setup", "Look here", controls::niifInfo, 0,
                                        controls::DefaultBalloonClientFormClass, false, 255, 60, anchor));
    ASSERT_NE(TSxBalloonManager::Instance().Current(), nullptr);
    EXPECT_EQ(TSxBalloonManager::Instance().Current()->WatchedWindow(), static_cast<std::intptr_t>(w));
    // Nothing has happened to the window: the balloon stays.
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      QThread::msleep(5);
    }
    ASSERT_NE(TSxBalloonManager::Instance().Current(), nullptr);
    const bool move = std::string(change) == "move";
    if (move) {
      const std::uint32_t to[] = {300, 200};
      xcb_configure_window(other, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
    } else {
      xcb_destroy_window(other, w);
    }
    xcb_flush(other);
    EXPECT_TRUE(closes());
    if (move) xcb_destroy_window(other, w);  // the next round gets a new window in the old place
  }
}

}  // namespace
}  // namespace setup
