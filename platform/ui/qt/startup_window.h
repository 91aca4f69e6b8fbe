// The start-up window state a program's parent asked for (STARTF_USESHOWWINDOW: platform/machine's
// startupShowWindow) given to the program's first top-level window, once, as Windows gives it to the first
// window a program shows: hidden (the window exists and runs its loops but is not put on the screen until it is
// hidden and shown again), minimized, maximized, or shown without taking the activation. Later windows, and the
// first one when shown again, show as the program asks. EnsureApplication arms it for the process.
#pragma once

#include <optional>

#include <Qt>

namespace platform::ui::qt {

// What a window state (SW_*) does to the first window: SW_HIDE keeps it off the screen; SW_SHOWMINIMIZED,
// SW_MINIMIZE and SW_SHOWMINNOACTIVE minimize it; SW_SHOWMAXIMIZED maximizes it; SW_SHOWNOACTIVATE, SW_SHOWNA,
// SW_SHOWMINNOACTIVE and SW_MINIMIZE show it without activating it; every other state shows it normally.
struct StartupShow {
  bool onScreen = true;
  Qt::WindowState state = Qt::WindowNoState;
  bool activate = true;
};
StartupShow StartupShowFor(int showWindow);

// Applies `showWindow` to the next top-level window (a window or dialog; no popups, tool tips or tool windows)
// shown by this process; nullopt: none is applied. Needs the QApplication.
void ArmStartupWindowState(std::optional<int> showWindow);

}  // namespace platform::ui::qt
