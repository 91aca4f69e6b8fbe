#include "platform/ui/timer.h"

#include "platform/ui/dispatcher.h"

namespace platform::ui {

Timer::Timer(Dispatcher& dispatcher) : dispatcher_(dispatcher), id_(dispatcher.addTimer()) {}

Timer::~Timer() { dispatcher_.stopTimer(id_); }

void Timer::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  restart();
}

void Timer::setInterval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  restart();
}

void Timer::setOnTimer(std::function<void()> handler) {
  onTimer_ = handler ? std::make_shared<std::function<void()>>(std::move(handler)) : nullptr;
  restart();
}

void Timer::restart() {
  dispatcher_.setTimer(id_, enabled_ ? interval_ : 0, onTimer_);
}

}  // namespace platform::ui
