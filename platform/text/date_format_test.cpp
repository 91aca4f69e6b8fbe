#include "platform/text/date_format.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

double at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  DateTimeParts p;
  p.year = y;
  p.month = mo;
  p.day = d;
  p.hour = h;
  p.minute = mi;
  p.second = s;
  return *EncodeDateTime(p);
}

TEST(FormatDateTime, PatternTable) {
  const double v = at(2006, 5, 12, 13, 45, 7);  // a Friday
  struct Case {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"YYYYMMDD", "20060512"},
      {"yyyymmdd", "20060512"},
      {"mmm dd, yyyy", "May 12, 2006"},
      {"mmmm d, yy", "May 12, 06"},
      {"YYYY-MM-DDT00:00:00", "2006-05-12T00:00:00"},
      {"hh:mm:ss", "13:45:07"},
      {"h:nn AM/PM", "1:45 PM"},
      {"h:mm a/p", "1:45 p"},
      {"ddd dddd", "Fri Friday"},
      {"ddddd", "5/12/2006"},
      {"dddddd", "Friday, May 12, 2006"},
      {"w", "6"},
      {"q y", "2 132"},
      {"\"Day\" d \\m", "Day 12 m"},
      {"ttttt", "1:45:07 PM"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(v, c.pattern), c.expected) << c.pattern;
}

TEST(FormatDateTime, WeeksStartOnSundayAndTheWeekOfFirstJanuaryIsOne) {
  // 1 January 2026 is a Thursday: it and Saturday 3 January are week 1, Sunday 4 January starts week 2.
  EXPECT_EQ(FormatDateTime(at(2026, 1, 1), "ww"), "1");
  EXPECT_EQ(FormatDateTime(at(2026, 1, 3), "ww"), "1");
  EXPECT_EQ(FormatDateTime(at(2026, 1, 4), "ww"), "2");
  EXPECT_EQ(FormatDateTime(at(2026, 12, 31), "ww"), "53");
  // 2022 began on a Saturday: 31 December 2022 (a Saturday) falls in week 53, the 25th (a Sunday) opens it.
  EXPECT_EQ(FormatDateTime(at(2022, 12, 25), "ww"), "53");
  EXPECT_EQ(FormatDateTime(at(2022, 12, 24), "ww"), "52");
}

TEST(ParseIsoDateTime, ReadsDatesWithAndWithoutTimes) {
  EXPECT_EQ(ParseIsoDateTime("2006-05-12"), at(2006, 5, 12));
  EXPECT_EQ(ParseIsoDateTime("2006-05-12 13:45:00"), at(2006, 5, 12, 13, 45));
  EXPECT_EQ(ParseIsoDateTime("2006-05-12T13:45"), at(2006, 5, 12, 13, 45));
  for (const char* bad : {"", "x", "2006-5-12", "2006-02-30", "2006-05-12T25:00:00", "2006-05-12Tx", "20060512"})
    EXPECT_FALSE(ParseIsoDateTime(bad)) << bad;
}

}  // namespace
}  // namespace platform::text
