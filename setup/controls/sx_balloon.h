// The drawn balloon notice: `TSxBalloonForm`, a borderless, topmost tool window built in code (lblTitle,
// lblText, imgIcon, imgClose, tmrAutoHide) that points at its anchor, fades in and out, closes itself after a
// time-out and reports clicks; the process's `TSxBalloonManager`, which keeps at most one on screen; and the
// classes for a balloon's own content (`TSxBalloonCustomForm`, `TSxBalloonClientForm`).
//
// The form lives in the control model; a `BalloonScreen` shows it: the Qt peer (setup/dialogs/screen) on a
// display, `HeadlessBalloonScreen` otherwise, which records what would be shown. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/forms/component.h"
#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/timer_service.h"
#include "platform/ui/notification_area.h"
#include "platform/ui/window_watch.h"
#include "setup/controls/balloon_layout.h"

namespace setup::controls {

class TSxTrayIcon;
class TSxBalloonForm;

// The picture a balloon shows for its kind (the tray icon's InfoFlags).
enum TSxTrayIconInfoFlags : int { niifError = 0, niifInfo = 1, niifNone = 2, niifWarning = 3, niifApplication = 4 };
// The info flags handed to the shell for a kind.
std::uint32_t ShellInfoFlags(TSxTrayIconInfoFlags kind);
// The bitmap resource of a kind ("" for niifNone and niifApplication, which takes the application's icon).
const char* KindBitmapName(TSxTrayIconInfoFlags kind);

// A shown balloon window.
class BalloonWindow {
 public:
  virtual ~BalloonWindow() = default;
  // Places the window at the layout's bounds with its region and shows it without activating it, topmost.
  virtual void Show(const BalloonLayout& layout, int opacity) = 0;
  // Changes the opacity (0 to 255) and repaints at once.
  virtual void SetOpacity(int opacity) = 0;
  virtual void Hide() = 0;
  // A picture of a child changed (the close button's state): repaint.
  virtual void Repaint() = 0;
  // The window is this balloon's or its client form's.
  virtual bool Owns(std::intptr_t window) const = 0;
};

// What happens to the window a balloon watches (or to the balloon's own activation).
using WatchedWindowEvent = platform::ui::WindowEvent;
using WatchSink = std::function<void(const WatchedWindowEvent&)>;

class BalloonScreen {
 public:
  virtual ~BalloonScreen() = default;
  virtual TextSize Measure(const std::string& text, bool bold, int wrap_width) = 0;
  virtual std::unique_ptr<BalloonWindow> Create(TSxBalloonForm& form) = 0;
  // The pause between two fade steps.
  virtual void Sleep(int ms) = 0;
  // What tmrAutoHide runs on (nullptr: it never fires).
  virtual platform::ui::forms::TimerService* Timers() = 0;
  // Alpha blending of windows (Windows 2000 and later; a screen may lack it too).
  virtual bool CanBlend() const { return true; }
  // Delivers what happens to `window` to `sink` until Unwatch, in place of an earlier watch; false when the
  // window cannot be watched. The sink may call Unwatch.
  virtual bool Watch(std::intptr_t window, WatchSink sink) = 0;
  virtual void Unwatch() = 0;
};

// Without a display: the layout is measured with ApproximateTextSize and every window event is recorded, as a
// line each ("show D L,T WxH tail=... title=\"...\" text=\"...\" icon=NAME", "opacity N", "hide", "close");
// with QEL_BALLOON_LOG naming a file the lines are appended to it too. Fade steps do not sleep. A watch is
// kept, and Deliver hands it an event; the n-th window made has the handle kFirstWindow + 2n and its client
// form kFirstWindow + 2n + 1.
class HeadlessBalloonScreen : public BalloonScreen {
 public:
  explicit HeadlessBalloonScreen(platform::ui::forms::TimerService* timers = nullptr);
  TextSize Measure(const std::string& text, bool bold, int wrap_width) override;
  std::unique_ptr<BalloonWindow> Create(TSxBalloonForm& form) override;
  void Sleep(int) override {}
  platform::ui::forms::TimerService* Timers() override { return timers_; }
  void SetTimers(platform::ui::forms::TimerService* timers) { timers_ = timers; }
  bool Watch(std::intptr_t window, WatchSink sink) override;
  void Unwatch() override;
  std::intptr_t Watched() const { return watched_; }
  void Deliver(const WatchedWindowEvent& event);
  static constexpr std::intptr_t kFirstWindow = 0x7000;
  // The handle of the last window made (0: none yet).
  std::intptr_t LastWindow() const { return windows_ ? kFirstWindow + 2 * (windows_ - 1) : 0; }

