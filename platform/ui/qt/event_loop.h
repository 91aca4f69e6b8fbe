// One event loop for the main thread: Qt's loop serves the platform/ui dispatcher, and the engine's
// one-event-at-a-time pumping drives Qt's event processing. No second thread is involved.
//
// While a QtEventLoop exists, every event queued on the dispatcher (from any thread) posts a pump request into
// Qt's queue, and a single-shot Qt timer waits for the dispatcher's next timer; so QDialog::exec, QMessageBox
// and any other Qt loop keep serving workers' synchronized calls, posted calls and timers. The engine's own
// waits use pumpOne / processOne here instead of the dispatcher's, which handle Qt's events as well.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform/ui/dispatcher.h"

namespace platform::ui::qt {

class QtEventLoop {
 public:
  // Needs a QApplication (QCoreApplication at least) on the dispatcher's main thread.
  explicit QtEventLoop(Dispatcher& dispatcher);
  ~QtEventLoop();
  QtEventLoop(const QtEventLoop&) = delete;
  QtEventLoop& operator=(const QtEventLoop&) = delete;

  Dispatcher& dispatcher() { return dispatcher_; }

  // Handles what is ready without blocking: pending Qt events, then one dispatcher event. Returns whether a
  // dispatcher event ran or Qt had events to handle.
  bool pumpOne();
  // Waits until something happens (a Qt event such as input or a repaint, or a dispatcher event) and handles
  // it; returns false when `timeout` passed with nothing to do. The thread sleeps while it waits.
  bool processOne(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  // The engine's wait for a worker: silent waits only serve synchronized calls (the dispatcher's own rule, no
  // Qt events, so no window appears); otherwise processOne().
  void waitForWorkerStep(const Worker* worker, bool silent);

 private:
  struct Shared;
  void schedulePump();
  void pumpDispatcher();
  void armTimer();

  Dispatcher& dispatcher_;
  std::shared_ptr<Shared> shared_;
  bool inPump_ = false;
};

}  // namespace platform::ui::qt
