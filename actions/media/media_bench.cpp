// The media road against the plain tools, the two sides taking turns; the ratios of the best runs are printed
// at the end: 200 MB over loopback by DownloadUrl (the HTTP road) against `curl -o` (goal at most 1.2), and the
// extraction plus distribution of a 2,000-file block against `7zz x` plus moving the files (goal at most 1.5).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "actions/media/media_test_host.h"
#include "actions/media/media_workers.h"
#include "actions/media/web_download.h"
#include "platform/archive/archive_test_support.h"
#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/net/content_hash.h"
#include "platform/net/testing/test_http_server.h"

namespace fs = std::filesystem;
namespace pm = platform::machine;
using namespace actions::media;

namespace {

constexpr std::size_t kDownloadBytes = 200u << 20;
constexpr int kBlockFiles = 2000;

// Wall time of the best run of each side, and the CPU time (this process and its finished children: curl, 7zz)
// of that run.
struct Best {
  double download = 1e9, hashed = 1e9, curl = 1e9, extract = 1e9, plain = 1e9;
  double downloadCpu = 0, hashedCpu = 0, curlCpu = 0, extractCpu = 0, plainCpu = 0;
  ~Best() {
    if (download < 1e9 && curl < 1e9)
      std::printf("DownloadUrl %.3f s (CPU %.3f s), curl -o %.3f s (CPU %.3f s) (200 MB, best of three): ratio %.2f "
                  "(goal: at most 1.2)\n",
                  download, downloadCpu, curl, curlCpu, download / curl);
    if (hashed < 1e9 && curl < 1e9)
      std::printf("DownloadUrl with a #sha256= check %.3f s (CPU %.3f s) against curl -o: ratio %.2f\n", hashed,
                  hashedCpu, hashed / curl);
    if (extract < 1e9 && plain < 1e9)
      std::printf("extract and distribute %.3f s (CPU %.3f s), 7zz x and mv %.3f s (CPU %.3f s) (2,000 files, best "
                  "of five): ratio %.2f (goal: at most 1.5)\n",
                  extract, extractCpu, plain, plainCpu, extract / plain);
  }
} gBest;

// CPU seconds used so far by this process and by its children that have ended.
double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    struct rusage u {};
    ::getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// Keeps the run if it is the best so far.
void Record(double& best, double& bestCpu, std::chrono::steady_clock::time_point start, double cpuStart) {
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (wall < best) {
    best = wall;
    bestCpu = CpuSeconds() - cpuStart;
  }
}

pm::Profile HttpRoad() {
  pm::Profile p;
  p.urlDownloadService = false;
  return p;
}

struct Fixture {
  pm::TestMachine machine{HttpRoad()};
  fs::path served = machine.root() / "served";
  std::unique_ptr<platform::net::testing::TestHttpServer> server;
  actions::media::testing::TestMediaHost host;
  std::string digest;  // of big.bin
  Fixture() {
    fs::create_directories(served);
    {
      std::ofstream out(served / "big.bin", std::ios::binary);
      std::mt19937_64 random(7);
      std::vector<std::uint64_t> chunk(1 << 17);
      for (std::size_t done = 0; done < kDownloadBytes; done += chunk.size() * 8) {
        for (auto& v : chunk) v = random();
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
      }
    }
    const fs::path staging = machine.root() / "staging";
    for (int i = 0; i < kBlockFiles; ++i)
      platform::archive::testing::WriteFile(staging / "Block1" / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i) + ".txt"),
                                            std::string(2000, static_cast<char>('a' + i % 26)));
    platform::archive::testing::Run7zz({"a", "-t7z", "-pbench", (served / "Block1.7zip").string(), "Block1"}, staging);
    for (int i = 0; i < kBlockFiles; i += 2)
      host.media_files.insert(host.media_files.end(), {"Block1", "d" + std::to_string(i % 20) + "\\f" + std::to_string(i) + ".txt",
                                                       "app\\" + std::to_string(i % 20)});
    digest = platform::net::Sha256OfFile(served / "big.bin").value_or("");
    server = std::make_unique<platform::net::testing::TestHttpServer>(served, machine.root() / "requests.log", 3600);
    SetLightDownloaderAvailable(false);
  }
};

