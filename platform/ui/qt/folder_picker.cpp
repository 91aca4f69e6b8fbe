#include "platform/ui/qt/folder_picker.h"

namespace platform::ui::qt {

std::optional<std::string> RecordingFolderPicker::browse(std::string_view title, std::string_view start) {
  std::lock_guard lock(mutex_);
  std::optional<std::string> answer = default_;
  if (!script_.empty()) {
    answer = script_.front();
    script_.pop_front();
  }
  requests_.push_back({std::string(title), std::string(start), answer});
  return answer;
}

void RecordingFolderPicker::queueAnswer(std::optional<std::string> folder) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(folder));
}

void RecordingFolderPicker::setDefaultAnswer(std::optional<std::string> folder) {
  std::lock_guard lock(mutex_);
  default_ = std::move(folder);
}

std::vector<RecordingFolderPicker::Request> RecordingFolderPicker::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace platform::ui::qt
