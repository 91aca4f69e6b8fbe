#include "platform/db/variant_conversion.h"

#include <cmath>

#include "platform/db/db_error.h"

namespace platform::db {

using platform::com::Currency;
using platform::com::Date;
using platform::com::Variant;

namespace {

[[noreturn]] void mismatch() {
  throw DbError(error_number::kTypeMismatch, kSourceAdo, "Type mismatch: the value has no database form");
}

// The decimal text as a Currency, when it is exact and in range.
std::optional<Currency> asCurrency(const std::string& text) {
  std::string_view s = text;
  bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot), frac = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  if (frac.size() > 4 || whole.size() > 15) return std::nullopt;
  int64_t scaled = 0;
  for (char c : whole) scaled = scaled * 10 + (c - '0');
  for (size_t i = 0; i < 4; ++i) scaled = scaled * 10 + (i < frac.size() ? frac[i] - '0' : 0);
  return Currency{negative ? -scaled : scaled};
}

}  // namespace

Variant toVariant(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return Variant(platform::com::Null{});
    case Value::Kind::Integer: {
      int64_t i = *value.integer();
      if (i >= INT32_MIN && i <= INT32_MAX) return Variant(static_cast<int32_t>(i));
      return Variant(i);
    }
    case Value::Kind::Double: return Variant(*value.real());
    case Value::Kind::Boolean: return Variant(*value.boolean());
    case Value::Kind::Text: return Variant(*value.text());
    case Value::Kind::DateTime: {
      const DateTime& d = *value.dateTime();
      Date date = platform::com::makeDate({d.year, d.month, d.day, d.hour, d.minute, d.second});
      if (d.millisecond != 0) date.value += (date.value < 0 ? -1.0 : 1.0) * d.millisecond / 86400000.0;
      return Variant(date);
    }
    case Value::Kind::Decimal: {
      if (auto c = asCurrency(value.decimal()->text)) return Variant(*c);
      return Variant(value.toDouble());
    }
    case Value::Kind::Binary: {
      Variant::Array bytes;
      bytes.reserve(value.binary()->size());
      for (uint8_t b : *value.binary()) bytes.emplace_back(b);
      return Variant(std::move(bytes));
    }
  }
  mismatch();
}

Value fromVariant(const Variant& v) {
  if (v.isEmpty() || v.isNull()) return {};
  if (auto* b = v.getIf<bool>()) return Value(*b);
  if (auto* i = v.getIf<uint8_t>()) return Value(int64_t{*i});
  if (auto* i = v.getIf<int16_t>()) return Value(int64_t{*i});
  if (auto* i = v.getIf<int32_t>()) return Value(int64_t{*i});
  if (auto* i = v.getIf<int64_t>()) return Value(*i);
  if (auto* f = v.getIf<float>()) return Value(static_cast<double>(*f));
  if (auto* d = v.getIf<double>()) return Value(*d);
  if (auto* s = v.getIf<std::string>()) return Value(*s);
  if (auto* c = v.getIf<Currency>()) {
    int64_t whole = c->scaled / Currency::kScale, frac = std::llabs(c->scaled % Currency::kScale);
    std::string fracText = std::to_string(frac);
    fracText.insert(0, 4 - fracText.size(), '0');
    std::string sign = c->scaled < 0 && whole == 0 ? "-" : "";
    return Value(Decimal{sign + std::to_string(whole) + "." + fracText});
  }
  if (auto* d = v.getIf<Date>()) {
    auto p = platform::com::dateParts(*d);
    return Value(DateTime{p.year, p.month, p.day, p.hour, p.minute, p.second, 0});
  }
  if (auto* a = v.getIf<Variant::Array>()) {
    Binary bytes;
    for (const auto& item : *a) {
      auto* b = item.getIf<uint8_t>();
      if (!b) mismatch();
      bytes.push_back(*b);
    }
    return Value(std::move(bytes));
  }
  mismatch();
}

}  // namespace platform::db
