#include "platform/archive/qel/core/entry_path.h"

#include <array>
#include <vector>

namespace platform::archive {
namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

std::vector<std::string_view> Components(std::string_view p) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= p.size(); ++i)
    if (i == p.size() || IsSep(p[i])) {
      parts.push_back(p.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

}  // namespace

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || IsSep(name[0])) return false;
  // Each byte's kind: 1 refused anywhere (control characters, DEL, a colon), 2 a separator, 0 anything else.
  static constexpr std::array<unsigned char, 256> kKind = [] {
    std::array<unsigned char, 256> kind{};
    for (int c = 0; c < 0x20; ++c) kind[c] = 1;
    kind[0x7F] = kind[':'] = 1;
    kind['/'] = kind['\\'] = 2;
    return kind;
  }();
  auto isDotDot = [](const char* from, const char* to) { return to - from == 2 && from[0] == '.' && from[1] == '.'; };
  const char* start = name.data();  // of the current component
  const char* const end = name.data() + name.size();
  for (const char* p = start; p != end; ++p) {
    const unsigned char kind = kKind[static_cast<unsigned char>(*p)];
    if (kind == 0) continue;
    if (kind == 1 || isDotDot(start, p)) return false;
    start = p + 1;
  }
  return !isDotDot(start, end);
}

bool LinkStaysInside(std::string_view linkDir, std::string_view target) {
  if (target.empty() || IsSep(target[0])) return false;
  for (char c : target)
    if (c == ':') return false;
  int depth = 0;
  if (!linkDir.empty())
    for (std::string_view part : Components(linkDir))
      if (!part.empty() && part != ".") ++depth;
  for (std::string_view part : Components(target)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

}  // namespace platform::archive
