// The two text rules of Plinth's procedures: VB's Trim (spaces only) and UCase of the ASCII letters (keywords,
// connection-string keys).
#pragma once

#include <string>
#include <string_view>

namespace configinstaller {

inline std::string TrimSpaces(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

inline std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace configinstaller
