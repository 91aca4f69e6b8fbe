#include "platform/tasks/schedule_service.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine_clock.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/process.h"
#include "platform/machine/root_file.h"
#include "platform/machine/restart.h"
#include "platform/machine/service_control.h"
#include "platform/machine/services.h"
#include "platform/tasks/schedule.h"
#include "platform/tasks/task_store.h"

namespace platform::tasks {

namespace {

namespace pm = platform::machine;
namespace svc = platform::machine::services;

// The last boot whose boot triggers ran (so a service restarted within one boot does not run them again): the
// service's own file in the machine root.
std::filesystem::path handledBootFile() { return pm::machineRoot() / "services" / "Schedule.boot"; }

uint64_t handledBoot() {
  std::ifstream in(handledBootFile());
  uint64_t boot = 0;
  return in >> boot ? boot : 0;
}

void setHandledBoot(uint64_t boot) {
  pm::ReplaceOptions options;
  options.mode = 0600;
  const std::filesystem::path root = pm::machineRoot();
  options.root = &root;
  pm::replaceFileContents(handledBootFile(), std::to_string(boot) + "\n", options);
}

class Scheduler {
 public:
  // Starts every enabled task that has a trigger for which `fires` holds (once per task).
  void fireWhere(const std::function<bool(const Trigger&)>& fires) {
    for (const std::string& name : names()) {
      auto task = load(name);
      if (!task || !task->enabled()) continue;
      for (const Trigger& trigger : task->triggers) {
        if (!trigger.enabled || !fires(trigger)) continue;
        uint32_t error = 0;
        if (auto process = start(*task, &error)) running_.push_back({task->name, std::move(process)});
        break;
      }
    }
  }

  // Starts the tasks asked for on demand.
  void runRequested() {
    for (const std::string& name : takeRunRequests()) {
      auto task = load(name);
      uint32_t error = 0;
      if (!task) continue;
      if (auto process = start(*task, &error)) running_.push_back({task->name, std::move(process)});
    }
  }

  // Records the results of the runs that have ended.
  void reap() {
    for (auto it = running_.begin(); it != running_.end();) {
      const uint32_t code = it->process->exitCode();
      if (code == pm::kStillActive) {
        ++it;
        continue;
      }
      recordResult(it->name, code);
      it = running_.erase(it);
    }
  }

 private:
  struct Run {
    std::string name;
    std::unique_ptr<pm::Process> process;
  };
  std::vector<Run> running_;
};

}  // namespace

int runScheduleService(svc::ServiceControl& control) {
  Scheduler scheduler;
  const uint64_t boot = pm::bootSequence();
  uint64_t logon = pm::lastLogon().sequence;  // log-ons before the start are not this service's
  std::time_t last = pm::machineTime();
  control.setState(svc::kServiceRunning);
  if (boot > handledBoot()) {
    setHandledBoot(boot);
    scheduler.fireWhere([](const Trigger& t) { return t.kind == kTriggerAtSystemStart; });
  }
  for (;;) {
    const uint32_t received = control.waitForControl(kSchedulePollMs);
    if (received == svc::kControlStop) break;
    scheduler.reap();
    scheduler.runRequested();
    if (const uint64_t now = pm::lastLogon().sequence; now > logon) {
      logon = now;
      scheduler.fireWhere([](const Trigger& t) { return t.kind == kTriggerAtLogon; });
    }
    // A clock set back starts the look from the new time; one set forward fires what it passed once.
    const std::time_t now = pm::machineTime();
    if (now > last) scheduler.fireWhere([&](const Trigger& t) { return dueBetween(t, last, now); });
    last = now;
  }
  scheduler.reap();
  control.setState(svc::kServiceStopped);
  return 0;
}

}  // namespace platform::tasks
