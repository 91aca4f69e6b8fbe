// The clipboard, the system beep and the desktop's link and sound handlers as services: the Qt implementations
// (platform/ui/qt) act on the screen, the recorders here keep what a headless run or a test did, so that it can
// be shown or checked.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  virtual void clear() = 0;
  // Plain text, UTF-8.
  virtual void setText(std::string_view text) = 0;
  virtual std::string text() const = 0;
};

class BeepService {
 public:
  virtual ~BeepService() = default;
  // One system beep.
  virtual void beep() = 0;
};

// Holds the text in memory; counts how often it was cleared and set.
class RecordingClipboard : public ClipboardService {
 public:
  void clear() override;
  void setText(std::string_view text) override;
  std::string text() const override;
  std::size_t changes() const;

 private:
  mutable std::mutex mutex_;
  std::string text_;
  std::size_t changes_ = 0;
};

// Counts the beeps.
class RecordingBeeper : public BeepService {
 public:
  void beep() override;
  std::size_t beeps() const;

 private:
  mutable std::mutex mutex_;
  std::size_t beeps_ = 0;
};

// What a page hands to the desktop: a web or mail link goes to the user's browser or mail program, a sound file
// is played.
class DesktopService {
 public:
  virtual ~DesktopService() = default;
  // Opens a link (http, https, mailto) with the desktop's handler; false when none took it.
  virtual bool openUrl(std::string_view url) = 0;
  // Starts playing a sound file (a host path) without waiting; false when it cannot be played (no file, no
  // audio device, a format the player does not read). Never throws.
  virtual bool playSound(const std::string& host_file) = 0;
};

class RecordingDesktopService : public DesktopService {
 public:
  bool openUrl(std::string_view url) override;
  bool playSound(const std::string& host_file) override;
  std::vector<std::string> urls() const;
  std::vector<std::string> sounds() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> urls_, sounds_;
};

}  // namespace platform::ui
