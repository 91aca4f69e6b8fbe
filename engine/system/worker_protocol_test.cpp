#include "engine/system/worker_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/engine_context.h"
#include "engine/system/progress_relay.h"
#include "engine/system/system_helpers.h"
#include "engine/testing/install_doubles.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window_handles.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using platform::ui::WorkerContext;

class WorkerProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    SetSilentMode(false);
    auto recorder = std::make_unique<platform::ui::RecordingMessageBoxService>();
    boxes = recorder.get();
    context.SetMessageBoxes(std::move(recorder));
    for (auto name : kWatchdogTimerNames) context.watchdogs().SetInterval(name, 150);
  }
  void TearDown() override { SetSilentMode(false); }

  static void Set(std::string_view name, std::string_view value) { SetScriptVariable(name, value, "Test"); }
  static std::string Get(std::string_view name) { return GetScriptVariable(name); }

  // A cancel confirmed on the main thread during the first wait step.
  void CancelSoon() {
    context.ui_dispatcher().post([] { Set("VOSK_IsCancelled", "TRUE"); });
  }

  // One statement's wait: start, wait, cancel record. Returns RecordCancel's answer.
  bool RunWait(const WorkerKind& kind, platform::ui::Worker::Body body, bool* killed = nullptr) {
    ScriptRun& run = NewRun();
    WorkerWait wait(context, kind);
    EXPECT_TRUE(context.ProgressRelayActive);
    wait.Start(std::move(body));
    wait.Wait();
    EXPECT_FALSE(context.watchdogs().Armed(kind.watchdog.empty() ? "plugTimer" : kind.watchdog));
    if (killed) *killed = wait.Killed();
    return wait.RecordCancel(run);
  }

  ScriptRun& NewRun() {
    run_ = std::make_unique<ScriptRun>(context, lists_);
    return *run_;
  }

  platform::machine::TestMachine machine;
  EngineContext context;
  testing::InstallDoubles doubles{context};
  platform::ui::RecordingMessageBoxService* boxes = nullptr;
  testing::ScriptFixture script_{{testing::Line{"Comment", {}}}};
  ScriptLists lists_ = script_.lists();
  std::unique_ptr<ScriptRun> run_;
};

// Stops when asked, reporting progress every few ms meanwhile.
void StopsWhenAsked(WorkerContext& w) {
  while (!w.stopRequested()) {
    SetThreadProgress("$IGNORE$", -1, 0, 0);
    std::this_thread::sleep_for(2ms);
  }
}

