#include "setup/controls/sx_balloon.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/machine/profile.h"
#include "platform/ui/forms/text_form.h"
#include "platform/ui/taskbar_geometry.h"
#include "setup/controls/balloon_images.h"
#include "setup/controls/sx_tray_icon.h"

namespace setup::controls {

namespace forms = platform::ui::forms;
namespace ui = platform::ui;

std::uint32_t ShellInfoFlags(TSxTrayIconInfoFlags kind) {
  switch (kind) {
    case niifError: return ui::NIIF_ERROR;
    case niifInfo: return ui::NIIF_INFO;
    case niifWarning: return ui::NIIF_WARNING;
    case niifApplication: return ui::NIIF_INFO;
    case niifNone: break;
  }
  return ui::NIIF_NONE;
}

const char* KindBitmapName(TSxTrayIconInfoFlags kind) {
  switch (kind) {
    case niifError: return "IDB_BALLOON_ERROR";
    case niifInfo: return "IDB_BALLOON_INFO";
    case niifWarning: return "IDB_BALLOON_WARNING";
    default: return "";
  }
}

const BalloonClientFormClass DefaultBalloonClientFormClass{};

namespace {

// The balloon's design. The font is set by the constructor (Tahoma on the NT family).
constexpr char kBalloonDesign[] =
    "object SxBalloonForm: TForm\r\n"
    "  BorderStyle = bsNone\r\n"
    "  BorderIcons = []\r\n"
    "  Color = clInfoBk\r\n"
    "  Font.Color = clInfoText\r\n"
    "  Font.Height = -11\r\n"
    "  FormStyle = fsStayOnTop\r\n"
    "  object lblTitle: TLabel\r\n    Left = 34\r\n    Top = 12\r\n    Font.Style = [fsBold]\r\n"
    "    ParentFont = False\r\n    Transparent = True\r\n    ShowAccelChar = False\r\n  end\r\n"
    "  object lblText: TLabel\r\n    Left = 10\r\n    Top = 32\r\n    WordWrap = True\r\n"
    "    Transparent = True\r\n    ShowAccelChar = False\r\n  end\r\n"
    "  object imgIcon: TImage\r\n    Left = 10\r\n    Top = 10\r\n    Width = 16\r\n    Height = 16\r\n"
    "    AutoSize = True\r\n    Transparent = True\r\n  end\r\n"
    "  object imgClose: TImage\r\n    Left = 184\r\n    Top = 10\r\n    Width = 14\r\n    Height = 14\r\n"
    "    AutoSize = True\r\n    Transparent = True\r\n  end\r\n"
    "  object tmrAutoHide: TTimer\r\n    Enabled = False\r\n    Interval = 0\r\n  end\r\n"
    "end\r\n";

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

forms::Picture PictureOfImage(const std::vector<std::uint8_t>& bytes) {
  forms::Picture p;
  if (bytes.size() < 4) return p;
  p.data = bytes;
  if (bytes[0] == 0x89 && bytes[1] == 'P') p.graphic_class = "TPngImage";
  else if (bytes[0] == 'B' && bytes[1] == 'M') p.graphic_class = "TBitmap";
  else p.graphic_class = "TIcon";
  return p;
}

void Place(forms::Component& c, Point at, int width, int height) {
  c.set_integer("Left", at.x);
  c.set_integer("Top", at.y);
  c.set_integer("Width", width);
  c.set_integer("Height", height);
}

class HeadlessBalloonWindow : public BalloonWindow {
 public:
  HeadlessBalloonWindow(HeadlessBalloonScreen& screen, TSxBalloonForm& form, std::intptr_t handle)
      : screen_(screen), form_(form), handle_(handle) {}
  void Show(const BalloonLayout& l, int opacity) override {
    std::string tail;
    for (const Point& p : l.tail) tail += (tail.empty() ? "" : ";") + std::to_string(p.x) + "," + std::to_string(p.y);
    char head[160];
    std::snprintf(head, sizeof head, "show %d %d,%d %dx%d opacity=%d", l.direction, l.bounds.left, l.bounds.top,
                  l.width(), l.height(), opacity);
    screen_.Record(std::string(head) + " tail=" + (tail.empty() ? "none" : tail) + " title=\"" +
                   form_.Child("lblTitle").text("Caption") + "\" text=\"" + form_.Child("lblText").text("Caption") +
                   "\" icon=" + (form_.IconName().empty() ? "none" : form_.IconName()));
  }
  void SetOpacity(int opacity) override { screen_.Record("opacity " + std::to_string(opacity)); }
  void Hide() override { screen_.Record("hide"); }
  void Repaint() override {
    screen_.Record("close-button " + form_.CloseBitmap());
  }
  bool Owns(std::intptr_t window) const override {
    return window == handle_ || (form_.ClientForm() && window == handle_ + 1);
  }

