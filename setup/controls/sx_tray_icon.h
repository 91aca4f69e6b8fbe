// `TSxTrayIcon`: a notification-area icon whose point is the balloon notice. It asks the shell for its balloon
// where there is one and draws its own (`TSxBalloonForm`) otherwise: with UseOwnInfo, on Windows 9x and NT 4,
// for a text above 255 characters, or for a client form. A component of the control model (class
// "TSxTrayIcon"); its setters keep the shell's icon up to date. The shell is platform/ui's notification area;
// the icon's messages arrive through its own message window. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/forms/component.h"
#include "platform/ui/notification_area.h"
#include "setup/controls/sx_balloon.h"

namespace setup::controls {

inline constexpr std::uint32_t kSxTrayCallbackMessage = 45146;

enum class MouseButton { Left, Right, Middle };

class TSxTrayIcon : public platform::ui::forms::Component {
 public:
  // The class "TSxTrayIcon" of the standard registry; the owner adopts it.
  TSxTrayIcon(std::string name, platform::ui::forms::Component* owner);
  ~TSxTrayIcon() override;

  // Typed events (the notify events are the component's OnClick, OnDblClick, OnBalloonShow, OnBalloonHide,
  // OnBalloonTimeout and OnBalloonUserClick handlers).
  std::function<void(TSxTrayIcon&, bool& retry)> OnFail;
  std::function<void(TSxTrayIcon&, unsigned shift, Point cursor)> OnMouseMove;
  std::function<void(TSxTrayIcon&, MouseButton, unsigned shift, Point cursor)> OnMouseDown, OnMouseUp;
  // Pops the PopupMenu up at a screen point (the screen sets it; without one a right click opens nothing).
  std::function<void(platform::ui::forms::Component& menu, Point at)> PopupMenuAt;

  // The form designer's state: a designing component talks to the shell only with ShowDesignTime.
  void SetDesigning(bool designing) { designing_ = designing; }

  bool Active() const { return boolean("Active"); }
  void SetActive(bool active) { set_boolean("Active", active); }
  TSxTrayIconInfoFlags InfoFlags() const;
  void SetInfoFlags(TSxTrayIconInfoFlags kind);

  void FillNotifyData();
  void AddIcon();
  void DeleteIcon();
  void UpdateIcon();
  // The shell's call with the record; retried while OnFail asks for it. False when it failed.
  bool NotifyShell(platform::ui::NotifyCommand command);
  const platform::ui::NotifyIconData& NotifyData() const { return data_; }
  std::intptr_t Window() const { return window_; }
  std::uint32_t Identifier() const { return data_.uID; }
  platform::ui::IconHandle IconHandle() const { return icon_; }

  void ShowBalloon();
  // Draws the balloon or asks the shell for it (see the class comment). `icon` 0: the kind's picture.
  void ShowBalloonEx(const std::string& text, const std::string& title, platform::ui::IconHandle icon,
                     const BalloonClientFormClass& client_class, TSxTrayIconInfoFlags kind);
  void HideBalloon(bool close_drawn);
  // Whether the last ShowBalloonEx drew the balloon itself.
  bool LastBalloonDrawn() const { return last_drawn_; }

  Rect GetIconRect();
  Point GetIconCenter();

  void Click();
  void DblClick();
  // The message window's procedure for the shell's callback.
  void HandleCallback(const platform::ui::NotifyCallback& callback);
  void TaskbarCreated();

  // The balloon's notices to its anchor.
  void BalloonShown() { fire("OnBalloonShow"); }
  void BalloonHidden() { fire("OnBalloonHide"); }
  void BalloonTimedOut() { fire("OnBalloonTimeout"); }
  void BalloonClicked() { fire("OnBalloonUserClick"); }

 protected:
  void changed(const platform::ui::forms::PropertyDef& def) override;

 private:
  bool InDesigner() const { return designing_; }
  void LoadIcon();

  platform::ui::NotifyIconData data_{};
  std::intptr_t window_;
  platform::ui::IconHandle icon_ = 0;
  int taskbar_subscription_ = 0;
  bool left_pending_ = false, right_pending_ = false;
  bool designing_ = false;
  bool last_drawn_ = false;
};

}  // namespace setup::controls
