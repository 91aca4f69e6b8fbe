// The main thread's event loop: posted calls and wake-ups, calls that workers synchronize with the main thread,
// and timers. The interpreter and every dialog run on the thread that owns the dispatcher (the thread that
// created it).
//
// Event order within one pump step: first a call synchronized by a worker (like a sent message), then a posted
// call or wake-up, then a due timer (like WM_TIMER, the lowest priority).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace platform::ui {

class Timer;
class Worker;

namespace detail {
struct DispatcherCore;
}

class Dispatcher {
 public:
  using Clock = std::chrono::steady_clock;

  Dispatcher();
  // Pending and later synchronize calls return false without running; detached workers may outlive it safely.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // True on the thread that owns the dispatcher.
  bool isMainThread() const;

  // Handles one event if one is ready; never blocks. Returns whether it handled one.
  bool pumpOne();
  // Handles one event, waiting for one first when none is ready; returns false when `timeout` passed first.
  bool processOne(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // Handles every event that is ready now (not ones that arrive meanwhile from the handlers' own posts).
  void pumpAll();

  // One step of waiting for a worker on the main thread. Not silent: processOne() without a time-out.
  // Silent: posted calls and timers wait; only synchronized calls are served, until the worker's thread has
  // ended or the worker was abandoned (returns at once for a null worker).
  void waitForWorkerStep(const Worker* worker, bool silent);

  // From any thread: queue `fn` to run on the main thread, or a null event that only wakes a waiting pump.
  void post(std::function<void()> fn);
  void postWakeup();

  // From a worker: runs `fn` on the main thread and blocks until it has run. Run directly on the main thread.
  // An exception thrown by `fn` is rethrown here. Returns false (and `fn` does not run) once the dispatcher is
  // being destroyed.
  bool synchronize(std::function<void()> fn);

  // For a host event loop (Qt) that runs the dispatcher from its own loop: `hook` is called, on the thread that
  // queued it, each time a synchronized call, posted call or wake-up is queued, so that the host loop can
  // schedule a pump. nextTimerDue() tells it when the next timer wants a pump.
  void setWakeHook(std::function<void()> hook);
  std::optional<Clock::time_point> nextTimerDue() const;

  // Main thread: a bare repeating timer (what Timer is built on): calls `tick` every `intervalMs` (> 0) ms from
  // the pump, with Timer's rules on order and re-entry. Returns its id (never 0); stopTimer ignores unknown ids.
  std::uint64_t startTimer(std::uint32_t intervalMs, std::function<void()> tick);
  void stopTimer(std::uint64_t id);

 private:
  friend class Timer;
  friend class Worker;
  struct TimerSlot {
    std::uint32_t interval = 0;
    std::shared_ptr<std::function<void()>> tick;
    Clock::time_point due;
    bool scheduled = false;
    bool running = false;
  };

  bool fireDueTimer();
  std::uint64_t addTimer();
  // Sets what the timer runs; a null tick or a zero interval leaves it stopped, anything else starts a new period.
  void setTimer(std::uint64_t id, std::uint32_t interval, std::shared_ptr<std::function<void()>> tick);

  std::shared_ptr<detail::DispatcherCore> core_;
  std::map<std::uint64_t, TimerSlot> timers_;  // main thread only
  std::uint64_t nextTimerId_ = 1;
};

}  // namespace platform::ui