 private:
  HeadlessBalloonScreen& screen_;
  TSxBalloonForm& form_;
  std::intptr_t handle_;
};

}  // namespace

HeadlessBalloonScreen::HeadlessBalloonScreen(forms::TimerService* timers) : timers_(timers) {
  if (const char* log = std::getenv("QEL_BALLOON_LOG")) log_path_ = log;
}

TextSize HeadlessBalloonScreen::Measure(const std::string& text, bool bold, int wrap_width) {
  return ApproximateTextSize(text, bold, wrap_width);
}

std::unique_ptr<BalloonWindow> HeadlessBalloonScreen::Create(TSxBalloonForm& form) {
  return std::make_unique<HeadlessBalloonWindow>(*this, form, kFirstWindow + 2 * windows_++);
}

bool HeadlessBalloonScreen::Watch(std::intptr_t window, WatchSink sink) {
  Unwatch();
  if (window == 0) return false;
  watched_ = window;
  sink_ = std::move(sink);
  return true;
}

void HeadlessBalloonScreen::Unwatch() {
  watched_ = 0;
  sink_ = nullptr;
}

void HeadlessBalloonScreen::Deliver(const WatchedWindowEvent& event) {
  // The sink may end the watch while it runs.
  if (WatchSink sink = sink_) sink(event);
}

void HeadlessBalloonScreen::Record(std::string line) {
  if (!log_path_.empty()) std::ofstream(log_path_, std::ios::app) << line << '\n';
  lines_.push_back(std::move(line));
}

std::vector<int> HeadlessBalloonScreen::Opacities() const {
  std::vector<int> steps;
  for (const std::string& line : lines_) {
    if (line.rfind("opacity ", 0) == 0)
      steps.push_back(std::atoi(line.c_str() + 8));
    else if (!steps.empty())
      break;
  }
  return steps;
}

// ---- client forms

TSxBalloonClientForm::TSxBalloonClientForm(TSxBalloonForm* owner, int width, int height) : balloon_(owner) {
  if (!owner) throw std::invalid_argument("Incorrect Owner for TsxBalloonClientForm");
  const std::string design = "object SxBalloonClient: TForm\r\n  BorderStyle = bsNone\r\n  ClientWidth = " +
                             std::to_string(width) + "\r\n  ClientHeight = " + std::to_string(height) + "\r\nend\r\n";
  form_ = std::move(forms::load_form(forms::parse_text_form(design)).form);
  // It takes the balloon's colour.
  form_->set("Color", owner->Form().text("Color"));
}

void TSxBalloonClientForm::SizeToContent() {
  int right = 0, bottom = 0;
  for (forms::Component* c : form_->controls()) {
    if (!c->has_property("Visible") || !c->boolean("Visible")) continue;
    right = std::max<int>(right, static_cast<int>(c->integer("Left") + c->integer("Width")));
    bottom = std::max<int>(bottom, static_cast<int>(c->integer("Top") + c->integer("Height")));
  }
  form_->set_integer("ClientWidth", right);
  form_->set_integer("ClientHeight", bottom);
}

void TSxBalloonClientForm::Click(const std::string& control) {
  forms::Component* c = form_->find_component(control);
  if (c && c->fire("OnClick")) return;
  balloon_->Click();
}

void TSxBalloonClientForm::KeyEscape() { balloon_->Close(); }

// ---- the balloon form

TSxBalloonForm::TSxBalloonForm(BalloonScreen& screen, bool tray_anchored, TSxTrayIcon* anchor)
    : screen_(screen), tray_anchored_(tray_anchored), anchor_(anchor) {
  forms::LoadOptions options;
  options.timers = screen.Timers();
  loaded_ = forms::load_form(forms::parse_text_form(kBalloonDesign), options);
  loaded_.root_class = "TSxBalloonForm";
  if (platform::machine::currentProfile().os.platformId == 2)
    for (forms::Component* c : {&Form(), &Child("lblTitle"), &Child("lblText")}) c->set("Font.Name", "Tahoma");
  SetCloseBitmap("IDB_BALLOON_BUTTON_CLOSE_INACTIVE");
  Child("tmrAutoHide").set_handler("OnTimer", [this](forms::Component&) { AutoHideTimer(); });
  for (const char* clicked : {"lblTitle", "lblText", "imgIcon"})
    Child(clicked).set_handler("OnClick", [this](forms::Component&) { Click(); });
  Form().set_handler("OnClick", [this](forms::Component&) { Click(); });
  Child("imgClose").set_handler("OnClick", [this](forms::Component&) { Close(); });
}

TSxBalloonForm::~TSxBalloonForm() {
  // The timer and the watch stop before the form goes.
  Child("tmrAutoHide").clear_handler("OnTimer");
  if (watching_) screen_.Unwatch();
}

forms::Component& TSxBalloonForm::Child(const char* name) {
  forms::Component* c = Form().find_component(name);
  if (!c) throw std::logic_error(std::string("balloon without ") + name);
  return *c;
}

void TSxBalloonForm::SetCloseBitmap(const char* name) {
  if (close_bitmap_ == name) return;
  close_bitmap_ = name;
  forms::Component& close = Child("imgClose");
  close.set_picture("Picture", BalloonBitmap(name));
  if (window_) window_->Repaint();
}

void TSxBalloonForm::LayOut(const std::string& title, const std::string& text, TSxTrayIconInfoFlags kind,
                            ui::IconHandle icon, const BalloonClientFormClass& client_class, const Rect& anchor,
                            int taskbar_edge, const Rect& work_area) {
  // The icon: the caller's at 16 x 16, else the kind's picture.
  forms::Picture picture;
  if (icon && !ui::IconImage(icon).empty()) {
    picture = PictureOfImage(ui::IconImage(icon));
    icon_name_ = "icon";
  } else if (kind == niifApplication) {
    picture = PictureOfImage(ui::IconImage(ui::ApplicationIcon()));
    icon_name_ = "application";
  } else if (*KindBitmapName(kind)) {
    picture = BalloonBitmap(KindBitmapName(kind));
    icon_name_ = KindBitmapName(kind);
  }
  Child("imgIcon").set_picture("Picture", picture);
  if (picture.empty()) icon_name_.clear();

  BalloonContents contents;
  contents.title = Trim(title);
  contents.text = Trim(text);
  contents.has_icon = !picture.empty();
  Child("lblTitle").set("Caption", contents.title);
  Child("lblText").set("Caption", contents.text);
  Child("lblText").set_boolean("Visible", !contents.text.empty());

  if (client_class) {
    try {
      client_ = client_class(*this);
      if (client_) {
        contents.has_client = true;
        contents.client_size = {static_cast<int>(client_->Form().integer("ClientWidth")),
                                static_cast<int>(client_->Form().integer("ClientHeight"))};
      }
    } catch (const std::exception&) {
      client_.reset();  // the balloon shows without it
    }
  }

  BalloonPlace place;
  place.anchor = anchor;
  place.tray_anchored = tray_anchored_;
  place.taskbar_edge = taskbar_edge;
  place.work_area = work_area;
  const ui::DesktopTaskbar desktop = ui::taskbarGeometry().read();
  place.screen_width = desktop.screen.right - desktop.screen.left;
  place.screen_height = desktop.screen.bottom - desktop.screen.top;
  layout_ = LayOutBalloon(contents, place, [this](const std::string& t, bool bold, int wrap) {
    return screen_.Measure(t, bold, wrap);
  });

  Place(Child("lblTitle"), layout_.title, layout_.title_size.width, layout_.title_size.height);
  Place(Child("lblText"), layout_.text, layout_.text_size.width, layout_.text_size.height);
  Place(Child("imgIcon"), layout_.icon, 16, 16);
  Place(Child("imgClose"), layout_.close, contents.close_size.width, contents.close_size.height);
  if (client_) {
    client_->Form().set_integer("Left", layout_.client.x);
    client_->Form().set_integer("Top", layout_.client.y);
    client_->Form().set_integer("ClientWidth", layout_.client_width);
  }
  Form().set_integer("Left", layout_.bounds.left);
  Form().set_integer("Top", layout_.bounds.top);
  Form().set_integer("ClientWidth", layout_.width());
  Form().set_integer("ClientHeight", layout_.height());
}

void TSxBalloonForm::Fade(int from, int to) {
  int value = from;
  while (value != to) {
    value = to > value ? std::min(value + step_, to) : std::max(value - step_, to);
    opacity_ = value;
    window_->SetOpacity(value);
    screen_.Sleep(5);
  }
}

void TSxBalloonForm::ShowBalloon(bool fade, int opacity, int seconds) {
  if (closed_) return;
  if (!window_) window_ = screen_.Create(*this);
  step_ = tray_anchored_ ? 10 : 13;
  const int target = std::clamp(opacity, 0, 255);
  blending_ = screen_.CanBlend() && platform::machine::currentProfile().os.major > 4 &&
              (fade || (target < 255 && target != 0));
  if (watched_ != watching_) {
    if (watching_) screen_.Unwatch();
    watching_ = 0;
    if (watched_ && screen_.Watch(watched_, [this](const WatchedWindowEvent& e) { WatchedWindowChanged(e); }))
      watching_ = watched_;
  }
  visible_ = true;
  if (blending_ && fade) {
    opacity_ = 0;
    window_->Show(layout_, 0);
    if (anchor_) anchor_->BalloonShown();
    if (!closed_) Fade(0, target);
  } else {
    opacity_ = blending_ ? target : 255;
    window_->Show(layout_, opacity_);
    if (anchor_) anchor_->BalloonShown();
  }
  if (closed_) return;
  forms::Component& timer = Child("tmrAutoHide");
  timer.set_integer("Interval", static_cast<std::int64_t>(seconds) * 1000);
  timer.set_boolean("Enabled", true);
}

void TSxBalloonForm::Close() {
  if (closed_) return;
  closed_ = true;
  Child("tmrAutoHide").set_boolean("Enabled", false);
  if (watching_) {
    screen_.Unwatch();
    watching_ = 0;
  }
  if (visible_) {
    if (blending_ && TSxBalloonManager::Instance().FadeOnHide()) Fade(opacity_, 0);
    window_->Hide();
    visible_ = false;
    if (anchor_) anchor_->BalloonHidden();
  }
  TSxBalloonManager::Instance().Forget(this);
}

void TSxBalloonForm::Click() {
  if (closed_) return;
  if (anchor_) anchor_->BalloonClicked();
  Close();
}

void TSxBalloonForm::CloseButtonDown() { SetCloseBitmap("IDB_BALLOON_BUTTON_CLOSE_PUSHED"); }

void TSxBalloonForm::CloseButtonUp(bool over_button) {
  SetCloseBitmap(over_button ? "IDB_BALLOON_BUTTON_CLOSE_ACTIVE" : "IDB_BALLOON_BUTTON_CLOSE_INACTIVE");
  if (over_button) Child("imgClose").fire("OnClick");
}

void TSxBalloonForm::MouseOverCloseButton(bool over) {
  SetCloseBitmap(over ? "IDB_BALLOON_BUTTON_CLOSE_ACTIVE" : "IDB_BALLOON_BUTTON_CLOSE_INACTIVE");
}

void TSxBalloonForm::CloseWithoutFading() {
  TSxBalloonManager& manager = TSxBalloonManager::Instance();
  if (manager.Current() == this) manager.CloseCurrentBalloon(true);
  else Close();
}

void TSxBalloonForm::ApplicationDeactivated() {
  if (tray_anchored_ || closed_) return;
  CloseWithoutFading();
}

void TSxBalloonForm::WatchedWindowChanged(const WatchedWindowEvent& e) {
  if (closed_) return;
  using Kind = WatchedWindowEvent::Kind;
  switch (e.kind) {
    case Kind::Destroyed:
    case Kind::Moved:
    case Kind::Sized:
    case Kind::Closed:
    case Kind::Minimised:
      CloseWithoutFading();
      return;
    case Kind::Activated:
      if (e.minimised) CloseWithoutFading();
      return;
    case Kind::Deactivated: {
      if (e.minimised) {
        CloseWithoutFading();
        return;
      }
      // The watched window gives the activation to a window that is not ours, or the balloon (without a
      // client form) to one that is not the watched window.
      const bool away = e.balloon ? !client_ && e.other != watched_
                                  : !(window_ && window_->Owns(e.other));
      const Rect& b = layout_.bounds;
      const Rect& o = e.otherRect;
      const bool overlaps = std::max(b.left, o.left) < std::min(b.right, o.right) &&
                            std::max(b.top, o.top) < std::min(b.bottom, o.bottom);
      if (e.other && away && overlaps) CloseWithoutFading();
      return;
    }
  }
}

void TSxBalloonForm::AutoHideTimer() {
  if (closed_) return;
  Child("tmrAutoHide").set_boolean("Enabled", false);
  if (anchor_) anchor_->BalloonTimedOut();
  Close();
}

// ---- the manager

TSxBalloonManager& TSxBalloonManager::Instance() {
  static TSxBalloonManager manager;
  return manager;
}

void TSxBalloonManager::SetScreen(BalloonScreen* screen) {
  std::lock_guard lock(mutex_);
  // Balloons of the old screen go with it.
  CloseCurrentBalloon(true);
  current_.reset();
  closed_.clear();
  screen_ = screen;
}

BalloonScreen& TSxBalloonManager::Screen() { return screen_ ? *screen_ : *headless_; }

TSxBalloonManager::NewBalloonLock TSxBalloonManager::NewBalloon(bool tray_anchored, TSxTrayIcon* anchor) {
  std::unique_lock lock(mutex_);
  CloseCurrentBalloon(false);
  FreeClosed();
  current_ = std::make_unique<TSxBalloonForm>(Screen(), tray_anchored, anchor);
  return {current_.get(), std::move(lock)};
}

void TSxBalloonManager::CloseCurrentBalloon(bool no_fade) {
  std::lock_guard lock(mutex_);
  if (no_fade) fade_on_hide_ = false;
  if (current_) current_->Close();
  fade_on_hide_ = true;
}

TSxBalloonForm* TSxBalloonManager::Current() {
  std::lock_guard lock(mutex_);
  return current_.get();
}

void TSxBalloonManager::Forget(TSxBalloonForm* balloon) {
  std::lock_guard lock(mutex_);
  if (current_.get() == balloon) closed_.push_back(std::move(current_));
}

void TSxBalloonManager::FreeClosed() { closed_.clear(); }

void TSxBalloonManager::AnchorGone(TSxTrayIcon* anchor) {
  std::lock_guard lock(mutex_);
  if (current_ && current_->anchor_ == anchor) current_->anchor_ = nullptr;
  for (auto& closed : closed_)
    if (closed->anchor_ == anchor) closed->anchor_ = nullptr;
}

bool ShowBalloonAt(const std::string& title, const std::string& text, TSxTrayIconInfoFlags kind,
                   ui::IconHandle icon, const BalloonClientFormClass& client_class, bool fade, int opacity,
                   int seconds, const BalloonAnchor& anchor) {
  Rect rect = anchor.rect;
  if (anchor.tray) {
    ui::WaitForAutoHideTaskbar();
    ui::FindTrayIconRect(anchor.tray->Window(), anchor.tray->Identifier(), false, rect);
  }
  TSxBalloonManager& manager = TSxBalloonManager::Instance();
  if (manager.Current()) return false;  // one drawn balloon at a time: this one is dropped
  const Point centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  const Rect work_area = ui::GetWorkArea();
  const bool tray_anchored = rect.empty() || ui::IsInNotificationArea(centre);
  auto created = manager.NewBalloon(tray_anchored, anchor.tray);
  created.balloon->SetWatchedWindow(ui::GetMainWindowOf(ui::WindowFromPoint(centre)));
  created.balloon->LayOut(title, text, kind, icon, client_class, rect, ui::GetTaskbarEdge(), work_area);
  created.lock.unlock();
  created.balloon->ShowBalloon(fade, opacity, seconds);
  return true;
}

}  // namespace setup::controls
