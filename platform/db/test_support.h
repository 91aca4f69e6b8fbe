// Helpers for the tests of this library (header only; not part of the library's interface).
#pragma once

#include <functional>
#include <string>

#include "platform/db/db_error.h"

namespace platform::db::testing {

// Runs fn and returns the HRESULT of the DbError it raised (0 when it raised none); the description goes to text.
inline int32_t errorOf(const std::function<void()>& fn, std::string* text = nullptr) {
  try {
    fn();
  } catch (const DbError& e) {
    if (text) *text = e.description();
    return e.hresult();
  }
  return 0;
}

}  // namespace platform::db::testing
