// The replay of a 5,000-entry undo log (2,500 files, 2,500 registry values) against the same deletions made
// directly through platform/machine, three runs each; the ratio of the best runs is printed at the
// end (the goal is at most 2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actions/native/native_engine.h"
#include "actions/native/native_test_host.h"
#include "actions/native/native_uninstall.h"
#include "actions/native/registry_view.h"
#include "actions/native/undo_log.h"
#include "platform/machine/file_system.h"
#include "platform/machine/registry.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/comma_text.h"

namespace pm = platform::machine;
namespace pt = platform::text;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2500;
constexpr int kValues = 2500;
constexpr const char* kKey = "SOFTWARE\\QelBench";

struct Seconds {
  double replay = 1e9, direct = 1e9;
  ~Seconds() {
    if (replay < 1e9 && direct < 1e9)
      std::printf("replay of %d entries %.3f s, direct deletions %.3f s (best of three each): ratio %.2f (goal: at most 2)\n",
                  kFiles + kValues, replay, direct, replay / direct);
  }
} gSeconds;

std::string FileName(int i) { return "C:\\Bench\\dir" + std::to_string(i / 100) + "\\file" + std::to_string(i) + ".txt"; }
std::string ValueName(int i) { return "Value" + std::to_string(i); }

struct Machine {
  pm::TestMachine machine;
  actions::testing::TestNativeHost host;
  std::vector<actions::NativeUndoEntry> log;
  Machine() {
    actions::setRegistryViewFlag(actions::kRegistryViewDefault);
    host.platform = "x64";
    for (int i = 0; i < kFiles; ++i)
      log.push_back({actions::kUndoDeleteFile, pt::ToCommaText({FileName(i)}), 1024, "x64"});
    for (int i = 0; i < kValues; ++i)
      log.push_back({actions::kUndoDeleteRegistry, pt::ToCommaText({"-2147483646", kKey, ValueName(i)}), 512, "x64"});
  }
  // What an installation left: the files and the values.
  void Install() {
    for (int i = 0; i < kFiles; ++i) {
      const fs::path host = *pm::resolveWindowsPath(FileName(i));
      fs::create_directories(host.parent_path());
      std::ofstream(host) << "installed";
    }
    pm::HKEY key = 0;
    pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, kKey, 0, 0xF003F | pm::kKeyWow64_64Key, &key);
    for (int i = 0; i < kValues; ++i)
      pm::RegSetValueEx(key, ValueName(i), pm::RegType::Sz, reinterpret_cast<const uint8_t*>("v"), 2);
    pm::RegCloseKey(key);
  }
};

Machine& machine() {
  static Machine* m = [] {
    auto* made = new Machine;
    pm::removeFolderAtExit(made->machine.root());
    return made;
  }();
  return *m;
}

// Each run starts from the installed state; only the deletions are timed, the best run kept in `best`.
template <typename Deletions>
void Measure(benchmark::State& state, double& best, Deletions&& deletions) {
  Machine& m = machine();
  for (auto _ : state) {
    state.PauseTiming();
    m.Install();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    deletions();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (pm::GetFileAttributes(FileName(0)) != pm::kInvalidFileAttributes) state.SkipWithError("a file stayed");
  }
}

void ReplayUndoLog(benchmark::State& state) {
  Measure(state, gSeconds.replay, [&] {
    actions::TNativeThread thread("UNINSTALL", "");
    if (actions::ReplayNativeUndo(thread, machine().log, true) != 1) state.SkipWithError("the replay stopped");
  });
}

void DeleteDirectly(benchmark::State& state) {
  Measure(state, gSeconds.direct, [] {
    for (int i = kFiles; i-- > 0;) pm::DeleteFile(FileName(i));
    pm::HKEY key = 0;
    pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, kKey, 0, 0xF003F | pm::kKeyWow64_64Key, &key);
    for (int i = kValues; i-- > 0;) pm::RegDeleteValue(key, ValueName(i));
    pm::RegCloseKey(key);
  });
}

}  // namespace

BENCHMARK(ReplayUndoLog)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DeleteDirectly)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

