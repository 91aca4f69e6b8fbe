#include "setup/controls/tray_icon.h"

#include <gtest/gtest.h>

namespace setup::controls {
namespace {

namespace ui = platform::ui;
namespace forms = platform::ui::forms;

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto area = std::make_unique<ui::RecordingNotificationArea>();
    area_ = area.get();
    ui::setNotificationArea(std::move(area));
    tray_ = std::make_unique<TTrayIcon>("Tray", nullptr, &timers_, "qelstub");
  }
  void TearDown() override {
    tray_.reset();
    ui::setNotificationArea(nullptr);
  }
  const ui::NotifyIconData* Shown() { return area_->icon(tray_->Window(), tray_->NotifyData().uID); }
  std::uint32_t Id() const { return tray_->NotifyData().uID; }

  forms::ManualTimerService timers_;
  ui::RecordingNotificationArea* area_ = nullptr;
  std::unique_ptr<TTrayIcon> tray_;
};

TEST_F(TrayIconTest, StartsHiddenWithTheRecordOfItsWindow) {
  const ui::NotifyIconData& d = tray_->NotifyData();
  EXPECT_EQ(d.cbSize, 488u);
  EXPECT_EQ(d.hWnd, tray_->Window());
  EXPECT_EQ(d.uID, static_cast<std::uint32_t>(tray_->Window()));
  EXPECT_EQ(d.uCallbackMessage, 1025u);
  EXPECT_EQ(d.uFlags, ui::NIF_MESSAGE | ui::NIF_ICON | ui::NIF_TIP);
  EXPECT_EQ(d.tip(), "qelstub");
  EXPECT_EQ(d.uTimeout, 3000u);
  EXPECT_EQ(tray_->text("BalloonFlags"), "bfNone");
  EXPECT_FALSE(tray_->Visible());
  EXPECT_TRUE(area_->calls().empty());  // nothing reaches the shell while hidden

  TTrayIcon untitled("T2", nullptr, &timers_);
  EXPECT_EQ(untitled.NotifyData().uFlags, ui::NIF_MESSAGE | ui::NIF_ICON);
}

TEST_F(TrayIconTest, WithoutIconTheApplicationsIconIsShown) {
  tray_->SetVisible(true);
  ASSERT_NE(Shown(), nullptr);
  EXPECT_EQ(Shown()->hIcon, ui::ApplicationIcon());
  EXPECT_EQ(Shown()->tip(), "qelstub");

  const ui::IconHandle own = ui::CreateIconFromImage({1, 2, 3});
  tray_->SetIcon(own);
  EXPECT_EQ(Shown()->hIcon, own);
  tray_->SetIcons(nullptr);  // no frames: back to Icon
  EXPECT_EQ(Shown()->hIcon, own);
  ui::DestroyIcon(own);
}

TEST_F(TrayIconTest, TextsAreCutAndAnEmptyTipDropsTheTipFlag) {
  struct Case {
    const char* property;
    std::size_t length, kept;
  } cases[] = {{"Hint", 200, 127}, {"BalloonHint", 300, 255}, {"BalloonTitle", 100, 63}, {"Hint", 127, 127}};
  tray_->SetVisible(true);
  for (const Case& c : cases) {
    tray_->set(c.property, std::string(c.length, 'x'));
    EXPECT_EQ(tray_->text(c.property).size(), c.length) << c.property;  // the property keeps it whole
    const ui::NotifyIconData& d = tray_->NotifyData();
    const std::size_t got = std::string(c.property) == "Hint"          ? d.tip().size()
                            : std::string(c.property) == "BalloonHint" ? d.info().size()
                                                                       : d.infoTitle().size();
    EXPECT_EQ(got, c.kept) << c.property;
  }
  EXPECT_EQ(Shown()->tip().size(), 127u);
  tray_->SetHint("");
  EXPECT_EQ(tray_->NotifyData().uFlags & ui::NIF_TIP, 0u);
}

