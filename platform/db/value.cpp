#include "platform/db/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/db/db_error.h"

namespace platform::db {
namespace {

[[noreturn]] void mismatch(const char* what) {
  throw DbError(error_number::kTypeMismatch, kSourceAdo, std::string("Type mismatch: cannot convert to ") + what);
}
[[noreturn]] void nullUse() { throw DbError(error_number::kInvalidUseOfNull, kSourceAdo, "Invalid use of Null"); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool readInt(std::string_view& s, size_t digits, int& out) {
  if (s.size() < digits) return false;
  int v = 0;
  for (size_t i = 0; i < digits; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  s.remove_prefix(digits);
  return true;
}

bool eat(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[m - 1];
}

}  // namespace

std::size_t DateTime::writeText(char* out) const {
  // "yyyy-mm-dd hh:mm:ss[.fff]", written digit by digit: dates are bound once per row of an import.
  auto within = [](int value, int most) { return value >= 0 && value <= most; };
  if (!within(year, 9999) || !within(month, 99) || !within(day, 99) || !within(hour, 99) || !within(minute, 99) ||
      !within(second, 99) || !within(millisecond, 999)) {
    const int n = millisecond != 0
                      ? std::snprintf(out, kTextCapacity, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour,
                                      minute, second, millisecond)
                      : std::snprintf(out, kTextCapacity, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                                      minute, second);
    return static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(kTextCapacity) - 1));
  }
  auto put = [&](size_t at, int value, int digits) {
    for (int d = digits - 1; d >= 0; --d, value /= 10) out[at + static_cast<size_t>(d)] = static_cast<char>('0' + value % 10);
  };
  put(0, year, 4);
  out[4] = '-';
  put(5, month, 2);
  out[7] = '-';
  put(8, day, 2);
  out[10] = ' ';
  put(11, hour, 2);
  out[13] = ':';
  put(14, minute, 2);
  out[16] = ':';
  put(17, second, 2);
  if (millisecond == 0) return 19;
  out[19] = '.';
  put(20, millisecond, 3);
  return 23;
}

std::string DateTime::toText() const {
  char out[kTextCapacity];
  return std::string(out, writeText(out));
}

std::string DateTime::toIsoText() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  return buf;
}

std::optional<DateTime> DateTime::parse(std::string_view text) {
  std::string_view s = trim(text);
  DateTime d;
  if (!readInt(s, 4, d.year) || !eat(s, '-') || !readInt(s, 2, d.month) || !eat(s, '-') || !readInt(s, 2, d.day))
    return std::nullopt;
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysInMonth(d.year, d.month)) return std::nullopt;
  if (!s.empty()) {
    if (!eat(s, 'T') && !eat(s, ' ')) return std::nullopt;
    if (!readInt(s, 2, d.hour) || !eat(s, ':') || !readInt(s, 2, d.minute)) return std::nullopt;
    if (eat(s, ':') && !readInt(s, 2, d.second)) return std::nullopt;
    if (eat(s, '.')) {
      // Fractions of any length; milliseconds are kept.
      int ms = 0, n = 0;
      while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
        if (n < 3) ms = ms * 10 + (s.front() - '0');
        ++n;
        s.remove_prefix(1);
      }
      if (n == 0) return std::nullopt;
      for (; n < 3; ++n) ms *= 10;
      d.millisecond = ms;
    }
    if (!s.empty()) return std::nullopt;
    if (d.hour > 23 || d.minute > 59 || d.second > 59) return std::nullopt;
  }
  return d;
}

std::optional<Decimal> parseDecimal(std::string_view text) {
  std::string_view s = trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot), frac = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  if (whole.empty() && frac.empty()) return std::nullopt;
  for (char c : whole) if (c < '0' || c > '9') return std::nullopt;
  for (char c : frac) if (c < '0' || c > '9') return std::nullopt;
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  std::string out(whole.empty() ? "0" : whole);
  if (!frac.empty()) out += "." + std::string(frac);
  bool zero = out.find_first_not_of("0.") == std::string::npos;
  if (negative && !zero) out.insert(out.begin(), '-');
  return Decimal{out};
}

int64_t Value::toInteger() const {
  switch (kind()) {
    case Kind::Null: nullUse();
    case Kind::Integer: return *integer();
    case Kind::Boolean: return *boolean() ? -1 : 0;
    case Kind::Double: {
      double d = *real();
      if (!std::isfinite(d) || d > 9.2e18 || d < -9.2e18) mismatch("integer");
      return static_cast<int64_t>(std::nearbyint(d));  // banker's rounding, as automation rounds
    }
    case Kind::Text:
    case Kind::Decimal: {
      std::string_view s = trim(kind() == Kind::Text ? *text() : decimal()->text);
      int64_t v = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return v;
      return Value(toDouble()).toInteger();
    }
    default: mismatch("integer");
  }
}

double Value::toDouble() const {
  switch (kind()) {
    case Kind::Null: nullUse();
    case Kind::Integer: return static_cast<double>(*integer());
    case Kind::Double: return *real();
    case Kind::Boolean: return *boolean() ? -1.0 : 0.0;
    case Kind::Text:
    case Kind::Decimal: {
      std::string_view s = trim(kind() == Kind::Text ? *text() : decimal()->text);
      if (!s.empty() && s.front() == '+') s.remove_prefix(1);
      double v = 0;
      auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (ec != std::errc() || p != s.data() + s.size() || s.empty()) mismatch("double");
      return v;
    }
    default: mismatch("double");
  }
}

bool Value::toBoolean() const {
  switch (kind()) {
    case Kind::Null: nullUse();
    case Kind::Boolean: return *boolean();
    case Kind::Text: {
      std::string_view s = trim(*text());
      if (equalsNoCase(s, "true")) return true;
      if (equalsNoCase(s, "false")) return false;
      return Value(toDouble()).toDouble() != 0;
    }
    case Kind::Integer:
    case Kind::Double:
    case Kind::Decimal: return toDouble() != 0;
    default: mismatch("boolean");
  }
}

std::string Value::toText() const {
  switch (kind()) {
    case Kind::Null: nullUse();
    case Kind::Integer: return std::to_string(*integer());
    case Kind::Double: {
      char buf[32];
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, *real());  // shortest text that reads back exactly
      (void)ec;
      return std::string(buf, p);
    }
    case Kind::Text: return *text();
    case Kind::Boolean: return *boolean() ? "True" : "False";
    case Kind::Decimal: return decimal()->text;
    case Kind::DateTime: return dateTime()->toText();
    case Kind::Binary: {
      static const char* hex = "0123456789ABCDEF";
      std::string out;
      for (uint8_t b : *binary()) {
        out += hex[b >> 4];
        out += hex[b & 15];
      }
      return out;
    }
  }
  mismatch("text");
}

DateTime Value::toDateTime() const {
  switch (kind()) {
    case Kind::Null: nullUse();
    case Kind::DateTime: return *dateTime();
    case Kind::Text:
      if (auto d = DateTime::parse(*text())) return *d;
      mismatch("date");
    default: mismatch("date");
  }
}

Binary Value::toBinary() const {
  switch (kind()) {
    case Kind::Null: nullUse();
    case Kind::Binary: return *binary();
    case Kind::Text: return Binary(text()->begin(), text()->end());
    default: mismatch("binary");
  }
}

}  // namespace platform::db
