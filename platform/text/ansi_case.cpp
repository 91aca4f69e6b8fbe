#include "platform/text/ansi_case.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace platform::text {
namespace {

using Table = std::array<unsigned char, 256>;

Table MakeUpper() {
  Table t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) t[c] = static_cast<unsigned char>(c - 32);
  t[0x9A] = 0x8A;
  t[0x9C] = 0x8C;
  t[0x9E] = 0x8E;
  t[0xFF] = 0x9F;
  return t;
}

Table MakeLower() {
  Table t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
  const Table up = MakeUpper();
  for (int c = 0; c < 256; ++c)
    if (up[c] != c) t[up[c]] = static_cast<unsigned char>(c);
  return t;
}

const Table kUpper = MakeUpper();
const Table kLower = MakeLower();

unsigned char AsciiUp(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

int Sign(int v) { return (v > 0) - (v < 0); }

// ---- linguistic order -------------------------------------------------------------------------------------

// Sort weights of one byte. primary 0 = ignored until the last level; expand = a second primary weight (ligatures).
struct Weight {
  std::uint32_t primary = 0;
  std::uint32_t expand = 0;
  std::uint8_t accent = 0;
  std::uint8_t upper = 0;
};

constexpr std::uint32_t kSymbol = 0x10000, kDigit = 0x20000, kLetter = 0x30000;

std::uint32_t LetterWeight(char base) { return kLetter + static_cast<std::uint32_t>(base - 'a') * 4; }

std::array<Weight, 256> MakeWeights() {
  std::array<Weight, 256> w{};
  for (int c = 0; c < 256; ++c) w[c].primary = kSymbol + c;  // symbols: by code value
  // Ignored at the first levels: controls, the undefined bytes, soft hyphen, hyphen-minus and apostrophe.
  for (int c = 0; c < 0x20; ++c) w[c].primary = 0;
  for (int c : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0xAD, 0x2D, 0x27}) w[c].primary = 0;
  for (int c = '0'; c <= '9'; ++c) w[c].primary = kDigit + (c - '0');
  w[0xB9] = {kDigit + 1, 0, 11, 0};
  w[0xB2] = {kDigit + 2, 0, 11, 0};
  w[0xB3] = {kDigit + 3, 0, 11, 0};
  for (int c = 'a'; c <= 'z'; ++c) {
    w[c].primary = LetterWeight(static_cast<char>(c));
    w[c - 32] = w[c];
    w[c - 32].upper = 1;
  }
  // 0xE0-0xFF: base letter and accent (1 acute, 2 grave, 3 circumflex, 4 tilde, 5 diaeresis, 6 ring,
  // 7 cedilla, 8 caron, 9 stroke, 10 other); '*' marks the bytes handled below.
  const char* base = "aaaaaa*ceeeeiiiidnooooo*ouuuuy**y";
  const std::uint8_t accent[] = {2, 1, 3, 4, 5, 6, 0, 7, 2, 1, 3, 5, 2, 1, 3, 5, 9,
                                 4, 2, 1, 3, 4, 5, 0, 9, 2, 1, 3, 5, 1, 0, 0, 5};
  for (int i = 0; i < 32; ++i) {
    const int lower = 0xE0 + i;
    if (base[i] == '*') continue;
    w[lower] = {LetterWeight(base[i]), 0, accent[i], 0};
    w[lower - 32] = w[lower];
    w[lower - 32].upper = 1;
  }
  w[0xFF] = {LetterWeight('y'), 0, 5, 0};
  w[0x9F] = {LetterWeight('y'), 0, 5, 1};
  const std::uint32_t thorn = LetterWeight('z') + 4, mu = thorn + 4;
  w[0xFE] = {thorn, 0, 0, 0};
  w[0xDE] = {thorn, 0, 0, 1};
  w[0xB5] = {mu, 0, 0, 0};
  w[0xE6] = {LetterWeight('a'), LetterWeight('e'), 10, 0};
  w[0xC6] = {LetterWeight('a'), LetterWeight('e'), 10, 1};
  w[0x9C] = {LetterWeight('o'), LetterWeight('e'), 10, 0};
  w[0x8C] = {LetterWeight('o'), LetterWeight('e'), 10, 1};
  w[0xDF] = {LetterWeight('s'), LetterWeight('s'), 10, 0};
  w[0x9A] = {LetterWeight('s'), 0, 8, 0};
  w[0x8A] = {LetterWeight('s'), 0, 8, 1};
  w[0x9E] = {LetterWeight('z'), 0, 8, 0};
  w[0x8E] = {LetterWeight('z'), 0, 8, 1};
  w[0x83] = {LetterWeight('f'), 0, 10, 0};
  w[0xAA] = {LetterWeight('a'), 0, 11, 0};
  w[0xBA] = {LetterWeight('o'), 0, 11, 0};
  return w;
}

