#include "platform/machine/machine_clock.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/machine/machine_root.h"
#include "platform/machine/root_file.h"

namespace platform::machine {

namespace {

std::filesystem::path clockFile() { return machineRoot() / "clock"; }

}  // namespace

long long machineClockOffset() {
  std::ifstream in(clockFile());
  std::string text;
  if (!(in >> text)) return 0;
  long long offset = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), offset);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return offset;
}

std::time_t machineTime() { return std::time(nullptr) + static_cast<std::time_t>(machineClockOffset()); }

int setMachineTime(std::time_t when) {
  ReplaceOptions options;
  const std::filesystem::path root = machineRoot();
  options.root = &root;
  return replaceFileContents(clockFile(), std::to_string(static_cast<long long>(when - std::time(nullptr))) + "\n",
                             options);
}

void resetMachineClock() {
  std::error_code ignored;
  std::filesystem::remove(clockFile(), ignored);
}

std::string formatLocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::optional<std::time_t> parseLocalTime(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char tail = 0;
  const std::string s(text);
  const int n = std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &tail);
  if (n != 5 && n != 6) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 || hour < 0 ||
      minute < 0 || second < 0)
    return std::nullopt;
  const auto when = localTimeOf(year, month, day, hour, minute, second);
  if (!when) return std::nullopt;
  std::tm back{};
  localtime_r(&*when, &back);
  if (back.tm_mday != day) return std::nullopt;  // 31 February
  return when;
}

std::optional<std::time_t> localTimeOf(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return when;
}

}  // namespace platform::machine
