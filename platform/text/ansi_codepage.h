// Windows-1252 ("ANSI") text and its conversions to UTF-8 and UTF-16LE, as Windows' code page 1252 maps them.
//
// Every byte 0x00-0xFF has a character: the five bytes Windows leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) map
// to the C1 controls U+0081 U+008D U+008F U+0090 U+009D and back. A character that Windows-1252 cannot spell
// becomes '?', as WideCharToMultiByte's default character; one '?' per code point (a surrogate pair gives one).
// Malformed UTF-8 never throws: each maximal ill-formed subsequence (stray continuation bytes, truncated
// sequences, overlong forms, encoded surrogates, values above U+10FFFF) decodes as one U+FFFD, which is what
// MultiByteToWideChar(CP_UTF8) does, and U+FFFD in turn becomes '?' in Windows-1252. Unpaired UTF-16 surrogates
// become U+FFFD in UTF-8 and '?' in Windows-1252.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

// The Unicode character of one Windows-1252 byte.
char16_t AnsiCharToUnicode(unsigned char c);
// The Windows-1252 byte of a character, or nullopt when code page 1252 has none.
std::optional<unsigned char> UnicodeToAnsiChar(char32_t cp);

// Windows-1252 <-> UTF-8.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
// Strict form: nullopt when the bytes are not UTF-8 or a character has no Windows-1252 form.
std::optional<std::string> TryUtf8ToAnsi(std::string_view utf8);

// Windows-1252 <-> UTF-16.
std::u16string AnsiToUtf16(std::string_view ansi);
std::string Utf16ToAnsi(std::u16string_view utf16);

// UTF-8 <-> UTF-16.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Raw little-endian UTF-16 bytes (no byte-order mark written or expected). An odd trailing byte decodes as
// U+FFFD.
std::string Utf16ToLeBytes(std::u16string_view utf16);
std::u16string LeBytesToUtf16(std::string_view bytes);
std::string AnsiToUtf16LeBytes(std::string_view ansi);
std::string Utf16LeBytesToAnsi(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace platform::text