const std::array<Weight, 256> kWeights = MakeWeights();

// Walks the first-level weights of a string: ignored characters skipped, ligatures giving two weights.
class PrimaryWalk {
 public:
  explicit PrimaryWalk(std::string_view s) : s_(s) {}
  // The next weight, 0 at the end.
  std::uint32_t next() {
    if (pending_) return std::exchange(pending_, 0);
    while (i_ < s_.size()) {
      const Weight& w = kWeights[static_cast<unsigned char>(s_[i_++])];
      if (w.primary == 0) continue;
      pending_ = w.expand;
      return w.primary;
    }
    return 0;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  std::uint32_t pending_ = 0;
};

// Compares one per-character property of the characters that are not ignored (or, with `ignored`, the
// ignored characters themselves).
template <typename Get>
int CompareLevel(std::string_view a, std::string_view b, bool ignored, Get get) {
  std::size_t i = 0, j = 0;
  while (true) {
    while (i < a.size() && (kWeights[static_cast<unsigned char>(a[i])].primary == 0) != ignored) ++i;
    while (j < b.size() && (kWeights[static_cast<unsigned char>(b[j])].primary == 0) != ignored) ++j;
    if (i == a.size() || j == b.size()) return (i < a.size()) - (j < b.size());
    const int x = get(static_cast<unsigned char>(a[i++])), y = get(static_cast<unsigned char>(b[j++]));
    if (x != y) return x < y ? -1 : 1;
  }
}

int Linguistic(std::string_view a, std::string_view b, bool ignoreCase) {
  PrimaryWalk wa(a), wb(b);
  while (true) {
    const std::uint32_t x = wa.next(), y = wb.next();
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  if (int r = CompareLevel(a, b, false, [](unsigned char c) { return int{kWeights[c].accent}; })) return r;
  if (!ignoreCase)
    if (int r = CompareLevel(a, b, false, [](unsigned char c) { return int{kWeights[c].upper}; })) return r;
  if (int r = CompareLevel(a, b, true, [](unsigned char c) { return int{c}; })) return r;
  // Last resort so that only equal strings compare equal.
  if (ignoreCase) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const unsigned char x = kUpper[static_cast<unsigned char>(a[i])], y = kUpper[static_cast<unsigned char>(b[i])];
      if (x != y) return x < y ? -1 : 1;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
  }
  return Sign(a.compare(b));
}

}  // namespace

int CompareStr(std::string_view a, std::string_view b) { return Sign(a.compare(b)); }

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = AsciiUp(static_cast<unsigned char>(a[i])), cb = AsciiUp(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(AsciiUp(static_cast<unsigned char>(c)));
  return out;
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

char AnsiUpperChar(char c) { return static_cast<char>(kUpper[static_cast<unsigned char>(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(kLower[static_cast<unsigned char>(c)]); }

// The tables are read directly: the exported one-byte functions may be interposed, so a call to them is not
// inlined and would cost a call per byte.
std::string AnsiUpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(kUpper[static_cast<unsigned char>(c)]);
  return out;
}

std::string AnsiLowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(kLower[static_cast<unsigned char>(c)]);
  return out;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (kUpper[static_cast<unsigned char>(a[i])] != kUpper[static_cast<unsigned char>(b[i])]) return false;
  return true;
}

int AnsiCompareText(std::string_view a, std::string_view b) { return Linguistic(a, b, true); }
int AnsiCompareStr(std::string_view a, std::string_view b) { return Linguistic(a, b, false); }

}  // namespace platform::text
