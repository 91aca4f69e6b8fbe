// Rich Text Format for the readme and licence texts: a converter of our own that reads the RTF subset word
// processors write for such texts (paragraphs, line breaks, tabs, bold, italic, underline, strike-through, font
// size, text colour, paragraph alignment, \'hh and \uN characters) and gives the text two ways: HTML for the
// rich-edit peer and plain text for the model's Lines. Destinations that hold no visible text (font, colour and
// style tables, document information, pictures, every \* destination) are skipped. No Qt here.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::qt {

// The data is not RTF ("{\rtf" missing).
class RtfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RtfText {
  std::string html;                // UTF-8, a complete HTML document
  std::vector<std::string> lines;  // plain text, Windows-1252, one entry per paragraph or line break
};

// True when the bytes start (after blanks) with "{\rtf".
bool LooksLikeRtf(std::string_view data);
// Converts RTF; throws RtfError when the data is not RTF. Like word processors it reads damaged files as far
// as it can: closing braces missing at the end are supplied, text after the outermost group is ignored.
RtfText ConvertRtf(std::string_view rtf);

}  // namespace platform::ui::qt
