// The Shockwave Flash control of this platform: a child widget that plays a movie file. It lives in a library
// of its own (platform/ui/qt/flash, the only one that links the web engine it runs in), loaded when the first
// control is created, so programs that never show a movie never load it.
#pragma once

#include <QSize>
#include <filesystem>
#include <memory>
#include <string>

class QWidget;

namespace platform::ui::qt {

class FlashControl {
 public:
  virtual ~FlashControl() = default;
  // The control's widget, a child of the parent it was created in.
  virtual QWidget* widget() = 0;
  // Starts loading the movie (a host path); false when the file cannot be read.
  virtual bool setMovie(const std::filesystem::path& movie) = 0;
  // 100 once the movie is loaded, 0 while it is not (a failed load stays at 0). Waits for a load that is under
  // way, serving the event loop meanwhile, as the control answers only once the file is in.
  virtual int percentLoaded() = 0;
  // Whether the movie starts again after its last frame (the default) or stops there.
  virtual void setLoop(bool loop) = 0;
  // Fills the parent (following its size), or stands at 0,0 with `size` (empty: the size it has).
  virtual void place(bool fill, QSize size) = 0;
  // A left-button-down at the control's 0,0 with the left button held.
  virtual void pressLeftButton() = 0;
  virtual void play() = 0;
  virtual void stop() = 0;
};

// A control in `parent`, or null with `why` saying what is missing (the player library, the player's files,
// the web engine).
std::unique_ptr<FlashControl> CreateFlashControl(QWidget* parent, std::string* why = nullptr);

}  // namespace platform::ui::qt

// The player library's entry point.
extern "C" platform::ui::qt::FlashControl* QelCreateFlashControl(QWidget* parent, std::string* why);
