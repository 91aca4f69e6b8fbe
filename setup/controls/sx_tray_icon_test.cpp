#include "setup/controls/sx_tray_icon.h"

#include <gtest/gtest.h>

#include "platform/machine/test_support.h"
#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/text_form.h"
#include "platform/ui/taskbar_geometry.h"
#include "setup/controls/balloon_images.h"

namespace setup::controls {
namespace {

namespace forms = platform::ui::forms;
namespace pm = platform::machine;
namespace ui = platform::ui;

pm::Profile Os(std::uint32_t platform_id, std::uint32_t major, std::uint32_t minor) {
  pm::Profile p;
  p.os.platformId = platform_id;
  p.os.major = major;
  p.os.minor = minor;
  return p;
}
const pm::Profile kWindows7 = Os(2, 6, 1);
const pm::Profile kWindows98 = Os(1, 4, 10);

// A 1024 x 768 desktop with a 30-pixel taskbar at the bottom and its notification area at the right.
ui::DesktopTaskbar Desktop() {
  ui::DesktopTaskbar d;
  d.screen = {0, 0, 1024, 768};
  d.workArea = {0, 0, 1024, 738};
  d.window = 77;
  d.windowRect = d.appBarRect = {0, 738, 1024, 768};
  d.edge = ui::ABE_BOTTOM;
  d.trayRect = {900, 738, 1024, 768};
  return d;
}

class SxTrayIconTest : public ::testing::Test {
 protected:
  explicit SxTrayIconTest(const pm::Profile& profile = kWindows7) : machine_(profile) {
    ui::setNotificationArea(std::make_unique<ui::RecordingNotificationArea>());
    ui::setTaskbarGeometry(std::make_unique<ui::FixedTaskbarGeometry>(Desktop()));
    TSxBalloonManager::Instance().SetScreen(&screen_);
    form_ = std::move(forms::load_form(forms::parse_text_form("object Owner: TForm\r\nend\r\n")).form);
    icon_ = static_cast<TSxTrayIcon*>(&form_->adopt(std::make_unique<TSxTrayIcon>("TrayEx", form_.get())));
    for (const char* event : {"OnClick", "OnDblClick", "OnBalloonShow", "OnBalloonHide", "OnBalloonTimeout",
                              "OnBalloonUserClick"})
      icon_->set_handler(event, [this, event](forms::Component&) { events_.push_back(event); });
  }
  ~SxTrayIconTest() override {
    form_.reset();
    TSxBalloonManager::Instance().SetScreen(nullptr);
    ui::setTaskbarGeometry(nullptr);
    ui::setNotificationArea(nullptr);
  }
  ui::RecordingNotificationArea& Shell() { return static_cast<ui::RecordingNotificationArea&>(ui::notificationArea()); }
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const auto& c : Shell().calls())
      out.push_back(std::string(c.command == ui::NIM_ADD ? "add" : c.command == ui::NIM_MODIFY ? "modify" : "delete") +
                    (c.accepted ? "" : " refused"));
    return out;
  }
  std::vector<std::string> Shows() {
    std::vector<std::string> out;
    for (const std::string& line : screen_.lines())
      if (line.rfind("show", 0) == 0) out.push_back(line);
    return out;
  }

  pm::TestMachine machine_;
  forms::ManualTimerService timers_;
  HeadlessBalloonScreen screen_{&timers_};
  std::unique_ptr<forms::Component> form_;
  TSxTrayIcon* icon_ = nullptr;
  std::vector<std::string> events_;
};