// The fixture lives until the process ends (the machine layer's own statics go first); its machine root, which
// holds the 200 MB file, is removed at exit all the same.
struct RootRemover {
  fs::path root;
  ~RootRemover() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
} gRootRemover;

Fixture& TheFixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    gRootRemover.root = made->machine.root();
    return made;
  }();
  return *f;
}

void Download(benchmark::State& state, bool checked, double& best, double& bestCpu) {
  Fixture& f = TheFixture();
  const std::string url = f.server->url("/big.bin") + (checked ? "#sha256=" + f.digest : "");
  for (auto _ : state) {
    const std::string target = "C:\\dl\\big.bin";
    pm::DeleteFile(target);
    // A progress sink like the download worker's: the text of every block is built and taken.
    std::string last;
    const DownloadProgress progress = [&last](int, const std::string& text) {
      last = text;
      return true;
    };
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!DownloadUrl(url, target, "", "", "", "", false, progress)) state.SkipWithError("failed");
    Record(best, bestCpu, start, cpu);
  }
}

void DownloadUrlRun(benchmark::State& state) { Download(state, false, gBest.download, gBest.downloadCpu); }
void DownloadUrlCheckedRun(benchmark::State& state) { Download(state, true, gBest.hashed, gBest.hashedCpu); }

void CurlRun(benchmark::State& state) {
  Fixture& f = TheFixture();
  const fs::path out = f.machine.root() / "curl.bin";
  for (auto _ : state) {
    fs::remove(out);
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (platform::archive::testing::RunProgram({"curl", "-s", "-o", out.string(), f.server->url("/big.bin")}) != 0) state.SkipWithError("curl failed");
    Record(gBest.curl, gBest.curlCpu, start, cpu);
  }
}

void ExtractDistributeRun(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    fs::remove_all(f.machine.root() / "drives" / "C" / "data");
    fs::copy_file(f.served / "Block1.7zip", *pm::resolveWindowsPath("C:\\Block1.7zip"), fs::copy_options::overwrite_existing);
    ExtractMediaInputs in;
    in.archive = "C:\\Block1.7zip";
    in.password = "bench";
    in.dataFolder = "C:\\data\\";
    in.archiveIsLocal = true;
    in.tempFolder = pm::CreatePrivateFolder("C:\\", "vosk");
    pm::SHCreateDirectoryEx("C:\\data\\Block1\\");  // the media road makes the block folder before extracting
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!RunExtractMedia(f.host, in).result) state.SkipWithError("extraction failed");
    Record(gBest.extract, gBest.extractCpu, start, cpu);
    fs::remove_all(*pm::resolveWindowsPath(in.tempFolder));
  }
}

void SevenZipAndMoveRun(benchmark::State& state) {
  Fixture& f = TheFixture();
  const fs::path temp = f.machine.root() / "plain-temp", data = f.machine.root() / "plain-data";
  for (auto _ : state) {
    fs::remove_all(temp);
    fs::remove_all(data);
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (platform::archive::testing::Run7zz({"x", "-y", "-pbench", "-o" + temp.string(), (f.served / "Block1.7zip").string()}) != 0)
      state.SkipWithError("7zz failed");
    for (std::size_t i = 0; i + 2 < f.host.media_files.size(); i += 3) {
      std::string rel = f.host.media_files[i + 1];
      std::replace(rel.begin(), rel.end(), '\\', '/');
      const fs::path dest = data / ("app/" + f.host.media_files[i + 2].substr(4));
      fs::create_directories(dest);
      fs::rename(temp / "Block1" / rel, dest / fs::path(rel).filename());
    }
    fs::create_directories(data);
    fs::rename(temp / "Block1", data / "Block1");
    Record(gBest.plain, gBest.plainCpu, start, cpu);
  }
}

}  // namespace

// The two sides take turns, so that a change of the machine's load meets both: three downloads each, five
// extractions each (they are short, and the shared machine's disk makes single runs vary).
BENCHMARK(DownloadUrlRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DownloadUrlCheckedRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DownloadUrlRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DownloadUrlCheckedRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DownloadUrlRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DownloadUrlCheckedRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExtractDistributeRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SevenZipAndMoveRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExtractDistributeRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SevenZipAndMoveRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExtractDistributeRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SevenZipAndMoveRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExtractDistributeRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SevenZipAndMoveRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExtractDistributeRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SevenZipAndMoveRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
