#include "setup/controls/sx_tray_icon.h"

#include "platform/machine/profile.h"
#include "platform/ui/forms/control_classes.h"
#include "platform/ui/taskbar_geometry.h"

namespace setup::controls {

namespace forms = platform::ui::forms;
namespace ui = platform::ui;

namespace {

const forms::ClassInfo& SxTrayIconClass() {
  const forms::ClassInfo* info = forms::ClassRegistry::standard().find("TSxTrayIcon");
  if (!info) throw std::logic_error("TSxTrayIcon is not registered");
  return *info;
}

bool NtFamily() { return platform::machine::currentProfile().os.platformId == 2; }

}  // namespace

TSxTrayIcon::TSxTrayIcon(std::string name, forms::Component* owner)
    : forms::Component(SxTrayIconClass(), std::move(name), owner), window_(ui::AllocateMessageWindow()) {
  ui::NotificationArea& area = ui::notificationArea();
  area.setSink(window_, data_.uID, [this](const ui::NotifyCallback& callback) { HandleCallback(callback); });
  taskbar_subscription_ = area.subscribeTaskbarCreated([this] { TaskbarCreated(); });
}

TSxTrayIcon::~TSxTrayIcon() {
  if (Active()) DeleteIcon();
  ui::NotificationArea& area = ui::notificationArea();
  area.setSink(window_, data_.uID, {});
  area.unsubscribeTaskbarCreated(taskbar_subscription_);
  if (icon_) ui::DestroyIcon(icon_);
  TSxBalloonManager::Instance().AnchorGone(this);
}

void TSxTrayIcon::changed(const forms::PropertyDef& def) {
  forms::Component::changed(def);
  const std::string& name = def.name;
  if (name == "Active") {
    if (Active()) AddIcon();
    else DeleteIcon();
  } else if (name == "ShowDesignTime") {
    if (!InDesigner()) return;
    // Off: the icon leaves the designer's notification area; on: an active icon comes back.
    if (!boolean("ShowDesignTime")) {
      if (Active()) ui::ShellNotifyIcon(ui::NIM_DELETE, data_);
    } else if (Active()) {
      AddIcon();
    }
  } else if (name == "Tip" || name == "InfoTitle") {
    UpdateIcon();
  } else if (name == "Icon") {
    LoadIcon();
    UpdateIcon();
  }
}

void TSxTrayIcon::LoadIcon() {
  if (icon_) ui::DestroyIcon(icon_);
  icon_ = 0;
  const forms::Picture& picture = this->picture("Icon");
  if (!picture.empty()) icon_ = ui::CreateIconFromImage(picture.data);
}

void TSxTrayIcon::FillNotifyData() {
  data_.cbSize = ui::NotifyIconData::kSize;
  data_.hWnd = window_;
  data_.uFlags = ui::NIF_MESSAGE | ui::NIF_ICON | ui::NIF_TIP;
  data_.uCallbackMessage = kSxTrayCallbackMessage;
  data_.hIcon = icon_;
  data_.setTip(text("Tip"));
}

void TSxTrayIcon::AddIcon() {
  FillNotifyData();
  NotifyShell(ui::NIM_ADD);
}

void TSxTrayIcon::DeleteIcon() { NotifyShell(ui::NIM_DELETE); }

void TSxTrayIcon::UpdateIcon() {
  FillNotifyData();
  NotifyShell(ui::NIM_MODIFY);
}

bool TSxTrayIcon::NotifyShell(ui::NotifyCommand command) {
  if (InDesigner() && !boolean("ShowDesignTime")) return true;
  bool ok = ui::ShellNotifyIcon(command, data_);
  while (!ok && OnFail) {
    bool retry = false;
    OnFail(*this, retry);
    if (!retry) break;
    ok = ui::ShellNotifyIcon(command, data_);
  }
  return ok;
}

void TSxTrayIcon::ShowBalloon() {
  ShowBalloonEx(text("InfoText"), text("InfoTitle"), 0, DefaultBalloonClientFormClass, InfoFlags());
}

namespace {
const char* const kInfoFlagNames[] = {"niifError", "niifInfo", "niifNone", "niifWarning", "niifApplication"};
}

TSxTrayIconInfoFlags TSxTrayIcon::InfoFlags() const {
  const std::string value = text("InfoFlags");
  for (int i = 0; i < 5; ++i)
    if (value == kInfoFlagNames[i]) return static_cast<TSxTrayIconInfoFlags>(i);
  return niifNone;
}

void TSxTrayIcon::SetInfoFlags(TSxTrayIconInfoFlags kind) {
  set("InfoFlags", kInfoFlagNames[kind]);
}

void TSxTrayIcon::ShowBalloonEx(const std::string& text, const std::string& title, ui::IconHandle icon,
                                const BalloonClientFormClass& client_class, TSxTrayIconInfoFlags kind) {
  const auto os = platform::machine::currentProfile().os;
  const std::int64_t timeout = integer("InfoTimeout");
  last_drawn_ = boolean("UseOwnInfo") || os.major <= 4 || text.size() > 255 || static_cast<bool>(client_class);
  if (last_drawn_) {
    HideBalloon(false);
    BalloonAnchor anchor;
    anchor.tray = this;
    ShowBalloonAt(title, text, kind, icon, client_class, boolean("FadeEffect"), 255,
                  static_cast<int>(timeout / 1000), anchor);
    return;
  }
  HideBalloon(true);
  FillNotifyData();
  data_.dwInfoFlags = ShellInfoFlags(kind);
  data_.uFlags = ui::NIF_INFO;
  data_.setInfo(text);
  data_.setInfoTitle(title);
  data_.uTimeout = static_cast<std::uint32_t>(timeout);
  NotifyShell(ui::NIM_MODIFY);
}

void TSxTrayIcon::HideBalloon(bool close_drawn) {
  if (close_drawn) TSxBalloonManager::Instance().CloseCurrentBalloon(false);
  if (!NtFamily()) return;
  // An empty notice removes the shell's balloon.
  FillNotifyData();
  data_.dwInfoFlags = 0;
  data_.uFlags = ui::NIF_INFO;
  data_.setInfo("");
  data_.setInfoTitle("");
  data_.uTimeout = static_cast<std::uint32_t>(integer("InfoTimeout"));
  NotifyShell(ui::NIM_MODIFY);
}

Rect TSxTrayIcon::GetIconRect() {
  Rect r;
  ui::FindTrayIconRect(window_, data_.uID, true, r);
  return r;
}

Point TSxTrayIcon::GetIconCenter() {
  const Rect r = GetIconRect();
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void TSxTrayIcon::Click() { fire("OnClick"); }

void TSxTrayIcon::DblClick() { fire("OnDblClick"); }

void TSxTrayIcon::HandleCallback(const ui::NotifyCallback& callback) {
  if (callback.message != kSxTrayCallbackMessage) return;
  const unsigned shift = callback.keys;
  const Point at = callback.cursor;
  switch (callback.event) {
    case ui::WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(*this, shift, at);
      break;
    case ui::WM_LBUTTONDOWN:
      left_pending_ = true;
      if (OnMouseDown) OnMouseDown(*this, MouseButton::Left, shift, at);
      break;
    case ui::WM_LBUTTONUP:
      if (left_pending_) {
        left_pending_ = false;
        Click();
      }
      if (OnMouseUp) OnMouseUp(*this, MouseButton::Left, shift, at);
      break;
    case ui::WM_LBUTTONDBLCLK:
    case ui::WM_RBUTTONDBLCLK:
      if (!InDesigner())
        if (forms::Component* menu = reference("PopupMenu"))
          for (forms::Component* item : menu->controls())
            if (item->has_property("Default") && item->boolean("Default")) {
              item->fire("OnClick");
              break;
            }
      DblClick();
      break;
    case ui::WM_RBUTTONDOWN:
      right_pending_ = true;
      if (OnMouseDown) OnMouseDown(*this, MouseButton::Right, shift, at);
      break;
    case ui::WM_RBUTTONUP:
      if (right_pending_) {
        right_pending_ = false;
        if (forms::Component* menu = reference("PopupMenu"))
          if (PopupMenuAt) PopupMenuAt(*menu, at);
      }
      if (OnMouseUp) OnMouseUp(*this, MouseButton::Right, shift, at);
      break;
    case ui::NIN_BALLOONSHOW: BalloonShown(); break;
    case ui::NIN_BALLOONHIDE: BalloonHidden(); break;
    case ui::NIN_BALLOONTIMEOUT: BalloonTimedOut(); break;
    case ui::NIN_BALLOONUSERCLICK: BalloonClicked(); break;
    default: break;
  }
}

void TSxTrayIcon::TaskbarCreated() {
  if (Active()) AddIcon();
}

}  // namespace setup::controls
