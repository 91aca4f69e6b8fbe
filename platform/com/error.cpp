#include "platform/com/error.h"

#include <new>

namespace platform::com {

namespace {
thread_local std::string t_defaultSource;
}  // namespace

std::string_view runtimeErrorText(int32_t number) {
  switch (number) {
    case vb::kInvalidProcedureCall: return "Invalid procedure call or argument";
    case vb::kOverflow: return "Overflow";
    case vb::kOutOfMemory: return "Out of memory";
    case vb::kSubscriptOutOfRange: return "Subscript out of range";
    case vb::kDivisionByZero: return "Division by zero";
    case vb::kTypeMismatch: return "Type mismatch";
    case vb::kBadFileName: return "Bad file name or number";
    case vb::kFileNotFound: return "File not found";
    case vb::kPermissionDenied: return "Permission denied";
    case vb::kPathFileAccessError: return "Path/File access error";
    case vb::kPathNotFound: return "Path not found";
    case vb::kObjectNotSet: return "Object variable or With block variable not set";
    case vb::kInvalidUseOfNull: return "Invalid use of Null";
    case vb::kObjectRequired: return "Object required";
    case vb::kCantCreateObject: return "ActiveX component can't create object";
    case vb::kAutomationError: return "Automation error";
    case vb::kNotSupported: return "Object doesn't support this property or method";
    case vb::kWrongArguments: return "Wrong number of arguments or invalid property assignment";
    case kENoInterface: return "No such interface supported";
    case kClassNotRegistered: return "Class not registered";
    case kContextAborted: return "The root transaction wanted to commit, but transaction aborted";
    default: return "Application-defined or object-defined error";
  }
}

const std::string& defaultErrorSource() { return t_defaultSource; }

ErrorSourceScope::ErrorSourceScope(std::string project) : previous_(std::move(t_defaultSource)) {
  t_defaultSource = std::move(project);
}

ErrorSourceScope::~ErrorSourceScope() { t_defaultSource = std::move(previous_); }

ComError::ComError(int32_t number) : ComError(number, std::string(runtimeErrorText(number))) {}

ComError::ComError(int32_t number, std::string description)
    : number_(number), source_(defaultErrorSource()), description_(std::move(description)) {}

ComError::ComError(int32_t number, std::string source, std::string description)
    : number_(number), source_(std::move(source)), description_(std::move(description)) {}

ComError currentError() {
  try {
    throw;
  } catch (const ComError& e) {
    return e;
  } catch (const std::bad_alloc&) {
    return ComError(vb::kOutOfMemory);
  } catch (const std::exception& e) {
    return ComError(vb::kAutomationError, e.what());
  } catch (...) {
    return ComError(vb::kAutomationError);
  }
}

std::string chainSource(std::string_view source, std::string_view procedure, std::string_view separator,
                        std::string_view label) {
  if (!source.empty() && source.front() == '*') return std::string(source);
  std::string out;
  out.reserve(procedure.size() + source.size() + separator.size() + label.size() + 4);
  out += '*';
  out += procedure;
  out += " - ";
  out += source;
  out += separator;
  out += label;
  return out;
}

void chainSource(ComError& error, std::string_view procedure, std::string_view separator, std::string_view label) {
  error.setSource(chainSource(error.source(), procedure, separator, label));
}

void chainSource(ComError& error, std::string_view procedure, std::string_view separator,
                 std::source_location where) {
  chainSource(error, procedure, separator, std::to_string(where.line()));
}

}  // namespace platform::com
