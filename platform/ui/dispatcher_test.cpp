#include "platform/ui/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "platform/ui/timer.h"
#include "platform/ui/worker.h"

namespace platform::ui {
namespace {

using namespace std::chrono_literals;

// Waits for a worker the way the engine does: one step at a time until its finished flag is set.
int WaitFor(Dispatcher& d, Worker& w, bool silent) {
  int steps = 0;
  while (!w.finished()) {
    d.waitForWorkerStep(&w, silent);
    ++steps;
  }
  return steps;
}

class WaitModes : public ::testing::TestWithParam<bool> {};

TEST_P(WaitModes, WorkerSynchronizesManyTimesWhileMainThreadWaits) {
  Dispatcher d;
  Worker w(d);
  int count = 0;  // main-thread state, touched only inside synchronized calls
  bool allOnMain = true;
  w.start([&](WorkerContext& ctx) {
    for (int i = 0; i < 1000; ++i)
      ASSERT_TRUE(ctx.synchronize([&] {
        ++count;
        allOnMain = allOnMain && d.isMainThread();
      }));
  });
  WaitFor(d, w, GetParam());
  EXPECT_EQ(count, 1000);
  EXPECT_TRUE(allOnMain);
  EXPECT_FALSE(w.error());
}

TEST_P(WaitModes, WorkerEndingBeforeTheFirstWaitEndsTheLoopAtOnce) {
  Dispatcher d;
  Worker w(d);
  std::promise<void> bodyDone;
  w.start([&](WorkerContext&) { bodyDone.set_value(); });
  bodyDone.get_future().wait();
  EXPECT_EQ(WaitFor(d, w, GetParam()), 1);
}

TEST_P(WaitModes, ExceptionsEndTheWorkerLikeSuccess) {
  Dispatcher d;
  Worker w(d);
  bool rethrown = false;
  w.start([&](WorkerContext& ctx) {
    try {
      ctx.synchronize([] { throw std::runtime_error("in main"); });
    } catch (const std::runtime_error&) {
      rethrown = true;  // read only after finished()
    }
    throw std::runtime_error("in worker");
  });
  WaitFor(d, w, GetParam());
  EXPECT_TRUE(rethrown);
  ASSERT_TRUE(w.error());
  EXPECT_THROW(std::rethrow_exception(w.error()), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(SilentAndNot, WaitModes, ::testing::Bool());

TEST(Dispatcher, SilentWaitServesOnlySynchronizedCalls) {
  Dispatcher d;
  bool posted = false, fired = false;
  d.post([&] { posted = true; });
  Timer t(d);
  t.setInterval(1);
  t.setOnTimer([&] { fired = true; });
  Worker w(d);
  bool synced = false;
  w.start([&](WorkerContext& ctx) {
    std::this_thread::sleep_for(20ms);  // the timer is due long before the worker ends
    ctx.synchronize([&] { synced = true; });
  });
  WaitFor(d, w, true);
  EXPECT_TRUE(synced);
  EXPECT_FALSE(posted);
  EXPECT_FALSE(fired);
  d.waitForWorkerStep(nullptr, true);  // returns at once
  EXPECT_TRUE(d.pumpOne());
  EXPECT_TRUE(posted);
}

TEST(Dispatcher, AbandonDropsLateCallbacks) {
  Dispatcher d;
  Worker w(d);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<bool> lateResult;
  std::promise<void> firstDone;
  bool early = false, late = false;
  w.start([&, released](WorkerContext& ctx) {
    ctx.synchronize([&] { early = true; });
    firstDone.set_value();
    released.wait();
    lateResult.set_value(ctx.synchronize([&] { late = true; }));
  });
  while (!early) d.processOne(100ms);
  const auto genBefore = w.generation();
  w.abandon();
  EXPECT_TRUE(w.finished());
  EXPECT_TRUE(w.threadEnded());
  EXPECT_GT(w.generation(), genBefore);
  d.waitForWorkerStep(&w, true);  // an abandoned worker no longer holds up a silent wait
  firstDone.get_future().wait();
  release.set_value();
  auto result = lateResult.get_future();
  while (result.wait_for(1ms) != std::future_status::ready) d.pumpOne();
  EXPECT_FALSE(result.get());
  EXPECT_FALSE(late);
  // The dropped end call must not clear or set anything either: the worker stays finished, no error.
  d.pumpAll();
  EXPECT_TRUE(w.finished());
}

TEST(Dispatcher, RestartAbandonsTheRunStillGoing) {
  Dispatcher d;
  Worker w(d);
  std::promise<void> release;
  auto released = release.get_future().share();
  int endedRuns = 0;
  w.start([released](WorkerContext&) { released.wait(); });
  const auto first = w.generation();
  w.start([&](WorkerContext& ctx) { ctx.synchronize([&] { ++endedRuns; }); });
  EXPECT_GT(w.generation(), first);
  WaitFor(d, w, false);
  release.set_value();
  EXPECT_EQ(endedRuns, 1);
}

TEST(Dispatcher, DestroyingWhileAWorkerWaitsReleasesIt) {
  auto d = std::make_unique<Dispatcher>();
  Worker w(*d);
  std::promise<bool> result;
  std::promise<void> started;
  w.start([&](WorkerContext& ctx) {
    started.set_value();
    result.set_value(ctx.synchronize([] {}));  // queued before or after the dispatcher goes: false either way
  });
  started.get_future().wait();
  std::this_thread::sleep_for(10ms);
  d.reset();
  EXPECT_FALSE(result.get_future().get());
}

TEST(Dispatcher, WorkerDestroyedWhileRunningIsAbandonedNotJoined) {
  Dispatcher d;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<bool> synced;
  {
    Worker w(d);
    w.start([&, released](WorkerContext& ctx) {
      released.wait();
      synced.set_value(ctx.synchronize([] {}));
    });
  }
  release.set_value();
  auto f = synced.get_future();
  while (f.wait_for(1ms) != std::future_status::ready) d.pumpOne();
  EXPECT_FALSE(f.get());
}

TEST(Dispatcher, PostedCallsAndWakeups) {
  Dispatcher d;
  EXPECT_FALSE(d.pumpOne());
  EXPECT_FALSE(d.processOne(5ms));
  std::vector<int> order;
  d.post([&] { order.push_back(1); });
  d.post([&] { order.push_back(2); });
  d.pumpAll();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  std::thread([&] {
    std::this_thread::sleep_for(10ms);
    d.postWakeup();
  }).join();
  EXPECT_TRUE(d.processOne(1000ms));  // the wake-up counts as an event
  std::thread waker([&] {
    std::this_thread::sleep_for(10ms);
    d.postWakeup();
  });
  EXPECT_TRUE(d.processOne());  // blocks until the wake-up arrives
  waker.join();
}

TEST(Dispatcher, WakeHookHearsEveryQueuedEvent) {
  Dispatcher d;
  std::atomic<int> woken{0};
  d.setWakeHook([&] { ++woken; });
  d.post([] {});
  d.postWakeup();
  Worker w(d);
  w.start([](WorkerContext& ctx) { ctx.synchronize([] {}); });
  WaitFor(d, w, true);
  EXPECT_GE(woken.load(), 4);  // post, wake-up, the synchronized call, the end call
  EXPECT_FALSE(d.nextTimerDue());
  Timer t(d);
  t.setOnTimer([] {});
  ASSERT_TRUE(d.nextTimerDue());
  EXPECT_GT(*d.nextTimerDue(), Dispatcher::Clock::now() + std::chrono::milliseconds(500));  // 1000 ms default
}

TEST(Timer, FiresInDueOrderOnTheMainThread) {
  Dispatcher d;
  std::vector<std::string> order;
  Timer a(d), b(d), c(d);
  auto once = [&](Timer& t, const char* name) {
    t.setOnTimer([&d, &t, &order, name] {
      EXPECT_TRUE(d.isMainThread());
      order.push_back(name);
      t.setEnabled(false);
    });
  };
  a.setInterval(60);
  b.setInterval(20);
  c.setInterval(40);
  once(a, "a");
  once(b, "b");
  once(c, "c");
  while (order.size() < 3) ASSERT_TRUE(d.processOne(2000ms));
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_FALSE(d.processOne(80ms));  // disabled in their handlers: each fired once
}

TEST(Timer, StoppedTimersNeverFire) {
  Dispatcher d;
  int fired = 0;
  Timer zero(d), disabled(d), noHandler(d);
  zero.setInterval(0);
  zero.setOnTimer([&] { ++fired; });
  disabled.setInterval(1);
  disabled.setEnabled(false);
  disabled.setOnTimer([&] { ++fired; });
  noHandler.setInterval(1);
  EXPECT_FALSE(d.processOne(30ms));
  EXPECT_EQ(fired, 0);
}

TEST(Timer, OnlyAChangedPropertyRestartsThePeriod) {
  // a (100 ms) and b (150 ms) start together; at 50 ms `a` is touched. A no-op keeps a's period, so a fires
  // first; a real change starts a new 100 ms period from 50 ms, so b fires first.
  for (bool change : {false, true}) {
    Dispatcher d;
    std::vector<char> order;
    Timer a(d), b(d);
    a.setInterval(100);
    b.setInterval(150);
    a.setOnTimer([&] { order.push_back('a'); a.setEnabled(false); });
    b.setOnTimer([&] { order.push_back('b'); b.setEnabled(false); });
    std::this_thread::sleep_for(50ms);
    if (change) {
      a.setInterval(101);
    } else {
      a.setEnabled(true);
      a.setInterval(100);
    }
    while (order.size() < 2) ASSERT_TRUE(d.processOne(2000ms));
    EXPECT_EQ(order, change ? (std::vector<char>{'b', 'a'}) : (std::vector<char>{'a', 'b'})) << change;
  }
}

TEST(Timer, HandlerThatPumpsIsNotReentered) {
  Dispatcher d;
  Timer t(d);
  int depth = 0, maxDepth = 0, fired = 0;
  t.setInterval(2);
  t.setOnTimer([&] {
    ++fired;
    maxDepth = std::max(maxDepth, ++depth);
    d.processOne(20ms);  // a modal wait inside the handler
    --depth;
    if (fired == 3) t.setEnabled(false);
  });
  while (fired < 3) ASSERT_TRUE(d.processOne(2000ms));
  EXPECT_EQ(maxDepth, 1);
}

TEST(Timer, DestroyedByItsOwnHandler) {
  Dispatcher d;
  auto t = std::make_unique<Timer>(d);
  int fired = 0;
  t->setInterval(1);
  t->setOnTimer([&] {
    ++fired;
    t.reset();
  });
  while (t) ASSERT_TRUE(d.processOne(2000ms));
  EXPECT_FALSE(d.processOne(20ms));
  EXPECT_EQ(fired, 1);
}

TEST(Timer, BareTimersStartAndStop) {
  Dispatcher d;
  int ticks = 0;
  std::uint64_t id = 0;
  id = d.startTimer(1, [&] {
    if (++ticks == 3) d.stopTimer(id);
  });
  EXPECT_NE(id, 0u);
  while (ticks < 3) ASSERT_TRUE(d.processOne(2000ms));
  EXPECT_FALSE(d.processOne(20ms));
  d.stopTimer(id);  // unknown now: ignored
  EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace platform::ui
