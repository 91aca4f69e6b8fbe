// The top-level windows of the display, as the window list of the desktop: each window's class and title, and
// asking one to close. On X11 the list is the window manager's client list (_NET_CLIENT_LIST), or the root
// window's children when no manager keeps one; the class is WM_CLASS's class part, the title _NET_WM_NAME, else
// WM_NAME, the owner WM_TRANSIENT_FOR; closing sends WM_DELETE_WINDOW (there is no X form of WM_CANCELMODE).
// Without a display the list is empty. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

struct TopWindow {
  std::uint32_t id = 0;
  std::string className;
  std::string title;
  std::uint32_t owner = 0;  // the window it belongs to (X: WM_TRANSIENT_FOR), 0 for none
};

// The windows in stacking order of the list (nothing without a display or when it cannot be reached).
std::vector<TopWindow> ListTopWindows();
// Asks the window to close as its close box would; false without a display or for a window that is gone.
bool CloseTopWindow(std::uint32_t id);
// A compositing manager runs on the display (it owns _NET_WM_CM_S<screen>), so windows may be translucent;
// false without a display.
bool CompositorRunning();

}  // namespace platform::ui
