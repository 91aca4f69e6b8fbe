// The folder-picker service (the shell's BrowseForFolder): asks the user for a folder of the emulated machine.
// A Qt form shows it on screen; the recorder answers from a script in tests and headless runs. No Qt here.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::qt {

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  // Shows a modal folder chooser on the main thread. `title` is UTF-8; `start` is a Windows path
  // (Windows-1252) to preselect, may be empty. Returns the chosen folder as a Windows path without a trailing
  // backslash (a drive root keeps its "C:\"), or nullopt when the user cancelled.
  virtual std::optional<std::string> browse(std::string_view title, std::string_view start) = 0;
};

// Records every request and answers from queued answers, then from the default answer (cancel unless set).
class RecordingFolderPicker : public FolderPicker {
 public:
  struct Request {
    std::string title, start;
    std::optional<std::string> answer;
  };

  std::optional<std::string> browse(std::string_view title, std::string_view start) override;

  void queueAnswer(std::optional<std::string> folder);  // nullopt: the user cancels
  void setDefaultAnswer(std::optional<std::string> folder);
  std::vector<Request> requests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::string>> script_;
  std::optional<std::string> default_;
  std::vector<Request> requests_;
};

}  // namespace platform::ui::qt
