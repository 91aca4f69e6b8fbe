// Exception classes of the setup engine. Their messages are the texts the engine reports.
#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// Base of every failure raised by engine code; the statement loop reports its message.
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A string list was asked for a line it does not have.
class EStringListError : public EngineError {
 public:
  using EngineError::EngineError;
};

// Raised by the string hash table: a change while enumerating, or a table without buckets.
class ENotSupportedException : public EngineError {
 public:
  using EngineError::EngineError;
};

class EArgumentOutOfRangeException : public EngineError {
 public:
  using EngineError::EngineError;
};

class EConvertError : public EngineError {
 public:
  using EngineError::EngineError;
};

}  // namespace engine
