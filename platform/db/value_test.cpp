#include "platform/db/value.h"

#include <gtest/gtest.h>

#include "platform/db/ado_types.h"
#include "platform/db/db_error.h"

namespace platform::db {
namespace {

TEST(DateTime, ParsesTheUsualFormsAndRefusesBadDates) {
  EXPECT_EQ(DateTime::parse("2024-02-29"), (DateTime{2024, 2, 29, 0, 0, 0, 0}));
  EXPECT_EQ(DateTime::parse("2024-02-29T13:45:07"), (DateTime{2024, 2, 29, 13, 45, 7, 0}));
  EXPECT_EQ(DateTime::parse("2024-02-29 13:45"), (DateTime{2024, 2, 29, 13, 45, 0, 0}));
  EXPECT_EQ(DateTime::parse("2024-02-29 13:45:07.1234"), (DateTime{2024, 2, 29, 13, 45, 7, 123}));
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-01-01 24:00", "2024-1-1", "2024-01-01x", ""})
    EXPECT_FALSE(DateTime::parse(bad).has_value()) << bad;
  EXPECT_EQ((DateTime{2024, 3, 4, 5, 6, 7, 0}).toIsoText(), "2024-03-04T05:06:07");
  EXPECT_EQ((DateTime{2024, 3, 4, 5, 6, 7, 80}).toText(), "2024-03-04 05:06:07.080");
}

TEST(Value, CoercesToParameterTypes) {
  EXPECT_EQ(coerce(Value("42"), adInteger), Value(int64_t{42}));
  EXPECT_EQ(coerce(Value(2.5), adInteger), Value(int64_t{2}));  // rounds half to even
  EXPECT_EQ(coerce(Value(true), adInteger), Value(int64_t{-1}));
  EXPECT_EQ(coerce(Value(int64_t{7}), adVarChar), Value("7"));
  EXPECT_EQ(coerce(Value("True"), adBoolean), Value(true));
  EXPECT_EQ(coerce(Value("0"), adBoolean), Value(false));
  EXPECT_EQ(coerce(Value("+0012.50"), adNumeric), Value(Decimal{"12.50"}));
  EXPECT_EQ(coerce(Value("-0.0"), adCurrency), Value(Decimal{"0.0"}));
  EXPECT_EQ(coerce(Value("2024-05-06"), adDBTimeStamp), Value(DateTime{2024, 5, 6, 0, 0, 0, 0}));
  EXPECT_EQ(coerce(Value("9fdd44dc-7aa8-43dd-b699-cb896cf3249f"), adGUID),
            Value("{9FDD44DC-7AA8-43DD-B699-CB896CF3249F}"));
  EXPECT_TRUE(coerce(Value(), adInteger).isNull());
}

TEST(Value, RefusesWhatDoesNotConvert) {
  struct Bad {
    Value value;
    DataTypeEnum type;
    int32_t number;
  };
  const Bad cases[] = {
      {Value("abc"), adInteger, error_number::kTypeMismatch},
      {Value(int64_t{3000000000}), adInteger, error_number::kTypeMismatch},
      {Value(int64_t{300}), adUnsignedTinyInt, error_number::kTypeMismatch},
      {Value("1.2.3"), adNumeric, error_number::kTypeMismatch},
      {Value("2024-02-30"), adDate, error_number::kTypeMismatch},
      {Value("{9FDD44DC-7AA8-43DD-B699}"), adGUID, error_number::kTypeMismatch},
      {Value("maybe"), adBoolean, error_number::kTypeMismatch},
  };
  for (const auto& c : cases) {
    try {
      coerce(c.value, c.type);
      ADD_FAILURE() << dataTypeName(c.type);
    } catch (const DbError& e) {
      EXPECT_EQ(e.number(), c.number) << dataTypeName(c.type);
    }
  }
  try {
    (void)Value().toText();
    ADD_FAILURE();
  } catch (const DbError& e) {
    EXPECT_EQ(e.number(), error_number::kInvalidUseOfNull);
  }
}

}  // namespace
}  // namespace platform::db
