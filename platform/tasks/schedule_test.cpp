#include "platform/tasks/schedule.h"

#include <gtest/gtest.h>

#include "platform/machine/machine_clock.h"

namespace platform::tasks {
namespace {

namespace pm = platform::machine;

std::time_t at(const char* local) { return *pm::parseLocalTime(local); }

Trigger trigger(int kind, uint16_t interval = 1, uint16_t days = 0) {
  Trigger t;
  t.kind = kind;
  t.beginYear = 2026, t.beginMonth = 12, t.beginDay = 1;  // a Tuesday
  t.startHour = 14, t.startMinute = 30;
  t.interval = interval;
  t.days = days;
  return t;
}

TEST(ScheduleTest, TriggersFallDueOnTheirDaysAtTheirTime) {
  constexpr uint16_t kMonday = 2, kFriday = 32;
  struct Case {
    const char* what;
    Trigger trigger;
    const char* from;
    const char* to;
    bool due;
  };
  const Case cases[] = {
      {"once, at its time", trigger(kTriggerOnce), "2026-12-01T14:29:59", "2026-12-01T14:30:00", true},
      {"once, the interval starts at it", trigger(kTriggerOnce), "2026-12-01T14:30:00", "2026-12-01T15:00", false},
      {"once, a day later", trigger(kTriggerOnce), "2026-12-02T14:29", "2026-12-02T14:31", false},
      {"daily, ten days on", trigger(kTriggerDaily), "2026-12-11T14:29", "2026-12-11T14:31", true},
      {"daily, not before its first day", trigger(kTriggerDaily), "2026-11-30T14:29", "2026-11-30T14:31", false},
      {"daily, not at another hour", trigger(kTriggerDaily), "2026-12-11T14:31", "2026-12-11T23:59", false},
      {"every second day, day 2", trigger(kTriggerDaily, 2), "2026-12-03T14:00", "2026-12-03T15:00", true},
      {"every second day, day 3", trigger(kTriggerDaily, 2), "2026-12-04T14:00", "2026-12-04T15:00", false},
      {"weekly Monday, next Monday", trigger(kTriggerWeekly, 1, kMonday), "2026-12-07T14:00", "2026-12-07T15:00",
       true},
      {"weekly Monday, not Tuesday", trigger(kTriggerWeekly, 1, kMonday), "2026-12-08T14:00", "2026-12-08T15:00",
       false},
      {"weekly Monday and Friday, Friday", trigger(kTriggerWeekly, 1, kMonday | kFriday), "2026-12-04T14:00",
       "2026-12-04T15:00", true},
      {"every second week, the first week's Monday is before the start", trigger(kTriggerWeekly, 2, kMonday),
       "2026-11-30T14:00", "2026-11-30T15:00", false},
      {"every second week, week 1", trigger(kTriggerWeekly, 2, kMonday), "2026-12-07T14:00", "2026-12-07T15:00",
       false},
      {"every second week, week 2", trigger(kTriggerWeekly, 2, kMonday), "2026-12-14T14:00", "2026-12-14T15:00",
       true},
      {"a clock moved two years on passes one run", trigger(kTriggerDaily), "2026-12-11T15:00", "2028-12-11T15:00",
       true},
      {"boot triggers never fall due by the clock", trigger(kTriggerAtSystemStart), "2026-11-01T00:00",
       "2027-01-01T00:00", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dueBetween(c.trigger, at(c.from), at(c.to)), c.due) << c.what;

  Trigger off = trigger(kTriggerDaily);
  off.enabled = false;
  EXPECT_FALSE(dueBetween(off, at("2026-12-11T14:29"), at("2026-12-11T14:31")));
  Trigger noDate = trigger(kTriggerDaily);
  noDate.beginMonth = 0;  // a record never given a date
  EXPECT_FALSE(dueBetween(noDate, at("2026-12-11T14:29"), at("2026-12-11T14:31")));
}

}  // namespace
}  // namespace platform::tasks
