// The main thread's processor time while it waits for a worker: a 2-second worker that reports progress every
// millisecond, waited for by the protocol (not silent: one event per step). Reports the waiting thread's CPU
// time (RUSAGE_THREAD) as a share of the wait; the goal is under 1%.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "engine/engine_context.h"
#include "engine/system/progress_relay.h"
#include "engine/system/worker_protocol.h"
#include "engine/variables/script_variables.h"

namespace {

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_WaitingMainThreadCpu(benchmark::State& state) {
  engine::SetSilentMode(false);
  engine::EngineContext context;
  for (auto _ : state) {
    const double cpu_before = ThreadCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    engine::WorkerWait wait(context, engine::kFindAllFilesKind);
    wait.Start([](platform::ui::WorkerContext&) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        engine::SetThreadProgress("Searching", i % 100, 100, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    wait.Wait();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = ThreadCpuSeconds() - cpu_before;
    state.counters["main_cpu_ms"] = cpu * 1000;
    state.counters["main_cpu_percent"] = 100 * cpu / wall;
  }
}
BENCHMARK(BM_WaitingMainThreadCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
