#include "engine/system/worker_protocol.h"

#include <map>

#include "engine/engine_context.h"
#include "engine/script_run.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box.h"
#include "platform/ui/timer.h"

namespace engine {
namespace {

constexpr std::string_view kSetupCancelled = "Setup cancelled";

// The nine timers on a dispatcher, created disabled at kWatchdogInterval.
class DispatcherWatchdogs : public WatchdogTimers {
 public:
  explicit DispatcherWatchdogs(platform::ui::Dispatcher& dispatcher) {
    for (std::string_view name : kWatchdogTimerNames) {
      Slot& slot = slots_[std::string(name)];
      slot.timer = std::make_unique<platform::ui::Timer>(dispatcher);
      slot.timer->setEnabled(false);
      slot.timer->setInterval(kWatchdogInterval);
      slot.timer->setOnTimer([&slot] {
        slot.timer->setEnabled(false);
        if (WatchdogTick(slot.watched)) slot.timer->setEnabled(true);
        else slot.watched = {};
      });
    }
  }
  void Arm(std::string_view timer, WatchedWorker watched) override {
    Slot& slot = Find(timer);
    slot.watched = std::move(watched);
    slot.timer->setEnabled(true);
  }
  void Disarm(std::string_view timer) override {
    Slot& slot = Find(timer);
    slot.timer->setEnabled(false);
    slot.watched = {};
  }
  bool Armed(std::string_view timer) const override { return Find(timer).timer->enabled(); }
  void SetInterval(std::string_view timer, std::uint32_t ms) override { Find(timer).timer->setInterval(ms); }
  std::uint32_t Interval(std::string_view timer) const override { return Find(timer).timer->interval(); }

 private:
  struct Slot {
    std::unique_ptr<platform::ui::Timer> timer;
    WatchedWorker watched;
  };
  Slot& Find(std::string_view timer) const {
    auto it = slots_.find(std::string(timer));
    if (it == slots_.end()) throw std::invalid_argument("no watchdog timer named " + std::string(timer));
    return const_cast<Slot&>(it->second);
  }
  std::map<std::string, Slot> slots_;
};

bool SilentNow() { return ScriptTextToBool(GetScriptVariable("SILENT")); }

}  // namespace

bool WatchdogTick(const WatchedWorker& watched) {
  if (watched.rule == WatchdogRule::Liveness) {
    TVariableManager& store = GlobalVariables();
    const std::string active = store.GetVariable("VOSK_LastActiveTick");
    const std::string delegate = store.GetVariable("VOSK_LastDelegateTick");
    if (active != delegate) {
      store.WriteVariable("VOSK_LastActiveTick", delegate);
      return true;
    }
  }
  if (watched.rule != WatchdogRule::None && watched.kill) watched.kill();
  return false;
}

std::unique_ptr<WatchdogTimers> MakeDispatcherWatchdogs(platform::ui::Dispatcher& dispatcher) {
  return std::make_unique<DispatcherWatchdogs>(dispatcher);
}

void WaitForThreadStep(EngineContext& context, const platform::ui::Worker* worker) {
  context.WaitForWorkerStep(worker, SilentNow());
}

bool CancelRequested() { return ScriptTextToBool(GetScriptVariable("VOSK_IsCancelled")); }

bool RecordWorkerCancel(ScriptRun& run, std::string_view reason) {
  if (!CancelRequested()) return true;
  EngineContext& context = run.context;
  context.NoteInstallOutcome(InstallOutcome::Cancelled);
  if (!ScriptTextToBool(GetScriptVariable("ABORTEDONERROR")) && !SilentNow()) {
    SetTaskbarProgressState(true, true, false);
    platform::ui::ShowAnsiMessageBox(context.message_boxes(), context.language().Message(kSetupCancelled),
                                     context.language().GetWizardCaption(context),
                                     platform::ui::MB_OK | platform::ui::MB_ICONERROR, context.WizardWindowHandle);
    SetTaskbarProgressState(false, false, false);
  }
  if (ScriptTextToBool(GetScriptVariable("ABORTONERROR"))) {
    context.native_engine().RollbackNativeChanges(context);
    run.EndRequested = true;
    return false;
  }
  UpdateScriptVariable("ABORTEDONERROR", "TRUE", reason);
  return true;
}

WorkerWait::WorkerWait(EngineContext& context, const WorkerKind& kind)
    : context_(context), kind_(kind), worker_(std::make_unique<platform::ui::Worker>(context.ui_dispatcher())) {
  context_.ProgressRelayActive = true;
}

WorkerWait::~WorkerWait() {
  if (!kind_.watchdog.empty()) context_.watchdogs().Disarm(kind_.watchdog);
  context_.ProgressRelayActive = false;
  // A thread that still runs (only after a kill or an exception of the waiter) is abandoned by the Worker.
}

void WorkerWait::Start(platform::ui::Worker::Body body) { worker_->start(std::move(body)); }

void WorkerWait::Wait() {
  // The cancel is also looked at before the first step: one already confirmed arms the watchdog at once, so a
  // wait with nothing else to pump cannot sleep for ever on a worker that never reports.
  for (bool first = true; !worker_->finished(); first = false) {
    if (!first) {
      if (before_step_) before_step_();
      WaitForThreadStep(context_, worker_.get());
    }
    if (worker_->finished() || !CancelRequested()) continue;
    if (!cancel_seen_) {
      cancel_seen_ = true;
      if (on_cancel_) on_cancel_();
    }
    TVariableManager& store = GlobalVariables();
    if (kind_.rule != WatchdogRule::Program)
      store.WriteVariable("VOSK_LastActiveTick", store.GetVariable("VOSK_LastDelegateTick"));
    worker_->requestStop();
    if (!kind_.watchdog.empty()) {
      WatchedWorker watched;
      watched.rule = kind_.rule;
      platform::ui::Worker* worker = worker_.get();
      watched.kill = [worker, kill = on_kill_, killed = killed_] {
        *killed = true;
        if (kill) kill();
        worker->abandon();
      };
      // An armed timer keeps its period: the first tick comes one interval after the cancel was first seen.
      if (context_.watchdogs().Armed(kind_.watchdog)) continue;
      context_.watchdogs().Arm(kind_.watchdog, std::move(watched));
    }
  }
  if (!kind_.watchdog.empty()) context_.watchdogs().Disarm(kind_.watchdog);
}

bool WorkerWait::RecordCancel(ScriptRun& run) {
  if (kind_.cancel_reason.empty()) return true;
  return RecordWorkerCancel(run, kind_.cancel_reason);
}

}  // namespace engine
