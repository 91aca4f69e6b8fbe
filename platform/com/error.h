// Errors of the COM libraries and of Plinth: one exception type carrying a number, a source and a description,
// as the Visual Basic runtime's Err object carries them, and the helper that extends the source as every error
// handler of those programs does.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace platform::com {

// Run-time error numbers (Visual Basic numbering) and HRESULTs the COM layer raises.
namespace vb {
inline constexpr int32_t kInvalidProcedureCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kDivisionByZero = 11;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kBadFileName = 52;
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccessError = 75;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kObjectNotSet = 91;
inline constexpr int32_t kInvalidUseOfNull = 94;
inline constexpr int32_t kObjectRequired = 424;
inline constexpr int32_t kCantCreateObject = 429;
inline constexpr int32_t kAutomationError = 440;
inline constexpr int32_t kNotSupported = 438;
inline constexpr int32_t kWrongArguments = 450;
}  // namespace vb

inline constexpr int32_t kENoInterface = static_cast<int32_t>(0x80004002);
inline constexpr int32_t kEFail = static_cast<int32_t>(0x80004005);
inline constexpr int32_t kEInvalidPointer = static_cast<int32_t>(0x80004003);
inline constexpr int32_t kEInvalidArg = static_cast<int32_t>(0x80070057);
inline constexpr int32_t kClassNotRegistered = static_cast<int32_t>(0x80040154);  // REGDB_E_CLASSNOTREG
inline constexpr int32_t kContextAborted = static_cast<int32_t>(0x8004E002);     // CONTEXT_E_ABORTED

// The Visual Basic runtime's text for a run-time error number ("Type mismatch" for 13), or "Application-defined
// or object-defined error" for a number it does not know.
std::string_view runtimeErrorText(int32_t number);

// The source an error gets when its raiser names none: the project name of the code running on this thread
// (a deliverable's name such as "Tessaly_DO"), or empty outside any.
const std::string& defaultErrorSource();

// Sets the default source for the lifetime of the scope, on the calling thread.
class ErrorSourceScope {
 public:
  explicit ErrorSourceScope(std::string project);
  ~ErrorSourceScope();
  ErrorSourceScope(const ErrorSourceScope&) = delete;
  ErrorSourceScope& operator=(const ErrorSourceScope&) = delete;

 private:
  std::string previous_;
};

class ComError : public std::exception {
 public:
  // A run-time error with the runtime's own description and the default source.
  explicit ComError(int32_t number);
  ComError(int32_t number, std::string description);
  ComError(int32_t number, std::string source, std::string description);

  int32_t number() const { return number_; }
  const std::string& source() const { return source_; }
  const std::string& description() const { return description_; }
  void setSource(std::string source) { source_ = std::move(source); }
  void setDescription(std::string description) { description_ = std::move(description); }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  int32_t number_;
  std::string source_;
  std::string description_;
};

// Turns whatever is being handled into a ComError: a ComError as it is, std::bad_alloc as error 7, any other
// exception as an automation error (440) carrying its message. Call only inside a catch block.
ComError currentError();

// Separators between the old source and the step label.
inline constexpr std::string_view kLineSeparator = " Line #: ";
inline constexpr std::string_view kBlankSeparator = " ";

// The error-source chain: unless `source` already begins with "*", it becomes
// "*" + procedure + " - " + source + separator + label. `procedure` is "Module.Procedure".
std::string chainSource(std::string_view source, std::string_view procedure, std::string_view separator,
                        std::string_view label);
// The same, applied to the error in place.
void chainSource(ComError& error, std::string_view procedure, std::string_view separator, std::string_view label);
// The same with the label taken from a line of code.
void chainSource(ComError& error, std::string_view procedure, std::string_view separator,
                 std::source_location where = std::source_location::current());

// Runs `body`; an error leaving it is turned into a ComError (currentError), its source extended by the chain
// rule with the label that `label` holds at that moment, and raised again. `label` is the step counter the body
// advances (100, 102, ...).
template <class Body>
decltype(auto) withErrorSource(std::string_view procedure, std::string_view separator, const int& label,
                               Body&& body) {
  try {
    return body();
  } catch (...) {
    ComError error = currentError();
    chainSource(error, procedure, separator, std::to_string(label));
    throw error;
  }
}

}  // namespace platform::com
