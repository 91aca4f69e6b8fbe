#include "platform/text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform::text {
namespace {

TEST(NumberText, Val32Forms) {
  struct Case {
    std::string text;
    std::int64_t value;
    std::size_t errorPos;
  } cases[] = {
      {"0", 0, 0},
      {"123", 123, 0},
      {"  -45", -45, 0},
      {"+7", 7, 0},
      {"$FF", 255, 0},
      {"$ff", 255, 0},
      {"0x1F", 31, 0},
      {"0X1f", 31, 0},
      {"x10", 16, 0},
      {"-$10", -16, 0},
      {"$FFFFFFFF", -1, 0},
      {"$7FFFFFFF", 2147483647, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483648", -2147483648LL, 0},
      {"2147483648", 0, 10},
      {"-2147483649", 0, 11},
      {"$100000000", 0, 10},
      {"", 0, 1},
      {"-", 0, 2},
      {"$", 0, 2},
      {"12a", 0, 3},
      {"12 ", 0, 3},   // trailing blank is an error
      {"\t1", 0, 1},   // only spaces lead
      {"1.5", 0, 2},
      {"$G", 0, 2},
      {"--1", 0, 2},
  };
  for (const auto& c : cases) {
    const ValResult r = Val32(c.text);
    EXPECT_EQ(r.errorPos, c.errorPos) << c.text;
    if (c.errorPos == 0) {
      EXPECT_EQ(r.value, c.value) << c.text;
    }
  }
}

TEST(NumberText, Val64Range) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64("$FFFFFFFF"), 4294967295LL);  // no 32-bit wrap here
  EXPECT_EQ(TryStrToInt64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(TryStrToInt64("$10000000000000000"), std::nullopt);
}

TEST(NumberText, StrToIntFamily) {
  EXPECT_EQ(StrToInt(" 42"), 42);
  EXPECT_EQ(StrToIntDef("x", -1), -1);
  EXPECT_EQ(StrToIntDef("", 5), 5);
  EXPECT_EQ(TryStrToInt("99999999999"), std::nullopt);
  try {
    StrToInt("abc");
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
}

TEST(NumberText, IntToStrAndHex) {
  EXPECT_EQ(IntToStr(-12), "-12");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToHex(std::int32_t{255}, 4), "00FF");
  EXPECT_EQ(IntToHex(std::int32_t{-1}, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(std::int64_t{-1}, 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(std::int32_t{0}, 0), "0");
  EXPECT_EQ(IntToHex(std::int64_t{0xABCDEF}, 8), "00ABCDEF");
}

TEST(NumberText, StrToFloatForms) {
  struct Case {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"1.5", 1.5},      {" -2.25 ", -2.25}, {".5", 0.5},       {"5.", 5.0},         {"+3", 3.0},
      {"1e3", 1000.0},   {"1.5E-2", 0.015},  {"2E+2", 200.0},   {"1e-400", 0.0},     {"", std::nullopt},
      {".", std::nullopt}, {"1e", std::nullopt}, {"1,5", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"0x10", std::nullopt}, {"1e400", std::nullopt}, {"1.2.3", std::nullopt},
      {"- 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TryStrToFloat(c.text), c.value) << c.text;
  EXPECT_THROW(StrToFloat("x"), ConvertError);
  EXPECT_EQ(StrToFloatDef("x", 2.5), 2.5);
}

TEST(NumberText, FloatToStrGeneralFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-3.0, "-3"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {123.456, "123.456"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.5e-7, "-1.5E-7"},
      {123456789012345678.0, "1.23456789012346E17"},
      {999999999999999.9, "1E15"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace platform::text
