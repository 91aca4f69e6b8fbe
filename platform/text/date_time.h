// Date-time values as the class library keeps them (TDateTime: days since 1899-12-30 as a double, the time as
// the fraction) and their default text form for English (United States) settings.
#pragma once

#include <optional>
#include <string>

namespace platform::text {

struct DateTimeParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// nullopt for an impossible date or time (EncodeDate/EncodeTime raise for those).
std::optional<double> EncodeDateTime(const DateTimeParts& parts);
DateTimeParts DecodeDateTime(double value);

// DateTimeToStr with the default formats: short date "M/d/yyyy", long time "h:mm:ss AMPM"
// ("12/27/2026 1:05:09 PM"); the time is left out when it is exactly midnight ("12/27/2026").
std::string DateTimeToStr(double value);

}  // namespace platform::text
