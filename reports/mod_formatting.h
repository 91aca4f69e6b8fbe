// modFormatting: display texts of the report XML's date-time values.
#pragma once

#include <string>
#include <string_view>

namespace reports::modFormatting {

// An XML date-time ("2006-05-12T13:45:00.997-05:00", or a date alone) as a display text: every capital "T"
// becomes a blank, the first 19 characters are read as a local date and time and formatted with the date
// pattern (platform/text FormatDateTime). A text that does not read raises 13 (Type mismatch), the source
// extended with "*modFormatting.ConvertXMLDateTime - ".
std::string ConvertXMLDateTime(std::string_view sDateTime, std::string_view sFormat);

// The Format function on a text with a date pattern: empty text stays empty, a text that reads as a date is
// formatted, any other text comes back unchanged.
std::string FormatDateText(std::string_view sText, std::string_view sFormat);

// The layouts' second date rule: the first ten characters of the text through FormatDateText with "YYYYMMDD".
std::string DateRuleB(std::string_view sText);

}  // namespace reports::modFormatting