TEST_F(SxTrayIconTest, DefaultsAndTheRecordTheShellGets) {
  EXPECT_EQ(icon_->integer("InfoTimeout"), 10000);
  EXPECT_TRUE(icon_->boolean("FadeEffect"));
  EXPECT_FALSE(icon_->boolean("UseOwnInfo"));
  EXPECT_FALSE(icon_->boolean("ShowDesignTime"));
  EXPECT_FALSE(icon_->Active());
  EXPECT_EQ(icon_->InfoFlags(), niifNone);
  EXPECT_TRUE(Shell().calls().empty());  // nothing reaches the shell before Active

  icon_->set("Tip", std::string(200, 't'));  // not active: the update is refused
  icon_->SetActive(true);
  icon_->SetActive(true);  // unchanged: nothing
  const ui::NotifyIconData* shown = Shell().icon(icon_->Window(), 0);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->cbSize, 488u);
  EXPECT_EQ(shown->uCallbackMessage, 45146u);
  EXPECT_EQ(shown->uFlags, ui::NIF_MESSAGE | ui::NIF_ICON | ui::NIF_TIP);
  EXPECT_EQ(shown->tip(), std::string(127, 't'));

  icon_->set("InfoTitle", "Setup");  // a new title updates the icon, the text is only kept
  icon_->set("InfoText", "Done");
  icon_->SetActive(false);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"modify refused", "add", "modify", "delete"}));
}

TEST_F(SxTrayIconTest, OnFailIsAskedOncePerFailureAndRetriesWhenTold) {
  Shell().setRefusing(true);
  int asked = 0;
  icon_->OnFail = [&](TSxTrayIcon&, bool&) { ++asked; };
  icon_->SetActive(true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Shell().calls().size(), 1u);

  // A handler that asks twice for a retry gets the call three times.
  asked = 0;
  icon_->OnFail = [&](TSxTrayIcon&, bool& retry) {
    EXPECT_FALSE(retry);  // handed over False each time
    retry = ++asked < 3;
  };
  Shell().clear();
  icon_->set("Tip", "again");
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"modify refused", "modify refused", "modify refused"}));
  // Without a handler a failure is only ignored.
  icon_->OnFail = nullptr;
  Shell().setRefusing(false);
  icon_->SetActive(false);
  EXPECT_EQ(Calls().back(), "delete refused");  // the add never went through
}

TEST_F(SxTrayIconTest, MessagesOfTheIconsWindow) {
  forms::Component& menu = form_->adopt(forms::create_component(*forms::ClassRegistry::standard().find("TPopupMenu"),
                                                                "Popup", form_.get(), nullptr));
  for (const char* name : {"Plain", "Chosen"}) {
    forms::Component& item = form_->adopt(
        forms::create_component(*forms::ClassRegistry::standard().find("TMenuItem"), name, form_.get(), nullptr));
    item.set_parent(&menu);
    item.set_boolean("Default", std::string(name) == "Chosen");
    item.set_handler("OnClick", [this, name](forms::Component&) { events_.push_back(std::string("menu ") + name); });
  }
  icon_->set("PopupMenu", "Popup");
  std::vector<std::string> popped;
  icon_->PopupMenuAt = [&](forms::Component& m, Point at) {
    popped.push_back(m.name() + " " + std::to_string(at.x) + "," + std::to_string(at.y));
  };
  std::vector<std::string> mouse;
  icon_->OnMouseDown = [&](TSxTrayIcon&, MouseButton b, unsigned shift, Point) {
    mouse.push_back("down " + std::to_string(static_cast<int>(b)) + " " + std::to_string(shift));
  };
  icon_->OnMouseUp = [&](TSxTrayIcon&, MouseButton b, unsigned, Point) {
    mouse.push_back("up " + std::to_string(static_cast<int>(b)));
  };
  icon_->SetActive(true);
  const auto w = icon_->Window();
  Shell().inject(w, 0, ui::WM_LBUTTONUP);  // a release without a press is no click
  Shell().inject(w, 0, ui::WM_LBUTTONDOWN, {}, ui::kShiftKey);
  Shell().inject(w, 0, ui::WM_LBUTTONUP);
  Shell().inject(w, 0, ui::WM_LBUTTONDBLCLK);
  Shell().inject(w, 0, ui::WM_RBUTTONDOWN);
  Shell().inject(w, 0, ui::WM_RBUTTONUP, {950, 750});
  for (std::uint32_t notice : {ui::NIN_BALLOONSHOW, ui::NIN_BALLOONHIDE, ui::NIN_BALLOONTIMEOUT,
                               ui::NIN_BALLOONUSERCLICK})
    Shell().inject(w, 0, notice);
  EXPECT_EQ(events_, (std::vector<std::string>{"OnClick", "menu Chosen", "OnDblClick", "OnBalloonShow",
                                               "OnBalloonHide", "OnBalloonTimeout", "OnBalloonUserClick"}));
  EXPECT_EQ(mouse, (std::vector<std::string>{"up 0", "down 0 1", "up 0", "down 1 0", "up 1"}));
  EXPECT_EQ(popped, (std::vector<std::string>{"Popup 950,750"}));

  // The taskbar comes back: an active icon is added again.
  Shell().restartTaskbar();
  EXPECT_NE(Shell().icon(w, 0), nullptr);
}

