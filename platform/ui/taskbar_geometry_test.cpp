#include "platform/ui/taskbar_geometry.h"

#include <gtest/gtest.h>

#include "platform/machine/test_support.h"

namespace platform::ui {
namespace {

namespace pm = platform::machine;

pm::Profile WithOs(std::uint32_t platform_id, std::uint32_t major, std::uint32_t minor) {
  pm::Profile p;
  p.os.platformId = platform_id;
  p.os.major = major;
  p.os.minor = minor;
  p.screenWidth = 1024;
  p.screenHeight = 768;
  return p;
}

// A 1024 x 768 screen with a 30-pixel taskbar on `edge` and its notification area at its far end.
DesktopTaskbar Desktop(int edge) {
  DesktopTaskbar d;
  d.screen = {0, 0, 1024, 768};
  d.window = 77;
  d.edge = edge;
  switch (edge) {
    case ABE_LEFT: d.windowRect = {0, 0, 30, 768}; d.trayRect = {0, 600, 30, 768}; break;
    case ABE_TOP: d.windowRect = {0, 0, 1024, 30}; d.trayRect = {900, 0, 1024, 30}; break;
    case ABE_RIGHT: d.windowRect = {994, 0, 1024, 768}; d.trayRect = {994, 600, 1024, 768}; break;
    default: d.windowRect = {0, 738, 1024, 768}; d.trayRect = {900, 738, 1024, 768}; break;
  }
  d.appBarRect = d.windowRect;
  d.workArea = d.screen;
  return d;
}

class TaskbarGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setNotificationArea(std::make_unique<RecordingNotificationArea>());
  }
  void TearDown() override {
    setTaskbarGeometry(nullptr);
    setNotificationArea(nullptr);
  }
  FixedTaskbarGeometry& Install(const DesktopTaskbar& d) {
    auto g = std::make_unique<FixedTaskbarGeometry>(d);
    FixedTaskbarGeometry& ref = *g;
    setTaskbarGeometry(std::move(g));
    return ref;
  }
  RecordingNotificationArea& Area() { return static_cast<RecordingNotificationArea&>(notificationArea()); }
};

TEST_F(TaskbarGeometryTest, WorkAreaLosesTheSideOfATaskbarThatMayCoverWindows) {
  struct Case {
    int edge;
    bool on_top, auto_hide;
    Rect expected;
  } cases[] = {
      {ABE_BOTTOM, true, false, {0, 0, 1024, 768}},  // the system's area already leaves it out
      {ABE_BOTTOM, true, true, {0, 0, 1024, 738}},   {ABE_BOTTOM, false, false, {0, 0, 1024, 738}},
      {ABE_TOP, false, false, {0, 30, 1024, 768}},   {ABE_LEFT, true, true, {30, 0, 1024, 768}},
      {ABE_RIGHT, false, true, {0, 0, 994, 768}},
  };
  for (const Case& c : cases) {
    DesktopTaskbar d = Desktop(c.edge);
    d.alwaysOnTop = c.on_top;
    d.autoHide = c.auto_hide;
    Install(d);
    EXPECT_EQ(GetWorkArea(), c.expected) << "edge " << c.edge << " on top " << c.on_top << " hide " << c.auto_hide;
    EXPECT_EQ(GetTaskbarEdge(), c.edge);
    EXPECT_EQ(IsTaskbarAutoHide(), c.auto_hide);
  }
}

TEST_F(TaskbarGeometryTest, WithoutATaskbarTheEdgeIsTheBottomAndTheWorkAreaTheSystems) {
  pm::TestMachine machine(WithOs(2, 6, 1));
  setTaskbarGeometry(nullptr);
  // No display in the environment of this check: the profile's screen.
  DesktopTaskbar d = FixedTaskbarGeometry::ProfileDesktop();
  EXPECT_EQ(d.screen, (Rect{0, 0, 1024, 768}));
  d.edge = ABE_LEFT;  // no window: the edge is not asked
  d.autoHide = true;
  Install(d);
  EXPECT_EQ(FindTaskbarWindow(), 0);
  EXPECT_EQ(GetTaskbarEdge(), ABE_BOTTOM);
  EXPECT_FALSE(IsTaskbarAutoHide());
  EXPECT_EQ(GetWorkArea(), (Rect{0, 0, 1024, 768}));
  EXPECT_FALSE(IsAutoHideTaskbarHidden(true));
}

