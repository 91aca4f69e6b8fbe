// The errors Plinth raises itself and the end of the error-source chain in its top-level handlers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/error.h"

namespace configinstaller {

// 0x80040000, the first interface-defined COM error code: the number of every error Plinth raises itself.
inline constexpr int32_t kPlinthError = static_cast<int32_t>(0x80040000);

// Raises kPlinthError with `message` as description (and the program's default source).
[[noreturn]] void RaisePlinthError(std::string message);

// Runs `body` as a procedure of Plinth with the chain's blank form: an error leaving it gets the source
// "*" + procedure + " - " + old source + " " + label (unless the source begins with "*") and is raised again.
template <class Body>
decltype(auto) Procedure(std::string_view procedure, const int& label, Body&& body) {
  return platform::com::withErrorSource(procedure, platform::com::kBlankSeparator, label,
                                        std::forward<Body>(body));
}

}  // namespace configinstaller