TEST_F(SxTrayIconTest, TheSystemsBalloonCarriesTheNoticeInTheRecord) {
  icon_->SetActive(true);
  struct Case {
    TSxTrayIconInfoFlags kind;
    std::uint32_t flags;
  } cases[] = {{niifError, 3}, {niifInfo, 1}, {niifNone, 0}, {niifWarning, 2}, {niifApplication, 1}};
  for (const Case& c : cases) {
    icon_->ShowBalloonEx(std::string(255, 'x'), std::string(70, 'T'), 0, DefaultBalloonClientFormClass, c.kind);
    EXPECT_FALSE(icon_->LastBalloonDrawn());
    const ui::NotifyIconData& last = Shell().calls().back().data;
    EXPECT_EQ(last.uFlags, ui::NIF_INFO);
    EXPECT_EQ(last.dwInfoFlags, c.flags);
    EXPECT_EQ(last.info(), std::string(255, 'x'));
    EXPECT_EQ(last.infoTitle(), std::string(63, 'T'));
    EXPECT_EQ(last.uTimeout, 10000u);
  }
  EXPECT_TRUE(Shows().empty());
  // HideBalloon sends the empty notice.
  icon_->HideBalloon(true);
  EXPECT_EQ(Shell().calls().back().data.info(), "");
  EXPECT_EQ(Shell().calls().back().data.dwInfoFlags, 0u);
}

TEST_F(SxTrayIconTest, WhenTheBalloonIsDrawn) {
  icon_->SetActive(true);
  struct Case {
    const char* what;
    bool own;
    std::size_t length;
    bool client;
    bool drawn;
  } cases[] = {
      {"255 characters", false, 255, false, false},
      {"300 characters", false, 300, false, true},
      {"UseOwnInfo", true, 10, false, true},
      {"a client form", false, 10, true, true},
  };
  for (const Case& c : cases) {
    icon_->set_boolean("UseOwnInfo", c.own);
    BalloonClientFormClass client;
    if (c.client) client = [](TSxBalloonForm& b) { return std::make_unique<TSxBalloonClientForm>(&b, 40, 20); };
    icon_->ShowBalloonEx(std::string(c.length, 'a'), "T", 0, client, niifInfo);
    EXPECT_EQ(icon_->LastBalloonDrawn(), c.drawn) << c.what;
    EXPECT_EQ(TSxBalloonManager::Instance().Current() != nullptr, c.drawn) << c.what;
    TSxBalloonManager::Instance().CloseCurrentBalloon(true);
  }
}

class Windows98TrayIcon : public SxTrayIconTest {
 protected:
  Windows98TrayIcon() : SxTrayIconTest(kWindows98) {}
};

