#include "platform/text/string_utils.h"

#include "platform/text/ansi_case.h"

namespace platform::text {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

char Fold(char c, CaseMode mode) {
  switch (mode) {
    case CaseMode::Exact:
      return c;
    case CaseMode::IgnoreAscii:
      return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    case CaseMode::IgnoreAnsi:
      return AnsiUpperChar(c);
  }
  return c;
}

}  // namespace

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::size_t Find(std::string_view s, std::string_view sub, std::size_t from, CaseMode mode) {
  if (sub.empty() || sub.size() > s.size()) return std::string_view::npos;
  if (mode == CaseMode::Exact) return s.find(sub, from);
  const char first = Fold(sub[0], mode);
  for (std::size_t i = from; i + sub.size() <= s.size(); ++i) {
    if (Fold(s[i], mode) != first) continue;
    std::size_t k = 1;
    while (k < sub.size() && Fold(s[i + k], mode) == Fold(sub[k], mode)) ++k;
    if (k == sub.size()) return i;
  }
  return std::string_view::npos;
}

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, bool replaceAll,
                          CaseMode mode) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = Find(s, from, pos, mode);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
    if (!replaceAll) break;
  }
  out.append(s.substr(pos));
  return out;
}

std::string ExtractFilePath(std::string_view path) {
  const auto at = path.find_last_of("\\:");
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string ExtractFileName(std::string_view path) {
  const auto at = path.find_last_of("\\:");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string IncludeTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() != '\\') result += '\\';
  return result;
}

std::string ExcludeTrailingBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

}  // namespace platform::text
