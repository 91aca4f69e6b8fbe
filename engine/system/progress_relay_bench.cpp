// The relay's writer against the same writes made directly: SetThreadProgress from four threads, and the five
// WriteVariable calls it makes (tick, maximum, minimum, position, text) with the values already formatted.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/system/progress_relay.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"

namespace {

void BM_SetThreadProgress(benchmark::State& state) {
  std::int64_t i = 0;
  for (auto _ : state) {
    engine::SetThreadProgress("Copying files", i, 1000000, 0);
    ++i;
  }
}
BENCHMARK(BM_SetThreadProgress)->Threads(4)->Iterations(1000000)->UseRealTime();

void BM_BareWrites(benchmark::State& state) {
  engine::TVariableManager& store = engine::GlobalVariables();
  std::int64_t i = 0;
  for (auto _ : state) {
    store.WriteVariable("VOSK_LastDelegateTick", std::to_string(engine::GetTickCount()));
    store.WriteVariable("VOSK_thMax", "1000000");
    store.WriteVariable("VOSK_thMin", "0");
    store.WriteVariable("VOSK_thProgress", std::to_string(i));
    store.WriteVariable("VOSK_thProgressText", "Copying files");
    ++i;
  }
}
BENCHMARK(BM_BareWrites)->Threads(4)->Iterations(1000000)->UseRealTime();

}  // namespace
