// Ctrl+C at the terminal of a run: the first SIGINT is the user's cancel, as the wizard's Cancel button once
// confirmed (VOSK_IsCancelled becomes TRUE and a waiting main thread wakes, so a running worker is asked to
// stop); a second one ends the program as SIGINT does by default.
#pragma once

#include <thread>

namespace platform::ui {
class Dispatcher;
}

namespace setup {

class ConsoleCancel {
 public:
  // Takes SIGINT for as long as the object lives; `dispatcher` must outlive it.
  explicit ConsoleCancel(platform::ui::Dispatcher& dispatcher);
  // Gives SIGINT its default action back.
  ~ConsoleCancel();
  ConsoleCancel(const ConsoleCancel&) = delete;
  ConsoleCancel& operator=(const ConsoleCancel&) = delete;

 private:
  std::thread watcher_;
};

}  // namespace setup
