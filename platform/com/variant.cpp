#include "platform/com/variant.h"

#include <cctype>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include "platform/com/error.h"

namespace platform::com {

namespace {

[[noreturn]] void raise(int32_t number) { throw ComError(number); }

constexpr double kMinDate = -657434.0;            // 1 January 100
constexpr double kMaxDate = 2958465.99999999;     // 31 December 9999, 23:59:59

// Days from 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

const int64_t kEpochOffset = daysFromCivil(1899, 12, 30);  // serial 0 in days from 1970

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::optional<double> tryParseNumber(std::string_view text) {
  std::string_view s = trimBlanks(text);
  if (s.empty()) return std::nullopt;
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    uint64_t value = 0;
    for (char c : s.substr(2)) {
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return std::nullopt;
      if (digit >= base) return std::nullopt;
      value = value * base + digit;
      if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // Eight hex digits are a 32-bit pattern, as VB reads "&HFFFFFFFF" (-1).
    if (value > 0x7FFFFFFF) return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(value)));
    return static_cast<double>(value);
  }
  std::string clean;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') clean += s[i++];
  bool digits = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      clean += c;
      digits = true;
    } else if (c == ',' && digits && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      // thousands separator
    } else {
      break;
    }
  }
  if (i < s.size() && s[i] == '.') {
    clean += s[i++];
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      clean += s[i];
      digits = true;
    }
  }
  if (!digits) return std::nullopt;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    clean += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) clean += s[i++];
    bool expDigits = false;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
      clean += s[i];
      expDigits = true;
    }
    if (!expDigits) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double d = std::strtod(clean.c_str(), nullptr);
  if (std::isinf(d)) raise(vb::kOverflow);
  return d;
}

// Date text in the forms the runtime reads: numbers in the locale's order (M/D/Y in en-US), Y-M-D (ISO, also
// with "T"), English month names, and a time "h:mm[:ss] [AM|PM]" alone or after the date.
std::optional<Date> tryParseDate(std::string_view text, DateOrder order = DateOrder::MonthDayYear) {
  static constexpr const char* kMonths[] = {"january", "february", "march", "april", "may", "june", "july",
                                            "august", "september", "october", "november", "december"};
  std::string_view s = trimBlanks(text);
  if (s.empty()) return std::nullopt;
  // Tokenise into numbers (with the separator that follows each) and words.
  struct Token {
    bool number;
    long value;
    std::string word;
    char sepAfter;
    int digits;
  };
  std::vector<Token> tokens;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      long v = 0;
      int n = 0;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        if (++n > 9) return std::nullopt;
        v = v * 10 + (s[i++] - '0');
      }
      tokens.push_back({true, v, {}, 0, n});
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      std::string w;
      while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i])))
        w += static_cast<char>(std::tolower(static_cast<unsigned char>(s[i++])));
      tokens.push_back({false, 0, w, 0, 0});
    } else if (c == '/' || c == '-' || c == ':' || c == '.' || c == ',' || isBlank(c)) {
      if (tokens.empty()) return std::nullopt;
      if (!isBlank(c) && c != ',') {
        if (tokens.back().sepAfter != 0 && tokens.back().sepAfter != ' ') return std::nullopt;
        tokens.back().sepAfter = c;
      } else if (tokens.back().sepAfter == 0) {
        tokens.back().sepAfter = ' ';
      }
      ++i;
    } else {
      return std::nullopt;
    }
  }
  // ISO "T" between date and time: a word "t..." glued to the hour is split by the tokenizer as word "t".
  std::vector<long> dateNums;
  std::vector<int> dateDigits;
  std::vector<long> timeNums;
  int month = 0;
  int ampm = 0;  // 1 AM, 2 PM
  char dateSep = 0;
  bool inTime = false;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (!t.number) {
      if (t.word == "am" || t.word == "a") ampm = 1;
      else if (t.word == "pm" || t.word == "p") ampm = 2;
      else if (t.word == "t" && !dateNums.empty()) continue;
      else {
        int found = 0;
        for (int mi = 0; mi < 12; ++mi) {
          std::string_view full = kMonths[mi];
          if (t.word.size() >= 3 && full.substr(0, t.word.size()) == t.word) found = mi + 1;
        }
        if (!found || month) return std::nullopt;
        month = found;
      }
      continue;
    }
    const bool startsTime = t.sepAfter == ':' || inTime;
    if (startsTime) {
      inTime = true;
      timeNums.push_back(t.value);
      if (t.sepAfter != ':' && t.sepAfter != '.' ) inTime = t.sepAfter == ':';
      if (t.sepAfter == '.') inTime = true;  // seconds fraction follows
    } else {
      if (t.sepAfter == '/' || t.sepAfter == '-' || t.sepAfter == '.') {
        if (dateSep && dateSep != t.sepAfter) return std::nullopt;
        dateSep = t.sepAfter;
      }
      dateNums.push_back(t.value);
      dateDigits.push_back(t.digits);
    }
  }
  DateParts p;
  bool hasDate = false;
  auto fixYear = [](long y, int digits) -> long {
    if (digits <= 2) return y < 30 ? 2000 + y : 1900 + y;
    return y;
  };
  if (month) {
    // "December 31, 2026", "31 December 2026", "Dec 2026" is not accepted.
    if (dateNums.size() != 2) return std::nullopt;
    long a = dateNums[0], b = dateNums[1];
    if (dateDigits[0] <= 2 && a >= 1 && a <= 31) {
      p.day = static_cast<int>(a);
      p.year = static_cast<int>(fixYear(b, dateDigits[1]));
    } else {
      return std::nullopt;
    }
    p.month = month;
    hasDate = true;
  } else if (dateNums.size() == 3) {
    if (dateDigits[0] == 4 || order == DateOrder::YearMonthDay) {  // Y-M-D
      p.year = static_cast<int>(fixYear(dateNums[0], dateDigits[0]));
      p.month = static_cast<int>(dateNums[1]);
      p.day = static_cast<int>(dateNums[2]);
    } else if (order == DateOrder::DayMonthYear) {  // D.M.Y
      p.day = static_cast<int>(dateNums[0]);
      p.month = static_cast<int>(dateNums[1]);
      p.year = static_cast<int>(fixYear(dateNums[2], dateDigits[2]));
    } else {  // M/D/Y
      p.month = static_cast<int>(dateNums[0]);
      p.day = static_cast<int>(dateNums[1]);
      p.year = static_cast<int>(fixYear(dateNums[2], dateDigits[2]));
    }
    hasDate = true;
  } else if (dateNums.size() == 2 && dateSep) {  // month and day of the current year
    const bool dayFirst = order == DateOrder::DayMonthYear;
    p.month = static_cast<int>(dateNums[dayFirst ? 1 : 0]);
    p.day = static_cast<int>(dateNums[dayFirst ? 0 : 1]);
    p.year = dateParts(now()).year;
    hasDate = true;
  } else if (!dateNums.empty()) {
    return std::nullopt;
  }
  if (!timeNums.empty()) {
    if (timeNums.size() < 2 || timeNums.size() > 4) return std::nullopt;
    p.hour = static_cast<int>(timeNums[0]);
    p.minute = static_cast<int>(timeNums[1]);
    p.second = timeNums.size() >= 3 ? static_cast<int>(timeNums[2]) : 0;
    if (ampm) {
      if (p.hour < 1 || p.hour > 12) return std::nullopt;
      if (ampm == 1 && p.hour == 12) p.hour = 0;
      if (ampm == 2 && p.hour != 12) p.hour += 12;
    }
  } else if (ampm || !hasDate) {
    return std::nullopt;
  }
  if (!hasDate) {
    p.year = 1899;
    p.month = 12;
    p.day = 30;
  }
  try {
    return makeDate(p);
  } catch (const ComError&) {
    return std::nullopt;
  }
}

