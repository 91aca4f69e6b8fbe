#include "platform/text/date_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform::text {
namespace {

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

void two(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

// Sunday = 0.
int weekday(double value) {
  long long day = static_cast<long long>(std::floor(value));
  // 1899-12-30 was a Saturday.
  return static_cast<int>(((day + 6) % 7 + 7) % 7);
}

int dayOfYear(const DateTimeParts& p) {
  DateTimeParts jan1;
  jan1.year = p.year;
  jan1.month = 1;
  jan1.day = 1;
  DateTimeParts day = p;
  day.hour = day.minute = day.second = day.millisecond = 0;
  return static_cast<int>(*EncodeDateTime(day) - *EncodeDateTime(jan1)) + 1;
}

int weekOfYear(const DateTimeParts& p) {
  DateTimeParts jan1;
  jan1.year = p.year;
  jan1.month = 1;
  jan1.day = 1;
  return (dayOfYear(p) - 1 + weekday(*EncodeDateTime(jan1))) / 7 + 1;
}

int hour12(int h) { return h % 12 == 0 ? 12 : h % 12; }

bool startsWithNoCase(std::string_view s, size_t at, std::string_view what) {
  if (s.size() - at < what.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (lower(s[at + i]) != lower(what[i])) return false;
  return true;
}

}  // namespace

std::string FormatDateTime(double value, std::string_view pattern) {
  const DateTimeParts p = DecodeDateTime(value);
  // A 12-hour marker anywhere makes every hour code 12-hour.
  bool twelve = false;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (startsWithNoCase(pattern, i, "am/pm") || startsWithNoCase(pattern, i, "a/p") ||
        startsWithNoCase(pattern, i, "ampm"))
      twelve = true;
  std::string out;
  bool afterHour = false;
  size_t i = 0;
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < pattern.size() && lower(pattern[i + n]) == c) ++n;
    return n;
  };
  while (i < pattern.size()) {
    const char c = pattern[i];
    const char l = lower(c);
    if (c == '"') {
      size_t end = pattern.find('"', i + 1);
      if (end == std::string_view::npos) end = pattern.size();
      out.append(pattern.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (c == '\\') {
      if (i + 1 < pattern.size()) out += pattern[i + 1];
      i += 2;
      continue;
    }
    if (startsWithNoCase(pattern, i, "am/pm")) {
      const bool upper = pattern[i] == 'A';
      out += p.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
      i += 5;
      continue;
    }
    if (startsWithNoCase(pattern, i, "a/p")) {
      const bool upper = pattern[i] == 'A';
      out += p.hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
      i += 3;
      continue;
    }
    if (startsWithNoCase(pattern, i, "ampm")) {
      out += p.hour < 12 ? "AM" : "PM";
      i += 4;
      continue;
    }
    size_t n = 0;
    switch (l) {
      case 'd':
        n = run('d');
        if (n >= 6) {
          out += FormatDateTime(value, "dddd, mmmm dd, yyyy");
          n = 6;
        } else if (n == 5) {
          out += FormatDateTime(value, "m/d/yyyy");
        } else if (n == 4) {
          out += kDayNames[weekday(value)];
        } else if (n == 3) {
          out.append(kDayNames[weekday(value)], 3);
        } else if (n == 2) {
          two(out, p.day);
        } else {
          out += std::to_string(p.day);
        }
        break;
      case 'w':
        n = std::min<size_t>(run('w'), 2);
        out += std::to_string(n == 2 ? weekOfYear(p) : weekday(value) + 1);
        break;
      case 'm':
        n = std::min<size_t>(run('m'), 4);
        if (afterHour && n <= 2) {
          if (n == 2) two(out, p.minute);
          else out += std::to_string(p.minute);
        } else if (n == 4) {
          out += kMonthNames[p.month - 1];
        } else if (n == 3) {
          out.append(kMonthNames[p.month - 1], 3);
        } else if (n == 2) {
          two(out, p.month);
        } else {
          out += std::to_string(p.month);
        }
        afterHour = false;
        i += n;
        continue;
      case 'q':
        n = 1;
        out += std::to_string((p.month - 1) / 3 + 1);
        break;
      case 'y':
        n = run('y');
        if (n >= 4) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "%04d", p.year);
          out += buf;
          n = 4;
        } else if (n >= 2) {
          two(out, p.year % 100);
          n = 2;
        } else {
          out += std::to_string(dayOfYear(p));
        }
        break;
      case 'h':
        n = std::min<size_t>(run('h'), 2);
        if (n == 2) two(out, twelve ? hour12(p.hour) : p.hour);
        else out += std::to_string(twelve ? hour12(p.hour) : p.hour);
        i += n;
        afterHour = true;
        continue;
      case 'n':
        n = std::min<size_t>(run('n'), 2);
        if (n == 2) two(out, p.minute);
        else out += std::to_string(p.minute);
        break;
      case 's':
        n = std::min<size_t>(run('s'), 2);
        if (n == 2) two(out, p.second);
        else out += std::to_string(p.second);
        break;
      case 't':
        if (run('t') >= 5) {
          out += FormatDateTime(value, "h:nn:ss AM/PM");
          n = 5;
        } else {
          out += c;
          n = 1;
        }
        break;
      case 'c':
        out += DateTimeToStr(value);
        n = 1;
        break;
      default:
        out += c;
        n = 1;
        // Separators and literals between an hour and a month code keep the minute reading.
        i += n;
        continue;
    }
    afterHour = false;
    i += n;
  }
  return out;
}

double NowDateTime() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  DateTimeParts p;
  p.year = local.tm_year + 1900;
  p.month = local.tm_mon + 1;
  p.day = local.tm_mday;
  p.hour = local.tm_hour;
  p.minute = local.tm_min;
  p.second = std::min(local.tm_sec, 59);
  return *EncodeDateTime(p);
}

std::optional<double> ParseIsoDateTime(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  size_t at = 0;
  auto number = [&](size_t digits, int& out) {
    if (text.size() - at < digits) return false;
    for (size_t k = 0; k < digits; ++k)
      if (!std::isdigit(static_cast<unsigned char>(text[at + k]))) return false;
    std::from_chars(text.data() + at, text.data() + at + digits, out);
    at += digits;
    return true;
  };
  auto expect = [&](char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  };
  DateTimeParts p;
  if (!number(4, p.year) || !expect('-') || !number(2, p.month) || !expect('-') || !number(2, p.day))
    return std::nullopt;
  if (at < text.size()) {
    if (!expect('T') && !expect(' ')) return std::nullopt;
    if (!number(2, p.hour) || !expect(':') || !number(2, p.minute)) return std::nullopt;
    if (at < text.size() && (!expect(':') || !number(2, p.second))) return std::nullopt;
    if (at != text.size() || p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
  }
  return EncodeDateTime(p);
}

}  // namespace platform::text
