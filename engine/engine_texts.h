// Exact texts of the script engine: messages, tokens and reason names used in more than one place.
#pragma once

namespace engine::texts {

inline constexpr char kListIndexOutOfBounds[] = "List index out of bounds (%d)";
inline constexpr char kCannotModifyWhileIterating[] = "Can not modify a collection while iterating";
inline constexpr char kFixedSizeZero[] = "Hash table is fixed with size 0";
inline constexpr char kArgumentOutOfRange[] = "Argument out of range";
inline constexpr char kCannotAssign[] = "Cannot assign a %s to a %s";
inline constexpr char kNoCommandHeaders[] = "Unable to obtain command headers. Please rebuild your project.";

inline constexpr char kNewlineToken[] = "$NEWLINE$";
inline constexpr char kMissingValue[] = "$VOSKNX$";
inline constexpr char kTrue[] = "TRUE";
inline constexpr char kFalse[] = "FALSE";
inline constexpr char kLocalizationKeyOpen[] = "KESTRAND$";
inline constexpr char kLocalizationKeyClose[] = "$KESTRAND";

inline constexpr char kReasonInjectOverride[] = "Inject Override Command Line";

}  // namespace engine::texts
