#include "setup/dialogs/startup_windows.h"

namespace setup {

WindowRect CentreOnScreen(int screen_width, int screen_height, int width, int height) {
  return {(screen_width - width) / 2, (screen_height - height) / 2, width, height};
}

WindowRect PlacePreparingWindow(int screen_width, int screen_height, const std::optional<WindowRect>& splash,
                                int width, int height) {
  if (!splash) return CentreOnScreen(screen_width, screen_height, width, height);
  WindowRect r{splash->left + splash->width / 2 + 50, splash->top + splash->height + 25, width, height};
  // Only the bottom and right edges are kept on the screen.
  if (r.top > screen_height - 45 - height) r.top = screen_height - 45 - height;
  if (r.left > screen_width - 25 - width) r.left = screen_width - 25 - width;
  return r;
}

}  // namespace setup
