// Install Files of 2,000 files (500 MB) through the native engine against `cp -r` of the same tree on the same
// disk, three runs each, taking turns; the ratio of the best runs is printed at the end (the goal is at most 2x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actions/native/native_engine.h"
#include "actions/native/native_test_host.h"
#include "actions/native/registry_view.h"
#include "actions/native/undo_log.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/comma_text.h"

namespace pm = platform::machine;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr size_t kFileSize = 250 * 1024;  // 2,000 x 250 KiB = 500 MB

struct Seconds {
  double native = 1e9, copy = 1e9;
  ~Seconds() {
    if (native < 1e9 && copy < 1e9)
      std::printf("native Install Files %.2f s, cp -r %.2f s (best of three each): ratio %.2f (goal: at most 2)\n",
                  native, copy, native / copy);
  }
} gSeconds;

struct Tree {
  pm::TestMachine machine;
  actions::testing::TestNativeHost host;
  fs::path source;
  Tree() {
    source = *pm::resolveWindowsPath("C:\\Source");
    std::string block(kFileSize, 'q');
    host.fileTable = {"00000001", "NEWHEADER"};
    for (int i = 0; i < kFiles; ++i) {
      const std::string sub = "dir" + std::to_string(i / 100);
      fs::create_directories(source / sub);
      const std::string name = "file" + std::to_string(i) + ".bin";
      std::ofstream(source / sub / name, std::ios::binary) << block;
      host.fileTable.push_back(sub + "\\" + name);
      host.fileTable.push_back(sub + "\\");
    }
    host.sourceFolder = "C:\\Source\\";
    host.WriteVariable("NATIVE_OVERWRITE", "ALWAYS");
    host.WriteVariable("NATIVE_OVERWRITE_OLDER", "TRUE");
  }
};

Tree& tree() {
  static Tree* t = [] {
    auto* made = new Tree;
    pm::removeFolderAtExit(made->machine.root());  // ~1.5 GB after a run
    return made;
  }();
  return *t;
}

void NativeInstallFiles(benchmark::State& state) {
  tree();
  const fs::path target = *pm::resolveWindowsPath("C:\\Target");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    actions::ResetNativeUndoForTesting();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    actions::nativeRunState().result = 1;
    actions::TNativeThread thread(
        "Install Files", platform::text::ToCommaText({"00000001", "C:\\Target", "FALSE", "FALSE", "FALSE", "TRUE",
                                                      "FALSE", "FALSE", "FALSE", "FALSE"}));
    thread.Execute(nullptr);
    gSeconds.native =
        std::min(gSeconds.native, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (actions::nativeRunState().result != 1) state.SkipWithError("Install Files failed");
  }
}

void CopyTree(benchmark::State& state) {
  Tree& t = tree();
  const fs::path target = t.machine.root() / "drives" / "C" / "CpTarget";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "cp -r '" + t.source.string() + "' '" + target.string() + "'";
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    gSeconds.copy =
        std::min(gSeconds.copy, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

}  // namespace

// Taking turns: each registration runs one iteration.
BENCHMARK(NativeInstallFiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyTree)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NativeInstallFiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyTree)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NativeInstallFiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyTree)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
