#include "platform/ui/worker.h"

#include <thread>

#include "platform/ui/dispatcher.h"
#include "platform/ui/worker_state.h"

namespace platform::ui {

bool WorkerContext::stopRequested() const { return run_->stop.load(); }

bool WorkerContext::synchronize(std::function<void()> fn) {
  auto run = run_;
  return run->core->synchronize([run, fn = std::move(fn)] {
    if (!run->current()) return false;
    fn();
    return true;
  });
}

void WorkerContext::postWakeup() { run_->core->post(nullptr); }

std::uint64_t WorkerContext::generation() const { return run_->generation; }

Worker::Worker(Dispatcher& dispatcher)
    : dispatcher_(dispatcher), shared_(std::make_shared<detail::WorkerShared>()) {}

Worker::~Worker() {
  if (run_ && !threadEnded()) abandon();
  // A run that has ended was detached at its start; nothing is left to join.
}

void Worker::start(Body body) {
  if (run_ && !threadEnded()) abandon();
  finished_ = false;
  error_ = nullptr;
  auto run = std::make_shared<detail::WorkerRun>();
  run->core = dispatcher_.core_;
  run->shared = shared_;
  run->generation = ++shared_->generation;
  run_ = run;
  // The thread is detached from the start: ending it never blocks the main thread, and it keeps only the
  // shared state alive.
  std::thread([run, this, body = std::move(body)]() mutable {
    WorkerContext ctx(run);
    std::exception_ptr error;
    try {
      body(ctx);
    } catch (...) {
      error = std::current_exception();
    }
    body = nullptr;  // release what the body captured before reporting the end
    // The end call: runs on the main thread only while this run is current, so `this` is alive there.
    run->core->synchronize([run, this, error] {
      if (!run->current()) return false;
      finished_ = true;
      error_ = error;
      return true;
    });
    run->core->post(nullptr);
    std::lock_guard lock(run->core->mutex);
    run->ended = true;
    run->core->changed.notify_all();
  }).detach();
}

void Worker::requestStop() {
  if (run_) run_->stop = true;
}

void Worker::abandon() {
  finished_ = true;
  if (!run_) return;
  run_->stop = true;
  ++shared_->generation;
  std::lock_guard lock(run_->core->mutex);
  run_->abandoned = true;
  run_->core->changed.notify_all();
}

bool Worker::threadEnded() const {
  if (!run_) return false;
  std::lock_guard lock(run_->core->mutex);
  return run_->ended || run_->abandoned;
}

std::uint64_t Worker::generation() const { return shared_->generation.load(); }

}  // namespace platform::ui