TEST_F(WorkerProtocol, AWorkerThatEndsBeforeTheFirstStepEndsTheWait) {
  std::atomic<bool> ran{false};
  EXPECT_TRUE(RunWait(kFindAllFilesKind, [&](WorkerContext&) { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(context.ProgressRelayActive);
  EXPECT_TRUE(boxes->shown().empty());
  EXPECT_EQ(Get("ABORTEDONERROR"), "");
}

TEST_F(WorkerProtocol, TwoCancelledStatementsShowOneBoxAndGoOn) {
  Set("ABORTONERROR", "FALSE");
  const std::intptr_t wizard = platform::ui::CreateWindowHandle();
  context.WizardWindowHandle = wizard;
  CancelSoon();
  EXPECT_TRUE(RunWait(kFindAllFilesKind, StopsWhenAsked));
  EXPECT_TRUE(RunWait(kScriptThreadKind, StopsWhenAsked));  // VOSK_IsCancelled is still TRUE
  ASSERT_EQ(boxes->shown().size(), 1u);
  EXPECT_EQ(boxes->shown()[0].text, "Setup cancelled");
  EXPECT_EQ(boxes->shown()[0].flags, platform::ui::MB_OK | platform::ui::MB_ICONERROR);
  EXPECT_EQ(boxes->shown()[0].owner, wizard);  // over the wizard's window
  platform::ui::DestroyWindowHandle(wizard);
  EXPECT_EQ(Get("ABORTEDONERROR"), "TRUE");
  EXPECT_FALSE(run_->EndRequested);
  EXPECT_TRUE(doubles.native->calls.empty());
  EXPECT_EQ(CurrentTaskbarProgressState(), TaskbarProgressState::Normal);  // the error state was only around the box
}

TEST_F(WorkerProtocol, ACancelWithAbortOnErrorRollsBackAndEndsTheRun) {
  Set("ABORTONERROR", "TRUE");
  CancelSoon();
  EXPECT_FALSE(RunWait(kFindAllFilesKind, StopsWhenAsked));
  EXPECT_TRUE(run_->EndRequested);
  EXPECT_EQ(doubles.native->calls, (std::vector<std::string>{"rollback changes"}));
  EXPECT_EQ(boxes->shown().size(), 1u);
  EXPECT_EQ(Get("ABORTEDONERROR"), "");
}

TEST_F(WorkerProtocol, SilentWaitsBlockUntilTheThreadEndsAndShowNoBox) {
  Set("SILENT", "TRUE");
  Set("VOSK_IsCancelled", "TRUE");
  bool synchronized = false;
  std::atomic<bool> left{false};
  EXPECT_TRUE(RunWait(kFindAllFilesKind, [&](WorkerContext& w) {
    w.synchronize([&] { synchronized = true; });  // served by a silent wait too
    std::this_thread::sleep_for(30ms);
    left = true;
  }));
  EXPECT_TRUE(left);
  EXPECT_TRUE(synchronized);
  EXPECT_TRUE(boxes->shown().empty());
  EXPECT_EQ(Get("ABORTEDONERROR"), "TRUE");
}

TEST_F(WorkerProtocol, AThrowingWorkerStillEndsItsWait) {
  ScriptRun& run = NewRun();
  WorkerWait wait(context, kFindAllFilesKind);
  wait.Start([](WorkerContext&) { throw std::runtime_error("disk gone"); });
  wait.Wait();
  EXPECT_TRUE(wait.worker().finished());
  EXPECT_NE(wait.worker().error(), nullptr);
  EXPECT_TRUE(wait.RecordCancel(run));
}

// The watchdog rules, with the period lowered to 150 ms. A worker that ignores the stop request and goes on
// for `lasts`, reporting progress every 5 ms or not at all.
struct WatchdogCase {
  const char* what;
  const WorkerKind* kind;
  bool reports;
  bool killed;
};

class Watchdogs : public WorkerProtocol, public ::testing::WithParamInterface<WatchdogCase> {};

TEST_P(Watchdogs, Rule) {
  const WatchdogCase& c = GetParam();
  Set("ABORTONERROR", "FALSE");
  CancelSoon();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  bool killed = false;
  const auto started = std::chrono::steady_clock::now();
  RunWait(*c.kind, [stop, reports = c.reports](WorkerContext&) {
    // Ignores the stop request for 600 ms (four periods).
    for (int i = 0; i < 120 && !*stop; ++i) {
      if (reports) SetThreadProgress("working", i, 120, 0);
      std::this_thread::sleep_for(5ms);
    }
  }, &killed);
  const auto waited = std::chrono::steady_clock::now() - started;
  *stop = true;
  EXPECT_EQ(killed, c.killed) << c.what;
  if (c.killed) {
    EXPECT_LT(waited, 450ms) << c.what;  // at the first tick, not after several periods
  }  // at the first tick, not after several periods
  EXPECT_EQ(Get("ABORTEDONERROR"), c.kind->cancel_reason.empty() ? "" : "TRUE") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Watchdogs,
    ::testing::Values(WatchdogCase{"liveness, silent worker: killed at the first tick", &kScriptThreadKind, false, true},
                      WatchdogCase{"liveness, reporting worker: another period each time", &kScriptThreadKind, true, false},
                      WatchdogCase{"program: killed at the first tick though it reports", &kRunAppKind, true, true},
                      WatchdogCase{"no watchdog: the wait lasts as long as the worker", &kMsiThreadKind, false, false}));

TEST_F(WorkerProtocol, AKillAlsoEndsWhatTheWorkerWaitsOn) {
  Set("VOSK_IsCancelled", "TRUE");
  ScriptRun& run = NewRun();
  bool host_killed = false;
  auto release = std::make_shared<std::atomic<bool>>(false);
  {
    WorkerWait wait(context, kScriptThreadKind);
    wait.SetOnKill([&] { host_killed = true; });
    wait.Start([release](WorkerContext&) {
      while (!*release) std::this_thread::sleep_for(2ms);
    });
    wait.Wait();
    EXPECT_TRUE(wait.Killed());
    EXPECT_TRUE(wait.worker().finished());
    EXPECT_TRUE(wait.RecordCancel(run));
  }
  *release = true;  // the abandoned thread ends on its own later; its end call is dropped
  EXPECT_TRUE(host_killed);
}

TEST(WatchdogTick, LivenessComparesTheTicksExactly) {
  ClearScriptVariables();
  int kills = 0;
  WatchedWorker watched{WatchdogRule::Liveness, [&] { ++kills; }};
  TVariableManager& store = GlobalVariables();
  store.WriteVariable("VOSK_LastActiveTick", "100");
  store.WriteVariable("VOSK_LastDelegateTick", "250");
  EXPECT_TRUE(WatchdogTick(watched));  // reported since: copied, another period
  EXPECT_EQ(store.GetVariable("VOSK_LastActiveTick"), "250");
  EXPECT_FALSE(WatchdogTick(watched));  // nothing since the copy
  EXPECT_EQ(kills, 1);
  WatchedWorker program{WatchdogRule::Program, [&] { ++kills; }};
  store.WriteVariable("VOSK_LastDelegateTick", "900");
  EXPECT_FALSE(WatchdogTick(program));
  EXPECT_EQ(kills, 2);
  EXPECT_EQ(store.GetVariable("VOSK_LastActiveTick"), "250");  // a program watchdog reads no tick
}

}  // namespace
}  // namespace engine
