// The install engine against msiextract on a package of 2,000 files and 2,000 registry values: installing
// (extract, place, journal, register) should cost at most twice what msiextract needs to unpack it. The two take
// turns in each round (msiextract, then the install, then the removal, which is not counted); the medians of the
// rounds' wall and processor times and the median of the rounds' wall ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/installer.h"
#include "platform/msi/msi_test_support.h"

namespace {

namespace m = platform::machine;
namespace msi = platform::msi;

constexpr int kFiles = 2000;
constexpr int kValues = 2000;
constexpr const char* kProduct = "{55555555-2222-3333-4444-555555555555}";

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of this process and of its finished children.
double cpuSelf() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}
double cpuChildren() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Fixture {
  std::unique_ptr<m::TestMachine> machine;
  std::filesystem::path host;  // the package on the host
  std::string package;         // its Windows path in the machine
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* f = new Fixture;
    f->machine = std::make_unique<m::TestMachine>();
    m::removeFolderAtExit(f->machine->root());
    std::filesystem::path dir = m::testTempFolder() / ("bench-package-" + std::to_string(::getpid()));
    m::removeFolderAtExit(dir);
    std::filesystem::create_directories(dir / "files");
    std::ofstream wxs(dir / "big.wxs");
    wxs << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
        << "<Product Id=\"" << kProduct << "\" Name=\"Bench\" Language=\"1033\" Version=\"1.0.0\" Manufacturer=\"Q\" "
        << "UpgradeCode=\"{55555555-AAAA-3333-4444-555555555555}\">\n"
        << "<Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\"/>\n"
        << "<Media Id=\"1\" Cabinet=\"data.cab\" EmbedCab=\"yes\"/>\n"
        << "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"ProgramFilesFolder\">"
        << "<Directory Id=\"INSTALLDIR\" Name=\"Bench\">\n";
    for (int c = 0; c < 20; ++c) {
      wxs << "<Component Id=\"C" << c << "\" Guid=\"{55555555-0000-0000-0000-" << std::string(12 - std::to_string(c).size(), '0') << c << "}\">\n";
      for (int i = c * (kFiles / 20); i < (c + 1) * (kFiles / 20); ++i) {
        std::string name = "file" + std::to_string(i) + ".txt";
        std::ofstream(dir / "files" / name) << std::string(2000 + (i % 100) * 10, static_cast<char>('a' + i % 26));
        wxs << "<File Id=\"f" << i << "\" Source=\"files/" << name << "\"" << (i == c * (kFiles / 20) ? " KeyPath=\"yes\"" : "") << "/>\n";
      }
      for (int v = c * (kValues / 20); v < (c + 1) * (kValues / 20); ++v)
        wxs << "<RegistryValue Root=\"HKLM\" Key=\"SOFTWARE\\Bench\\K" << v / 100 << "\" Name=\"V" << v
            << "\" Type=\"string\" Value=\"[INSTALLDIR]" << v << "\"/>\n";
      wxs << "</Component>\n";
    }
    wxs << "</Directory></Directory></Directory>\n<Feature Id=\"All\" Level=\"1\">";
    for (int c = 0; c < 20; ++c) wxs << "<ComponentRef Id=\"C" << c << "\"/>";
    wxs << "</Feature>\n</Product>\n</Wix>\n";
    wxs.close();
    f->host = dir / "big.msi";
    std::string command = "cd '" + dir.string() + "' && wixl -o big.msi big.wxs";
    if (std::system(command.c_str()) != 0) std::abort();
    f->package = msi::testing::placeInMachine(f->host, "C:\\bench\\big.msi");
    return f;
  }();
  return *f;
}

void BM_InstallAgainstMsiextract(benchmark::State& state) {
  Fixture& f = fixture();
  std::filesystem::path out = m::testTempFolder() / ("bench-extract-" + std::to_string(::getpid()));
  std::vector<double> installWall, installCpu, extractWall, extractCpu, ratios;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    state.ResumeTiming();
    const std::string command = "msiextract -C '" + out.string() + "' '" + f.host.string() + "' > /dev/null";
    auto start = Clock::now();
    double children = cpuChildren();
    if (std::system(command.c_str()) != 0) state.SkipWithError("msiextract failed");
    extractWall.push_back(since(start));
    extractCpu.push_back(cpuChildren() - children);

    start = Clock::now();
    children = cpuChildren();
    const double self = cpuSelf();
    if (msi::MsiInstallProduct(f.package, "ALLUSERS=1") != 0) state.SkipWithError("install failed");
    installWall.push_back(since(start));
    installCpu.push_back(cpuSelf() - self + cpuChildren() - children);
    ratios.push_back(installWall.back() / extractWall.back());

    state.PauseTiming();
    if (msi::MsiConfigureProductEx(kProduct, 0, msi::kInstallStateAbsent, "") != 0) state.SkipWithError("removal failed");
    state.ResumeTiming();
  }
  std::filesystem::remove_all(out);
  state.counters["install_ms"] = median(installWall) * 1000;
  state.counters["msiextract_ms"] = median(extractWall) * 1000;
  state.counters["x_msiextract"] = median(ratios);
  std::printf("install %.0f ms (cpu %.0f ms), msiextract %.0f ms (cpu %.0f ms), medians of %zu rounds: "
              "wall ratio %.2f, cpu ratio %.2f (goal: at most 2)\n",
              median(installWall) * 1000, median(installCpu) * 1000, median(extractWall) * 1000,
              median(extractCpu) * 1000, ratios.size(), median(ratios), median(installCpu) / median(extractCpu));
}
// The first round also probes the package in a child process (once per process and file), as a first install does.
BENCHMARK(BM_InstallAgainstMsiextract)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
