// Registry set + query per operation against bare SQLite insert + select on the same disk, same journal
// settings. The ratio is printed at the end of the run (the goal is within 3x).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/machine/registry.h"
#include "platform/machine/test_support.h"

namespace pm = platform::machine;

namespace {

constexpr int kNames = 1000;

void RegistrySetQuery(benchmark::State& state) {
  pm::TestMachine machine(pm::Profile{}, false);
  pm::HKEY key = 0;
  pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Bench", 0, pm::kKeyAllAccess | pm::kKeyWow64_64Key, &key);
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back("value" + std::to_string(i));
  uint32_t i = 0;
  for (auto _ : state) {
    uint32_t value = i, out = 0, size = 4;
    const std::string& name = names[i++ % kNames];
    if (pm::RegSetValueEx(key, name, pm::RegType::Dword, reinterpret_cast<uint8_t*>(&value), 4) != 0 ||
        pm::RegQueryValueEx(key, name, nullptr, reinterpret_cast<uint8_t*>(&out), &size) != 0 || out != value)
      state.SkipWithError("registry call failed");
    benchmark::DoNotOptimize(out);
  }
  pm::RegCloseKey(key);
}

void BareSqliteInsertSelect(benchmark::State& state) {
  pm::TestMachine machine(pm::Profile{}, false);
  sqlite3* db = nullptr;
  sqlite3_open((machine.root() / "bare.db").c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                   "CREATE TABLE kv(k TEXT PRIMARY KEY, v BLOB NOT NULL)", nullptr, nullptr, nullptr);
  sqlite3_stmt *insert = nullptr, *select = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO kv(k, v) VALUES(?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v", -1, &insert, nullptr);
  sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = ?", -1, &select, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back("value" + std::to_string(i));
  uint32_t i = 0;
  for (auto _ : state) {
    uint32_t value = i;
    const std::string& name = names[i++ % kNames];
    sqlite3_bind_text(insert, 1, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, &value, 4, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
    sqlite3_reset(insert);
    sqlite3_bind_text(select, 1, name.data(), int(name.size()), SQLITE_STATIC);
    if (sqlite3_step(select) != SQLITE_ROW) state.SkipWithError("select failed");
    benchmark::DoNotOptimize(sqlite3_column_blob(select, 0));
    sqlite3_reset(select);
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  sqlite3_close(db);
}

// Reads from several threads at once: each thread has its own connection, so readers do not queue behind
// one another (compare the per-operation times of 1, 4 and 8 threads).
std::unique_ptr<pm::TestMachine> sharedMachine;

void RegistryQueryThreads(benchmark::State& state) {
  if (state.thread_index() == 0) {
    sharedMachine = std::make_unique<pm::TestMachine>(pm::Profile{}, false);
    pm::HKEY key = 0;
    pm::RegCreateKeyEx(pm::HKEY_CURRENT_USER, "Software\\Bench", 0, pm::kKeyAllAccess, &key);
    for (int i = 0; i < kNames; ++i) {
      uint32_t value = uint32_t(i);
      pm::RegSetValueEx(key, "value" + std::to_string(i), pm::RegType::Dword, reinterpret_cast<uint8_t*>(&value), 4);
    }
    pm::RegCloseKey(key);
  }
  pm::HKEY key = 0;
  uint32_t i = 0;
  for (auto _ : state) {
    if (!key) pm::RegOpenKeyEx(pm::HKEY_CURRENT_USER, "Software\\Bench", 0, pm::kKeyRead, &key);
    uint32_t out = 0, size = 4;
    if (pm::RegQueryValueEx(key, "value" + std::to_string(i++ % kNames), nullptr, reinterpret_cast<uint8_t*>(&out),
                            &size) != 0)
      state.SkipWithError("query failed");
    benchmark::DoNotOptimize(out);
  }
  pm::RegCloseKey(key);
  if (state.thread_index() == 0) sharedMachine.reset();
}

BENCHMARK(RegistrySetQuery);
BENCHMARK(BareSqliteInsertSelect);
BENCHMARK(RegistryQueryThreads)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// Prints the usual table, then the ratio of the two per-operation times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) perOperation_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto registry = perOperation_.find("RegistrySetQuery"), bare = perOperation_.find("BareSqliteInsertSelect");
    if (registry != perOperation_.end() && bare != perOperation_.end() && bare->second > 0)
      std::printf("registry set+query / bare SQLite insert+select: %.2fx (goal: within 3x)\n",
                  registry->second / bare->second);
  }

 private:
  std::map<std::string, double> perOperation_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
