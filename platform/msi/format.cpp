#include "platform/msi/format.h"

namespace platform::msi {
namespace {

std::string resolve(std::string_view ref, const FormatContext& c, bool* empty) {
  std::string out;
  if (ref.empty()) {
    *empty = true;
    return out;
  }
  char k = ref[0];
  std::string_view rest = ref.substr(1);
  if (k == '\\') return std::string(rest.substr(0, 1));
  if (ref == "~") return std::string(1, '\0');
  if (k == '%') out = c.environment ? c.environment(rest) : "";
  else if (k == '#' || k == '!') out = c.filePath ? c.filePath(rest) : "";
  else if (k == '$') out = c.componentDirectory ? c.componentDirectory(rest) : "";
  else out = c.property ? c.property(ref) : "";
  if (out.empty()) *empty = true;
  return out;
}

// Expands brackets from `p` until `stop` (or the end). `empty` is set when a reference resolved empty.
std::string expand(std::string_view t, size_t& p, char stop, const FormatContext& c, bool* empty) {
  std::string out;
  while (p < t.size()) {
    char ch = t[p];
    if (ch == stop) return out;
    if (ch == '[') {
      // [\c]: one literal character.
      if (p + 3 < t.size() && t[p + 1] == '\\' && t[p + 3] == ']') {
        out.push_back(t[p + 2]);
        p += 4;
        continue;
      }
      size_t save = p;
      ++p;
      bool innerEmpty = false;
      std::string inner = expand(t, p, ']', c, &innerEmpty);
      if (p >= t.size()) {
        out += t.substr(save);  // no closing bracket: the text stays
        return out;
      }
      ++p;  // past ']'
      out += resolve(inner, c, empty);
      continue;
    }
    if (ch == '{' && stop != ']') {
      size_t close = t.find('}', p);
      if (close == std::string_view::npos) {
        out += t.substr(p);
        p = t.size();
        return out;
      }
      std::string_view group = t.substr(p + 1, close - p - 1);
      if (group.find('[') == std::string_view::npos) {
        out += t.substr(p, close - p + 1);  // a group without references stays as written
      } else {
        size_t gp = 0;
        bool groupEmpty = false;
        std::string g = expand(group, gp, '\0', c, &groupEmpty);
        if (!groupEmpty) out += g;
      }
      p = close + 1;
      continue;
    }
    out.push_back(ch);
    ++p;
  }
  return out;
}

}  // namespace

std::string formatText(std::string_view text, const FormatContext& context) {
  size_t p = 0;
  bool empty = false;
  std::string out;
  while (p < text.size()) {
    out += expand(text, p, '\0', context, &empty);
    if (p < text.size()) out.push_back(text[p++]);  // a stray NUL in the input
  }
  return out;
}

}  // namespace platform::msi
