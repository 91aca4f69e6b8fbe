// The native undo logs and the journal of a killed run. Input: the four log files and the journal's lines, cut
// at NUL bytes. Promises: after MendNativeLogs the logs read and a second mend changes nothing; taking over a
// dead run's journal leaves logs that read, holding what they held and then the journal's entries.
#include <unistd.h>

#include <fstream>

#include "actions/native/native_paths.h"
#include "actions/native/native_test_host.h"
#include "actions/native/undo_log.h"
#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

namespace pm = platform::machine;

struct World {
  pm::TestMachine machine;
  actions::testing::TestNativeHost host;
  World() {
    host.logBase = "C:\\Fuzz\\P";
    pm::SHCreateDirectoryEx("C:\\Fuzz");
  }
};

void writeFile(const std::string& windowsPath, const std::string& bytes) {
  std::ofstream(*pm::resolveWindowsPath(windowsPath), std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<actions::NativeUndoEntry> readLogs(const std::string& base, const char* when) {
  try {
    return actions::ReadNativeLogs(base);
  } catch (const std::exception& e) {
    qelfuzz::Broken(when, e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole process (its root stays in the test folder): destroying it at exit races the
  // registry connection of the thread.
  static World& world = *new World;
  const std::string base = world.host.logBase;
  const auto parts = qelfuzz::SplitInput(data, size, 5);
  actions::ResetNativeUndoForTesting();
  for (int i = 0; i < 4; ++i) writeFile(base + actions::kNativeLogSuffixes[i], parts[i]);

  actions::MendNativeLogs(base);
  const auto before = readLogs(base, "mended logs read");
  QEL_FUZZ_CHECK(!actions::MendNativeLogs(base), "a second mend cut again");

  // The journal of a process that no longer runs (no process has the largest id).
  writeFile(base + actions::kNativeJournalSuffix, "QEL native journal, owner 2147483647 1\r\n" + parts[4]);
  const auto taken = actions::RecoverNativeJournal(base);
  QEL_FUZZ_CHECK(!actions::FileExists(base + actions::kNativeJournalSuffix), "the journal stays after its take-over");
  const auto after = readLogs(base, "logs read after the take-over");
  QEL_FUZZ_CHECK(after.size() == before.size() + taken.size(),
                 std::to_string(before.size()) + " + " + std::to_string(taken.size()) + " != " +
                     std::to_string(after.size()));
  for (size_t i = 0; i < after.size(); ++i) {
    const auto& expected = i < before.size() ? before[i] : taken[i - before.size()];
    QEL_FUZZ_CHECK(after[i] == expected, "entry " + std::to_string(i) + " changed: " + after[i].action + " / " +
                                             after[i].data + " / " + std::to_string(after[i].weight) + " / " +
                                             after[i].platform);
  }
  return 0;
}
