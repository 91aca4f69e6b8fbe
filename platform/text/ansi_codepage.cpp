#include "platform/text/ansi_codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace platform::text {
namespace {

// Characters of 0x80-0x9F; the rest of the code page is Latin-1 (byte value = code point).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at `i` and advances `i`; malformed input yields U+FFFD for its maximal subpart.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i++]);
  if (b0 < 0x80) return b0;
  int need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < need; ++k) {
    if (i >= s.size()) return kReplacement;
    const auto b = static_cast<unsigned char>(s[i]);
    if (k == 0 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return kReplacement;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point of UTF-16 at `i`; an unpaired surrogate yields U+FFFD.
char32_t DecodeUtf16(std::u16string_view s, std::size_t& i) {
  const char32_t u = s[i++];
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
    return 0x10000 + ((u - 0xD800) << 10) + (s[i++] - 0xDC00);
  return kReplacement;
}

void EncodeUtf16(char32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// The reverse table, built once: index = code point for the ones below U+2200, 0 = none (0x00 maps itself).
struct ReverseTable {
  std::array<unsigned char, 0x2200> map{};
  std::array<bool, 0x2200> has{};
  ReverseTable() {
    for (int b = 0; b < 256; ++b) {
      const char16_t u = AnsiCharToUnicode(static_cast<unsigned char>(b));
      map[u] = static_cast<unsigned char>(b);
      has[u] = true;
    }
  }
};
const ReverseTable& Reverse() {
  static const ReverseTable table;
  return table;
}

char AnsiOrQuestion(char32_t cp) {
  const auto b = UnicodeToAnsiChar(cp);
  return static_cast<char>(b ? *b : '?');
}

}  // namespace

char16_t AnsiCharToUnicode(unsigned char c) {
  return (c >= 0x80 && c <= 0x9F) ? kHigh[c - 0x80] : static_cast<char16_t>(c);
}

std::optional<unsigned char> UnicodeToAnsiChar(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  const auto& r = Reverse();
  if (cp < r.map.size() && r.has[cp]) return r.map[cp];
  return std::nullopt;
}

std::string AnsiToUtf8(std::string_view ansi) {
  // Each byte's UTF-8 form, built once.
  struct Utf8Table {
    std::array<std::array<char, 3>, 256> bytes{};
    std::array<unsigned char, 256> size{};
    Utf8Table() {
      for (int b = 0; b < 256; ++b) {
        std::string enc;
        EncodeUtf8(AnsiCharToUnicode(static_cast<unsigned char>(b)), enc);
        size[b] = static_cast<unsigned char>(enc.size());
        for (std::size_t k = 0; k < enc.size(); ++k) bytes[b][k] = enc[k];
      }
    }
  };
  static const Utf8Table table;
  // Runs of ASCII bytes (found eight at a time) are copied as they are; room for the text as it is is
  // reserved, and other bytes grow it.
  std::string out;
  out.reserve(ansi.size());
  const char* p = ansi.data();
  const std::size_t n = ansi.size();
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    for (std::uint64_t word; j + 8 <= n; j += 8) {
      std::memcpy(&word, p + j, 8);
      if (word & 0x8080808080808080ull) break;
    }
    while (j < n && static_cast<unsigned char>(p[j]) < 0x80) ++j;
    out.append(p + i, j - i);
    if (j == n) break;
    const auto b = static_cast<unsigned char>(p[j]);
    out.append(table.bytes[b].data(), table.size[b]);
    i = j + 1;
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out(utf8.size(), '\0');
  char* o = out.data();
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      *o++ = static_cast<char>(b);
      ++i;
    } else if (b == 0xC2 || b == 0xC3) {
      // U+0080..U+00FF: the Latin-1 half, the most common case.
      if (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
        const char32_t cp = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
        *o++ = cp >= 0xA0 ? static_cast<char>(cp) : AnsiOrQuestion(cp);
        i += 2;
      } else {
        *o++ = AnsiOrQuestion(DecodeUtf8(utf8, i));
      }
    } else {
      *o++ = AnsiOrQuestion(DecodeUtf8(utf8, i));
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::optional<std::string> TryUtf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // Malformed input decodes as U+FFFD, which has no Windows-1252 form, so it is rejected here too.
    const char32_t cp = DecodeUtf8(utf8, i);
    const auto b = UnicodeToAnsiChar(cp);
    if (!b) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char c : ansi) out += AnsiCharToUnicode(static_cast<unsigned char>(c));
  return out;
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) out += AnsiOrQuestion(DecodeUtf16(utf16, i));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) EncodeUtf16(DecodeUtf8(utf8, i), out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size();) EncodeUtf8(DecodeUtf16(utf16, i), out);
  return out;
}

std::string Utf16ToLeBytes(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (char16_t u : utf16) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::u16string LeBytesToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2 + 1);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2)
    out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
  if (i < bytes.size()) out += static_cast<char16_t>(kReplacement);
  return out;
}

std::string AnsiToUtf16LeBytes(std::string_view ansi) { return Utf16ToLeBytes(AnsiToUtf16(ansi)); }

std::string Utf16LeBytesToAnsi(std::string_view bytes) { return Utf16ToAnsi(LeBytesToUtf16(bytes)); }

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t start = i;
    if (DecodeUtf8(bytes, i) == kReplacement) {
      // Only a genuine EF BF BD is a valid U+FFFD.
      if (i - start != 3) return false;
      if (bytes.substr(start, 3) != "\xEF\xBF\xBD") return false;
    }
  }
  return true;
}

}  // namespace platform::text
