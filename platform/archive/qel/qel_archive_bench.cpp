// Cost of a checked extraction through qel.lib against running 7zz directly on the same archive (the extra
// listing, the work folder, the checks and the moves).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/archive/qel/qel_archive.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, "7zz", &actions, nullptr, argv.data(), environ) != 0) return -1;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const fs::path& Archive() {
  static const fs::path archive = [] {
    const fs::path dir = fs::temp_directory_path() / ("qel-bench-" + std::to_string(getpid()));
    for (int i = 0; i < 200; ++i) {
      fs::create_directories(dir / "src" / ("d" + std::to_string(i % 10)));
      std::ofstream(dir / "src" / ("d" + std::to_string(i % 10)) / ("f" + std::to_string(i) + ".txt"))
          << std::string(2000 + i, static_cast<char>('a' + i % 26));
    }
    const fs::path a = dir / "bench.7z";
    Run({"7zz", "a", "-t7z", a.string(), (dir / "src").string() + "/*"});
    return a;
  }();
  return archive;
}

void BM_QelExtract(benchmark::State& state) {
  const fs::path out = Archive().parent_path() / "out-qel";
  for (auto _ : state) {
    fs::remove_all(out);
    if (!ExtractArchive(Archive().c_str(), 1, out.c_str(), nullptr, 0, "", nullptr, nullptr, nullptr, nullptr))
      state.SkipWithError("extraction failed");
  }
}
BENCHMARK(BM_QelExtract)->Unit(benchmark::kMillisecond);

void BM_Raw7zzExtract(benchmark::State& state) {
  const fs::path out = Archive().parent_path() / "out-raw";
  for (auto _ : state) {
    fs::remove_all(out);
    if (Run({"7zz", "x", "-y", "-o" + out.string(), Archive().string()}) != 0) state.SkipWithError("7zz failed");
  }
}
BENCHMARK(BM_Raw7zzExtract)->Unit(benchmark::kMillisecond);

// Both side by side in one run, alternating, so that the machine's load weighs on both alike: the counters are the
// median wall times and their ratio (checked extraction / plain 7zz x).
void BM_CheckedOverPlainRatio(benchmark::State& state) {
  const fs::path qel = Archive().parent_path() / "out-qel", raw = Archive().parent_path() / "out-raw";
  std::vector<double> qelTimes, rawTimes;
  auto timed = [](const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    fs::remove_all(qel);
    fs::remove_all(raw);
    qelTimes.push_back(timed([&] {
      if (!ExtractArchive(Archive().c_str(), 1, qel.c_str(), nullptr, 0, "", nullptr, nullptr, nullptr, nullptr))
        state.SkipWithError("extraction failed");
    }));
    rawTimes.push_back(timed([&] {
      if (Run({"7zz", "x", "-y", "-o" + raw.string(), Archive().string()}) != 0) state.SkipWithError("7zz failed");
    }));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["qel_ms"] = median(qelTimes);
  state.counters["7zz_ms"] = median(rawTimes);
  state.counters["ratio"] = median(rawTimes) > 0 ? median(qelTimes) / median(rawTimes) : 0;
}
BENCHMARK(BM_CheckedOverPlainRatio)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

}  // namespace
