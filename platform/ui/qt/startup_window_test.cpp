#include "platform/ui/qt/startup_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <QWindow>

#include "platform/machine/process_token.h"
#include "platform/ui/qt/qt_test_support.h"

namespace platform::ui::qt {
namespace {

namespace pm = platform::machine;

TEST(StartupWindowState, WindowStatesOfTheFirstWindow) {
  struct Case {
    int sw;
    bool onScreen;
    Qt::WindowState state;
    bool activate;
  } cases[] = {
      {pm::kSwHide, false, Qt::WindowNoState, false},
      {pm::kSwShowNormal, true, Qt::WindowNoState, true},
      {pm::kSwShowMinimized, true, Qt::WindowMinimized, true},
      {pm::kSwShowMaximized, true, Qt::WindowMaximized, true},
      {pm::kSwShowNoActivate, true, Qt::WindowNoState, false},
      {pm::kSwShow, true, Qt::WindowNoState, true},
      {pm::kSwMinimize, true, Qt::WindowMinimized, false},
      {pm::kSwShowMinNoActive, true, Qt::WindowMinimized, false},
      {pm::kSwShowNa, true, Qt::WindowNoState, false},
      {10, true, Qt::WindowNoState, true},  // SW_SHOWDEFAULT
  };
  for (const auto& c : cases) {
    const StartupShow show = StartupShowFor(c.sw);
    EXPECT_EQ(show.onScreen, c.onScreen) << c.sw;
    EXPECT_EQ(show.state, c.state) << c.sw;
    EXPECT_EQ(show.activate, c.activate) << c.sw;
  }
}

class StartupWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::UseOffscreenApplication(); }
  void TearDown() override { ArmStartupWindowState(std::nullopt); }
};

TEST_F(StartupWindowTest, OnlyTheFirstTopLevelWindowIsMaximized) {
  ArmStartupWindowState(pm::kSwShowMaximized);
  QWidget first, second;
  QWidget child(&first);  // shown with its window, not a window of its own
  first.show();
  second.show();
  EXPECT_TRUE(first.windowState() & Qt::WindowMaximized);
  EXPECT_FALSE(second.windowState() & Qt::WindowMaximized);
}

TEST_F(StartupWindowTest, AHiddenFirstWindowAppearsWhenShownAgain) {
  ArmStartupWindowState(pm::kSwHide);
  QDialog first;  // a dialog counts as a first window too
  first.show();
  ASSERT_NE(first.windowHandle(), nullptr);
  EXPECT_TRUE(first.isVisible());  // the program's loops see their window
  EXPECT_FALSE(first.windowHandle()->isVisible());
  QWidget second;
  second.show();
  EXPECT_TRUE(second.windowHandle()->isVisible());
  first.hide();
  first.show();
  EXPECT_TRUE(first.windowHandle()->isVisible());
}

TEST_F(StartupWindowTest, WithoutAStartUpStateWindowsShowAsAsked) {
  ArmStartupWindowState(std::nullopt);
  QWidget first;
  first.show();
  EXPECT_TRUE(first.windowHandle()->isVisible());
  EXPECT_EQ(first.windowState(), Qt::WindowNoState);
}

}  // namespace
}  // namespace platform::ui::qt
