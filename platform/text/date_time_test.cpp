#include "platform/text/date_time.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(DateTime, EncodeDecodeAndText) {
  struct Case {
    DateTimeParts parts;
    double value;
    const char* text;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0, "12/30/1899"},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0, "1/1/1900"},
      {{2026, 12, 27, 13, 5, 9, 0}, 46383.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0, "12/27/2026 1:05:09 PM"},
      {{2000, 2, 29, 0, 0, 1, 0}, 36585.0 + 1 / 86400.0, "2/29/2000 12:00:01 AM"},
      {{1980, 1, 1, 12, 0, 0, 0}, 29221.5, "1/1/1980 12:00:00 PM"},
  };
  for (const auto& c : cases) {
    const auto v = EncodeDateTime(c.parts);
    ASSERT_TRUE(v) << c.text;
    EXPECT_NEAR(*v, c.value, 1e-9) << c.text;
    EXPECT_EQ(DateTimeToStr(*v), c.text);
    const DateTimeParts back = DecodeDateTime(*v);
    EXPECT_EQ(back.year, c.parts.year);
    EXPECT_EQ(back.month, c.parts.month);
    EXPECT_EQ(back.day, c.parts.day);
    EXPECT_EQ(back.hour, c.parts.hour);
    EXPECT_EQ(back.second, c.parts.second);
  }
  EXPECT_FALSE(EncodeDateTime({2001, 2, 29, 0, 0, 0, 0}));
  EXPECT_FALSE(EncodeDateTime({2001, 1, 1, 24, 0, 0, 0}));
}

}  // namespace
}  // namespace platform::text
