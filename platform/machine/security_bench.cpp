// What the stored access lists cost the file layer: copying a small file into a folder without a list, into one
// whose list grants the copy (checked, nothing inherited), and into one that passes its list on (each new file
// stores its inherited descriptor); opening an existing file with a list of its own.
#include <benchmark/benchmark.h>

#include <fstream>

#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/security.h"
#include "platform/machine/test_support.h"

namespace {

using namespace platform::machine;
namespace sec = platform::machine::security;

// One machine per benchmark run (a machine kept in a static would outlive the registry's thread connection).
struct Folders {
  Folders() {
    const auto c = machine.root() / "drives/C";
    for (const char* f : {"Plain", "Checked", "Inheriting"}) std::filesystem::create_directories(c / f);
    std::ofstream(c / "source.txt") << "a small file";
    std::ofstream(c / "Checked/existing.txt") << "x";
    sec::SecurityDescriptor sd = sec::defaultDescriptor();
    sd.daclPresent = true;
    sd.dacl = {{true, 0, 0x1F01FF, "S-1-1-0"}};
    sec::SetSecurity(sec::ObjectKind::File, "C:\\Checked", sd);
    sec::SetSecurity(sec::ObjectKind::File, "C:\\Checked\\existing.txt", sd);
    sd.dacl[0].flags = sec::kObjectInherit | sec::kContainerInherit;
    sec::SetSecurity(sec::ObjectKind::File, "C:\\Inheriting", sd);
  }
  TestMachine machine;
};

void copyInto(benchmark::State& state, const std::string& folder) {
  Folders folders;
  int i = 0;
  for (auto _ : state) {
    const std::string target = folder + "\\copy" + std::to_string(i++ % 64) + ".txt";
    state.PauseTiming();
    DeleteFile(target);
    state.ResumeTiming();
    if (!CopyFile("C:\\source.txt", target, false)) state.SkipWithError("copy failed");
  }
}

void BM_CopyIntoAFolderWithoutAList(benchmark::State& state) { copyInto(state, "C:\\Plain"); }
void BM_CopyIntoAFolderWithAList(benchmark::State& state) { copyInto(state, "C:\\Checked"); }
void BM_CopyIntoAnInheritingFolder(benchmark::State& state) { copyInto(state, "C:\\Inheriting"); }
BENCHMARK(BM_CopyIntoAFolderWithoutAList);
BENCHMARK(BM_CopyIntoAFolderWithAList);
BENCHMARK(BM_CopyIntoAnInheritingFolder);

void BM_OpenAFileWithAList(benchmark::State& state) {
  Folders folders;
  for (auto _ : state) {
    FileHandle h = CreateFile("C:\\Checked\\existing.txt", kGenericRead, kFileShareRead, kOpenExisting, 0);
    if (h == kInvalidFileHandle) state.SkipWithError("open failed");
    CloseHandle(h);
  }
}
BENCHMARK(BM_OpenAFileWithAList);

}  // namespace