Variant defaultMember(const ComPtr<IUnknown>& object) {
  if (!object) raise(vb::kObjectNotSet);
  ComPtr<IDispatch> d = query<IDispatch>(object);
  if (!d) raise(vb::kNotSupported);
  std::vector<Variant> none;
  return d->Invoke("", InvokeKind::PropertyGet, none);
}

double roundHalfEven(double d) {
  const int previous = std::fegetround();
  if (previous != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  double r = std::nearbyint(d);
  if (previous != FE_TONEAREST) std::fesetround(previous);
  return r;
}

// Rounds half to even and checks [lo, hi].
int64_t toIntegral(const Variant& v, int64_t lo, int64_t hi) {
  switch (v.type()) {
    case VarType::Empty: return 0;
    case VarType::Null: raise(vb::kInvalidUseOfNull);
    case VarType::Boolean: {
      const int64_t b = v.get<bool>() ? -1 : 0;  // True is -1, outside a Byte's range
      if (b < lo) raise(vb::kOverflow);
      return b;
    }
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Long64: {
      int64_t i = v.type() == VarType::Byte      ? v.get<uint8_t>()
                  : v.type() == VarType::Integer ? v.get<int16_t>()
                  : v.type() == VarType::Long    ? v.get<int32_t>()
                                                 : v.get<int64_t>();
      if (i < lo || i > hi) raise(vb::kOverflow);
      return i;
    }
    case VarType::Currency: {
      int64_t s = v.get<Currency>().scaled;
      int64_t q = s / Currency::kScale, r = s % Currency::kScale;
      if (r > 5000 || (r == 5000 && (q & 1))) ++q;
      if (r < -5000 || (r == -5000 && (q & 1))) --q;
      if (q < lo || q > hi) raise(vb::kOverflow);
      return q;
    }
    case VarType::Object: return toIntegral(defaultMember(v.get<ComPtr<IUnknown>>()), lo, hi);
    case VarType::Array: raise(vb::kTypeMismatch);
    default: break;
  }
  double d = CDbl(v);
  double r = roundHalfEven(d);
  // Doubles cannot hold every 64-bit value: compare against the nearest representable bounds.
  if (!(r >= static_cast<double>(lo)) || !(r <= static_cast<double>(hi)) ||
      (hi == std::numeric_limits<int64_t>::max() && r >= 9223372036854775808.0))
    raise(vb::kOverflow);
  return static_cast<int64_t>(r);
}

std::string formatDouble(double d, int precision) {
  if (d == 0) return "0";
  if (std::isnan(d) || std::isinf(d)) raise(vb::kOverflow);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", precision, d);
  return buf;
}

std::string formatDate(Date d) {
  DateParts p = dateParts(d);
  char buf[64];
  std::string out;
  const double whole = std::trunc(d.value);
  const bool hasTime = p.hour || p.minute || p.second;
  if (whole != 0 || !hasTime) {
    std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year);
    out = buf;
  }
  if (hasTime) {
    int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, p.minute, p.second, p.hour < 12 ? "AM" : "PM");
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace

DateParts dateParts(Date d) {
  if (std::isnan(d.value) || d.value < kMinDate || d.value > kMaxDate + 0.5 / 86400) raise(vb::kOverflow);
  double whole = std::trunc(d.value);
  double frac = std::fabs(d.value - whole);
  auto seconds = static_cast<int64_t>(std::llround(frac * 86400.0));
  int64_t day = static_cast<int64_t>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  DateParts p;
  civilFromDays(kEpochOffset + day, p.year, p.month, p.day);
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  return p;
}

Date makeDate(const DateParts& p) {
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59)
    raise(vb::kTypeMismatch);
  int y, m, d;
  int64_t days = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day));
  civilFromDays(days, y, m, d);
  if (m != p.month || d != p.day) raise(vb::kTypeMismatch);  // 31 April and the like
  if (p.year < 100 || p.year > 9999) raise(vb::kOverflow);
  double serial = static_cast<double>(days - kEpochOffset);
  double frac = (p.hour * 3600 + p.minute * 60 + p.second) / 86400.0;
  return Date{serial >= 0 ? serial + frac : serial - frac};
}

