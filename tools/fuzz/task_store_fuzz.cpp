// The task store. Input: the bytes of a task's XML file. Promise: a task that is read is saved in a form that
// reads back as the same task.
#include <filesystem>
#include <fstream>

#include "platform/machine/test_support.h"
#include "platform/tasks/task_store.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

bool sameTask(const platform::tasks::Task& a, const platform::tasks::Task& b) {
  if (a.triggers.size() != b.triggers.size()) return false;
  for (size_t i = 0; i < a.triggers.size(); ++i) {
    const auto &x = a.triggers[i], &y = b.triggers[i];
    if (x.kind != y.kind || x.beginYear != y.beginYear || x.beginMonth != y.beginMonth || x.beginDay != y.beginDay ||
        x.startHour != y.startHour || x.startMinute != y.startMinute || x.interval != y.interval ||
        x.days != y.days || x.enabled != y.enabled)
      return false;
  }
  return a.name == b.name && a.applicationName == b.applicationName && a.parameters == b.parameters &&
         a.workingDirectory == b.workingDirectory && a.account == b.account && a.flags == b.flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::machine::TestMachine& machine = *new platform::machine::TestMachine;  // kept to the end
  (void)machine;
  const auto path = platform::tasks::taskPath("Fuzz");
  QEL_FUZZ_CHECK(path.has_value(), "no place for a task");
  std::filesystem::create_directories(std::filesystem::path(*path).parent_path());
  std::ofstream(*path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
  const auto task = platform::tasks::load("Fuzz");
  if (!task) return 0;
  QEL_FUZZ_CHECK(platform::tasks::save(*task), "a task that was read cannot be saved");
  const auto again = platform::tasks::load(task->name);
  QEL_FUZZ_CHECK(again.has_value(), "the saved task is not read");
  QEL_FUZZ_CHECK(sameTask(*task, *again), "the saved task reads back otherwise");
  return 0;
}
