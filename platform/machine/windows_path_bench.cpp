// Path resolution and enumeration against a folder of many entries: exact spelling, another case (the folder
// is listed), and a full FindFirstFile pass with short names.
#include <benchmark/benchmark.h>

#include <fstream>

#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace {

using namespace platform::machine;

struct Tree {
  Tree() : machine(Profile{}, false) {
    auto dir = machine.root() / "drives/C/Program Files/Vendor/Application/bin";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 2000; ++i) std::ofstream(dir / ("Library Module " + std::to_string(i) + ".dll")) << "x";
    ns = std::make_shared<FileNamespace>(machine.root());
  }
  TestMachine machine;
  std::shared_ptr<FileNamespace> ns;
};

Tree& tree() {
  static Tree t;
  return t;
}

void BM_ResolveExactCase(benchmark::State& state) {
  auto ns = tree().ns;
  for (auto _ : state)
    benchmark::DoNotOptimize(ns->resolve("C:\\Program Files\\Vendor\\Application\\bin\\Library Module 1999.dll"));
}
BENCHMARK(BM_ResolveExactCase);

void BM_ResolveOtherCase(benchmark::State& state) {
  auto ns = tree().ns;
  for (auto _ : state)
    benchmark::DoNotOptimize(ns->resolve("c:\\PROGRAM FILES\\vendor\\application\\BIN\\library module 1999.DLL"));
}
BENCHMARK(BM_ResolveOtherCase);

void BM_FindAll(benchmark::State& state) {
  setCurrentFileNamespace(tree().ns);
  for (auto _ : state) {
    FindData d;
    FindHandle h = FindFirstFile("C:\\Program Files\\Vendor\\Application\\bin\\*.dll", &d);
    int n = 1;
    while (FindNextFile(h, &d)) ++n;
    FindClose(h);
    benchmark::DoNotOptimize(n);
  }
  setCurrentFileNamespace(nullptr);
}
BENCHMARK(BM_FindAll)->Unit(benchmark::kMillisecond);

}  // namespace