  const std::vector<std::string>& lines() const { return lines_; }
  // The opacity steps of the last fade in or out.
  std::vector<int> Opacities() const;
  void Record(std::string line);
  void clear() { lines_.clear(); }

 private:
  platform::ui::forms::TimerService* timers_;
  std::vector<std::string> lines_;
  std::string log_path_;
  std::intptr_t watched_ = 0;
  WatchSink sink_;
  int windows_ = 0;
};

// A client form: content of its own hosted in a balloon, at the left of the balloon text.
class TSxBalloonCustomForm {
 public:
  virtual ~TSxBalloonCustomForm() = default;
  platform::ui::forms::Component& Form() { return *form_; }

 protected:
  std::unique_ptr<platform::ui::forms::Component> form_;
};

class TSxBalloonClientForm : public TSxBalloonCustomForm {
 public:
  // `owner` must be a balloon: anything else throws std::invalid_argument "Incorrect Owner for
  // TsxBalloonClientForm". The form starts as an empty borderless TForm of that size.
  TSxBalloonClientForm(TSxBalloonForm* owner, int width, int height);
  TSxBalloonForm& Balloon() const { return *balloon_; }
  // The client form takes the activation and focus while it is shown.
  bool WantsFocus = false;
  // Sizes the form to its content: the right and bottom edges of its visible controls.
  void SizeToContent();
  // A click on one of its controls: the control's own handler, else the balloon's click.
  void Click(const std::string& control);
  // Escape closes the balloon.
  void KeyEscape();

 private:
  TSxBalloonForm* balloon_;
};

// A client form class: makes the client form for a balloon. `DefaultBalloonClientFormClass` is no client form.
using BalloonClientFormClass = std::function<std::unique_ptr<TSxBalloonClientForm>(TSxBalloonForm& owner)>;
extern const BalloonClientFormClass DefaultBalloonClientFormClass;

// What a balloon points at: a tray icon, a control on screen (its rectangle), or nothing.
struct BalloonAnchor {
  TSxTrayIcon* tray = nullptr;
  Rect rect;  // used without a tray icon
};

class TSxBalloonForm {
 public:
  TSxBalloonForm(BalloonScreen& screen, bool tray_anchored, TSxTrayIcon* anchor);
  ~TSxBalloonForm();
  TSxBalloonForm(const TSxBalloonForm&) = delete;
  TSxBalloonForm& operator=(const TSxBalloonForm&) = delete;

  platform::ui::forms::Component& Form() { return *loaded_.form; }
  platform::ui::forms::Component& Child(const char* name);
  TSxTrayIcon* Anchor() const { return anchor_; }
  bool TrayAnchored() const { return tray_anchored_; }
  const BalloonLayout& Layout() const { return layout_; }
  TSxBalloonClientForm* ClientForm() const { return client_.get(); }
  bool Visible() const { return visible_; }
  bool Closed() const { return closed_; }
  // The name of the icon's picture ("IDB_BALLOON_INFO", "application", "" for none).
  const std::string& IconName() const { return icon_name_; }
  // The close button's bitmap now.
  const std::string& CloseBitmap() const { return close_bitmap_; }

