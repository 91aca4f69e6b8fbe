#include "platform/text/ansi_codepage.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(AnsiCodepage, HighHalfMapsAsWindows) {
  struct Case {
    unsigned char byte;
    char16_t unicode;
  } cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090},
               {0x92, 0x2019}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiCharToUnicode(c.byte), c.unicode) << int(c.byte);
    EXPECT_EQ(UnicodeToAnsiChar(c.unicode), c.byte) << int(c.byte);
  }
  EXPECT_EQ(UnicodeToAnsiChar(0x0080), std::nullopt);  // C1 control with no byte of its own
  EXPECT_EQ(UnicodeToAnsiChar(0x0100), std::nullopt);
}

TEST(AnsiCodepage, EveryByteRoundTripsThroughUtf8AndUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = AnsiToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8ToAnsi(utf8), all);
  EXPECT_EQ(TryUtf8ToAnsi(utf8), all);
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all)), all);
  EXPECT_EQ(Utf16LeBytesToAnsi(AnsiToUtf16LeBytes(all)), all);
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(utf8)), utf8);
}

// ASCII runs are copied in words of eight: a byte above 0x7F at any place of a run, or none, reads as the
// UTF-16 road reads it.
TEST(AnsiCodepage, NonAsciiBytesAtEveryPlaceOfALongRun) {
  for (std::size_t length = 0; length <= 40; ++length)
    for (std::size_t at = 0; at <= length; ++at) {
      std::string text(length, 'a');
      if (at < length) text[at] = '\x80';
      if (length > 20) text[length - 1] = '\xE9';
      EXPECT_EQ(AnsiToUtf8(text), Utf16ToUtf8(AnsiToUtf16(text))) << length << " " << at;
    }
}

TEST(AnsiCodepage, KnownEncodings) {
  EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(AnsiToUtf16LeBytes("A\x80"), std::string("A\0\xAC\x20", 4));
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
}

TEST(AnsiCodepage, UnmappableAndMalformedInput) {
  struct Case {
    std::string utf8, ansi;
  } cases[] = {
      {"\xC4\x80", "?"},                 // U+0100: no best fit
      {"\xF0\x9F\x98\x80x", "?x"},       // one '?' per code point
      {"a\xE2\x82z", "a?z"},             // truncated sequence
      {"\x80\x80", "??"},                // stray continuation bytes
      {"\xC0\xAF", "??"},                // overlong '/'
      {"\xED\xA0\x80", "???"},           // encoded surrogate
      {"\xF4\x90\x80\x80", "????"},      // above U+10FFFF
      {"\xE2\x82", "?"},                 // truncated at the end
      {"\xEF\xBF\xBD", "?"},             // U+FFFD itself
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(TryUtf8ToAnsi(c.utf8), std::nullopt) << c.utf8;
  }
  EXPECT_FALSE(IsValidUtf8("a\xE2\x82z"));
  EXPECT_FALSE(IsValidUtf8("\xF0\x9F\x98"));
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));
  EXPECT_EQ(Utf8ToUtf16("a\xE2\x82z"), (std::u16string{u'a', 0xFFFD, u'z'}));
  // Unpaired surrogates and an odd trailing byte.
  EXPECT_EQ(Utf16ToAnsi(std::u16string{0xD800, u'a', 0xDC00}), "?a?");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16LeBytesToAnsi(std::string("A\0B", 3)), "A?");
}

}  // namespace
}  // namespace platform::text
