#include "platform/text/number_text.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform::text {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ValResult ValBits(std::string_view s, int bits) {
  const std::uint64_t umax = bits == 64 ? UINT64_MAX : UINT32_MAX;
  const std::uint64_t smax = umax >> 1;  // largest positive value; one more is allowed when negative
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return {0, i + 1};
  std::uint64_t v = 0;
  for (; i < n; ++i) {
    const int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return {0, i + 1};
    if (hex) {
      if (v > (umax >> 4)) return {0, i + 1};
      v = (v << 4) | static_cast<unsigned>(d);
    } else {
      const std::uint64_t limit = negative ? smax + 1 : smax;
      if (v > (limit - static_cast<unsigned>(d)) / 10) return {0, i + 1};
      v = v * 10 + static_cast<unsigned>(d);
    }
  }
  std::int64_t value;
  if (hex) {
    // Hexadecimal covers the full unsigned width and wraps into the signed range, then the sign applies.
    if (bits == 32)
      value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    else
      value = static_cast<std::int64_t>(v);
    if (negative) value = bits == 32 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value))
                                     : static_cast<std::int64_t>(0ull - static_cast<std::uint64_t>(value));
  } else {
    value = negative ? static_cast<std::int64_t>(0ull - v) : static_cast<std::int64_t>(v);
  }
  return {value, 0};
}

[[noreturn]] void ThrowInt(std::string_view s) {
  throw ConvertError("'" + std::string(s) + "' is not a valid integer value");
}

}  // namespace

ValResult Val32(std::string_view s) { return ValBits(s, 32); }
ValResult Val64(std::string_view s) { return ValBits(s, 64); }

std::optional<std::int32_t> TryStrToInt(std::string_view s) {
  const ValResult r = Val32(s);
  if (r.errorPos) return std::nullopt;
  return static_cast<std::int32_t>(r.value);
}

std::optional<std::int64_t> TryStrToInt64(std::string_view s) {
  const ValResult r = Val64(s);
  if (r.errorPos) return std::nullopt;
  return r.value;
}

std::int32_t StrToInt(std::string_view s) {
  if (auto v = TryStrToInt(s)) return *v;
  ThrowInt(s);
}

std::int64_t StrToInt64(std::string_view s) {
  if (auto v = TryStrToInt64(s)) return *v;
  ThrowInt(s);
}

std::int32_t StrToIntDef(std::string_view s, std::int32_t def) { return TryStrToInt(s).value_or(def); }
std::int64_t StrToInt64Def(std::string_view s, std::int64_t def) { return TryStrToInt64(s).value_or(def); }

std::string IntToStr(std::int64_t v) { return std::to_string(v); }

namespace {
std::string Hex(std::uint64_t v, int digits) {
  char buf[17];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string out(buf, end);
  for (char& c : out)
    if (c >= 'a') c = static_cast<char>(c - 32);
  if (static_cast<int>(out.size()) < digits) out.insert(0, static_cast<std::size_t>(digits) - out.size(), '0');
  return out;
}
}  // namespace

std::string IntToHex(std::int32_t v, int digits) { return Hex(static_cast<std::uint32_t>(v), digits); }
std::string IntToHex(std::int64_t v, int digits) { return Hex(static_cast<std::uint64_t>(v), digits); }

std::optional<double> TryStrToFloat(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  std::string_view t = s.substr(b, e - b);
  // Check the form first: from_chars alone would accept "inf", "nan" and hexadecimal floats.
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != t.size()) return std::nullopt;
  // Rounds correctly, independent of the process locale; overflow gives HUGE_VAL, underflow 0 or a subnormal.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string copy(t);
  const double v = strtod_l(copy.c_str(), nullptr, cLocale);
  if (std::isinf(v)) return std::nullopt;
  return v;
}

double StrToFloat(std::string_view s) {
  if (auto v = TryStrToFloat(s)) return *v;
  throw ConvertError("'" + std::string(s) + "' is not a valid floating point value");
}

double StrToFloatDef(std::string_view s, double def) { return TryStrToFloat(s).value_or(def); }

std::string FloatToStr(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (v == 0) return "0";
  // 15 significant digits: d.dddddddddddddde[+-]x
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  std::string s(buf);
  const bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  const std::size_t ePos = s.find('e');
  int exponent = std::atoi(s.c_str() + ePos + 1) + 1;  // digits before the decimal point
  std::string digits = s.substr(0, 1) + s.substr(2, ePos - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  if (exponent > 15 || exponent < -3) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent - 1);
  } else if (exponent <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-exponent), '0') + digits;
  } else if (static_cast<std::size_t>(exponent) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(exponent) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(exponent)) + "." + digits.substr(static_cast<std::size_t>(exponent));
  }
  return out;
}

}  // namespace platform::text