  // Steps 5 to 7: contents, size, position and region. `icon` (a handle) takes the place of the kind's
  // picture; a client form that throws while it is made is dropped.
  void LayOut(const std::string& title, const std::string& text, TSxTrayIconInfoFlags kind,
              platform::ui::IconHandle icon, const BalloonClientFormClass& client_class, const Rect& anchor,
              int taskbar_edge, const Rect& work_area);
  // Shows it (fading in with `fade` up to `opacity`) and arms tmrAutoHide for `seconds`.
  void ShowBalloon(bool fade, int opacity, int seconds);
  // Closes it: tmrAutoHide off, fade out (unless the manager said not to), OnBalloonHide, then it is freed by
  // the manager. Safe to call from its own event handlers.
  void Close();

  // User input from the peer.
  void Click();                  // the balloon, its title, text or icon: OnBalloonUserClick, close
  void CloseButtonDown();
  void CloseButtonUp(bool over_button);  // a release over the button closes
  void MouseOverCloseButton(bool over);  // hover on the button / the rest of the balloon
  void ApplicationDeactivated();         // closes without fading unless tray-anchored
  void AutoHideTimer();                  // tmrAutoHide: OnBalloonTimeout, close
  // The main window under the anchor, watched from the show on (0: none).
  void SetWatchedWindow(std::intptr_t window) { watched_ = window; }
  std::intptr_t WatchedWindow() const { return watched_; }
  // Something happened to the watched window: closes without fading when it went, moved, was sized or
  // minimised, or gave the activation to a window the balloon overlaps.
  void WatchedWindowChanged(const WatchedWindowEvent& event);

 private:
  friend class TSxBalloonManager;
  void SetCloseBitmap(const char* name);
  void Fade(int from, int to);
  void CloseWithoutFading();

  BalloonScreen& screen_;
  platform::ui::forms::LoadedForm loaded_;
  bool tray_anchored_;
  TSxTrayIcon* anchor_;
  BalloonLayout layout_;
  std::unique_ptr<TSxBalloonClientForm> client_;
  std::unique_ptr<BalloonWindow> window_;
  std::string close_bitmap_, icon_name_;
  int step_ = 13;
  int opacity_ = 255;
  bool blending_ = false;
  std::intptr_t watched_ = 0, watching_ = 0;
  bool visible_ = false;
  bool closed_ = false;
};

// The process's balloon manager: at most one drawn balloon.
class TSxBalloonManager {
 public:
  static TSxBalloonManager& Instance();
  // The screen balloons are shown on (the headless one until a display installs its own; null: back to it).
  void SetScreen(BalloonScreen* screen);
  BalloonScreen& Screen();

  // Holds the manager's critical section until the layout is done.
  struct NewBalloonLock {
    TSxBalloonForm* balloon;
    std::unique_lock<std::recursive_mutex> lock;
  };
  // Closes the current balloon and makes a new one current.
  NewBalloonLock NewBalloon(bool tray_anchored, TSxTrayIcon* anchor);
  // Closes the current balloon (without fading when `no_fade`).
  void CloseCurrentBalloon(bool no_fade);
  TSxBalloonForm* Current();
  bool FadeOnHide() const { return fade_on_hide_; }
  // A balloon that closed: it is freed once its own handlers have returned.
  void Forget(TSxBalloonForm* balloon);
  // A tray icon going away: balloons pointing at it lose their anchor.
  void AnchorGone(TSxTrayIcon* anchor);

 private:
  void FreeClosed();
  std::recursive_mutex mutex_;
  std::unique_ptr<TSxBalloonForm> current_;
  std::vector<std::unique_ptr<TSxBalloonForm>> closed_;
  std::unique_ptr<HeadlessBalloonScreen> headless_ = std::make_unique<HeadlessBalloonScreen>();
  BalloonScreen* screen_ = nullptr;
  bool fade_on_hide_ = true;
};

// Step 3: the drawn balloon for an anchor, unless one is on screen (then it is dropped: false).
bool ShowBalloonAt(const std::string& title, const std::string& text, TSxTrayIconInfoFlags kind,
                   platform::ui::IconHandle icon, const BalloonClientFormClass& client_class, bool fade, int opacity,
                   int seconds, const BalloonAnchor& anchor);

}  // namespace setup::controls
