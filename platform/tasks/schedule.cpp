#include "platform/tasks/schedule.h"

#include <algorithm>

#include "platform/machine/machine_clock.h"

namespace platform::tasks {

namespace {

namespace pm = platform::machine;

constexpr std::time_t kDay = 24 * 60 * 60;
constexpr std::time_t kLookBack = 400 * kDay;

// Days since 1970-01-01 of a calendar date (proleptic Gregorian), so that day and week distances ignore clock
// changes.
long long dayNumber(int year, int month, int day) {
  year -= month <= 2;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yoe = year - era * 400;
  const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The calendar date of a day number.
void civilDate(long long z, int* year, int* month, int* day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2));
}

// Whether the calendar day `d` (a day number) is a day the trigger runs on.
bool runsOn(const Trigger& trigger, long long d, long long first) {
  if (d < first) return false;
  const long long interval = std::max<int>(trigger.interval, 1);
  if (trigger.kind == kTriggerDaily) return (d - first) % interval == 0;
  // Weekly: weeks counted from the week (Sunday first) that holds the start boundary.
  const int weekday = static_cast<int>(((d + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
  const int firstWeekday = static_cast<int>(((first + 4) % 7 + 7) % 7);
  const long long week = (d - (first - firstWeekday)) / 7;
  return week % interval == 0 && (trigger.days & (1 << weekday)) != 0;
}

}  // namespace

std::optional<std::time_t> startBoundary(const Trigger& trigger) {
  if (trigger.beginMonth < 1 || trigger.beginMonth > 12 || trigger.beginDay < 1 || trigger.beginDay > 31)
    return std::nullopt;
  return pm::localTimeOf(trigger.beginYear, trigger.beginMonth, trigger.beginDay, trigger.startHour, trigger.startMinute);
}

bool dueBetween(const Trigger& trigger, std::time_t from, std::time_t to) {
  if (!trigger.enabled || to <= from) return false;
  const auto boundary = startBoundary(trigger);
  if (!boundary) return false;
  if (trigger.kind == kTriggerOnce) return *boundary > from && *boundary <= to;
  if (trigger.kind != kTriggerDaily && trigger.kind != kTriggerWeekly) return false;
  from = std::max(from, to - kLookBack);
  const long long first = dayNumber(trigger.beginYear, trigger.beginMonth, trigger.beginDay);
  std::tm fromDay{}, toDay{};
  localtime_r(&from, &fromDay);
  localtime_r(&to, &toDay);
  const long long last = dayNumber(toDay.tm_year + 1900, toDay.tm_mon + 1, toDay.tm_mday);
  for (long long d = dayNumber(fromDay.tm_year + 1900, fromDay.tm_mon + 1, fromDay.tm_mday); d <= last; ++d) {
    if (!runsOn(trigger, d, first)) continue;
    // The day's run at the trigger's start time.
    int year = 0, month = 0, day = 0;
    civilDate(d, &year, &month, &day);
    const auto when = pm::localTimeOf(year, month, day, trigger.startHour, trigger.startMinute);
    if (when && *when > from && *when <= to && *when >= *boundary) return true;
  }
  return false;
}

}  // namespace platform::tasks
