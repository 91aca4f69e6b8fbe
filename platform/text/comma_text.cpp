#include "platform/text/comma_text.h"

namespace platform::text {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string QuotedStr(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  for (char c : s) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

std::string ToDelimitedText(const std::vector<std::string>& items, char delimiter, char quote) {
  if (items.size() == 1 && items[0].empty()) return std::string(2, quote);
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += delimiter;
    const std::string& s = items[i];
    bool needsQuotes = false;
    for (char c : s)
      if (IsBlank(c) || c == quote || c == delimiter) {
        needsQuotes = true;
        break;
      }
    if (needsQuotes)
      out += QuotedStr(s, quote);
    else
      out += s;
  }
  return out;
}

std::vector<std::string> FromDelimitedText(std::string_view text, char delimiter, char quote) {
  std::vector<std::string> items;
  const std::size_t n = text.size();
  std::size_t p = 0;
  auto skipBlanks = [&] {
    while (p < n && IsBlank(text[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string item;
    if (text[p] == quote) {
      ++p;
      while (p < n) {
        if (text[p] == quote) {
          if (p + 1 < n && text[p + 1] == quote) {
            item += quote;
            p += 2;
            continue;
          }
          ++p;  // closing quote
          break;
        }
        item += text[p++];
      }
      // An unterminated quote keeps everything up to the end of the text.
    } else {
      const std::size_t start = p;
      while (p < n && !IsBlank(text[p]) && text[p] != delimiter) ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    skipBlanks();
    if (p < n && text[p] == delimiter) {
      if (p + 1 == n) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  return items;
}

std::string ToCommaText(const std::vector<std::string>& items) { return ToDelimitedText(items, ',', '"'); }

std::vector<std::string> FromCommaText(std::string_view text) { return FromDelimitedText(text, ',', '"'); }

}  // namespace platform::text
