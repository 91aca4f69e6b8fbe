// Shared pieces of the fuzz targets: cutting one input into the parts a reader takes, and stopping with a message
// when a reader breaks one of its promises (an abort, which both libFuzzer and the replay driver report as a
// finding with the input that caused it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qelfuzz {

// The input cut at its first `parts - 1` NUL bytes; missing parts are empty.
std::vector<std::string> SplitInput(const uint8_t* data, size_t size, size_t parts);

[[noreturn]] void Broken(const char* promise, const std::string& detail);

}  // namespace qelfuzz

#define QEL_FUZZ_CHECK(condition, detail) \
  do {                                    \
    if (!(condition)) ::qelfuzz::Broken(#condition, (detail)); \
  } while (0)
