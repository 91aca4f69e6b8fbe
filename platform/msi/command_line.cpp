#include "platform/msi/command_line.h"

namespace platform::msi {
namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::optional<PropertyList> parsePropertyCommandLine(std::string_view s) {
  PropertyList out;
  size_t p = 0;
  for (;;) {
    while (p < s.size() && blank(s[p])) ++p;
    if (p >= s.size()) break;
    size_t nameStart = p;
    while (p < s.size() && s[p] != '=' && !blank(s[p]) && s[p] != '"') ++p;
    if (p >= s.size() || s[p] != '=' || p == nameStart) return std::nullopt;
    std::string name(s.substr(nameStart, p - nameStart));
    ++p;
    std::string value;
    bool quoted = false;
    while (p < s.size()) {
      char c = s[p];
      if (c == '"') {
        if (quoted && p + 1 < s.size() && s[p + 1] == '"') {
          value.push_back('"');
          p += 2;
          continue;
        }
        quoted = !quoted;
        ++p;
        continue;
      }
      if (!quoted && blank(c)) break;
      value.push_back(c);
      ++p;
    }
    if (quoted) return std::nullopt;
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

std::string formatPropertyCommandLine(const PropertyList& properties) {
  std::string out;
  for (const auto& [name, value] : properties) {
    if (!out.empty()) out.push_back(' ');
    out += name + "=\"";
    for (char c : value) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

}  // namespace platform::msi
