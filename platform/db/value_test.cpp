#include "platform/db/value.h"

#include <gtest/gtest.h>

#include "platform/db/ado_types.h"
#include "platform/db/db_error.h"
#include "platform/db/variant_conversion.h"
#include "platform/machine/profile.h"
#include "platform/machine/test_support.h"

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
  EXPECT_EQ((DateTime{1, 12, 31, 23, 59, 59, 0}).toText(), "0001-12-31 23:59:59");
  EXPECT_EQ((DateTime{12345, 1, 2, 3, 4, 5, 0}).toText(), "12345-01-02 03:04:05");  // wider than the pattern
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

// Text bound to a date reads in the ISO form, else as the machine's locale writes dates.
TEST(Value, DateTextReadsInTheMachinesLocale) {
  platform::machine::TestMachine machine;  // English (United States)
  struct Case {
    const char* text;
    DateTime us;  // year 0: no date there
    DateTime german;
  };
  const Case cases[] = {
      {"1/10/2027", {2027, 1, 10, 0, 0, 0, 0}, {2027, 10, 1, 0, 0, 0, 0}},
      {"01/10/2026", {2026, 1, 10, 0, 0, 0, 0}, {2026, 10, 1, 0, 0, 0, 0}},
      {"1/10/2026 12:00:00 AM", {2026, 1, 10, 0, 0, 0, 0}, {2026, 10, 1, 0, 0, 0, 0}},
      {"12/31/2026 1:05 PM", {2026, 12, 31, 13, 5, 0, 0}, {0, 1, 1, 0, 0, 0, 0}},
      {"10-Jan-2026", {2026, 1, 10, 0, 0, 0, 0}, {2026, 1, 10, 0, 0, 0, 0}},
      {"January 10, 2026", {2026, 1, 10, 0, 0, 0, 0}, {2026, 1, 10, 0, 0, 0, 0}},
      {"10.1.2026", {2026, 10, 1, 0, 0, 0, 0}, {2026, 1, 10, 0, 0, 0, 0}},
      {"2026-01-10 08:30:00", {2026, 1, 10, 8, 30, 0, 0}, {2026, 1, 10, 8, 30, 0, 0}},
      {"13/10/2026", {0, 1, 1, 0, 0, 0, 0}, {2026, 10, 13, 0, 0, 0, 0}},
      {"2/30/2026", {0, 1, 1, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0}},
      {"soon", {0, 1, 1, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0}},
  };
  for (bool german : {false, true}) {
    platform::machine::Profile profile = platform::machine::currentProfile();
    profile.languageId = german ? 1031 : 1033;
    platform::machine::setCurrentProfile(profile);
    for (const Case& c : cases) {
      const DateTime& want = german ? c.german : c.us;
      SCOPED_TRACE(std::string(c.text) + (german ? " (German)" : " (US)"));
      if (want.year == 0) {
        EXPECT_THROW(coerce(Value(c.text), adDBTimeStamp), DbError);
      } else {
        EXPECT_EQ(coerce(Value(c.text), adDBTimeStamp), Value(want));
        EXPECT_EQ(coerce(Value(c.text), adDate), Value(want));
      }
    }
  }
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
      EXPECT_EQ(e.hresult(), c.number) << dataTypeName(c.type);
    }
  }
  try {
    (void)Value().toText();
    ADD_FAILURE();
  } catch (const DbError& e) {
    EXPECT_EQ(e.hresult(), error_number::kInvalidUseOfNull);
  }
}

TEST(Value, TravelsAsAVariantAndBack) {
  using platform::com::Currency;
  using platform::com::Variant;
  using platform::com::VarType;
  struct Case {
    Value value;
    VarType type;
    Value back;
  };
  const Case cases[] = {
      {Value(), VarType::Null, Value()},
      {Value(int64_t{42}), VarType::Long, Value(int64_t{42})},
      {Value(int64_t{1} << 40), VarType::Long64, Value(int64_t{1} << 40)},
      {Value(0.5), VarType::Double, Value(0.5)},
      {Value(true), VarType::Boolean, Value(true)},
      {Value("Zoë"), VarType::String, Value("Zoë")},
      {Value(DateTime{2024, 2, 29, 13, 45, 7, 0}), VarType::Date, Value(DateTime{2024, 2, 29, 13, 45, 7, 0})},
      {Value(Decimal{"-0.25"}), VarType::Currency, Value(Decimal{"-0.2500"})},
      {Value(Decimal{"1234.56"}), VarType::Currency, Value(Decimal{"1234.5600"})},
      {Value(Decimal{"0.123456"}), VarType::Double, Value(0.123456)},
      {Value(Binary{1, 2, 255}), VarType::Array, Value(Binary{1, 2, 255})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.isNull() ? "null" : c.value.toText());
    Variant v = toVariant(c.value);
    EXPECT_EQ(v.type(), c.type);
    EXPECT_EQ(fromVariant(v), c.back);
  }
  EXPECT_EQ(toVariant(Value(Decimal{"-0.25"})).get<Currency>().scaled, -2500);
  EXPECT_TRUE(fromVariant(Variant()).isNull());
  EXPECT_THROW(fromVariant(Variant(Variant::Array{Variant("x")})), DbError);
}

// A value given a text takes it in the room of the one it held: longer, shorter, after a value of another kind,
// and a piece of its own text.
TEST(Value, AssignedTextsReplaceTheTextHeld) {
  Value v(int64_t{7});
  const std::string longer(40, 'x');
  const std::pair<std::string_view, std::string> steps[] = {
      {"short", "short"}, {longer, longer}, {"", ""}, {"again", "again"}};
  for (const auto& [text, expected] : steps) {
    v.assignText(text);
    EXPECT_EQ(v, Value(expected));
  }
  v.assignText("abcdefghijklmnopqrstuvwxyz");
  v.assignText(std::string_view(*v.text()).substr(0, 3));
  EXPECT_EQ(v, Value("abc"));
  v.assignText(std::string_view(*v.text()).substr(1));
  EXPECT_EQ(v, Value("bc"));
}

TEST(DbError, IsAComErrorWithTheNumberVisualBasicShows) {
  try {
    throw DbError(error_number::kItemNotFound, kSourceAdo, "Item cannot be found");
  } catch (const platform::com::ComError& e) {
    EXPECT_EQ(e.number(), 3265);
    EXPECT_EQ(e.source(), "ADODB");
    EXPECT_EQ(static_cast<const DbError&>(e).hresult(), error_number::kItemNotFound);
  }
  EXPECT_EQ(visibleErrorNumber(error_number::kInvalidUseOfNull), 94);
  EXPECT_EQ(visibleErrorNumber(error_number::kErrorsInCommand), -2147217900);
}

}  // namespace
}  // namespace platform::db
