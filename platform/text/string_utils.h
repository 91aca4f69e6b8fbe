// Trimming, searching and replacing in Windows-1252 strings, by the class library's rules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// Trim removes characters <= ' ' (blanks and control characters) from both ends; the others from one end.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// How StringReplace finds the pattern.
enum class CaseMode {
  Exact,       // byte for byte
  IgnoreAscii, // A-Z/a-z fold (SameText rule)
  IgnoreAnsi,  // the code page 1252 case pairs fold (AnsiSameText rule, as rfIgnoreCase does)
};

// StringReplace: the first occurrence (or every one with replaceAll) of `from` replaced by `to`; replaced text
// is not searched again. An empty pattern replaces nothing.
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, bool replaceAll,
                          CaseMode mode = CaseMode::Exact);

// Position of `sub` in `s` from `from` on (0-based), or npos; an empty `sub` is never found, as Pos gives 0.
std::size_t Find(std::string_view s, std::string_view sub, std::size_t from = 0, CaseMode mode = CaseMode::Exact);

// File-name text of Windows paths (SysUtils): the text up to and including the last "\" or ":" and the rest; a
// trailing backslash added when missing (an empty path stays empty) or removed.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
std::string IncludeTrailingBackslash(std::string_view path);
std::string ExcludeTrailingBackslash(std::string_view path);

// The lines of a text: split at CR LF, LF or a lone CR; a line end at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace platform::text
