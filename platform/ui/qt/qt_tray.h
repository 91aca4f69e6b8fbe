// The notification area on a desktop: each icon is a QSystemTrayIcon. Clicks come back as the shell's mouse
// messages (a click as button down and up, a double click, the context menu's right button, the middle
// button), the balloon is the tray's message with its icon and time-out, pointing at the icon (on an XEmbed
// tray it waits until the tray has taken a new icon in), and a click on it, its time-out or
// its replacement are the balloon notices. When a system tray appears again after it was gone, or another
// program takes over the tray (the X selection _NET_SYSTEM_TRAY_S0 changes owner), the icons are forgotten and
// TaskbarCreated is announced, so that their owners add them again. Every call, and the tray going and coming,
// is written to the QEL_TRAY_LOG file as the recorder writes it. Main thread; needs the QApplication.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "platform/ui/notification_area.h"

class QSystemTrayIcon;
class QTimer;

namespace platform::ui::qt {

class QtNotificationArea : public NotificationArea {
 public:
  QtNotificationArea();
  ~QtNotificationArea() override;

  // An add is taken also while no tray is there: the icon shows once one comes (and its owner adds it again).
  bool notify(NotifyCommand command, const NotifyIconData& data) override;
  bool iconRect(std::intptr_t window, std::uint32_t identifier, Rect& out) override;
  // The tray window's rectangle on the X display; false without one.
  bool areaRect(Rect& out) override;

  // Looks whether the tray went away, came back or changed hands (also done twice a second by a Qt timer).
  void checkTray();
  // The QSystemTrayIcon of an icon, null when the area does not hold it (for tests).
  QSystemTrayIcon* trayIcon(std::intptr_t window, std::uint32_t identifier) const;

 private:
  struct Entry;
  bool take(NotifyCommand command, const NotifyIconData& data);
  void apply(Entry& entry, const NotifyIconData& data, bool added);
  void showBalloon(Entry& entry);
  void send(const Entry& entry, std::uint32_t event);
  std::uint32_t trayOwner() const;

  std::map<std::pair<std::intptr_t, std::uint32_t>, std::unique_ptr<Entry>> entries_;
  std::unique_ptr<QTimer> watch_;
  bool checked_ = false, available_ = false;
  std::uint32_t owner_ = 0;
  mutable std::uint32_t selection_ = 0;  // the atom of the tray's selection
};

}  // namespace platform::ui::qt
