// Where the taskbar is and what room it leaves: the taskbar's window and edge, the work area, an auto-hidden
// taskbar, and the screen rectangle of a notification-area icon. The desktop is read through a service
// (`taskbarGeometry()`): on an X display the bar that owns the system tray (or a dock window), the display's
// _NET_WORKAREA (platform/ui/qt installs QScreen's available geometry); without one the machine profile's
// screen with no taskbar. Tests install a `FixedTaskbarGeometry`. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/notification_area.h"

namespace platform::ui {

// The edges an application bar sits on.
inline constexpr int ABE_LEFT = 0, ABE_TOP = 1, ABE_RIGHT = 2, ABE_BOTTOM = 3;

// The desktop as the taskbar helpers read it.
struct DesktopTaskbar {
  Rect screen;               // the whole screen
  Rect workArea;             // the system's work area
  std::intptr_t window = 0;  // the taskbar's window; 0 when there is none
  Rect windowRect;           // the taskbar's window rectangle now
  Rect appBarRect;           // where the app-bar position query puts it (its place while shown)
  int edge = ABE_BOTTOM;
  bool autoHide = false;
  bool alwaysOnTop = true;
  Rect trayRect;  // the notification area inside the taskbar (empty: none known)
};

class TaskbarGeometry {
 public:
  virtual ~TaskbarGeometry() = default;
  virtual DesktopTaskbar read() = 0;
  virtual Point cursor() = 0;
  virtual void moveCursor(Point to) = 0;
  // The top-level window under a screen point (0: none or unknown).
  virtual std::intptr_t windowAt(Point point) = 0;
  // The first ancestor of `window` that is a main window (0: none).
  virtual std::intptr_t mainWindowOf(std::intptr_t window) = 0;
};

// A desktop fixed by its owner: headless runs (the profile's screen, no taskbar) and tests.
class FixedTaskbarGeometry : public TaskbarGeometry {
 public:
  explicit FixedTaskbarGeometry(DesktopTaskbar desktop) : desktop_(desktop) {}
  // The profile's screen, its whole area to work in, no taskbar.
  static DesktopTaskbar ProfileDesktop();

  DesktopTaskbar read() override { return desktop_; }
  Point cursor() override { return cursor_; }
  void moveCursor(Point to) override;
  std::intptr_t windowAt(Point) override { return 0; }
  std::intptr_t mainWindowOf(std::intptr_t window) override { return window; }

  DesktopTaskbar& desktop() { return desktop_; }
  // Each moveCursor in order.
  const std::vector<Point>& cursorMoves() const { return moves_; }
  // Called after each move (a test's taskbar slides out when the cursor reaches it).
  std::function<void(FixedTaskbarGeometry&)> onCursorMoved;

 private:
  DesktopTaskbar desktop_;
  Point cursor_;
  std::vector<Point> moves_;
};

// The X display named by DISPLAY: the taskbar is the top-level window that holds the system-tray selection's
// owner (_NET_SYSTEM_TRAY_S<screen>), else the first dock window (_NET_WM_WINDOW_TYPE_DOCK) of the client list;
// its edge is the screen side it lies against; the work area is _NET_WORKAREA of the current desktop. X has no
// app-bar state: a taskbar here is always on top and never auto-hidden. Without a display it answers as the
// profile's desktop.
class X11TaskbarGeometry : public TaskbarGeometry {
 public:
  DesktopTaskbar read() override;
  Point cursor() override;
  void moveCursor(Point to) override;
  std::intptr_t windowAt(Point point) override;
  std::intptr_t mainWindowOf(std::intptr_t window) override;
};

// The process's service: the installed one, else the display's when DISPLAY opens, else the profile's desktop.
TaskbarGeometry& taskbarGeometry();
// Installs `geometry` (null: back to the default) and returns the one it replaces.
std::unique_ptr<TaskbarGeometry> setTaskbarGeometry(std::unique_ptr<TaskbarGeometry> geometry);

// The taskbar's window (0: none).
std::intptr_t FindTaskbarWindow();
// ABE_LEFT, ABE_TOP, ABE_RIGHT or ABE_BOTTOM; ABE_BOTTOM without a taskbar.
int GetTaskbarEdge();
bool IsTaskbarAutoHide();
// The work area; a taskbar that may cover windows (auto-hidden or not always on top) is cut off its side.
Rect GetWorkArea();
// An auto-hidden taskbar out of sight; with `moveCursor` the cursor goes onto the hidden bar to call it out.
bool IsAutoHideTaskbarHidden(bool moveCursor);
// Calls an auto-hidden taskbar out and waits until it is shown, 2000 ms at most.
void WaitForAutoHideTaskbar();
// The screen rectangle of the notification icon (window, identifier): the place the notification area knows,
// else (not `exact`, Windows XP or later) a box at the start of the notification area. `out` is empty when
// nothing is found.
bool FindTrayIconRect(std::intptr_t window, std::uint32_t identifier, bool exact, Rect& out);
// The point lies in the notification area.
bool IsInNotificationArea(Point point);
// The main window a window belongs to (0: none).
std::intptr_t GetMainWindowOf(std::intptr_t window);
// The top-level window under a screen point (0: none).
std::intptr_t WindowFromPoint(Point point);

}  // namespace platform::ui
