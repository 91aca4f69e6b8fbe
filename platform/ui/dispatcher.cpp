#include "platform/ui/dispatcher.h"

#include <algorithm>

#include "platform/ui/dispatcher_core.h"
#include "platform/ui/worker.h"
#include "platform/ui/worker_state.h"

namespace platform::ui {
namespace detail {

bool DispatcherCore::synchronize(std::function<bool()> run) {
  if (std::this_thread::get_id() == owner) return run();  // the main thread never waits on itself
  auto call = std::make_shared<SyncCall>();
  call->run = std::move(run);
  std::unique_lock lock(mutex);
  if (closed) return false;
  syncCalls.push_back(call);
  wake(lock);
  lock.lock();
  changed.wait(lock, [&] { return call->done; });
  if (call->error) std::rethrow_exception(call->error);
  return call->ran;
}

void DispatcherCore::post(std::function<void()> fn) {
  std::unique_lock lock(mutex);
  if (closed) return;
  posted.push_back(std::move(fn));
  wake(lock);
}

void DispatcherCore::wake(std::unique_lock<std::mutex>& lock) {
  changed.notify_all();
  const auto hook = wakeHook;
  lock.unlock();
  if (hook) (*hook)();
}

}  // namespace detail

namespace {

// Runs one queued synchronized call, if any. Called on the owner thread.
bool RunOneSync(detail::DispatcherCore& core) {
  std::shared_ptr<detail::SyncCall> call;
  {
    std::lock_guard lock(core.mutex);
    if (core.syncCalls.empty()) return false;
    call = core.syncCalls.front();
    core.syncCalls.pop_front();
  }
  bool ran = false;
  std::exception_ptr error;
  try {
    ran = call->run();
  } catch (...) {
    ran = true;
    error = std::current_exception();
  }
  std::lock_guard lock(core.mutex);
  call->ran = ran;
  call->error = error;
  call->done = true;
  core.changed.notify_all();
  return true;
}

}  // namespace

Dispatcher::Dispatcher() : core_(std::make_shared<detail::DispatcherCore>()) {
  core_->owner = std::this_thread::get_id();
}

Dispatcher::~Dispatcher() {
  std::lock_guard lock(core_->mutex);
  core_->closed = true;
  for (auto& call : core_->syncCalls) call->done = true;  // ran stays false
  core_->syncCalls.clear();
  core_->posted.clear();
  core_->changed.notify_all();
}

void Dispatcher::setWakeHook(std::function<void()> hook) {
  std::lock_guard lock(core_->mutex);
  core_->wakeHook = hook ? std::make_shared<std::function<void()>>(std::move(hook)) : nullptr;
}

bool Dispatcher::isMainThread() const { return std::this_thread::get_id() == core_->owner; }

bool Dispatcher::pumpOne() {
  if (RunOneSync(*core_)) return true;
  std::function<void()> fn;
  bool havePosted = false;
  {
    std::lock_guard lock(core_->mutex);
    if (!core_->posted.empty()) {
      fn = std::move(core_->posted.front());
      core_->posted.pop_front();
      havePosted = true;
    }
  }
  if (havePosted) {
    if (fn) fn();
    return true;
  }
  return fireDueTimer();
}

bool Dispatcher::processOne(std::optional<std::chrono::milliseconds> timeout) {
  const std::optional<Clock::time_point> deadline =
      timeout ? std::optional<Clock::time_point>(Clock::now() + *timeout) : std::nullopt;
  while (true) {
    if (pumpOne()) return true;
    std::optional<Clock::time_point> until = nextTimerDue();
    if (deadline && (!until || *deadline < *until)) until = deadline;
    std::unique_lock lock(core_->mutex);
    auto ready = [&] { return !core_->syncCalls.empty() || !core_->posted.empty(); };
    if (until)
      core_->changed.wait_until(lock, *until, ready);
    else
      core_->changed.wait(lock, ready);
    if (!ready() && deadline && Clock::now() >= *deadline) {
      lock.unlock();
      return pumpOne();  // a timer due at the deadline still counts
    }
  }
}

void Dispatcher::pumpAll() {
  std::size_t budget;
  {
    std::lock_guard lock(core_->mutex);
    budget = core_->syncCalls.size() + core_->posted.size() + timers_.size();
  }
  while (budget-- > 0 && pumpOne()) {
  }
}

void Dispatcher::waitForWorkerStep(const Worker* worker, bool silent) {
  if (!silent) {
    processOne();
    return;
  }
  if (!worker) return;
  while (true) {
    if (RunOneSync(*core_)) continue;
    std::unique_lock lock(core_->mutex);
    auto ended = [&] { return !worker->run_ || worker->run_->ended || worker->run_->abandoned; };
    core_->changed.wait(lock, [&] { return ended() || !core_->syncCalls.empty(); });
    if (ended() && core_->syncCalls.empty()) return;
  }
}

void Dispatcher::post(std::function<void()> fn) {
  if (!fn) return;
  core_->post(std::move(fn));
}

void Dispatcher::postWakeup() { core_->post(nullptr); }

bool Dispatcher::synchronize(std::function<void()> fn) {
  // The copy keeps the core alive while this thread waits, even if the dispatcher is destroyed meanwhile.
  const std::shared_ptr<detail::DispatcherCore> core = core_;
  return core->synchronize([fn = std::move(fn)] {
    fn();
    return true;
  });
}

// ---- timers (main thread only) ------------------------------------------------------------------------------

std::uint64_t Dispatcher::addTimer() {
  const std::uint64_t id = nextTimerId_++;
  timers_[id] = TimerSlot{};
  return id;
}

void Dispatcher::setTimer(std::uint64_t id, std::uint32_t interval, std::shared_ptr<std::function<void()>> tick) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  TimerSlot& slot = it->second;
  slot.interval = interval;
  slot.tick = std::move(tick);
  slot.scheduled = slot.interval > 0 && slot.tick;
  if (slot.scheduled) slot.due = Clock::now() + std::chrono::milliseconds(interval);
}

std::uint64_t Dispatcher::startTimer(std::uint32_t intervalMs, std::function<void()> tick) {
  const std::uint64_t id = addTimer();
  setTimer(id, intervalMs, tick ? std::make_shared<std::function<void()>>(std::move(tick)) : nullptr);
  return id;
}

void Dispatcher::stopTimer(std::uint64_t id) { timers_.erase(id); }

std::optional<Dispatcher::Clock::time_point> Dispatcher::nextTimerDue() const {
  std::optional<Clock::time_point> next;
  for (const auto& [id, slot] : timers_)
    if (slot.scheduled && !slot.running && (!next || slot.due < *next)) next = slot.due;
  return next;
}

bool Dispatcher::fireDueTimer() {
  const Clock::time_point now = Clock::now();
  auto best = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    const TimerSlot& s = it->second;
    if (s.scheduled && !s.running && s.due <= now && (best == timers_.end() || s.due < best->second.due)) best = it;
  }
  if (best == timers_.end()) return false;
  const std::uint64_t id = best->first;
  TimerSlot& slot = best->second;
  // The next period starts now; a handler that changes the timer sets its own schedule.
  slot.due = now + std::chrono::milliseconds(slot.interval);
  slot.running = true;
  const auto handler = slot.tick;  // survives the timer being stopped or destroyed by its own handler
  struct Done {
    Dispatcher* d;
    std::uint64_t id;
    ~Done() {
      auto it = d->timers_.find(id);
      if (it != d->timers_.end()) it->second.running = false;
    }
  } done{this, id};
  (*handler)();
  return true;
}

}  // namespace platform::ui
