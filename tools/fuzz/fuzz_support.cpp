#include "tools/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace qelfuzz {

std::vector<std::string> SplitInput(const uint8_t* data, size_t size, size_t parts) {
  std::vector<std::string> out(parts);
  const char* text = reinterpret_cast<const char*>(data);
  size_t part = 0, start = 0;
  for (size_t i = 0; i < size && part + 1 < parts; ++i)
    if (text[i] == '\0') {
      out[part++].assign(text + start, i - start);
      start = i + 1;
    }
  if (start <= size) out[part].assign(text + start, size - start);
  return out;
}

void Broken(const char* promise, const std::string& detail) {
  std::fprintf(stderr, "fuzz: a promise does not hold: %s\n  %s\n", promise, detail.c_str());
  std::abort();
}

}  // namespace qelfuzz
