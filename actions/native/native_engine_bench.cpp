// Install Files of 2,000 files (500 MB) through the native engine against `cp -r` of the same tree on the same
// disk. The two take turns for QEL_NATIVE_BENCH_ROUNDS rounds (5 unless set); each round's wall and processor
// times are printed, then the medians of the rounds' ratios (the goal is at most 1.3x). The processor time of
// `cp -r` is that of the child (user + system), ours that of this process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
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

double CpuSeconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

struct Times {
  double wall = 0, cpu = 0;
};

template <class F>
Times Timed(int who, F&& work) {
  const double cpu = CpuSeconds(who);
  const auto start = std::chrono::steady_clock::now();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), CpuSeconds(who) - cpu};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void NativeInstallFilesAgainstCp(benchmark::State& state) {
  Tree& t = tree();
  const fs::path target = *pm::resolveWindowsPath("C:\\Target");
  const fs::path copyTarget = t.machine.root() / "drives" / "C" / "CpTarget";
  const char* rounds = std::getenv("QEL_NATIVE_BENCH_ROUNDS");
  const int n = std::max(1, rounds ? std::atoi(rounds) : 5);
  std::vector<double> wallRatio, cpuRatio, ourWall, ourCpu, cpWall, cpCpu;
  for (auto _ : state) {
    for (int round = 0; round < n; ++round) {
      // Each side's copy is deleted as soon as it is timed (the disk holds the source and one copy), and the
      // sides take turns at going first: the file system hands out the inodes of files deleted moments ago only
      // after a look at each, so the side that always ran right after a deletion would pay for it.
      Times ours, cp;
      auto native = [&] {
        actions::ResetNativeUndoForTesting();
        ours = Timed(RUSAGE_SELF, [] {
          actions::nativeRunState().result = 1;
          actions::TNativeThread thread(
              "Install Files", platform::text::ToCommaText({"00000001", "C:\\Target", "FALSE", "FALSE", "FALSE",
                                                            "TRUE", "FALSE", "FALSE", "FALSE", "FALSE"}));
          thread.Execute(nullptr);
        });
        const bool ok = actions::nativeRunState().result == 1;
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
        return ok;
      };
      const std::string command = "cp -r '" + t.source.string() + "' '" + copyTarget.string() + "'";
      auto copy = [&] {
        int status = 0;
        cp = Timed(RUSAGE_CHILDREN, [&] { status = std::system(command.c_str()); });
        state.PauseTiming();
        fs::remove_all(copyTarget);
        state.ResumeTiming();
        return status == 0;
      };
      const bool nativeFirst = round % 2 == 0;
      if (nativeFirst && !native()) return state.SkipWithError("Install Files failed");
      if (!copy()) return state.SkipWithError("cp failed");
      if (!nativeFirst && !native()) return state.SkipWithError("Install Files failed");
      std::printf("round %d: native Install Files %.3f s (cpu %.3f s), cp -r %.3f s (cpu %.3f s)\n", round + 1,
                  ours.wall, ours.cpu, cp.wall, cp.cpu);
      ourWall.push_back(ours.wall);
      ourCpu.push_back(ours.cpu);
      cpWall.push_back(cp.wall);
      cpCpu.push_back(cp.cpu);
      wallRatio.push_back(ours.wall / cp.wall);
      cpuRatio.push_back(ours.cpu / cp.cpu);
    }
  }
  std::printf("native Install Files %.3f s (cpu %.3f s), cp -r %.3f s (cpu %.3f s), medians of %d rounds: "
              "ratio %.2f, cpu ratio %.2f (goal: at most 1.3)\n",
              Median(ourWall), Median(ourCpu), Median(cpWall), Median(cpCpu), n, Median(wallRatio),
              Median(cpuRatio));
  state.counters["ratio"] = Median(wallRatio);
  state.counters["cpu_ratio"] = Median(cpuRatio);
}

}  // namespace

BENCHMARK(NativeInstallFilesAgainstCp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
