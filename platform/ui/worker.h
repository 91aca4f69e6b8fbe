// A worker thread that reports its end to the main thread, and can be abandoned instead of killed.
//
// start() runs the body on a new std::thread. When the body returns (or throws), the worker runs a synchronized
// end call that sets finished() on the main thread, then posts a wake-up. finished() is read and written only on
// the main thread. abandon() marks the worker finished at once, asks it to stop, detaches its thread and raises
// the generation number: every later callback of that run (its synchronize calls and its end call) is dropped,
// so a thread that cannot be stopped can never touch the main thread's state again.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace platform::ui {

class Dispatcher;

namespace detail {
struct WorkerRun;
struct WorkerShared;
}  // namespace detail

// What the body of a worker sees.
class WorkerContext {
 public:
  // The cooperative stop request (the thread's terminate flag); test it between units of work.
  bool stopRequested() const;
  // Runs `fn` on the main thread and waits for it; false (fn not run) once this run was abandoned or the
  // dispatcher is gone. Exceptions of `fn` are rethrown here.
  bool synchronize(std::function<void()> fn);
  // Wakes a waiting pump (a null event).
  void postWakeup();
  // The generation number of this run.
  std::uint64_t generation() const;

 private:
  friend class Worker;
  explicit WorkerContext(std::shared_ptr<detail::WorkerRun> run) : run_(std::move(run)) {}
  std::shared_ptr<detail::WorkerRun> run_;
};

class Worker {
 public:
  using Body = std::function<void(WorkerContext&)>;

  explicit Worker(Dispatcher& dispatcher);
  // A thread still running is abandoned (detached), never waited for and never killed.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Main thread. Clears finished() and starts `body` on a new thread; a previous run still going is abandoned.
  void start(Body body);
  // Main thread: set by the end call of the current run (or by abandon()).
  bool finished() const { return finished_; }
  // Asks the current run to stop (cooperative).
  void requestStop();
  // Main thread: marks finished, asks the thread to stop, detaches it and drops its late callbacks.
  void abandon();
  // True once the current run's thread has left its body and end call (or the run was abandoned); false
  // before the first start.
  bool threadEnded() const;
  // The exception the body of the last finished run threw, if any (main thread, after finished()).
  std::exception_ptr error() const { return error_; }
  // Generation number of the current run; raised by every start() and abandon().
  std::uint64_t generation() const;

 private:
  friend class Dispatcher;
  Dispatcher& dispatcher_;
  std::shared_ptr<detail::WorkerShared> shared_;
  std::shared_ptr<detail::WorkerRun> run_;
  bool finished_ = false;
  std::exception_ptr error_;
};

}  // namespace platform::ui
