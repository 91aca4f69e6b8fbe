// The one protocol of the engine's worker threads: a statement starts a worker, waits for it one event at a
// time (blocking without pumping when silent), turns a cancel into a stop request and an armed watchdog, and
// after the wait writes the cancel record. Built on platform/ui's Worker and Dispatcher.
//
// A statement's wait, in order:
//     WorkerWait wait(run.context, kScriptThreadKind);     // sets ProgressRelayActive
//     wait.Start([...](platform::ui::WorkerContext& w) { ... });
//     wait.Wait();                                         // until finished; arms the watchdog on a cancel
//     if (!wait.RecordCancel(run)) return;                 // the box, ABORTEDONERROR or the end of the run
// The destructor disarms the watchdog, clears ProgressRelayActive and releases the worker (a thread that still
// runs is abandoned, never killed).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/worker.h"

namespace platform::ui {
class Dispatcher;
}

namespace engine {

class EngineContext;
struct ScriptRun;

// How a watchdog decides at its tick.
enum class WatchdogRule {
  None,      // the worker has no watchdog (the Windows Installer and Game Explorer workers)
  Liveness,  // killed only when it has not reported progress since the wait last copied the tick
  Program,   // killed at the first tick, whatever it reports (the program runners)
};

// One kind of worker: its watchdog timer on the hidden main form, the rule of that timer, and the reason of the
// cancel record after its wait.
struct WorkerKind {
  std::string_view watchdog;       // timer name; empty: no watchdog
  WatchdogRule rule = WatchdogRule::None;
  std::string_view cancel_reason;  // reason of ABORTEDONERROR; empty: the wait writes no cancel record
};

inline constexpr WorkerKind kScriptThreadKind{"plugTimer", WatchdogRule::Liveness, "Cancel at Plug-In Time"};
inline constexpr WorkerKind kRunAppKind{"traTimer", WatchdogRule::Program, "Cancel at Run-Program Time"};
inline constexpr WorkerKind kLightModeKind{"traTimer", WatchdogRule::Program, "Cancel at Light-Mode Time"};
inline constexpr WorkerKind kRunAsKind{"traxTimer", WatchdogRule::Program, "Cancel at Run-As Time"};
inline constexpr WorkerKind kDirectExtractMediaKind{"tdemTimer", WatchdogRule::Liveness, "Cancel at Extract-7Zip Time"};
inline constexpr WorkerKind kFindAllFilesKind{"tfafTimer", WatchdogRule::Liveness, "Cancel at Find-Files Time"};
inline constexpr WorkerKind kNativeThreadKind{"spoolTimer", WatchdogRule::Liveness, "Cancel at Native Engine Time"};
inline constexpr WorkerKind kExtractMediaKind{"thxTimer", WatchdogRule::Liveness, ""};
inline constexpr WorkerKind kGrabMediaKind{"thyTimer", WatchdogRule::Liveness, ""};
inline constexpr WorkerKind kCopyMediaKind{"thzTimer", WatchdogRule::Liveness, ""};
inline constexpr WorkerKind kMsiThreadKind{"", WatchdogRule::None, ""};
inline constexpr WorkerKind kGameUxKind{"", WatchdogRule::None, ""};

// The nine watchdog timer names, in the hidden main form's design order.
inline constexpr std::string_view kWatchdogTimerNames[] = {"thzTimer", "thyTimer", "thxTimer", "traxTimer", "tdemTimer",
                                                           "traTimer", "tfafTimer", "plugTimer", "spoolTimer"};
inline constexpr std::uint32_t kWatchdogInterval = 5000;

// What a watchdog watches while it is armed.
struct WatchedWorker {
  WatchdogRule rule = WatchdogRule::None;
  // Ends the worker at once: abandons it (which sets its finished flag) and ends whatever outside the process
  // it waits on (the plug-in host). Called on the main thread.
  std::function<void()> kill;
};

// The watchdog timers by name (the hidden main form's, in the wizard). Main thread only.
class WatchdogTimers {
 public:
  virtual ~WatchdogTimers() = default;
  // Enables the named timer for `watched`; a timer that is already enabled keeps its period running.
  virtual void Arm(std::string_view timer, WatchedWorker watched) = 0;
  // Disables the named timer and forgets its worker.
  virtual void Disarm(std::string_view timer) = 0;
  virtual bool Armed(std::string_view timer) const = 0;
  // The period in ms (5000 by design; tests may lower it). Changing it restarts an armed timer's period.
  virtual void SetInterval(std::string_view timer, std::uint32_t ms) = 0;
  virtual std::uint32_t Interval(std::string_view timer) const = 0;
};

// One tick of an armed watchdog, after the timer was disabled: true when the timer is to be enabled again for
// another period (a liveness watchdog whose worker reported since the last copy; the copy is made here),
// false when the worker was killed.
bool WatchdogTick(const WatchedWorker& watched);

// Watchdog timers of their own on a dispatcher: what the engine uses until the wizard's hidden main form
// installs its timers (silent runs, tests).
std::unique_ptr<WatchdogTimers> MakeDispatcherWatchdogs(platform::ui::Dispatcher& dispatcher);

// One step of a wait on the main thread. Not silent (SILENT read at each step): handles one event, sleeping
// until one arrives. Silent: serves only synchronized calls until `worker`'s thread has ended (at once for
// none).
void WaitForThreadStep(EngineContext& context, const platform::ui::Worker* worker);

// The cancel record after a worker's wait, when VOSK_IsCancelled reads true: the "Setup cancelled" box (unless
// ABORTEDONERROR is true or the run is silent) with the taskbar in the error state around it; then with
// ABORTONERROR true the native changes are rolled back and the run ends (run.EndRequested, false returned);
// otherwise ABORTEDONERROR := "TRUE" with `reason`. True: the statement goes on.
bool RecordWorkerCancel(ScriptRun& run, std::string_view reason);

// VOSK_IsCancelled reads true.
bool CancelRequested();

class WorkerWait {
 public:
  // Sets ProgressRelayActive. The worker runs on the context's dispatcher.
  WorkerWait(EngineContext& context, const WorkerKind& kind);
  // Disarms the watchdog, clears ProgressRelayActive, releases the worker.
  ~WorkerWait();
  WorkerWait(const WorkerWait&) = delete;
  WorkerWait& operator=(const WorkerWait&) = delete;

