// The taskbar list on a Linux desktop: the desktop's launcher entry (the com.canonical.Unity.LauncherEntry
// signal on the session bus, which docks and panels such as Plasma's, Dash to Dock and Unity's show) carries
// the progress value and an urgent mark for the error state. A launcher entry belongs to the application, not
// to a window, so the window last addressed speaks for the program; overlay icons have no counterpart there and
// are kept for the recorder's reading only. Without a session bus the calls are dropped.
#pragma once

#include <string>

#include "platform/ui/taskbar_geometry.h"
#include "platform/ui/taskbar_list.h"

namespace platform::ui::qt {

class QtLauncherTaskbar : public RecordingTaskbarList {
 public:
  // `desktop_id`: the application's desktop file name ("qelstub.desktop").
  explicit QtLauncherTaskbar(std::string desktop_id);
  void setProgressState(std::intptr_t window, int state) override;
  void setProgressValue(std::intptr_t window, std::uint64_t completed, std::uint64_t total) override;

 private:
  void publish(std::intptr_t window);
  std::string desktop_id_;
};

// The taskbar helpers' desktop on a display: the screen and its work area from Qt's primary screen
// (QScreen::geometry and availableGeometry), the taskbar as X11TaskbarGeometry finds it. Needs the Qt
// application.
class QtTaskbarGeometry : public X11TaskbarGeometry {
 public:
  DesktopTaskbar read() override;
};

}  // namespace platform::ui::qt
