// Variable set, get and expansion in the script variable store against a plain std::unordered_map doing the
// same work; prints the store's time as a ratio of the map's for each operation (goal: within 2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/variables/variable_manager.h"

namespace {

constexpr int kVariables = 1000;

// Names shaped like a script's own (word pairs such as INSTALL_FOLDER), not a counter: the table's hash is
// fixed, and names that differ only in their last digits share its low bits.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    const char* first[] = {"INSTALL", "TARGET",  "PRODUCT",   "SETUP",   "USER",  "SYSTEM", "WINDOWS", "PROGRAM",
                           "COMMON",  "DESKTOP", "STARTMENU", "APP",     "DATA",  "TEMP",   "CACHE",   "NATIVE",
                           "MSI",     "IIS",     "SQL",       "SERVICE", "LOG",   "DIALOG", "WIZARD",  "COMPONENT",
                           "FEATURE", "LICENSE", "README",    "WEB",     "MEDIA", "PATCH",  "UPDATE",  "VOSK"};
    const char* second[] = {"DIR",  "FOLDER", "NAME",   "PATH",  "VERSION", "MODE",  "STATE", "RESULT",
                            "CODE", "TEXT",   "TITLE",  "SIZE",  "COUNT",   "INDEX", "FLAG",  "OPTION",
                            "HOST", "PORT",   "USER",   "GROUP", "KEY",     "VALUE", "FILE",  "LIST",
                            "TYPE", "LEVEL",  "STATUS", "ERROR", "TIMEOUT", "ROOT",  "ID",    "URL"};
    std::vector<std::string> n;
    for (const char* a : first)
      for (const char* b : second) n.push_back(std::string(a) + "_" + b);
    n.resize(kVariables);
    return n;
  }();
  return names;
}

std::string ValueOf(int i) { return "C:\\Program Files\\Product\\" + std::to_string(i); }

// A typical statement parameter: four references, one of them to a value that holds a reference itself.
const std::string kText = "$TARGET_DIR$\\bin\\$PRODUCT_NAME$ /log=$LOG_FILE$ $Nested$ $Undefined$";

// The baseline: the same rescanning expansion over an unordered_map, without lock, case rule or cycle guard.
std::string MapExpand(const std::unordered_map<std::string, std::string>& map, std::string_view text) {
  std::string result(text);
  std::size_t p = 0;
  for (;;) {
    const std::size_t open = result.find('$', p);
    if (open == std::string::npos) break;
    p = open;
    const std::size_t close = result.find('$', open + 1);
    if (close == std::string::npos) break;
    const auto it = map.find(result.substr(open + 1, close - open - 1));
    if (it == map.end()) {
      p = close;
      continue;
    }
    result.replace(open, close + 1 - open, it->second);
  }
  return result;
}

void Store_Set(benchmark::State& state) {
  engine::TVariableManager store(false, true);
  int i = 0;
  for (auto _ : state) {
    store.SetVariable(Names()[i], ValueOf(i));
    i = (i + 1) % kVariables;
  }
}

void Map_Set(benchmark::State& state) {
  std::unordered_map<std::string, std::string> map;
  int i = 0;
  for (auto _ : state) {
    map[Names()[i]] = ValueOf(i);
    i = (i + 1) % kVariables;
  }
}

void Fill(engine::TVariableManager& store) {
  for (int i = 0; i < kVariables; ++i) store.SetVariable(Names()[i], ValueOf(i));
  store.SetVariable("Nested", "[$SETUP_VERSION$]");
}

std::unordered_map<std::string, std::string> FilledMap() {
  std::unordered_map<std::string, std::string> map;
  for (int i = 0; i < kVariables; ++i) map[Names()[i]] = ValueOf(i);
  map["Nested"] = "[$SETUP_VERSION$]";
  return map;
}

void Store_Get(benchmark::State& state) {
  engine::TVariableManager store(false, true);
  Fill(store);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.GetVariable(Names()[i]));
    i = (i + 1) % kVariables;
  }
}

void Map_Get(benchmark::State& state) {
  const auto map = FilledMap();
  int i = 0;
  for (auto _ : state) {
    const auto it = map.find(Names()[i]);
    benchmark::DoNotOptimize(it == map.end() ? std::string() : it->second);
    i = (i + 1) % kVariables;
  }
}

void Store_Expand(benchmark::State& state) {
  engine::TVariableManager store(false, true);
  Fill(store);
  for (auto _ : state) benchmark::DoNotOptimize(store.ExpandVariables(kText));
}

void Map_Expand(benchmark::State& state) {
  const auto map = FilledMap();
  for (auto _ : state) benchmark::DoNotOptimize(MapExpand(map, kText));
}

// Each benchmark runs several times; the fastest run counts, which keeps the ratio steady on a busy machine.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }
#define QEL_BENCH(f) BENCHMARK(f)->Repetitions(7)->ComputeStatistics("min", Fastest)->ReportAggregatesOnly(true)
QEL_BENCH(Store_Set);
QEL_BENCH(Map_Set);
QEL_BENCH(Store_Get);
QEL_BENCH(Map_Get);
QEL_BENCH(Store_Expand);
QEL_BENCH(Map_Expand);

// Keeps each run's time per iteration so the ratios can be printed after the console report.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "min") times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nstore / unordered_map (goal: within 2x)\n");
    for (const char* op : {"Set", "Get", "Expand"}) {
      const auto store = times_.find(std::string("Store_") + op), map = times_.find(std::string("Map_") + op);
      if (store == times_.end() || map == times_.end() || map->second <= 0) continue;
      const double ratio = store->second / map->second;
      std::printf("  %-7s %6.2fx  %s\n", op, ratio, ratio <= 2.0 ? "within goal" : "OVER GOAL");
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
