// The Boolean expressions of "Evaluate Expression" and of the structure check.
//
// Operands are texts in double quotes (a doubled quote stands for one quote character); operators are
// = <> < <= > >=; terms join with the lower-case words "and" / "or", applied strictly left to right; parentheses
// group. Two operands that both look like integers compare as signed 32-bit numbers, any others byte by byte.
#pragma once

#include <string>
#include <string_view>

namespace engine {

inline constexpr const char* kExpressionTrue = "TRUE";
inline constexpr const char* kExpressionFalse = "FALSE";
inline constexpr const char* kExpressionError = "ERROR";

// "TRUE", "FALSE" or "ERROR". An integer operand that does not fit 32 bits raises EConvertError.
std::string EvaluateExpression(std::string_view text);

// True unless the expression, with every "$" turned into a double quote, evaluates to "ERROR".
bool CheckExpressionSyntax(std::string_view text);

// Whether `text` reads as a whole number: an optional sign followed by digits, nothing else.
bool IsInteger(std::string_view text);

}  // namespace engine