// The engine's case: the never-active TrayEx on Windows 98 draws its balloon in the corner of the work area.
TEST_F(Windows98TrayIcon, DrawsInTheCornerWithoutTailAndDropsASecondOne) {
  icon_->set("InfoTitle", "Setup & more");
  icon_->set("InfoText", "Files were copied & registered.");
  icon_->SetInfoFlags(niifWarning);
  icon_->set_integer("InfoTimeout", 2000);
  Shell().clear();
  icon_->ShowBalloon();
  EXPECT_TRUE(icon_->LastBalloonDrawn());
  EXPECT_TRUE(Shell().calls().empty());  // the 9x family has no system balloon to hide
  ASSERT_EQ(Shows().size(), 1u);
  const TSxBalloonForm* b = TSxBalloonManager::Instance().Current();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Layout().direction, -1);
  EXPECT_EQ(b->Layout().bounds.right, 1024);
  EXPECT_EQ(b->Layout().bounds.bottom, 738);
  EXPECT_TRUE(b->Layout().tail.empty());
  EXPECT_EQ(b->Layout().body, (Rect{0, 0, b->Layout().width(), b->Layout().height()}));
  EXPECT_EQ(b->IconName(), "IDB_BALLOON_WARNING");
  // "&" stays a character: the labels do not take it as an accelerator.
  EXPECT_NE(Shows()[0].find("title=\"Setup & more\" text=\"Files were copied & registered.\""), std::string::npos);
  EXPECT_FALSE(const_cast<TSxBalloonForm*>(b)->Child("lblTitle").boolean("ShowAccelChar"));
  EXPECT_FALSE(const_cast<TSxBalloonForm*>(b)->Child("lblText").boolean("ShowAccelChar"));
  EXPECT_TRUE(screen_.Opacities().empty());  // no blending before Windows 2000
  EXPECT_EQ(events_, (std::vector<std::string>{"OnBalloonShow"}));

  // A second one while the first is up is dropped; the first stays.
  icon_->set("InfoText", "second");
  icon_->ShowBalloon();
  EXPECT_EQ(Shows().size(), 1u);
  EXPECT_EQ(TSxBalloonManager::Instance().Current(), b);

  // The time-out closes it and tells the anchor.
  timers_.advance(1999);
  EXPECT_EQ(TSxBalloonManager::Instance().Current(), b);
  timers_.advance(1);
  EXPECT_EQ(TSxBalloonManager::Instance().Current(), nullptr);
  EXPECT_EQ(events_, (std::vector<std::string>{"OnBalloonShow", "OnBalloonTimeout", "OnBalloonHide"}));
  EXPECT_EQ(screen_.lines().back(), "hide");

  // Now a new one shows.
  icon_->ShowBalloon();
  EXPECT_EQ(Shows().size(), 2u);
}

TEST_F(SxTrayIconTest, FadesInAndOutByTenForTheTrayAndThirteenForOtherAnchors) {
  icon_->set_boolean("UseOwnInfo", true);
  icon_->set("InfoText", "Fading");
  icon_->ShowBalloon();
  std::vector<int> in;
  for (int v = 10; v < 255; v += 10) in.push_back(v);
  in.push_back(255);
  EXPECT_EQ(screen_.Opacities(), in);
  EXPECT_NE(Shows()[0].find("opacity=0"), std::string::npos);
  screen_.clear();
  icon_->HideBalloon(true);
  std::vector<int> out;
  for (int v = 245; v > 0; v -= 10) out.push_back(v);
  out.push_back(0);
  EXPECT_EQ(screen_.Opacities(), out);

  // A control's balloon, in the upper left of the work area: 13 a step, tail at the top pointing at it.
  screen_.clear();
  BalloonAnchor control;
  control.rect = {100, 100, 200, 120};
  ASSERT_TRUE(ShowBalloonAt("T", "x", niifInfo, 0, DefaultBalloonClientFormClass, true, 255, 1, control));
  EXPECT_EQ(screen_.Opacities().front(), 13);
  EXPECT_EQ(TSxBalloonManager::Instance().Current()->Layout().direction, 2);
  // Losing the activation closes a balloon that is not the tray's, without fading.
  screen_.clear();
  TSxBalloonManager::Instance().Current()->ApplicationDeactivated();
  EXPECT_EQ(screen_.lines(), (std::vector<std::string>{"hide"}));
  EXPECT_EQ(TSxBalloonManager::Instance().Current(), nullptr);
}

