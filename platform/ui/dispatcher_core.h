// Internal: the part of the dispatcher that worker threads share, so that it outlives the dispatcher.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::ui::detail {

// A call a worker waits on. `run` returns false when the call was dropped.
struct SyncCall {
  std::function<bool()> run;
  bool done = false;
  bool ran = false;
  std::exception_ptr error;
};

struct DispatcherCore {
  std::mutex mutex;
  std::condition_variable changed;  // any event queued, a call done, a worker thread ended
  std::thread::id owner;
  bool closed = false;
  std::deque<std::shared_ptr<SyncCall>> syncCalls;
  std::deque<std::function<void()>> posted;  // an empty function is a wake-up
  std::shared_ptr<std::function<void()>> wakeHook;  // told (outside the lock) whenever an event is queued

  // From any thread but the owner: queue the call and wait until it ran (or was dropped).
  bool synchronize(std::function<bool()> run);
  void post(std::function<void()> fn);

 private:
  void wake(std::unique_lock<std::mutex>& lock);
};

}  // namespace platform::ui::detail
