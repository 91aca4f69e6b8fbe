// The window handles of this process. A window takes a handle when it is created and gives it back when it is
// destroyed, so a handle kept elsewhere (the wizard's window handle, the owner of a message box) can be checked
// before use: IsWindow answers false once its window is gone, as Windows' IsWindow does. Handles are never
// reused within a process. Any thread may call these.
#pragma once

#include <cstdint>

namespace platform::ui {

// A new handle, a window from now on (never 0).
std::intptr_t CreateWindowHandle();
// The window of `handle` is gone; unknown handles are ignored.
void DestroyWindowHandle(std::intptr_t handle);
// True while the window of `handle` exists (false for 0).
bool IsWindow(std::intptr_t handle);

}  // namespace platform::ui