TEST_F(SxTrayIconTest, TheTrayAnchoredBalloonPointsAtTheIcon) {
  icon_->SetActive(true);
  Shell().setIconRect(icon_->Window(), 0, {950, 745, 966, 761});
  EXPECT_EQ(icon_->GetIconRect(), (Rect{950, 745, 966, 761}));
  EXPECT_EQ(icon_->GetIconCenter(), (Point{958, 753}));
  icon_->set_boolean("UseOwnInfo", true);
  icon_->set_boolean("FadeEffect", false);
  icon_->set("InfoText", "Here");
  icon_->ShowBalloon();
  const TSxBalloonForm* b = TSxBalloonManager::Instance().Current();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->TrayAnchored());
  EXPECT_EQ(b->Layout().direction, 1);  // taskbar at the bottom: above the icon, tail at the bottom right
  EXPECT_EQ(b->Layout().bounds.bottom, 753 - 1);
  EXPECT_EQ(b->Layout().tail[1], (Point{b->Layout().width() - 20, b->Layout().height()}));
  EXPECT_TRUE(screen_.Opacities().empty());  // no fade: shown at once
}

TEST_F(SxTrayIconTest, ClicksAndTheCloseButton) {
  icon_->set_boolean("UseOwnInfo", true);
  icon_->set_boolean("FadeEffect", false);
  icon_->ShowBalloon();
  TSxBalloonForm* b = TSxBalloonManager::Instance().Current();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->CloseBitmap(), "IDB_BALLOON_BUTTON_CLOSE_INACTIVE");
  b->MouseOverCloseButton(true);
  EXPECT_EQ(b->CloseBitmap(), "IDB_BALLOON_BUTTON_CLOSE_ACTIVE");
  b->CloseButtonDown();
  EXPECT_EQ(b->CloseBitmap(), "IDB_BALLOON_BUTTON_CLOSE_PUSHED");
  b->CloseButtonUp(false);  // released elsewhere: stays open
  EXPECT_EQ(b->CloseBitmap(), "IDB_BALLOON_BUTTON_CLOSE_INACTIVE");
  EXPECT_EQ(TSxBalloonManager::Instance().Current(), b);
  EXPECT_EQ(b->Child("imgClose").picture("Picture"), BalloonBitmap("IDB_BALLOON_BUTTON_CLOSE_INACTIVE"));
  b->CloseButtonDown();
  b->CloseButtonUp(true);
  EXPECT_EQ(TSxBalloonManager::Instance().Current(), nullptr);
  EXPECT_EQ(events_, (std::vector<std::string>{"OnBalloonShow", "OnBalloonHide"}));  // a close is no click

  events_.clear();
  icon_->ShowBalloon();
  TSxBalloonManager::Instance().Current()->Child("lblText").fire("OnClick");
  EXPECT_EQ(events_, (std::vector<std::string>{"OnBalloonShow", "OnBalloonUserClick", "OnBalloonHide"}));
  EXPECT_EQ(TSxBalloonManager::Instance().Current(), nullptr);
}

// A desktop where the point (150, 110) lies on a button (0x501) of a program's main window (0x500).
class WindowUnderTheAnchor : public ui::FixedTaskbarGeometry {
 public:
  WindowUnderTheAnchor() : FixedTaskbarGeometry(Desktop()) {}
  std::intptr_t windowAt(Point p) override { return p.x >= 100 && p.x < 200 && p.y >= 100 && p.y < 120 ? 0x501 : 0; }
  std::intptr_t mainWindowOf(std::intptr_t w) override { return w == 0x501 ? 0x500 : w; }
};