Date now() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return makeDate({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                   std::min(local.tm_sec, 59)});
}

VarType Variant::type() const {
  static constexpr VarType kTypes[] = {VarType::Empty,  VarType::Null,     VarType::Boolean, VarType::Byte,
                                       VarType::Integer, VarType::Long,    VarType::Long64,  VarType::Single,
                                       VarType::Double, VarType::Currency, VarType::Date,    VarType::String,
                                       VarType::Object, VarType::Array};
  return kTypes[v_.index()];
}

ComPtr<IUnknown> Variant::object() const {
  if (auto* o = std::get_if<ComPtr<IUnknown>>(&v_)) return *o;
  raise(vb::kObjectRequired);
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.v_.index() != b.v_.index()) return false;
  if (a.isObject()) return sameObject(a.get<ComPtr<IUnknown>>().get(), b.get<ComPtr<IUnknown>>().get());
  return a.v_ == b.v_;
}

double parseNumber(std::string_view text) {
  if (auto d = tryParseNumber(text)) return *d;
  raise(vb::kTypeMismatch);
}

std::string CStr(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty: return {};
    case VarType::Null: raise(vb::kInvalidUseOfNull);
    case VarType::Boolean: return v.get<bool>() ? "True" : "False";
    case VarType::Byte: return std::to_string(v.get<uint8_t>());
    case VarType::Integer: return std::to_string(v.get<int16_t>());
    case VarType::Long: return std::to_string(v.get<int32_t>());
    case VarType::Long64: return std::to_string(v.get<int64_t>());
    case VarType::Single: return formatDouble(v.get<float>(), 7);
    case VarType::Double: return formatDouble(v.get<double>(), 15);
    case VarType::Currency: {
      int64_t s = v.get<Currency>().scaled;
      std::string out = s < 0 ? "-" : "";
      uint64_t u = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
      out += std::to_string(u / Currency::kScale);
      if (uint64_t frac = u % Currency::kScale) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(frac));
        std::string f = buf;
        while (f.back() == '0') f.pop_back();
        out += '.';
        out += f;
      }
      return out;
    }
    case VarType::Date: return formatDate(v.get<Date>());
    case VarType::String: return v.get<std::string>();
    case VarType::Object: return CStr(defaultMember(v.get<ComPtr<IUnknown>>()));
    case VarType::Array: raise(vb::kTypeMismatch);
  }
  raise(vb::kTypeMismatch);
}

