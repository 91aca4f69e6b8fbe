// A timer with the class library's TTimer behaviour, firing on the main thread from the dispatcher's pump.
//
// Defaults: Enabled true, Interval 1000 ms, no handler. The timer runs when it is enabled, its Interval is above
// 0 and it has a handler; each change of Enabled, Interval or the handler starts a new full period (setting a
// property to the value it already has changes nothing). A timer fires at most once per pump step, never while
// its own handler is still running (a handler that pumps is not re-entered by its timer), and does not catch
// up missed periods: after a late firing the next period starts from that firing. Timers belong to the main
// thread: create, change and destroy them there, before the dispatcher goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::ui {

class Dispatcher;

class Timer {
 public:
  explicit Timer(Dispatcher& dispatcher);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  std::uint32_t interval() const { return interval_; }
  void setInterval(std::uint32_t ms);
  void setOnTimer(std::function<void()> handler);

 private:
  void restart();

  Dispatcher& dispatcher_;
  std::uint64_t id_;
  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
  std::shared_ptr<std::function<void()>> onTimer_;
};

}  // namespace platform::ui
