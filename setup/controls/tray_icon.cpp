#include "setup/controls/tray_icon.h"

#include "platform/ui/forms/ident.h"

namespace setup::controls {

namespace ui = platform::ui;
namespace forms = platform::ui::forms;

namespace {

const forms::ClassInfo& ClassOf(std::string_view name) {
  const forms::ClassInfo* info = forms::ClassRegistry::standard().find(name);
  if (info == nullptr) throw std::logic_error("no component class " + std::string(name));
  return *info;
}

constexpr const char* kFlagNames[] = {"bfNone", "bfInfo", "bfWarning", "bfError"};

}  // namespace

TCustomTrayIcon::TCustomTrayIcon(std::string name, forms::Component* owner, forms::TimerService* timers,
                                 std::string application_title)
    : Component(ClassOf("TTrayIcon"), std::move(name), owner) {
  timer_ = forms::create_component(ClassOf("TTimer"), "", nullptr, timers);
  timer_->set_boolean("Enabled", false);
  timer_->set_integer("Interval", 1000);
  timer_->set_handler("OnTimer", [this](forms::Component&) { AnimateTick(); });

  window_ = ui::AllocateMessageWindow();
  data_.cbSize = ui::NotifyIconData::kSize;
  data_.hWnd = window_;
  data_.uID = static_cast<std::uint32_t>(window_);
  data_.uTimeout = 3000;
  data_.hIcon = current_icon_;
  data_.uFlags = ui::NIF_MESSAGE | ui::NIF_ICON;
  data_.uCallbackMessage = kTrayCallbackMessage;
  data_.setTip(application_title);
  if (!data_.tip().empty()) data_.uFlags |= ui::NIF_TIP;

  Attach();
  RefreshIcon();
}

TCustomTrayIcon::~TCustomTrayIcon() {
  NotifyShell(ui::NIM_DELETE);
  timer_.reset();
  if (attached_ == &ui::notificationArea()) {
    attached_->setSink(window_, data_.uID, nullptr);
    attached_->unsubscribeTaskbarCreated(taskbar_created_);
  }
}

// The icon's window hears the process's notification area; a screen that installs its own later gets the
// window's sink on the next call.
void TCustomTrayIcon::Attach() {
  ui::NotificationArea& area = ui::notificationArea();
  if (attached_ == &area) return;
  attached_ = &area;
  area.setSink(window_, data_.uID, [this](const ui::NotifyCallback& c) {
    HandleTrayMessage(c.message, c.event, c.cursor, c.keys);
  });
  taskbar_created_ = area.subscribeTaskbarCreated([this] { HandleTrayMessage(kTaskbarCreatedMessage); });
}

void TCustomTrayIcon::changed(const forms::PropertyDef& def) {
  Component::changed(def);
  const std::string& p = def.name;
  if (forms::iequals(p, "Visible")) {
    VisibleChanged();
  } else if (forms::iequals(p, "IconIndex")) {
    IconIndexChanged();
  } else if (forms::iequals(p, "Hint")) {
    data_.setTip(text("Hint"));
    if (data_.tip().empty())
      data_.uFlags &= ~ui::NIF_TIP;
    else
      data_.uFlags |= ui::NIF_TIP;
    RefreshIcon();
  } else if (forms::iequals(p, "BalloonHint")) {
    data_.setInfo(text("BalloonHint"));
    NotifyShell(ui::NIM_MODIFY);
  } else if (forms::iequals(p, "BalloonTitle")) {
    data_.setInfoTitle(text("BalloonTitle"));
    NotifyShell(ui::NIM_MODIFY);
  } else if (forms::iequals(p, "BalloonTimeout")) {
    data_.uTimeout = static_cast<std::uint32_t>(integer("BalloonTimeout"));
  } else if (forms::iequals(p, "AnimateInterval")) {
    timer_->set_integer("Interval", integer("AnimateInterval"));
  } else if (forms::iequals(p, "Animate")) {
    AnimateChanged();
  }
}

void TCustomTrayIcon::VisibleChanged() {
  const bool visible = Visible();
  if (!boolean("Animate") || current_icon_ == 0) UseFallbackIcon();
  if (visible) {
    if (!NotifyShell(ui::NIM_ADD)) throw EOutOfResources(kCannotCreateTrayIcon);
  } else {
    if (!NotifyShell(ui::NIM_DELETE)) throw EOutOfResources(kCannotRemoveTrayIcon);
  }
  if (boolean("Animate")) timer_->set_boolean("Enabled", visible);
}

void TCustomTrayIcon::IconIndexChanged() {
  if (icons_ != nullptr) {
    const auto index = integer("IconIndex");
    if (index >= 0 && static_cast<std::size_t>(index) < icons_->size()) current_icon_ = (*icons_)[index];
  }
  RefreshIcon();
}

void TCustomTrayIcon::AnimateChanged() {
  const bool animate = boolean("Animate");
  if (HasFrames() && Visible()) timer_->set_boolean("Enabled", animate);
  if (!animate && current_icon_ != 0) icon_ = current_icon_;
}

void TCustomTrayIcon::SetBalloonFlags(TBalloonFlags flags) {
  const int f = static_cast<int>(flags);
  set("BalloonFlags", kFlagNames[f >= 0 && f <= 3 ? f : 0]);
}

TBalloonFlags TCustomTrayIcon::BalloonFlags() const {
  const std::string value = text("BalloonFlags");
  for (int i = 0; i < 4; ++i)
    if (forms::iequals(value, kFlagNames[i])) return static_cast<TBalloonFlags>(i);
  return bfNone;
}

void TCustomTrayIcon::SetIcon(ui::IconHandle icon) {
  icon_ = icon;
  current_icon_ = icon;
  RefreshIcon();
}

void TCustomTrayIcon::SetIcons(const std::vector<ui::IconHandle>* icons) {
  icons_ = icons;
  if (icons_ == nullptr) UseFallbackIcon();
}

bool TCustomTrayIcon::AnimationRunning() const { return static_cast<forms::Timer&>(*timer_).running(); }

bool TCustomTrayIcon::ShowBalloon() {
  data_.uFlags |= ui::NIF_INFO;
  data_.dwInfoFlags = static_cast<std::uint32_t>(BalloonFlags());
  return NotifyShell(ui::NIM_MODIFY);
}

std::intptr_t TCustomTrayIcon::HandleTrayMessage(std::uint32_t message, std::uint32_t event, ui::Point cursor,
                                                 unsigned keys) {
  if (message == WM_QUERYENDSESSION) return 1;
  if (message == WM_ENDSESSION) {
    if (event != 0) NotifyShell(ui::NIM_DELETE);
    return 0;
  }
  if (message == kTaskbarCreatedMessage) {
    if (Visible()) NotifyShell(ui::NIM_ADD);  // the new taskbar does not know the icon
    return 0;
  }
  if (message != kTrayCallbackMessage) return 0;
  const unsigned shift = keys & (ssShift | ssCtrl | ssAlt);
  auto down = [&](TMouseButton b, unsigned button) {
    if (OnMouseDown) OnMouseDown(*this, b, shift | button, cursor.x, cursor.y);
  };
  auto up = [&](TMouseButton b, unsigned button) {
    if (OnMouseUp) OnMouseUp(*this, b, shift | button, cursor.x, cursor.y);
  };
  switch (event) {
    case ui::WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(*this, shift, cursor.x, cursor.y);
      break;
    case ui::WM_LBUTTONDOWN:
      down(TMouseButton::mbLeft, ssLeft);
      clicked_ = true;
      break;
    case ui::WM_LBUTTONUP:
      if (clicked_ && has_handler("OnClick")) {
        fire("OnClick");
        clicked_ = false;
      }
      up(TMouseButton::mbLeft, ssLeft);
      break;
    case ui::WM_LBUTTONDBLCLK:
    case ui::WM_RBUTTONDBLCLK:
    case ui::WM_MBUTTONDBLCLK:
      fire("OnDblClick");
      break;
    case ui::WM_RBUTTONDOWN:
      down(TMouseButton::mbRight, ssRight);
      break;
    case ui::WM_RBUTTONUP:
      up(TMouseButton::mbRight, ssRight);
      if (forms::Component* menu = reference("PopupMenu")) {
        menu->set_boolean("AutoPopup", false);
        if (PopupMenuAt) PopupMenuAt(*menu, cursor);
      }
      break;
    case ui::WM_MBUTTONDOWN:
      down(TMouseButton::mbMiddle, ssMiddle);
      break;
    case ui::WM_MBUTTONUP:
      up(TMouseButton::mbMiddle, ssMiddle);
      break;
    case ui::NIN_BALLOONHIDE:
    case ui::NIN_BALLOONTIMEOUT:
      // Later modifications must not bring the notice back.
      data_.uFlags &= ~ui::NIF_INFO;
      break;
    default:
      break;
  }
  return 0;
}

void TCustomTrayIcon::AnimateTick() {
  fire("OnAnimate");
  const auto index = integer("IconIndex");
  const bool more = icons_ != nullptr && index < static_cast<std::int64_t>(icons_->size()) - 1;
  SetIconIndex(more ? static_cast<int>(index + 1) : 0);
  RefreshIcon();
}

void TCustomTrayIcon::RefreshIcon() {
  data_.hIcon = current_icon_;
  if (Visible()) NotifyShell(ui::NIM_MODIFY);
}

void TCustomTrayIcon::UseFallbackIcon() {
  current_icon_ = icon_ != 0 ? icon_ : ui::ApplicationIcon();
  RefreshIcon();
}

bool TCustomTrayIcon::NotifyShell(ui::NotifyCommand command) {
  Attach();
  return ui::ShellNotifyIcon(command, data_);
}

}  // namespace setup::controls
