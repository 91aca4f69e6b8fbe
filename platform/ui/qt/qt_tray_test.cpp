#include "platform/ui/qt/qt_tray.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/qt/qt_test_support.h"
#include "platform/ui/testing/private_display.h"

// Under AddressSanitizer: the tray tests make their application on an X display, where Qt makes its shared GL
// context and Mesa's driver keeps a table it allocated once (tools/lsan.supp names it). The driver has no frame
// pointers, so only the slow unwinder's stacks reach the frame the suppression names; this program takes it.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace platform::ui::qt {
namespace {

NotifyIconData Record(std::intptr_t window, std::uint32_t flags) {
  NotifyIconData d;
  d.hWnd = window;
  d.uID = 1;
  d.uFlags = flags;
  d.uCallbackMessage = 1025;
  d.hIcon = ApplicationIcon();
  return d;
}

// Pumps Qt's events until `done` or about `ms` milliseconds passed.
bool WaitFor(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    QTest::qWait(50);
  }
  return done();
}

TEST(QtNotificationAreaOffscreen, ActivationsAndBalloonsComeBackAsTheShellsMessages) {
  testing::UseOffscreenApplication();
  QtNotificationArea area;
  const std::intptr_t w = AllocateMessageWindow();
  std::vector<std::uint32_t> events;
  area.setSink(w, 1, [&](const NotifyCallback& c) {
    EXPECT_EQ(c.message, 1025u);
    events.push_back(c.event);
  });
  NotifyIconData d = Record(w, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  d.setTip("Caf\xE9 setup");
  ASSERT_TRUE(area.notify(NIM_ADD, d));
  EXPECT_FALSE(area.notify(NIM_ADD, d));
  QSystemTrayIcon* icon = area.trayIcon(w, 1);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->toolTip(), QString::fromUtf8("Caf\xC3\xA9 setup"));
  EXPECT_FALSE(icon->icon().isNull());  // the application's picture

  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    std::vector<std::uint32_t> events;
  } cases[] = {
      {QSystemTrayIcon::Trigger, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {QSystemTrayIcon::DoubleClick, {WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
      {QSystemTrayIcon::Context, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
      {QSystemTrayIcon::MiddleClick, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
  };
  for (const Case& c : cases) {
    events.clear();
    emit icon->activated(c.reason);
    EXPECT_EQ(events, c.events) << c.reason;
  }

  // A balloon: shown, then clicked; a second one runs out.
  events.clear();
  NotifyIconData balloon = Record(w, NIF_INFO);
  balloon.setInfo("Copying files");
  balloon.setInfoTitle("Setup");
  balloon.uTimeout = 60000;
  balloon.dwInfoFlags = NIIF_WARNING;
  ASSERT_TRUE(area.notify(NIM_MODIFY, balloon));
  EXPECT_EQ(events, (std::vector<std::uint32_t>{NIN_BALLOONSHOW}));
  emit icon->messageClicked();
  EXPECT_EQ(events.back(), NIN_BALLOONUSERCLICK);
  emit icon->messageClicked();  // no balloon up any more
  EXPECT_EQ(events.size(), 2u);
  balloon.uTimeout = 100;
  ASSERT_TRUE(area.notify(NIM_MODIFY, balloon));
  EXPECT_TRUE(WaitFor([&] { return events.back() == NIN_BALLOONTIMEOUT; }, 3000));
  // A balloon replaced by the next is hidden first.
  balloon.uTimeout = 60000;
  area.notify(NIM_MODIFY, balloon);
  area.notify(NIM_MODIFY, balloon);
  EXPECT_EQ(std::vector<std::uint32_t>(events.end() - 3, events.end()),
            (std::vector<std::uint32_t>{NIN_BALLOONSHOW, NIN_BALLOONHIDE, NIN_BALLOONSHOW}));

  // Without NIF_MESSAGE nothing is sent; a deleted icon is gone.
  ASSERT_TRUE(area.notify(NIM_DELETE, d));
  EXPECT_EQ(area.trayIcon(w, 1), nullptr);
  EXPECT_FALSE(area.notify(NIM_MODIFY, d));
  NotifyIconData silent = Record(w, NIF_ICON);
  ASSERT_TRUE(area.notify(NIM_ADD, silent));
  events.clear();
  emit area.trayIcon(w, 1)->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(events.empty());
}

using platform::ui::testing::Trayer;

// A private display with trayer's tray on it, and the application on that display.
class QtNotificationAreaOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display_.ready()) GTEST_SKIP() << "no Xvfb";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    trayer = std::make_unique<Trayer>();
    if (!trayer->started()) GTEST_SKIP() << "no trayer";
    EnsureApplication();
  }
  void TearDown() override {
    trayer.reset();
    delete qApp;  // the display's connection closes before the display goes
  }
  platform::ui::testing::PrivateDisplay display_;
  std::unique_ptr<Trayer> trayer;
};

TEST_F(QtNotificationAreaOnDisplay, DocksInTheTrayAndComesBackWhenTheTrayRestarts) {
  {
    QtNotificationArea area;
    const std::intptr_t w = AllocateMessageWindow();
    int created = 0;
    area.subscribeTaskbarCreated([&] {
      ++created;
      EXPECT_TRUE(area.notify(NIM_ADD, Record(w, NIF_MESSAGE | NIF_ICON)));
    });
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    WaitFor([&] { return created > 0; }, 1500);  // a tray that came after the area was made
    if (created == 0) {
      ASSERT_TRUE(area.notify(NIM_ADD, Record(w, NIF_MESSAGE | NIF_ICON)));
    }
    Rect r;
    ASSERT_TRUE(WaitFor([&] { return area.iconRect(w, 1, r); }, 10000));
    EXPECT_FALSE(r.empty());
    Rect tray;
    ASSERT_TRUE(area.areaRect(tray));
    EXPECT_LE(tray.left, r.left);  // the area holds the icon
    EXPECT_GE(tray.right, r.right);
    EXPECT_LE(tray.top, r.top);
    EXPECT_GE(tray.bottom, r.bottom);

    const int before = created;
    trayer->stop();
    ASSERT_TRUE(WaitFor([&] { return area.trayIcon(w, 1) == nullptr; }, 5000));  // the tray took it away
    trayer = std::make_unique<Trayer>();
    ASSERT_TRUE(WaitFor([&] { return created == before + 1; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return area.iconRect(w, 1, r); }, 10000));
    EXPECT_FALSE(r.empty());
  }
}

// A balloon asked for the moment its icon is added (as "System Tray" and a notice right after it do) waits until
// the tray has taken the icon in, and then points at the icon, not at the screen's corner where the icon's window
// was before.
TEST_F(QtNotificationAreaOnDisplay, TheBalloonOfANewIconPointsAtTheIcon) {
  {
    QtNotificationArea area;
    ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    const std::intptr_t w = AllocateMessageWindow();
    // Where the balloon stands when it is shown (a busy program may not let Qt move it for a while).
    std::vector<std::uint32_t> events;
    std::optional<QRect> tip;
    area.setSink(w, 1, [&](const NotifyCallback& c) {
      events.push_back(c.event);
      if (c.event != NIN_BALLOONSHOW) return;
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QBalloonTip") && window->isVisible()) tip = window->geometry();
    });
    ASSERT_TRUE(area.notify(NIM_ADD, Record(w, NIF_MESSAGE | NIF_ICON)));
    NotifyIconData balloon = Record(w, NIF_INFO);
    balloon.setInfo("The files are copied.");
    balloon.setInfoTitle("Setup");
    balloon.uTimeout = 60000;
    ASSERT_TRUE(area.notify(NIM_MODIFY, balloon));
    ASSERT_TRUE(WaitFor([&] { return !events.empty(); }, 5000)) << "no balloon shown";
    EXPECT_EQ(events, (std::vector<std::uint32_t>{NIN_BALLOONSHOW}));
    ASSERT_TRUE(tip) << "no balloon on the screen when it was announced";
    // The icon where the tray shows it.
    Rect r;
    ASSERT_TRUE(WaitFor([&] { return area.iconRect(w, 1, r) && (r.left != 0 || r.top != 0); }, 5000));
    const QPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The balloon's tail ends at the icon's centre: the balloon reaches to within a few pixels of it.
    const int dx = std::max({tip->left() - centre.x(), 0, centre.x() - tip->right()});
    const int dy = std::max({tip->top() - centre.y(), 0, centre.y() - tip->bottom()});
    EXPECT_LE(std::max(dx, dy), 4) << "balloon at " << tip->x() << "," << tip->y() << " " << tip->width() << "x"
                                   << tip->height() << ", icon centre " << centre.x() << "," << centre.y();
    ASSERT_TRUE(area.notify(NIM_DELETE, Record(w, 0)));
    QTest::qWait(100);
  }
}

}  // namespace
}  // namespace platform::ui::qt
