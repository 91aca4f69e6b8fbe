// The taskbar button of a window: its progress state and value and its overlay icon, as the shell's taskbar list
// keeps them. The process has one service (`taskbarList()`): the headless recorder unless a screen installs its
// own (platform/ui/qt: the desktop's launcher entry). Windows are the form handles of the dialog engine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::ui {

// Taskbar progress states with the shell's values.
enum TaskbarState : int {
  kTaskbarNoProgress = 0,
  kTaskbarIndeterminate = 1,
  kTaskbarNormal = 2,
  kTaskbarError = 4,
  kTaskbarPaused = 8,
};

class TaskbarList {
 public:
  virtual ~TaskbarList() = default;
  virtual void setProgressState(std::intptr_t window, int state) = 0;
  virtual void setProgressValue(std::intptr_t window, std::uint64_t completed, std::uint64_t total) = 0;
  // Shows (or, with `show` false, clears) the overlay icon with its accessible description (UTF-8).
  virtual void setOverlayIcon(std::intptr_t window, bool show, const std::string& description) = 0;
};

// Keeps each window's button as the calls left it, and every call in order.
class RecordingTaskbarList : public TaskbarList {
 public:
  struct Button {
    int state = kTaskbarNoProgress;
    std::uint64_t completed = 0, total = 0;
    bool overlay = false;
    std::string description;
  };
  void setProgressState(std::intptr_t window, int state) override;
  void setProgressValue(std::intptr_t window, std::uint64_t completed, std::uint64_t total) override;
  void setOverlayIcon(std::intptr_t window, bool show, const std::string& description) override;

  Button button(std::intptr_t window) const;
  // "state W S", "value W C/T", "overlay W on|off DESCRIPTION".
  std::vector<std::string> calls() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::intptr_t, Button> buttons_;
  std::vector<std::string> calls_;
};

// The process's service; a RecordingTaskbarList until one is installed. Main thread.
TaskbarList& taskbarList();
// Installs `list` (null: back to a fresh recorder) and returns the one it replaces.
std::unique_ptr<TaskbarList> setTaskbarList(std::unique_ptr<TaskbarList> list);

}  // namespace platform::ui
