#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/com/error.h"
#include "platform/com/object.h"

namespace platform::com {
namespace {

int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ComError& e) {
    return e.number();
  }
  return 0;
}

TEST(VariantConversion, CLngRoundsHalfToEvenAndChecksRange) {
  struct Case {
    Variant in;
    int32_t out;
    int error;
  } cases[] = {
      {2.5, 2, 0},           {3.5, 4, 0},          {-2.5, -2, 0},         {-3.5, -4, 0},
      {2.4999, 2, 0},        {"12.5", 12, 0},      {" 13.5 ", 14, 0},     {"1,234", 1234, 0},
      {"&HFF", 255, 0},      {"&HFFFFFFFF", -1, 0}, {"1e3", 1000, 0},      {true, -1, 0},
      {Variant(), 0, 0},     {Currency{25000}, 2, 0}, {Currency{35000}, 4, 0}, {Currency{-25000}, -2, 0},
      {2147483647.4, 2147483647, 0}, {-2147483648.0, INT32_MIN, 0},
      {2147483647.5, 0, 6},  {-2147483649.0, 0, 6}, {int64_t{1} << 40, 0, 6}, {"3000000000", 0, 6},
      {"abc", 0, 13},        {"", 0, 13},          {"12abc", 0, 13},      {"1.2.3", 0, 13},
      {Null{}, 0, 94},       {Variant::Array{}, 0, 13},
  };
  for (const Case& c : cases) {
    int32_t got = 0;
    EXPECT_EQ(errorOf([&] { got = CLng(c.in); }), c.error) << CStr(Variant(static_cast<int32_t>(c.out)));
    if (!c.error) {
      EXPECT_EQ(got, c.out);
    }
  }
}

TEST(VariantConversion, NarrowIntegersOverflow) {
  EXPECT_EQ(CInt(Variant(32767.4)), 32767);
  EXPECT_EQ(errorOf([] { CInt(Variant(32767.5)); }), vb::kOverflow);
  EXPECT_EQ(errorOf([] { CInt(Variant(int32_t{-32769})); }), vb::kOverflow);
  EXPECT_EQ(CByte(Variant("255")), 255);
  EXPECT_EQ(errorOf([] { CByte(Variant(int16_t{-1})); }), vb::kOverflow);
  EXPECT_EQ(errorOf([] { CByte(Variant(true)); }), vb::kOverflow);  // True is -1
  EXPECT_EQ(CLngLng(Variant("9007199254740993")), 9007199254740992);  // through a Double, as VB reads text
  EXPECT_EQ(errorOf([] { CLngLng(Variant(1e19)); }), vb::kOverflow);
}

