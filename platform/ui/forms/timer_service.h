// The timers that TTimer components run on. The main-thread dispatcher of platform/ui provides the real one;
// ManualTimerService drives them by hand in tests and headless runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace platform::ui {
class Dispatcher;
}

namespace platform::ui::forms {

class TimerService {
 public:
  virtual ~TimerService() = default;
  // Starts a repeating timer that calls tick every interval_ms (> 0) milliseconds; returns its id (never 0).
  virtual std::uint64_t start(std::uint32_t interval_ms, std::function<void()> tick) = 0;
  // Stops a timer; unknown or already stopped ids are ignored.
  virtual void stop(std::uint64_t id) = 0;
};

// Timers of the main-thread dispatcher: they fire from its pump.
class DispatcherTimerService : public TimerService {
 public:
  explicit DispatcherTimerService(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
  std::uint64_t start(std::uint32_t interval_ms, std::function<void()> tick) override;
  void stop(std::uint64_t id) override;

 private:
  Dispatcher& dispatcher_;
};

// A clock that moves only when told to.
class ManualTimerService : public TimerService {
 public:
  std::uint64_t start(std::uint32_t interval_ms, std::function<void()> tick) override;
  void stop(std::uint64_t id) override;

  // Moves the clock forward, firing due timers in time order (a timer stopped or restarted by a tick is
  // honoured at once).
  void advance(std::uint64_t ms);
  std::uint64_t now() const { return now_; }
  std::size_t running() const { return timers_.size(); }

 private:
  struct Entry {
    std::uint32_t interval;
    std::uint64_t due;
    std::function<void()> tick;
  };
  std::map<std::uint64_t, Entry> timers_;
  std::uint64_t next_id_ = 1;
  std::uint64_t now_ = 0;
};

}  // namespace platform::ui::forms