TEST_F(TrayIconTest, ShowBalloonSendsTheInfoWithItsFlagsAndTimeOut) {
  struct Case {
    TBalloonFlags flags;
    std::uint32_t info_flags;
  } cases[] = {{bfNone, 0}, {bfInfo, 1}, {bfWarning, 2}, {bfError, 3}};
  tray_->SetVisible(true);
  tray_->SetBalloonTitle("Setup");
  tray_->SetBalloonHint("Installing");
  tray_->SetBalloonTimeout(30000);
  for (const Case& c : cases) {
    tray_->SetBalloonFlags(c.flags);
    EXPECT_TRUE(tray_->ShowBalloon());
    const auto& call = area_->calls().back();
    EXPECT_EQ(call.command, ui::NIM_MODIFY);
    EXPECT_TRUE(call.data.uFlags & ui::NIF_INFO);
    EXPECT_EQ(call.data.dwInfoFlags, c.info_flags);
    EXPECT_EQ(call.data.uTimeout, 30000u);
    EXPECT_EQ(call.data.info(), "Installing");
    EXPECT_EQ(call.data.infoTitle(), "Setup");
  }
  // The notice went away: later changes do not show it again.
  tray_->HandleTrayMessage(kTrayCallbackMessage, ui::NIN_BALLOONTIMEOUT);
  tray_->SetHint("next");
  EXPECT_EQ(area_->calls().back().data.uFlags & ui::NIF_INFO, 0u);
  tray_->SetVisible(false);
  EXPECT_FALSE(tray_->ShowBalloon());  // no icon, no notice
}

TEST_F(TrayIconTest, RefusedShowAndHideRaiseTheirErrors) {
  area_->setRefusing(true);
  try {
    tray_->SetVisible(true);
    FAIL() << "no error";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Cannot create shell notification icon");
  }
  area_->setRefusing(false);
  // Visible was kept True: hiding now asks the shell to delete an icon it never had.
  EXPECT_THROW(tray_->SetVisible(false), EOutOfResources);
  EXPECT_FALSE(tray_->Visible());
  tray_->SetVisible(true);
  area_->setRefusing(true);
  try {
    tray_->SetVisible(false);
    FAIL() << "no error";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Cannot remove shell notification icon");
  }
}

TEST_F(TrayIconTest, VisibleUnchangedDoesNothingEvenWhenTheShellRefuses) {
  area_->setRefusing(true);
  EXPECT_NO_THROW(tray_->SetVisible(false));
  area_->setRefusing(false);
  tray_->SetVisible(true);
  area_->setRefusing(true);
  const std::size_t calls = area_->calls().size();
  EXPECT_NO_THROW(tray_->SetVisible(true));
  EXPECT_EQ(area_->calls().size(), calls);
}

TEST_F(TrayIconTest, ClicksNeedAPressOnTheIcon) {
  int clicks = 0, doubles = 0;
  std::vector<std::string> mouse;
  tray_->set_handler("OnClick", [&](forms::Component&) { ++clicks; });
  tray_->set_handler("OnDblClick", [&](forms::Component&) { ++doubles; });
  tray_->OnMouseDown = [&](TCustomTrayIcon&, TMouseButton b, unsigned shift, int x, int y) {
    mouse.push_back("down " + std::to_string(static_cast<int>(b)) + " " + std::to_string(shift) + " " +
                    std::to_string(x) + "," + std::to_string(y));
  };
  tray_->OnMouseUp = [&](TCustomTrayIcon&, TMouseButton b, unsigned shift, int, int) {
    mouse.push_back("up " + std::to_string(static_cast<int>(b)) + " " + std::to_string(shift));
  };
  tray_->SetVisible(true);
  const std::intptr_t w = tray_->Window();

  ASSERT_TRUE(area_->inject(w, Id(), ui::WM_LBUTTONUP));  // a release alone is no click
  EXPECT_EQ(clicks, 0);
  area_->inject(w, Id(), ui::WM_LBUTTONDOWN, {5, 7}, ui::kControlKey);
  area_->inject(w, Id(), ui::WM_LBUTTONUP);
  EXPECT_EQ(clicks, 1);
  area_->inject(w, Id(), ui::WM_LBUTTONUP);  // the press was used up
  EXPECT_EQ(clicks, 1);
  for (std::uint32_t m : {ui::WM_LBUTTONDBLCLK, ui::WM_RBUTTONDBLCLK, ui::WM_MBUTTONDBLCLK})
    area_->inject(w, Id(), m);
  EXPECT_EQ(doubles, 3);
  area_->inject(w, Id(), ui::WM_RBUTTONDOWN, {}, ui::kShiftKey);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(mouse[1], "down 0 10 5,7");  // left, Ctrl + left button, the cursor
  EXPECT_EQ(mouse.back(), "down 1 17 0,0");  // right, Shift + right button
  EXPECT_EQ(tray_->HandleTrayMessage(WM_QUERYENDSESSION), 1);
}

