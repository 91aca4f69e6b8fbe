// The string list's delimited text (CommaText and DelimitedText of the class library's TStrings).
//
// Writing: items joined by the delimiter; an item holding a character <= ' ' (blank or control), the quote or
// the delimiter is quoted, inner quotes doubled. A list of exactly one empty item is written as two quotes; an
// empty item among others is written as nothing. Reading: blanks and control characters (<= ' ') before and
// between items are skipped; a quoted item runs to its closing quote (doubled quotes give one); an unquoted
// item ends at the delimiter or at any character <= ' '; a delimiter at the very end adds one empty item.
// platform/text/README.md gives the full rules with examples.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

std::string ToDelimitedText(const std::vector<std::string>& items, char delimiter, char quote);
std::vector<std::string> FromDelimitedText(std::string_view text, char delimiter, char quote);

// Delimiter ',' and quote '"'.
std::string ToCommaText(const std::vector<std::string>& items);
std::vector<std::string> FromCommaText(std::string_view text);

// The class library's AnsiQuotedStr: `s` in quotes, inner quotes doubled.
std::string QuotedStr(std::string_view s, char quote);

}  // namespace platform::text
