// The clipboard and the system beep as services: the Qt implementations (platform/ui/qt) act on the screen, the
// recorders here keep what a headless run or a test did, so that it can be shown or checked.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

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

}  // namespace platform::ui
