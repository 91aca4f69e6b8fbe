#include "platform/ui/taskbar_list.h"

namespace platform::ui {

void RecordingTaskbarList::setProgressState(std::intptr_t window, int state) {
  std::lock_guard lock(mutex_);
  buttons_[window].state = state;
  calls_.push_back("state " + std::to_string(window) + " " + std::to_string(state));
}

void RecordingTaskbarList::setProgressValue(std::intptr_t window, std::uint64_t completed, std::uint64_t total) {
  std::lock_guard lock(mutex_);
  Button& b = buttons_[window];
  b.completed = completed;
  b.total = total;
  calls_.push_back("value " + std::to_string(window) + " " + std::to_string(completed) + "/" + std::to_string(total));
}

void RecordingTaskbarList::setOverlayIcon(std::intptr_t window, bool show, const std::string& description) {
  std::lock_guard lock(mutex_);
  Button& b = buttons_[window];
  b.overlay = show;
  b.description = show ? description : std::string();
  calls_.push_back("overlay " + std::to_string(window) + (show ? " on " + description : std::string(" off")));
}

RecordingTaskbarList::Button RecordingTaskbarList::button(std::intptr_t window) const {
  std::lock_guard lock(mutex_);
  auto it = buttons_.find(window);
  return it == buttons_.end() ? Button{} : it->second;
}

std::vector<std::string> RecordingTaskbarList::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void RecordingTaskbarList::clear() {
  std::lock_guard lock(mutex_);
  buttons_.clear();
  calls_.clear();
}

namespace {
std::unique_ptr<TaskbarList>& Installed() {
  static auto* list = new std::unique_ptr<TaskbarList>(std::make_unique<RecordingTaskbarList>());
  return *list;
}
}  // namespace

TaskbarList& taskbarList() { return *Installed(); }

std::unique_ptr<TaskbarList> setTaskbarList(std::unique_ptr<TaskbarList> list) {
  if (!list) list = std::make_unique<RecordingTaskbarList>();
  std::swap(Installed(), list);
  return list;
}

}  // namespace platform::ui
