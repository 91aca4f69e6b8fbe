#include "platform/ui/forms/timer_service.h"

#include "platform/ui/dispatcher.h"

namespace platform::ui::forms {

std::uint64_t DispatcherTimerService::start(std::uint32_t interval_ms, std::function<void()> tick) {
  return dispatcher_.startTimer(interval_ms, std::move(tick));
}

void DispatcherTimerService::stop(std::uint64_t id) { dispatcher_.stopTimer(id); }

std::uint64_t ManualTimerService::start(std::uint32_t interval_ms, std::function<void()> tick) {
  std::uint64_t id = next_id_++;
  timers_[id] = Entry{interval_ms, now_ + interval_ms, std::move(tick)};
  return id;
}

void ManualTimerService::stop(std::uint64_t id) { timers_.erase(id); }

void ManualTimerService::advance(std::uint64_t ms) {
  std::uint64_t target = now_ + ms;
  for (;;) {
    std::uint64_t best_id = 0, best_due = 0;
    for (const auto& [id, e] : timers_)
      if (e.due <= target && (best_id == 0 || e.due < best_due)) {
        best_id = id;
        best_due = e.due;
      }
    if (best_id == 0) break;
    now_ = best_due;
    Entry& e = timers_[best_id];
    e.due += e.interval;
    auto tick = e.tick;  // the tick may stop this timer
    tick();
  }
  now_ = target;
}

}  // namespace platform::ui::forms
