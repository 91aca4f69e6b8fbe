// The install engine against msiextract on a package of 2,000 files and 2,000 registry values: installing
// (extract, place, journal, register) should cost at most four times what msiextract needs to unpack it. The
// ratio of the best runs of each is printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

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

struct Best {
  double install = 1e9, extract = 1e9;
  ~Best() {
    if (install < 1e9 && extract < 1e9)
      std::printf("install %.0f ms, msiextract %.0f ms (best runs): ratio %.2f (goal: at most 4)\n", install * 1000,
                  extract * 1000, install / extract);
  }
} gBest;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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
    std::filesystem::path dir = m::testTempFolder() / "bench-package";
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

void BM_InstallProduct(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const auto start = Clock::now();
    if (msi::MsiInstallProduct(f.package, "ALLUSERS=1") != 0) state.SkipWithError("install failed");
    gBest.install = std::min(gBest.install, since(start));
    state.PauseTiming();
    if (msi::MsiConfigureProductEx(kProduct, 0, msi::kInstallStateAbsent, "") != 0) state.SkipWithError("removal failed");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InstallProduct)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Msiextract(benchmark::State& state) {
  Fixture& f = fixture();
  std::filesystem::path out = m::testTempFolder() / "bench-extract";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    state.ResumeTiming();
    std::string command = "msiextract -C '" + out.string() + "' '" + f.host.string() + "' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("msiextract failed");
    gBest.extract = std::min(gBest.extract, since(start));
  }
  std::filesystem::remove_all(out);
}
BENCHMARK(BM_Msiextract)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
