#include "platform/ui/desktop_services.h"

namespace platform::ui {

void RecordingClipboard::clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
  ++changes_;
}

void RecordingClipboard::setText(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_ = text;
  ++changes_;
}

std::string RecordingClipboard::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::size_t RecordingClipboard::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

void RecordingBeeper::beep() {
  std::lock_guard lock(mutex_);
  ++beeps_;
}

std::size_t RecordingBeeper::beeps() const {
  std::lock_guard lock(mutex_);
  return beeps_;
}

bool RecordingDesktopService::openUrl(std::string_view url) {
  std::lock_guard lock(mutex_);
  urls_.emplace_back(url);
  return true;
}

bool RecordingDesktopService::playSound(const std::string& host_file) {
  std::lock_guard lock(mutex_);
  sounds_.push_back(host_file);
  return true;
}

std::vector<std::string> RecordingDesktopService::urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

std::vector<std::string> RecordingDesktopService::sounds() const {
  std::lock_guard lock(mutex_);
  return sounds_;
}

}  // namespace platform::ui
