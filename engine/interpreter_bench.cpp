// Statements per second of the statement loop: a While loop of three statements a round, in a private machine.
#include <benchmark/benchmark.h>

#include "engine/testing/script_fixture.h"

namespace engine {
namespace {

void BM_StatementLoop(benchmark::State& state) {
  const int rounds = static_cast<int>(state.range(0));
  testing::InterpreterHarness h;
  const std::vector<testing::Line> script = {
      {"While", {"I", "0", std::to_string(rounds), "TRUE"}}, {"Inc", {"I"}}, {"Comment", {"x"}}, {"Wend", {}}};
  for (auto _ : state) {
    h.Run(script);
  }
  state.SetItemsProcessed(state.iterations() * rounds * 4);
}
BENCHMARK(BM_StatementLoop)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine
