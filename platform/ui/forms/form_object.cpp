#include "platform/ui/forms/form_object.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/ui/forms/ident.h"

namespace platform::ui::forms {

namespace {
FormValue make(FormValue::Kind k) {
  FormValue v;
  v.kind = k;
  return v;
}
}  // namespace

FormValue FormValue::of_integer(std::int64_t i) {
  FormValue v = make(Kind::Integer);
  v.integer = i;
  return v;
}
FormValue FormValue::of_string(std::string s) {
  FormValue v = make(Kind::String);
  v.text = std::move(s);
  return v;
}
FormValue FormValue::of_ident(std::string s) {
  FormValue v = make(Kind::Ident);
  v.text = std::move(s);
  return v;
}
FormValue FormValue::of_bool(bool b) { return make(b ? Kind::True : Kind::False); }
FormValue FormValue::of_wide(std::u16string s) {
  FormValue v = make(Kind::WString);
  v.wide = std::move(s);
  return v;
}
FormValue FormValue::of_utf8(std::string s) {
  FormValue v = make(Kind::UTF8String);
  v.text = std::move(s);
  return v;
}
FormValue FormValue::of_binary(std::vector<std::uint8_t> b) {
  FormValue v = make(Kind::Binary);
  v.bytes = std::move(b);
  return v;
}
FormValue FormValue::of_set(std::vector<std::string> m) {
  FormValue v = make(Kind::Set);
  v.members = std::move(m);
  return v;
}
FormValue FormValue::of_list(std::vector<FormValue> items) {
  FormValue v = make(Kind::List);
  v.items = std::move(items);
  return v;
}
FormValue FormValue::of_extended(long double x) {
  FormValue v = make(Kind::Extended);
  v.extended = encode_extended(x);
  return v;
}
FormValue FormValue::of_double(double x) {
  FormValue v = make(Kind::Double);
  v.real = x;
  return v;
}
FormValue FormValue::of_single(float x) {
  FormValue v = make(Kind::Single);
  v.single = x;
  return v;
}
FormValue FormValue::of_date(double x) {
  FormValue v = make(Kind::Date);
  v.real = x;
  return v;
}
FormValue FormValue::of_currency_units(std::int64_t units) {
  FormValue v = make(Kind::Currency);
  v.integer = units;
  return v;
}
FormValue FormValue::nil() { return make(Kind::Nil); }

long double FormValue::extended_value() const { return decode_extended(extended); }

bool FormValue::operator==(const FormValue& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Integer:
    case Kind::Currency: return integer == o.integer;
    case Kind::Double:
    case Kind::Date: return std::memcmp(&real, &o.real, sizeof real) == 0;
    case Kind::Single: return std::memcmp(&single, &o.single, sizeof single) == 0;
    case Kind::Extended: return extended == o.extended;
    case Kind::String:
    case Kind::Ident:
    case Kind::UTF8String: return text == o.text;
    case Kind::WString: return wide == o.wide;
    case Kind::Binary: return bytes == o.bytes;
    case Kind::Set: return members == o.members;
    case Kind::List: return items == o.items;
    case Kind::Collection:
      if (collection.size() != o.collection.size()) return false;
      for (std::size_t i = 0; i < collection.size(); ++i) {
        if (collection[i].index != o.collection[i].index) return false;
        if (collection[i].properties != o.collection[i].properties) return false;
      }
      return true;
    case Kind::False:
    case Kind::True:
    case Kind::Nil: return true;
  }
  return false;
}

const FormProperty* FormObject::find(std::string_view property_name) const {
  for (const auto& p : properties)
    if (iequals(p.name, property_name)) return &p;
  return nullptr;
}

std::array<std::uint8_t, 10> encode_extended(long double v) {
  std::array<std::uint8_t, 10> raw{};
  if constexpr (LDBL_MANT_DIG == 64 && sizeof(long double) >= 10) {
    std::memcpy(raw.data(), &v, 10);
    return raw;
  }
  // Portable path: sign, 15-bit biased exponent, 64-bit mantissa with an explicit integer bit.
  std::uint16_t se = std::signbit(v) ? 0x8000 : 0;
  std::uint64_t mant = 0;
  long double a = std::fabs(v);
  if (std::isinf(a)) {
    se |= 0x7FFF;
    mant = 0x8000000000000000ULL;
  } else if (std::isnan(a)) {
    se |= 0x7FFF;
    mant = 0xC000000000000000ULL;
  } else if (a != 0) {
    int e = 0;
    long double m = std::frexp(a, &e);  // a = m * 2^e, 0.5 <= m < 1
    mant = static_cast<std::uint64_t>(std::ldexp(m, 64));
    se |= static_cast<std::uint16_t>(e - 1 + 16383);
  }
  for (int i = 0; i < 8; ++i) raw[i] = static_cast<std::uint8_t>(mant >> (8 * i));
  raw[8] = static_cast<std::uint8_t>(se);
  raw[9] = static_cast<std::uint8_t>(se >> 8);
  return raw;
}

long double decode_extended(const std::array<std::uint8_t, 10>& raw) {
  if constexpr (LDBL_MANT_DIG == 64 && sizeof(long double) >= 10) {
    long double v = 0;
    std::memcpy(&v, raw.data(), 10);
    return v;
  }
  std::uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
  int se = raw[8] | (raw[9] << 8);
  bool neg = (se & 0x8000) != 0;
  int e = se & 0x7FFF;
  long double v;
  if (e == 0x7FFF)
    v = (mant << 1) == 0 ? HUGE_VALL : NAN;
  else
    v = std::ldexp(static_cast<long double>(mant), e - 16383 - 63);
  return neg ? -v : v;
}

}  // namespace platform::ui::forms