TEST_F(TrayIconTest, RightReleasePopsTheMenuUpAtTheCursor) {
  forms::Component form(*forms::ClassRegistry::standard().find("TForm"), "Pool", nullptr);
  forms::Component& menu = form.adopt(
      forms::create_component(*forms::ClassRegistry::standard().find("TPopupMenu"), "Menu", &form, nullptr));
  TTrayIcon tray("Tray2", &form, &timers_);
  tray.set("PopupMenu", "Menu");
  std::vector<ui::Point> popups;
  tray.PopupMenuAt = [&](forms::Component& m, ui::Point at) {
    EXPECT_EQ(&m, &menu);
    popups.push_back(at);
  };
  tray.HandleTrayMessage(kTrayCallbackMessage, ui::WM_RBUTTONUP, {300, 580});
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0], (ui::Point{300, 580}));
  EXPECT_FALSE(menu.boolean("AutoPopup"));
}

TEST_F(TrayIconTest, ComesBackAfterTheTaskbarRestarts) {
  tray_->SetHint("Setup");
  tray_->SetVisible(true);
  area_->restartTaskbar();
  ASSERT_NE(Shown(), nullptr);
  EXPECT_EQ(Shown()->tip(), "Setup");
  tray_->SetVisible(false);
  area_->restartTaskbar();
  EXPECT_EQ(area_->iconCount(), 0u);  // a hidden icon stays away
  tray_->SetVisible(true);
  tray_->HandleTrayMessage(WM_ENDSESSION, 1);
  EXPECT_EQ(area_->iconCount(), 0u);
}

TEST_F(TrayIconTest, AnimationCyclesThroughTheFrames) {
  const std::vector<ui::IconHandle> frames = {ui::CreateIconFromImage({1}), ui::CreateIconFromImage({2}),
                                              ui::CreateIconFromImage({3})};
  int ticks = 0;
  tray_->set_handler("OnAnimate", [&](forms::Component&) { ++ticks; });
  tray_->SetIcons(&frames);
  tray_->SetAnimateInterval(200);
  tray_->SetAnimate(true);
  EXPECT_FALSE(tray_->AnimationRunning());  // not visible yet
  tray_->SetIconIndex(0);
  tray_->SetIconIndex(1);
  tray_->SetVisible(true);
  EXPECT_TRUE(tray_->AnimationRunning());
  EXPECT_EQ(Shown()->hIcon, frames[1]);  // an animation keeps its frame instead of the fallback
  std::vector<ui::IconHandle> seen;
  for (int i = 0; i < 3; ++i) {
    timers_.advance(200);
    seen.push_back(Shown()->hIcon);
  }
  EXPECT_EQ(seen, (std::vector<ui::IconHandle>{frames[2], frames[0], frames[1]}));
  EXPECT_EQ(ticks, 3);
  tray_->SetAnimate(false);
  EXPECT_FALSE(tray_->AnimationRunning());
  EXPECT_EQ(tray_->Icon(), frames[1]);  // the frame shown becomes the static icon
  tray_->SetVisible(false);
  for (ui::IconHandle h : frames) ui::DestroyIcon(h);
}

}  // namespace
}  // namespace setup::controls
