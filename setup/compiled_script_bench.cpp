// Loading a compiled script whose parameter store holds many lone "$" parameters (each written as
// "$WILD_DOLLAR$"): the time per parameter stays the same as the store grows.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "setup/compiled_script.h"

namespace {

std::string PayloadWithLoneDollars(int statements) {
  setup::CompiledScript s;
  std::vector<std::string> commands, keys, flags, folders, store;
  for (int i = 0; i < statements; ++i) {
    char key[40];
    std::snprintf(key, sizeof key, "{%08X-1111-1111-1111-111111111111}", i);
    commands.push_back("Set Variable");
    keys.push_back(key);
    flags.push_back("");
    folders.push_back("");
    store.insert(store.end(), {key, "A", "$"});
  }
  s.commands = engine::HashedStringList(commands);
  s.keys = engine::HashedStringList(keys);
  s.comment_flags = engine::HashedStringList(flags);
  s.folders = engine::HashedStringList(folders);
  s.source_references.assign(commands.size(), "C:\\src\\demo.qel*0");
  s.parameters = engine::HashedStringList(store);
  return setup::WriteCompiledScript(s);
}

void BM_LoadLoneDollarParameters(benchmark::State& state) {
  const std::string payload = PayloadWithLoneDollars(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(setup::ParseCompiledScript(payload));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadLoneDollarParameters)->RangeMultiplier(4)->Range(1000, 16000)->Complexity();

}  // namespace