TEST_F(SxTrayIconTest, TheWatchedWindowClosesTheBalloon) {
  ui::setTaskbarGeometry(std::make_unique<WindowUnderTheAnchor>());
  using E = WatchedWindowEvent;
  constexpr std::intptr_t kBalloon = -1, kClient = -2;  // stand for the balloon's window and its client form's
  struct Case {
    const char* what;
    E::Kind kind;
    bool balloon_lost, minimised, client;
    std::intptr_t other;
    bool overlapping, closes;
  };
  const Case cases[] = {
      {"destroyed", E::Destroyed, false, false, false, 0, false, true},
      {"moved", E::Moved, false, false, false, 0, false, true},
      {"sized", E::Sized, false, false, false, 0, false, true},
      {"closed", E::Closed, false, false, false, 0, false, true},
      {"minimised", E::Minimised, false, false, false, 0, false, true},
      {"activated", E::Activated, false, false, false, 0, false, false},
      {"activated while minimised", E::Activated, false, true, false, 0, false, true},
      {"deactivated, minimised", E::Deactivated, false, true, false, 0x900, false, true},
      {"to a window over the balloon", E::Deactivated, false, false, false, 0x900, true, true},
      {"to a window beside it", E::Deactivated, false, false, false, 0x900, false, false},
      {"to no window", E::Deactivated, false, false, false, 0, true, false},
      {"to the balloon", E::Deactivated, false, false, false, kBalloon, true, false},
      {"to its client form", E::Deactivated, false, false, true, kClient, true, false},
      {"the balloon's, to the watched one", E::Deactivated, true, false, false, 0x500, true, false},
      {"the balloon's, to another", E::Deactivated, true, false, false, 0x900, true, true},
      {"the balloon's, to another, with a client form", E::Deactivated, true, false, true, 0x900, true, false},
  };
  BalloonAnchor control;
  control.rect = {100, 100, 200, 120};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BalloonClientFormClass client = DefaultBalloonClientFormClass;
    if (c.client) client = [](TSxBalloonForm& b) { return std::make_unique<TSxBalloonClientForm>(&b, 10, 10); };
    ASSERT_TRUE(ShowBalloonAt("T", "x", niifInfo, 0, client, true, 255, 10, control));
    TSxBalloonForm* b = TSxBalloonManager::Instance().Current();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(screen_.Watched(), 0x500);  // the main window, not the button under the point
    E e;
    e.kind = c.kind;
    e.balloon = c.balloon_lost;
    e.minimised = c.minimised;
    e.other = c.other == kBalloon ? screen_.LastWindow() : c.other == kClient ? screen_.LastWindow() + 1 : c.other;
    e.otherRect = c.overlapping ? Rect{b->Layout().bounds.left + 5, 0, b->Layout().bounds.left + 6, 1000}
                                : Rect{0, 0, 50, 50};
    screen_.clear();
    screen_.Deliver(e);
    if (c.closes) {
      EXPECT_EQ(screen_.lines(), (std::vector<std::string>{"hide"}));  // without fading
      EXPECT_EQ(TSxBalloonManager::Instance().Current(), nullptr);
      EXPECT_EQ(screen_.Watched(), 0);
    } else {
      EXPECT_TRUE(screen_.lines().empty());
      EXPECT_EQ(TSxBalloonManager::Instance().Current(), b);
      TSxBalloonManager::Instance().CloseCurrentBalloon(true);
      EXPECT_EQ(screen_.Watched(), 0);  // a close ends the watch
    }
  }
  // Nothing under the anchor: nothing watched.
  control.rect = {300, 300, 320, 320};
  ASSERT_TRUE(ShowBalloonAt("T", "x", niifInfo, 0, DefaultBalloonClientFormClass, false, 255, 10, control));
  EXPECT_EQ(screen_.Watched(), 0);
}

TEST_F(SxTrayIconTest, ClientForms) {
  try {
    TSxBalloonClientForm orphan(nullptr, 10, 10);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Incorrect Owner for TsxBalloonClientForm");
  }
  // One that fails while it is made is dropped; the balloon shows without it.
  BalloonAnchor none;
  ASSERT_TRUE(ShowBalloonAt("T", "text", niifNone, 0,
                            [](TSxBalloonForm&) -> std::unique_ptr<TSxBalloonClientForm> { throw std::runtime_error("x"); },
                            false, 255, 0, none));
  EXPECT_EQ(TSxBalloonManager::Instance().Current()->ClientForm(), nullptr);
  TSxBalloonManager::Instance().CloseCurrentBalloon(true);

  icon_->set_boolean("FadeEffect", false);
  icon_->ShowBalloonEx("text", "T", 0,
                       [](TSxBalloonForm& b) {
                         auto client = std::make_unique<TSxBalloonClientForm>(&b, 10, 10);
                         forms::Component& label = client->Form().adopt(forms::create_component(
                             *forms::ClassRegistry::standard().find("TLabel"), "Note", &client->Form(), nullptr));
                         label.set_parent(&client->Form());
                         label.set_integer("Left", 0);
                         label.set_integer("Width", 120);
                         label.set_integer("Height", 30);
                         client->SizeToContent();
                         return client;
                       },
                       niifInfo);
  TSxBalloonForm* b = TSxBalloonManager::Instance().Current();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->ClientForm(), nullptr);
  EXPECT_EQ(b->ClientForm()->Form().text("Color"), "clInfoBk");  // the balloon's colour
  // Below the text; the balloon points at the icon's place, tail at the bottom.
  EXPECT_EQ(b->ClientForm()->Form().integer("Top"), b->Layout().text.y + b->Layout().text_size.height + 4);
  EXPECT_EQ(b->Layout().height(), b->Layout().text.y + b->Layout().text_size.height + 4 + 30 + 31);
  b->ClientForm()->Click("Note");  // no handler of its own: the balloon's click
  EXPECT_EQ(events_.back(), "OnBalloonHide");
  EXPECT_NE(std::find(events_.begin(), events_.end(), "OnBalloonUserClick"), events_.end());
}

TEST(BalloonBitmaps, OurOwnPicturesOfTheRightSize) {
  struct Case {
    const char* name;
    int side;
  } cases[] = {{"IDB_BALLOON_INFO", 16},
               {"IDB_BALLOON_WARNING", 16},
               {"IDB_BALLOON_ERROR", 16},
               {"IDB_BALLOON_BUTTON_CLOSE_INACTIVE", 14},
               {"IDB_BALLOON_BUTTON_CLOSE_ACTIVE", 14},
               {"IDB_BALLOON_BUTTON_CLOSE_PUSHED", 14}};
  std::vector<std::vector<std::uint8_t>> seen;
  for (const Case& c : cases) {
    const forms::Picture& p = BalloonBitmap(c.name);
    ASSERT_EQ(p.graphic_class, "TBitmap") << c.name;
    ASSERT_GT(p.data.size(), 122u);
    EXPECT_EQ(p.data[0], 'B');
    EXPECT_EQ(p.data[18], c.side) << c.name;  // width
    EXPECT_EQ(p.data[22], c.side) << c.name;  // height
    EXPECT_EQ(p.data[28], 32);                // bits per pixel
    int opaque = 0;
    for (std::size_t i = 122 + 3; i < p.data.size(); i += 4) opaque += p.data[i] == 255;
    EXPECT_GT(opaque, 10) << c.name;
    for (const auto& other : seen) EXPECT_NE(other, p.data) << c.name;
    seen.push_back(p.data);
  }
  EXPECT_TRUE(BalloonBitmap("IDB_SOMETHING_ELSE").empty());
}

}  // namespace
}  // namespace setup::controls
