#include "platform/archive/qel/core/entry_path.h"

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
  std::size_t start = 0;  // of the current component
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSep(name[i])) {
      if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
      start = i + 1;
      continue;
    }
    const char c = name[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ':') return false;
  }
  return true;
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
