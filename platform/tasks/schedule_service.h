// The Task Scheduler service ("Schedule"): while it runs it starts the tasks of the store when their triggers
// fire. Boot triggers when it starts at a boot it has not handled yet (restart.h counts boots), logon triggers at
// each log-on counted after it started, time and calendar triggers when the machine's clock (machine_clock.h)
// passes their times. Disabled tasks and disabled triggers never fire. Each start is recorded in the store (last
// run time, then the exit code as the last result). The service lives in schedsvc.dll, hosted by svchost.exe.
#pragma once

#include <cstdint>

namespace platform::machine::services {
class ServiceControl;
}

namespace platform::tasks {

// How long the service sleeps between looks at the clock, the log-ons and its running tasks.
inline constexpr int kSchedulePollMs = 500;

// Runs the service on `control` until the stop control; reports running, then stopped. Returns 0.
int runScheduleService(platform::machine::services::ServiceControl& control);

}  // namespace platform::tasks
