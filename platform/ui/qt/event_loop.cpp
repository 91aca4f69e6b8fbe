#include "platform/ui/qt/event_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>

namespace platform::ui::qt {

// What the wake hook reaches from other threads: the main-thread object that receives pump requests.
struct QtEventLoop::Shared {
  std::mutex mutex;
  QObject* context = nullptr;  // cleared (under the mutex) before the loop goes away
  QtEventLoop* owner = nullptr;  // main thread only
  std::atomic<bool> pending{false};
  QTimer* timer = nullptr;
};

QtEventLoop::QtEventLoop(Dispatcher& dispatcher) : dispatcher_(dispatcher), shared_(std::make_shared<Shared>()) {
  if (!QCoreApplication::instance()) throw std::logic_error("QtEventLoop needs a QApplication");
  if (!dispatcher_.isMainThread()) throw std::logic_error("QtEventLoop must be created on the main thread");
  shared_->context = new QObject();
  shared_->owner = this;
  shared_->timer = new QTimer(shared_->context);
  shared_->timer->setSingleShot(true);
  shared_->timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(shared_->timer, &QTimer::timeout, shared_->context, [this] { pumpDispatcher(); });
  // Timers started on the main thread queue no event; look at the next one whenever Qt is about to sleep.
  if (auto* events = QAbstractEventDispatcher::instance())
    QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, shared_->context, [this] { armTimer(); });
  std::weak_ptr<Shared> weak = shared_;
  dispatcher_.setWakeHook([weak] {
    auto shared = weak.lock();
    if (!shared) return;
    std::lock_guard lock(shared->mutex);
    if (!shared->context || shared->pending.exchange(true)) return;
    QMetaObject::invokeMethod(
        shared->context,
        [shared] {
          shared->pending = false;
          if (shared->owner) shared->owner->pumpDispatcher();
        },
        Qt::QueuedConnection);
  });
}

QtEventLoop::~QtEventLoop() {
  dispatcher_.setWakeHook(nullptr);
  QObject* context = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    context = shared_->context;
    shared_->context = nullptr;
    shared_->owner = nullptr;
  }
  delete context;  // drops pump requests still queued for it
}

void QtEventLoop::pumpDispatcher() {
  dispatcher_.pumpAll();
  armTimer();
}

void QtEventLoop::armTimer() {
  QTimer* timer = shared_->timer;
  auto due = dispatcher_.nextTimerDue();
  if (!due) {
    timer->stop();
    return;
  }
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Dispatcher::Clock::now()).count();
  if (wait < 0) wait = 0;
  if (timer->isActive() && timer->remainingTime() <= wait) return;
  timer->start(static_cast<int>(std::min<long long>(wait, 24LL * 3600 * 1000)));
}

bool QtEventLoop::pumpOne() {
  bool qtEvents = false;
  if (auto* events = QAbstractEventDispatcher::instance()) qtEvents = events->processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
  bool ran = dispatcher_.pumpOne();
  armTimer();
  return qtEvents || ran;
}

bool QtEventLoop::processOne(std::optional<std::chrono::milliseconds> timeout) {
  if (pumpOne()) return true;
  auto* events = QAbstractEventDispatcher::instance();
  if (!events) return dispatcher_.processOne(timeout);
  bool timedOut = false;
  QTimer guard;
  if (timeout) {
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] { timedOut = true; });
    guard.start(static_cast<int>(timeout->count()));
  }
  armTimer();
  events->processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents();
  bool ran = dispatcher_.pumpOne();
  return ran || !timedOut;
}

void QtEventLoop::waitForWorkerStep(const Worker* worker, bool silent) {
  if (silent) {
    dispatcher_.waitForWorkerStep(worker, true);
    return;
  }
  processOne();
}

}  // namespace platform::ui::qt
