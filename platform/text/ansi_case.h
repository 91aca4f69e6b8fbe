// Case rules for Windows-1252 strings, as the class library and Windows apply them.
//
// - CompareStr / exact equality: byte order.
// - CompareText / SameText: only A-Z and a-z fold (ASCII); other bytes compare by value.
// - AnsiUpperCase / AnsiLowerCase / AnsiSameText: the code page 1252 case pairs (a-z, 0xE0-0xFE except 0xF7,
//   0x9A/0x8A, 0x9C/0x8C, 0x9E/0x8E, 0xFF/0x9F); 0xDF and 0xB5 have no upper case and stay.
// - AnsiCompareText / AnsiCompareStr: the linguistic order of CompareString (word sort): punctuation and
//   symbols before digits before letters, accented letters beside their base letter (accents decide only when
//   the letters tie), hyphen, apostrophe and control characters ignored until everything else ties. Two strings
//   compare equal only when they are equal ignoring case (AnsiCompareText) or identical (AnsiCompareStr), so
//   sorting and lookup agree.
// All compare functions return a negative number, zero or a positive number.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
bool AnsiSameText(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);

}  // namespace platform::text
