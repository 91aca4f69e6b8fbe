// Conditional statements of the installer: the Condition column of sequences, components, features and
// launch conditions.
//
// Operands: property names (their value; integer-valued when the value is an integer), %ENV (environment),
// $Component / ?Component (action / installed state of a component), &Feature / !Feature (action / installed
// state of a feature), "strings" and integers. Operators, weakest first: Imp, Eqv, Xor, Or, And, Not;
// comparisons = <> > < >= <= and the substring forms >< (contains; bitwise and for integers), << (begins
// with; high 16 bits equal for integers), >> (ends with; low 16 bits), each with ~ for no regard to case.
// Keywords are case-insensitive. A comparison of an integer and a string is false (true for <>).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::msi {

enum class ConditionResult { False = 0, True = 1, None = 2, Error = 3 };

struct ConditionContext {
  std::function<std::string(std::string_view)> property;
  std::function<std::string(std::string_view)> environment;
  // States as the installer numbers them (-1 unknown, 1 advertised, 2 absent, 3 local, 4 source).
  std::function<int(std::string_view, bool action)> componentState;
  std::function<int(std::string_view, bool action)> featureState;
};

// MsiEvaluateCondition: None for an empty (or all-blank) condition, Error for one that does not parse.
ConditionResult evaluateCondition(std::string_view condition, const ConditionContext& context);

}  // namespace platform::msi
