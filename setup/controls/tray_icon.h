// `TTrayIcon` (base `TCustomTrayIcon`): one icon in the notification area with its tooltip, an animation over a
// list of frames, the shell's balloon notice, and the icon's mouse actions turned into component events. A
// component of the control model (class "TTrayIcon"): setting a published property by name applies the same
// rules as the typed setters, and the notification record is kept whole and handed to the shell
// (platform/ui's notification area) on every call. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/forms/component.h"
#include "platform/ui/notification_area.h"

namespace setup::controls {

// The class library's out-of-resources error; the shell refused to show or remove the icon.
class EOutOfResources : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kCannotCreateTrayIcon[] = "Cannot create shell notification icon";
inline constexpr char kCannotRemoveTrayIcon[] = "Cannot remove shell notification icon";

// The callback message the shell sends to the icon's window (the first user message plus 1).
inline constexpr std::uint32_t kTrayCallbackMessage = platform::ui::WM_USER + 1;
// Messages of the icon's window beyond the callback.
inline constexpr std::uint32_t WM_QUERYENDSESSION = 0x11, WM_ENDSESSION = 0x16;
// The registered "TaskbarCreated" message as this process numbers it.
inline constexpr std::uint32_t kTaskbarCreatedMessage = 0xC0F0;

enum TBalloonFlags : int { bfNone = 0, bfInfo = 1, bfWarning = 2, bfError = 3 };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// Shift state of a mouse event: the keys (platform/ui's kShiftKey, kControlKey, kAltKey) and the button.
inline constexpr unsigned ssShift = 0x1, ssCtrl = 0x2, ssAlt = 0x4, ssLeft = 0x8, ssRight = 0x10, ssMiddle = 0x20;

class TCustomTrayIcon : public platform::ui::forms::Component {
 public:
  // `timers` runs the animation; `application_title` and the application's icon are the fallbacks of the
  // tooltip and of an empty Icon.
  TCustomTrayIcon(std::string name, platform::ui::forms::Component* owner,
                  platform::ui::forms::TimerService* timers, std::string application_title = {});
  ~TCustomTrayIcon() override;

  // Typed events; OnClick, OnDblClick and OnAnimate are the component's notify events.
  std::function<void(TCustomTrayIcon&, unsigned shift, int x, int y)> OnMouseMove;
  std::function<void(TCustomTrayIcon&, TMouseButton, unsigned shift, int x, int y)> OnMouseDown, OnMouseUp;
  // Pops the PopupMenu up at a screen point (the screen sets it; without one a right click opens nothing).
  std::function<void(platform::ui::forms::Component& menu, platform::ui::Point at)> PopupMenuAt;

  // The setters of the published properties (the same as setting them by name).
  void SetVisible(bool value) { set_boolean("Visible", value); }
  void SetIconIndex(int value) { set_integer("IconIndex", value); }
  void SetHint(const std::string& value) { set("Hint", value); }
  void SetBalloonHint(const std::string& value) { set("BalloonHint", value); }
  void SetBalloonTitle(const std::string& value) { set("BalloonTitle", value); }
  void SetBalloonTimeout(int ms) { set_integer("BalloonTimeout", ms); }
  void SetBalloonFlags(TBalloonFlags flags);
  void SetAnimate(bool value) { set_boolean("Animate", value); }
  void SetAnimateInterval(std::uint32_t ms) { set_integer("AnimateInterval", ms); }
  bool Visible() const { return boolean("Visible"); }
  int BalloonTimeout() const { return static_cast<int>(data_.uTimeout); }
  TBalloonFlags BalloonFlags() const;

  // The static icon (0: none, the application's icon is shown). The handle stays the caller's.
  void SetIcon(platform::ui::IconHandle icon);
  platform::ui::IconHandle Icon() const { return icon_; }
  // The frames of the animation (an image list's icons); null: no list.
  void SetIcons(const std::vector<platform::ui::IconHandle>* icons);
  // The icon handed to the shell.
  platform::ui::IconHandle CurrentIcon() const { return current_icon_; }

  // Shows the balloon (BalloonHint, BalloonTitle, BalloonFlags); true when the shell accepted it.
  virtual bool ShowBalloon();
  // The icon window's procedure: the result of `message` (0 for messages it does not handle). For the
  // callback message `event` is the mouse message or notice the shell passed, `cursor` and `keys` the cursor
  // position and the keys down when it happened; for WM_ENDSESSION `event` is non-zero when the session ends.
  virtual std::intptr_t HandleTrayMessage(std::uint32_t message, std::uint32_t event = 0,
                                          platform::ui::Point cursor = {}, unsigned keys = 0);
  // One tick of the animation timer.
  virtual void AnimateTick();

  const platform::ui::NotifyIconData& NotifyData() const { return data_; }
  std::intptr_t Window() const { return window_; }
  bool AnimationRunning() const;

 protected:
  void changed(const platform::ui::forms::PropertyDef& def) override;
  virtual void VisibleChanged();
  virtual void IconIndexChanged();

 private:
  void Attach();
  void RefreshIcon();
  void UseFallbackIcon();
  bool NotifyShell(platform::ui::NotifyCommand command);
  void AnimateChanged();
  bool HasFrames() const { return icons_ != nullptr && !icons_->empty(); }

  platform::ui::NotifyIconData data_;
  std::intptr_t window_ = 0;
  platform::ui::IconHandle icon_ = 0, current_icon_ = 0;
  const std::vector<platform::ui::IconHandle>* icons_ = nullptr;
  std::unique_ptr<platform::ui::forms::Component> timer_;
  platform::ui::NotificationArea* attached_ = nullptr;
  int taskbar_created_ = 0;
  bool clicked_ = false;
};

// Publishes the properties of TCustomTrayIcon.
class TTrayIcon : public TCustomTrayIcon {
 public:
  using TCustomTrayIcon::TCustomTrayIcon;
};

}  // namespace setup::controls