  // What a watchdog kill does besides abandoning the worker (set before Wait).
  void SetOnKill(std::function<void()> kill) { on_kill_ = std::move(kill); }
  // Runs `before_step` before each wait step (the program runners relay the script's own progress there).
  void SetBeforeStep(std::function<void()> before_step) { before_step_ = std::move(before_step); }
  // Runs once on the main thread when a cancel is first seen (the program runners set the exit code -314).
  void SetOnCancel(std::function<void()> on_cancel) { on_cancel_ = std::move(on_cancel); }

  // Starts the worker (its finished flag cleared).
  void Start(platform::ui::Worker::Body body);
  // The wait loop: repeated WaitForThreadStep until the finished flag is set; after each step a cancel copies
  // the tick (liveness kinds), asks the worker to stop and arms its watchdog. The watchdog is disarmed after.
  void Wait();
  // The cancel record with the kind's reason; false when the run ends. No record for a kind without reason.
  bool RecordCancel(ScriptRun& run);

  platform::ui::Worker& worker() { return *worker_; }
  // A cancel was seen during the wait.
  bool CancelSeen() const { return cancel_seen_; }
  // The worker was ended by its watchdog.
  bool Killed() const { return *killed_; }

 private:
  EngineContext& context_;
  WorkerKind kind_;
  std::unique_ptr<platform::ui::Worker> worker_;
  std::function<void()> on_kill_;
  std::function<void()> before_step_;
  std::function<void()> on_cancel_;
  std::shared_ptr<bool> killed_ = std::make_shared<bool>(false);
  bool cancel_seen_ = false;
};

}  // namespace engine
