// Whole and floating-point numbers as text, by the class library's rules (StrToInt, Val, FloatToStr, ...).
//
// Whole numbers: optional leading blanks (' ' only), an optional sign, then decimal digits, or hexadecimal
// digits after '$', 'x', 'X', '0x' or '0X'. Nothing may follow the digits (not even a blank). Decimal values
// must lie in the signed range; hexadecimal ones may use the full unsigned width and wrap ('$FFFFFFFF' is -1).
// platform/text/README.md lists the forms with examples.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::text {

// The class library's EConvertError; what() is the system's message, e.g. "'abc' is not a valid integer value".
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Val: the value and the 1-based position of the first offending character (0 when the whole text is valid).
struct ValResult {
  std::int64_t value = 0;
  std::size_t errorPos = 0;
};
ValResult Val32(std::string_view s);
ValResult Val64(std::string_view s);

std::optional<std::int32_t> TryStrToInt(std::string_view s);
std::optional<std::int64_t> TryStrToInt64(std::string_view s);
std::int32_t StrToInt(std::string_view s);      // throws ConvertError
std::int64_t StrToInt64(std::string_view s);    // throws ConvertError
std::int32_t StrToIntDef(std::string_view s, std::int32_t def);
std::int64_t StrToInt64Def(std::string_view s, std::int64_t def);

std::string IntToStr(std::int64_t v);
// Upper-case hexadecimal, at least `digits` digits; negative values show their two's complement of that width.
std::string IntToHex(std::int32_t v, int digits);
std::string IntToHex(std::int64_t v, int digits);

// Floating point with '.' as the decimal separator: optional blanks around, sign, digits with an optional
// fraction (at least one digit in all), optional exponent 'E'/'e' with sign and digits.
std::optional<double> TryStrToFloat(std::string_view s);
double StrToFloat(std::string_view s);  // throws ConvertError
double StrToFloatDef(std::string_view s, double def);
// General format with 15 significant digits, as FloatToStr prints: "0.1", "1E20", "1.5E-7", "-3", "NAN", "INF".
std::string FloatToStr(double v);

}  // namespace platform::text