TEST(VariantConversion, CStrFormatsAsTheRuntime) {
  struct Case {
    Variant in;
    const char* out;
  } cases[] = {
      {Variant(), ""},
      {true, "True"},
      {false, "False"},
      {int32_t{-42}, "-42"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {-0.0, "0"},
      {1e15, "1E+15"},
      {123456789012345.0, "123456789012345"},
      {0.00001, "1E-05"},
      {2.5f, "2.5"},
      {Currency{12345000}, "1234.5"},
      {Currency{-1}, "-0.0001"},
      {Currency{10000}, "1"},
      {Date{0}, "12/30/1899"},
      {Date{46387.75}, "12/31/2026 6:00:00 PM"},
      {Date{0.5}, "12:00:00 PM"},
      {Date{-1.25}, "12/29/1899 6:00:00 AM"},
      {"text", "text"},
  };
  for (const Case& c : cases) EXPECT_EQ(CStr(c.in), c.out);
  EXPECT_EQ(errorOf([] { CStr(Variant(Null{})); }), vb::kInvalidUseOfNull);
}

TEST(VariantConversion, CDblCBoolCDate) {
  EXPECT_DOUBLE_EQ(CDbl(Variant(" -1,000.25 ")), -1000.25);
  EXPECT_DOUBLE_EQ(CDbl(Variant("1.5D2")), 150);
  EXPECT_EQ(errorOf([] { CDbl(Variant("1e999")); }), vb::kOverflow);
  EXPECT_EQ(errorOf([] { CDbl(Variant("True")); }), vb::kTypeMismatch);

  struct BoolCase {
    Variant in;
    bool out;
    int error;
  } bools[] = {{"true", true, 0}, {" FALSE ", false, 0}, {"0", false, 0}, {"-2", true, 0},
               {0.0, false, 0},   {Currency{1}, true, 0}, {"yes", false, 13}, {Null{}, false, 94}};
  for (const BoolCase& c : bools) {
    bool got = false;
    EXPECT_EQ(errorOf([&] { got = CBool(c.in); }), c.error);
    if (!c.error) {
      EXPECT_EQ(got, c.out);
    }
  }

  struct DateCase {
    const char* in;
    double serial;
  } dates[] = {{"12/31/2026", 46387},        {"2026-12-31", 46387},        {"2026-12-31T18:00:00", 46387.75},
               {"12/31/2026 6:00 PM", 46387.75}, {"December 31, 2026", 46387}, {"31 Dec 2026", 46387},
               {"12:00:00 AM", 0},           {"1/1/30", 10959},            {"1/1/29", 47119}};
  for (const DateCase& c : dates) EXPECT_DOUBLE_EQ(CDate(Variant(c.in)).value, c.serial) << c.in;
  for (const char* bad : {"2/30/2026", "13/1/2026", "hello", "25:00", "12/31/2026 13:00 PM"})
    EXPECT_EQ(errorOf([&] { CDate(Variant(bad)); }), vb::kTypeMismatch) << bad;
  EXPECT_EQ(errorOf([] { CDate(Variant(3e6)); }), vb::kOverflow);
  EXPECT_TRUE(IsDate(Variant("2026-01-02")));
  EXPECT_FALSE(IsDate(Variant("2026-02-30")));
}

TEST(VariantConversion, PredicatesAndCurrency) {
  EXPECT_TRUE(IsNull(Variant(Null{})));
  EXPECT_TRUE(IsEmpty(Variant()));
  EXPECT_FALSE(IsEmpty(Variant("")));
  EXPECT_TRUE(IsNumeric(Variant(" 12 ")));
  EXPECT_TRUE(IsNumeric(Variant()));
  EXPECT_FALSE(IsNumeric(Variant("12a")));
  EXPECT_FALSE(IsNumeric(Variant(Null{})));
  // Half to even on the fourth decimal (values whose product with 10,000 is exactly n.5).
  EXPECT_EQ(CCur(Variant(0.00025)).scaled, 2);
  EXPECT_EQ(CCur(Variant(0.00035)).scaled, 4);
  EXPECT_EQ(CCur(Variant(-0.00125)).scaled, -12);
  EXPECT_EQ(errorOf([] { CCur(Variant(1e16)); }), vb::kOverflow);
  EXPECT_EQ(VarTypeOf(Variant(int16_t{1})), VarType::Integer);
  EXPECT_EQ(VarTypeOf(Variant(Variant::Array{1, "a"})), VarType::Array);
}

// An object converts through its default member, as ADO fields do.
class Field : public ComObject<IDispatch> {
 public:
  explicit Field(Variant v) : v_(std::move(v)) {}
  Variant Invoke(std::string_view name, InvokeKind, std::vector<Variant>&) override {
    if (!name.empty()) throw ComError(vb::kNotSupported);
    return v_;
  }

 private:
  Variant v_;
};

TEST(VariantConversion, ObjectsThroughTheirDefaultMember) {
  Variant field(makeObject<Field>(Variant("41.5")));
  EXPECT_EQ(CLng(field), 42);
  EXPECT_EQ(CStr(field), "41.5");
  EXPECT_EQ(errorOf([] { CStr(Variant(makeObject<Field>(Variant(Null{})))); }), vb::kInvalidUseOfNull);
  EXPECT_EQ(errorOf([] { CStr(Variant(ComPtr<IUnknown>())); }), vb::kObjectNotSet);
  EXPECT_EQ(errorOf([] { Variant(1).object(); }), vb::kObjectRequired);
  EXPECT_TRUE(field == Variant(field.object()));
}

}  // namespace
}  // namespace platform::com
