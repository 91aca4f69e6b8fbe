// What caching saves: the application node of a cached application XML against loading the file every time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "dataobjects/shared/mod_mts_app.h"
#include "dataobjects/shared/registry_class.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace {

using namespace dataobjects;

bool g_ready = false;

void setUp(bool caching) {
  if (!g_ready) {
    g_ready = true;
    const std::filesystem::path folder = *platform::machine::resolveWindowsPath("C:\\Tessaly");
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / "Application.xml");
    out << "<Applications>";
    for (int i = 0; i < 200; ++i)
      out << "<Application Name='App" << i << "'><ConnectionString>Provider=SQLOLEDB;Data Source=s" << i
          << ";</ConnectionString></Application>";
    out << "<Application Name='Tessaly'><ConnectionString>Provider=SQLOLEDB;</ConnectionString></Application>"
        << "</Applications>";
    out.close();
    contract::WriteApplicationValue("Tessaly", "Application", "C:\\Tessaly\\Application.xml");
  }
  Registry r;
  r.CreateNewKey(HKEY_LOCAL_MACHINE, "Software\\KVO");
  r.SetKeyValue(HKEY_LOCAL_MACHINE, "Software\\KVO", "Caching", platform::com::Variant(caching ? "ON" : "OFF"),
                REG_SZ);
}

// The caching switch is read once per thread: run one benchmark per process (--benchmark_filter).
void BM_ApplicationNodeCached(benchmark::State& state) {
  setUp(true);
  for (auto _ : state) benchmark::DoNotOptimize(modMTSApp::GetApplicationNodeFromFile("Tessaly"));
}

void BM_ApplicationNodeUncached(benchmark::State& state) {
  setUp(false);
  for (auto _ : state) benchmark::DoNotOptimize(modMTSApp::GetApplicationNodeFromFile("Tessaly"));
}

BENCHMARK(BM_ApplicationNodeCached);
BENCHMARK(BM_ApplicationNodeUncached);

}  // namespace

int main(int argc, char** argv) {
  platform::machine::TestMachine machine;  // ends before the thread's registry connection does
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