int32_t CLng(const Variant& v) { return static_cast<int32_t>(toIntegral(v, INT32_MIN, INT32_MAX)); }
int16_t CInt(const Variant& v) { return static_cast<int16_t>(toIntegral(v, INT16_MIN, INT16_MAX)); }
uint8_t CByte(const Variant& v) { return static_cast<uint8_t>(toIntegral(v, 0, 255)); }
int64_t CLngLng(const Variant& v) { return toIntegral(v, INT64_MIN, INT64_MAX); }

double CDbl(const Variant& v) {
  switch (v.type()) {
    case VarType::Empty: return 0;
    case VarType::Null: raise(vb::kInvalidUseOfNull);
    case VarType::Boolean: return v.get<bool>() ? -1 : 0;
    case VarType::Byte: return v.get<uint8_t>();
    case VarType::Integer: return v.get<int16_t>();
    case VarType::Long: return v.get<int32_t>();
    case VarType::Long64: return static_cast<double>(v.get<int64_t>());
    case VarType::Single: return v.get<float>();
    case VarType::Double: return v.get<double>();
    case VarType::Currency: return v.get<Currency>().toDouble();
    case VarType::Date: return v.get<Date>().value;
    case VarType::String: return parseNumber(v.get<std::string>());
    case VarType::Object: return CDbl(defaultMember(v.get<ComPtr<IUnknown>>()));
    case VarType::Array: raise(vb::kTypeMismatch);
  }
  raise(vb::kTypeMismatch);
}

float CSng(const Variant& v) {
  double d = CDbl(v);
  if (std::fabs(d) > std::numeric_limits<float>::max()) raise(vb::kOverflow);
  return static_cast<float>(d);
}

bool CBool(const Variant& v) {
  switch (v.type()) {
    case VarType::Boolean: return v.get<bool>();
    case VarType::String: {
      std::string_view s = trimBlanks(v.get<std::string>());
      if (equalsNoCase(s, "True")) return true;
      if (equalsNoCase(s, "False")) return false;
      return parseNumber(s) != 0;
    }
    case VarType::Object: return CBool(defaultMember(v.get<ComPtr<IUnknown>>()));
    case VarType::Currency: return v.get<Currency>().scaled != 0;
    default: return CDbl(v) != 0;
  }
}

Currency CCur(const Variant& v) {
  switch (v.type()) {
    case VarType::Currency: return v.get<Currency>();
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Long64:
    case VarType::Boolean: {
      int64_t i = CLngLng(v);
      if (i > INT64_MAX / Currency::kScale || i < INT64_MIN / Currency::kScale) raise(vb::kOverflow);
      return Currency{i * Currency::kScale};
    }
    case VarType::Object: return CCur(defaultMember(v.get<ComPtr<IUnknown>>()));
    default: break;
  }
  double scaled = roundHalfEven(CDbl(v) * Currency::kScale);
  if (!(scaled > -9223372036854775808.0 - 1) || !(scaled < 9223372036854775808.0)) raise(vb::kOverflow);
  return Currency{static_cast<int64_t>(scaled)};
}

std::optional<Date> parseDateText(std::string_view text, DateOrder order) { return tryParseDate(text, order); }

Date CDate(const Variant& v) {
  switch (v.type()) {
    case VarType::Date: return v.get<Date>();
    case VarType::String: {
      if (auto d = tryParseDate(v.get<std::string>())) return *d;
      // A number in text is a serial date, as the runtime reads "45000".
      if (auto n = tryParseNumber(v.get<std::string>())) return CDate(Variant(*n));
      raise(vb::kTypeMismatch);
    }
    case VarType::Object: return CDate(defaultMember(v.get<ComPtr<IUnknown>>()));
    default: break;
  }
  double d = CDbl(v);
  if (std::isnan(d) || d < kMinDate || d > kMaxDate) raise(vb::kOverflow);
  return Date{d};
}

bool IsNull(const Variant& v) { return v.isNull(); }
bool IsEmpty(const Variant& v) { return v.isEmpty(); }
bool IsObject(const Variant& v) { return v.isObject(); }
bool IsArray(const Variant& v) { return v.isArray(); }
VarType VarTypeOf(const Variant& v) { return v.type(); }

bool IsNumeric(const Variant& v) {
  switch (v.type()) {
    case VarType::Null:
    case VarType::Object:
    case VarType::Array:
    case VarType::Date: return false;
    case VarType::String:
      try {
        return tryParseNumber(v.get<std::string>()).has_value();
      } catch (const ComError&) {
        return true;  // a number too large for a Double is still numeric text
      }
    default: return true;
  }
}

bool IsDate(const Variant& v) {
  if (v.type() == VarType::Date) return true;
  if (v.type() == VarType::String) return tryParseDate(v.get<std::string>()).has_value();
  return false;
}

}  // namespace platform::com
