#include "engine/text_rules.h"

#include "platform/text/ansi_case.h"

namespace engine {
namespace {
std::string Replace(std::string_view text, std::string_view haystack, std::string_view needle, std::string_view to) {
  if (needle.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = haystack.find(needle, pos)) != std::string_view::npos; pos = hit + needle.size()) {
    out.append(text.substr(pos, hit - pos)).append(to);
  }
  out.append(text.substr(pos));
  return out;
}
}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  return Replace(text, text, from, to);
}

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view from, std::string_view to) {
  // Windows-1252 upper-casing keeps every length, so positions in the folded copy are positions in `text`.
  const std::string folded = platform::text::AnsiUpperCase(text);
  return Replace(text, folded, platform::text::AnsiUpperCase(from), to);
}

}  // namespace engine