TEST_F(TaskbarGeometryTest, TrayIconRectangle) {
  struct Case {
    const char* what;
    std::uint32_t platform_id, major, minor;
    int edge;
    bool icon_known, exact, found;
    Rect expected;
  } cases[] = {
      {"known icon, NT", 2, 5, 0, ABE_BOTTOM, true, true, true, {950, 745, 966, 761}},
      {"unknown, exact", 2, 6, 1, ABE_BOTTOM, false, true, false, {}},
      {"XP box, bottom", 2, 5, 1, ABE_BOTTOM, false, false, true, {901, 745, 918, 761}},
      {"XP box, top", 2, 6, 1, ABE_TOP, false, false, true, {901, 7, 918, 23}},
      {"XP box, left", 2, 6, 1, ABE_LEFT, false, false, true, {7, 602, 23, 618}},
      {"XP box, right", 2, 6, 1, ABE_RIGHT, false, false, true, {1001, 602, 1017, 618}},
      {"Windows 2000: no box", 2, 5, 0, ABE_BOTTOM, false, false, false, {}},
      {"Windows 98: the toolbar is not read", 1, 4, 10, ABE_BOTTOM, true, false, false, {}},
  };
  for (const Case& c : cases) {
    pm::TestMachine machine(WithOs(c.platform_id, c.major, c.minor));
    Install(Desktop(c.edge));
    setNotificationArea(std::make_unique<RecordingNotificationArea>());
    if (c.icon_known) {
      NotifyIconData shown;
      shown.hWnd = 5;
      ASSERT_TRUE(ShellNotifyIcon(NIM_ADD, shown));
      Area().setIconRect(5, 0, {950, 745, 966, 761});
    }
    Rect r{1, 2, 3, 4};
    EXPECT_EQ(FindTrayIconRect(5, 0, c.exact, r), c.found) << c.what;
    EXPECT_EQ(r, c.expected) << c.what;
  }
}

TEST_F(TaskbarGeometryTest, NoNotificationAreaFindsNothingAndThePointIsOutside) {
  pm::TestMachine machine(WithOs(2, 6, 1));
  DesktopTaskbar d = Desktop(ABE_BOTTOM);
  d.trayRect = {};
  Install(d);
  Rect r;
  EXPECT_FALSE(FindTrayIconRect(5, 0, false, r));
  EXPECT_TRUE(r.empty());
  EXPECT_FALSE(IsInNotificationArea({950, 750}));
  // The notification service's area counts before the display's.
  Area().setAreaRect({800, 740, 1000, 768});
  EXPECT_TRUE(IsInNotificationArea({850, 750}));
  EXPECT_FALSE(IsInNotificationArea({799, 750}));
  EXPECT_TRUE(FindTrayIconRect(5, 0, false, r));
  EXPECT_EQ(r, (Rect{801, 746, 818, 762}));
}

TEST_F(TaskbarGeometryTest, AHiddenTaskbarIsCalledOutByTheCursorAndWaitedFor) {
  DesktopTaskbar d = Desktop(ABE_BOTTOM);
  d.autoHide = true;
  d.windowRect = {0, 766, 1024, 796};  // slid down: two pixels show
  FixedTaskbarGeometry& g = Install(d);
  g.moveCursor({300, 100});
  g.onCursorMoved = [](FixedTaskbarGeometry& self) {
    if (self.cursor().y >= self.desktop().windowRect.top) self.desktop().windowRect = self.desktop().appBarRect;
  };
  EXPECT_TRUE(IsAutoHideTaskbarHidden(false));
  WaitForAutoHideTaskbar();
  ASSERT_EQ(g.cursorMoves().size(), 2u);
  EXPECT_EQ(g.cursorMoves()[1], (Point{300, 766}));  // onto the bar, the other coordinate kept
  EXPECT_FALSE(IsAutoHideTaskbarHidden(false));

  // A left bar takes the cursor to its left side.
  DesktopTaskbar left = Desktop(ABE_LEFT);
  left.autoHide = true;
  left.windowRect = {-28, 0, 2, 768};
  FixedTaskbarGeometry& g2 = Install(left);
  g2.moveCursor({500, 400});
  EXPECT_TRUE(IsAutoHideTaskbarHidden(true));
  EXPECT_EQ(g2.cursorMoves().back(), (Point{-28, 400}));
}

}  // namespace
}  // namespace platform::ui
