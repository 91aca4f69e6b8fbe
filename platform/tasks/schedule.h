// When the time and calendar triggers of a task fall due, in the machine's local time.
#pragma once

#include <ctime>
#include <optional>

#include "platform/tasks/task_store.h"

namespace platform::tasks {

// The trigger's start boundary as a local time; nullopt when its date is not one.
std::optional<std::time_t> startBoundary(const Trigger& trigger);
// Whether a time trigger (once, daily every N days, weekly every N weeks on its days) has an occurrence in the
// interval (from, to]. Other kinds (boot, logon, idle, monthly) never fall due by the clock. An interval longer
// than about a year is looked at only in its last year: a clock moved far ahead fires a trigger once, not for
// every day it skipped.
bool dueBetween(const Trigger& trigger, std::time_t from, std::time_t to);

}  // namespace platform::tasks
