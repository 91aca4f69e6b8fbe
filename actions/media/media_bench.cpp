// The media road against the plain tools, the two sides taking turns; at the end the medians of the rounds are
// printed, with the median of the rounds' ratios (wall and CPU): 200 MB over loopback by DownloadUrl (the HTTP
// road) against `curl -o` (goal at most 1.2), and the extraction plus distribution of a 2,000-file block against
// `7zz x` plus moving the files (goal at most 1.1).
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

// The wall and CPU time (this process and its finished children: curl, 7zz) of every run of each side, in the
// order they ran; run i of one side and run i of the other side form a round.
struct Runs {
  std::vector<double> wall, cpu, own;  // own: the CPU time of this process alone
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of the per-round quotients a[i] / b[i].
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> q;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (b[i] > 0) q.push_back(a[i] / b[i]);
  return Median(q);
}

void PrintPair(const char* what, const Runs& ours, const char* reference, const Runs& theirs, const char* goal) {
  if (ours.wall.empty() || theirs.wall.empty()) return;
  std::printf("%s %.3f s (CPU %.3f s, in-process %.3f s), %s %.3f s (CPU %.3f s, in-process %.3f s), medians of %zu "
              "rounds: ratio %.2f, CPU ratio %.2f%s%s%s\n",
              what, Median(ours.wall), Median(ours.cpu), Median(ours.own), reference, Median(theirs.wall),
              Median(theirs.cpu), Median(theirs.own),
              std::min(ours.wall.size(), theirs.wall.size()), MedianRatio(ours.wall, theirs.wall),
              MedianRatio(ours.cpu, theirs.cpu), goal ? " (goal: at most " : "", goal ? goal : "", goal ? ")" : "");
}

struct AllRuns {
  Runs download, hashed, curl, extract, plain;
  ~AllRuns() {
    PrintPair("DownloadUrl", download, "curl -o", curl, "1.2");
    PrintPair("DownloadUrl with a #sha256= check", hashed, "curl -o", curl, nullptr);
    PrintPair("extract and distribute (2,000 files)", extract, "7zz x and mv", plain, "1.1");
  }
} gRuns;

// CPU seconds used so far by this process and (unless `ownOnly`) by its children that have ended.
double CpuSeconds(bool ownOnly = false) {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    if (ownOnly && who == RUSAGE_CHILDREN) continue;
    struct rusage u {};
    ::getrusage(who, &u);
    total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// The CPU clocks at the start of a run.
struct CpuStart {
  double all = CpuSeconds(), own = CpuSeconds(true);
};

void Record(Runs& runs, std::chrono::steady_clock::time_point start, const CpuStart& cpu) {
  runs.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  runs.cpu.push_back(CpuSeconds() - cpu.all);
  runs.own.push_back(CpuSeconds(true) - cpu.own);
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
    const fs::path staging = machine.root() / "staging";
    for (int i = 0; i < kBlockFiles; ++i)
      platform::archive::testing::WriteFile(staging / "Block1" / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i) + ".txt"),
                                            std::string(2000, static_cast<char>('a' + i % 26)));
    platform::archive::testing::Run7zz({"a", "-t7z", "-pbench", (served / "Block1.7zip").string(), "Block1"}, staging);
    for (int i = 0; i < kBlockFiles; i += 2)
      host.media_files.insert(host.media_files.end(), {"Block1", "d" + std::to_string(i % 20) + "\\f" + std::to_string(i) + ".txt",
                                                       "app\\" + std::to_string(i % 20)});
    server = std::make_unique<platform::net::testing::TestHttpServer>(served, machine.root() / "requests.log", 3600);
    SetLightDownloaderAvailable(false);
  }
  // The 200 MB file, made when a download bench first needs it (a run of the extraction benches alone skips it).
  void MakeDownloadFile() {
    if (!digest.empty()) return;
    {
      std::ofstream out(served / "big.bin", std::ios::binary);
      std::mt19937_64 random(7);
      std::vector<std::uint64_t> chunk(1 << 17);
      for (std::size_t done = 0; done < kDownloadBytes; done += chunk.size() * 8) {
        for (auto& v : chunk) v = random();
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
      }
    }
    digest = platform::net::Sha256OfFile(served / "big.bin").value_or("");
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

void Download(benchmark::State& state, bool checked, Runs& runs) {
  Fixture& f = TheFixture();
  f.MakeDownloadFile();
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
    const CpuStart cpu;
    const auto start = std::chrono::steady_clock::now();
    if (!DownloadUrl(url, target, "", "", "", "", false, progress)) state.SkipWithError("failed");
    Record(runs, start, cpu);
  }
}

void DownloadUrlRun(benchmark::State& state) { Download(state, false, gRuns.download); }
void DownloadUrlCheckedRun(benchmark::State& state) { Download(state, true, gRuns.hashed); }

void CurlRun(benchmark::State& state) {
  Fixture& f = TheFixture();
  f.MakeDownloadFile();
  const fs::path out = f.machine.root() / "curl.bin";
  for (auto _ : state) {
    fs::remove(out);
    const CpuStart cpu;
    const auto start = std::chrono::steady_clock::now();
    if (platform::archive::testing::RunProgram({"curl", "-s", "-o", out.string(), f.server->url("/big.bin")}) != 0) state.SkipWithError("curl failed");
    Record(gRuns.curl, start, cpu);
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
    const CpuStart cpu;
    const auto start = std::chrono::steady_clock::now();
    if (!RunExtractMedia(f.host, in).result) state.SkipWithError("extraction failed");
    Record(gRuns.extract, start, cpu);
    fs::remove_all(*pm::resolveWindowsPath(in.tempFolder));
  }
}

void SevenZipAndMoveRun(benchmark::State& state) {
  Fixture& f = TheFixture();
  const fs::path temp = f.machine.root() / "plain-temp", data = f.machine.root() / "plain-data";
  for (auto _ : state) {
    fs::remove_all(temp);
    fs::remove_all(data);
    const CpuStart cpu;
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
    Record(gRuns.plain, start, cpu);
  }
}

// The two sides take turns, so that a change of the machine's load meets both: three rounds of downloads, fifteen
// of extractions (they are short, and the shared machine's disk makes single runs vary).
const bool kRegistered = [] {
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("DownloadUrlRun", DownloadUrlRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("CurlRun", CurlRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("DownloadUrlCheckedRun", DownloadUrlCheckedRun)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (int round = 0; round < 15; ++round) {
    benchmark::RegisterBenchmark("ExtractDistributeRun", ExtractDistributeRun)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("SevenZipAndMoveRun", SevenZipAndMoveRun)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
