// The windows of a setup's start-up: the splash picture "setup.bmp" beside the program and the preparing window
// with the logo, a notice and a progress bar that advances while the wizard dialogs load. The program body
// drives them (create and place, advance, reload the logo, close); they exist only on a display, never in a
// silent run or a quiet start. The Qt windows are in screen/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace setup {

class StartupWindows {
 public:
  virtual ~StartupWindows() = default;
  // Creates both windows, shows the splash when `splash_bitmap` (a Windows path) exists and places the
  // preparing window below it, else centres the preparing window; writes the logo into the support folder.
  virtual void Show(const std::string& splash_bitmap, const std::string& support_folder) = 0;
  // The resource archive was unpacked: the support folder's logo may be the setup's own.
  virtual void ReloadLogo() = 0;
  // The progress bar's range for `dialogs` preloaded dialogs; it starts at 1.
  virtual void StartProgress(int dialogs) = 0;
  virtual void Advance() = 0;  // one more dialog loaded
  virtual void Close() = 0;    // the script is about to run
  // The window handle of the preparing window while it is there (the owner of start-up error boxes), else 0.
  virtual std::intptr_t PreparingWindowHandle() const = 0;
};

struct WindowRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

// Where the preparing window (`width` x `height`) stands on a screen: below a shown splash, right of its middle
// (left := splash left + splash width / 2 + 50, top := splash top + splash height + 25), its bottom edge kept
// 45 pixels and its right edge 25 pixels inside the screen; centred without a splash.
WindowRect PlacePreparingWindow(int screen_width, int screen_height, const std::optional<WindowRect>& splash,
                                int width, int height);
// A splash of `width` x `height` centred on the screen.
WindowRect CentreOnScreen(int screen_width, int screen_height, int width, int height);

}  // namespace setup
