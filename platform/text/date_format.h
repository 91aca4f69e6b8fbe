// The date and time patterns of the Visual Basic Format function, for date-time values (TDateTime doubles):
// "YYYYMMDD", "mmm dd, yyyy", "YYYY-MM-DDT00:00:00", week numbers, and the rest of that function's date codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text/date_time.h"

namespace platform::text {

// Formats `value` with a date pattern, English (United States) names. Codes (letters in either case):
//   d dd ddd dddd      day, two-digit day, "Sun", "Sunday";  ddddd short date "M/d/yyyy";
//   dddddd             long date "dddd, mmmm dd, yyyy";  c  the general form (DateTimeToStr)
//   w ww               weekday (Sunday 1) and week of the year (Sunday first; the week of 1 January is week 1)
//   m mm mmm mmmm      month, two-digit month, "Jan", "January"; m or mm right after an hour code is minutes
//   q  y  yy  yyyy     quarter, day of the year, two- and four-digit year
//   h hh n nn s ss     hours, minutes, seconds;  ttttt  "h:mm:ss AM"
//   AM/PM am/pm A/P a/p AMPM   12-hour clock with that marker
//   / :                date and time separators;  "text" and \c  literal;  anything else is itself.
std::string FormatDateTime(double value, std::string_view pattern);

// The local date and time now.
double NowDateTime();

// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss]" or the same with "T" (blanks around are allowed); nullopt for any
// other text or an impossible date.
std::optional<double> ParseIsoDateTime(std::string_view text);

}  // namespace platform::text
