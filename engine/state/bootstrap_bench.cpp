// Cost of the installer bootstrap in the statement loop: the loop refreshes UNINSTALLLINK and ENGINECACHE before
// every statement, which looks up the engine cache (registry and folder). Compared with the minimal bootstrap, and
// a loop of the text statements.
#include <benchmark/benchmark.h>

#include "engine/state/bootstrap.h"
#include "engine/statement_handlers.h"
#include "engine/testing/script_fixture.h"

namespace engine {
namespace {

const std::vector<testing::Line>& CountingLoop(int rounds) {
  static std::vector<testing::Line> script;
  script = {{"Set Variable", {"I", "0"}},
            {"While", {"I", "2", std::to_string(rounds), "TRUE"}},
            {"Mathematics", {"$I$", "1", "0", "I"}},
            {"Parse String", {"a,b,$I$", ",", "", "TAIL", "1", "FALSE", "FALSE"}},
            {"Wend", {}}};
  return script;
}

void RunLoop(benchmark::State& state, bool installer_bootstrap) {
  const int rounds = static_cast<int>(state.range(0));
  testing::InterpreterHarness h;
  RegisterVariableStatements(h.context.statements());
  if (installer_bootstrap) h.context.SetBootstrap(std::make_unique<InstallerBootstrap>());
  const auto& script = CountingLoop(rounds);
  for (auto _ : state) h.Run(script);
  state.SetItemsProcessed(state.iterations() * rounds * 4);
}

void BM_TextStatementLoopMinimalBootstrap(benchmark::State& state) { RunLoop(state, false); }
void BM_TextStatementLoopInstallerBootstrap(benchmark::State& state) { RunLoop(state, true); }
BENCHMARK(BM_TextStatementLoopMinimalBootstrap)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextStatementLoopInstallerBootstrap)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine
