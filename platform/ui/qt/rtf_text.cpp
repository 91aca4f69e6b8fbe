#include "platform/ui/qt/rtf_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "platform/text/ansi_codepage.h"

namespace platform::ui::qt {

namespace {

struct CharFormat {
  bool bold = false, italic = false, underline = false, strike = false;
  int half_points = 24;
  int color = 0;
  bool operator==(const CharFormat&) const = default;
};

struct State {
  CharFormat format;
  char align = 'l';
  int uc = 1;        // characters that follow \uN as its fallback
  bool skip = false;  // inside a destination without visible text
  bool colortbl = false;
};

struct Run {
  CharFormat format;
  std::string text;  // UTF-8
};

struct Paragraph {
  char align = 'l';
  std::vector<Run> runs;  // a run with text "\n" is a line break
};

struct Color {
  int r = -1, g = -1, b = -1;  // -1: automatic
};

const std::set<std::string, std::less<>> kSkippedDestinations = {
    "fonttbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf", "footer",
    "footerl", "footerr", "footerf", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
    "themedata", "colorschememapping", "latentstyles", "datastore", "filetbl", "revtbl", "footnote",
    "field_inst", "fldinst", "bkmkstart", "bkmkend", "shp", "nonshppict", "mmathPr", "pgdsctbl"};

void escape_html(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

class Reader {
 public:
  explicit Reader(std::string_view rtf) : in_(rtf) {}

  RtfText run() {
    std::size_t i = in_.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos || in_.substr(i, 5) != "{\\rtf") throw RtfError("the text is not RTF");
    pos_ = i;
    std::vector<State> stack;
    State st;
    int depth = 0;
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        stack.push_back(st);
        st.colortbl = false;
        ++depth;
        // "{\*\dest" groups hold nothing visible when the reader does not know them.
        if (in_.substr(pos_, 2) == "\\*") st.skip = true;
      } else if (c == '}') {
        ++pos_;
        if (stack.empty()) break;
        st = stack.back();
        stack.pop_back();
        if (--depth == 0) break;  // the end of the document group
      } else if (c == '\\') {
        control(st);
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        if (st.colortbl) {
          if (c == ';') finish_color();
        } else if (!st.skip) {
          if (skip_fallback_ > 0) {
            --skip_fallback_;
          } else {
            std::string u = platform::text::AnsiToUtf8(std::string_view(&c, 1));
            text(st, u);
          }
        }
      }
    }
    if (!current_.runs.empty()) paragraphs_.push_back(current_);
    return finish();
  }

 private:
  void control(State& st) {
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) return;
    char c = in_[pos_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      if (st.skip || st.colortbl) {
        if (c == '\'') pos_ = std::min(in_.size(), pos_ + 2);
        return;
      }
      switch (c) {
        case '\\': case '{': case '}': literal(st, std::string(1, c)); break;
        case '~': literal(st, "\u00A0"); break;
        case '_': literal(st, "\u2011"); break;
        case '-': break;  // optional hyphen
        case '*': break;  // handled where the group opened
        case '\r': case '\n': paragraph(st); break;  // a backslash before a line end is \par
        case '\'': {
          if (pos_ + 2 <= in_.size()) {
            char hex[3] = {in_[pos_], in_[pos_ + 1], 0};
            char* end = nullptr;
            long v = std::strtol(hex, &end, 16);
            pos_ += 2;
            if (end == hex + 2) {
              char b = static_cast<char>(v);
              literal(st, platform::text::AnsiToUtf8(std::string_view(&b, 1)));
            }
          }
          break;
        }
        default: break;
      }
      return;
    }
    std::size_t start = pos_;
    while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) ++pos_;
    std::string word(in_.substr(start, pos_ - start));
    bool has_param = false;
    long param = 0;
    std::size_t num = pos_;
    if (pos_ < in_.size() && (in_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(in_[pos_])))) {
      ++pos_;
      while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) ++pos_;
      std::string digits(in_.substr(num, pos_ - num));
      if (digits != "-") {
        has_param = true;
        param = std::strtol(digits.c_str(), nullptr, 10);
      }
    }
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter blank belongs to the word

    if (st.colortbl) {
      if (word == "red") color_.r = static_cast<int>(param);
      else if (word == "green") color_.g = static_cast<int>(param);
      else if (word == "blue") color_.b = static_cast<int>(param);
      return;
    }
    if (word == "colortbl") {
      st.colortbl = true;
      st.skip = true;
      return;
    }
    if (kSkippedDestinations.count(word)) {
      st.skip = true;
      return;
    }
    if (st.skip) return;
    bool on = !has_param || param != 0;
    if (word == "par") paragraph(st);
    else if (word == "line") line_break(st);
    else if (word == "tab") literal(st, "\t");
    else if (word == "b") st.format.bold = on;
    else if (word == "i") st.format.italic = on;
    else if (word == "ul") st.format.underline = on;
    else if (word == "ulnone") st.format.underline = false;
    else if (word == "strike") st.format.strike = on;
    else if (word == "fs") st.format.half_points = has_param && param > 0 ? static_cast<int>(param) : 24;
    else if (word == "cf") st.format.color = static_cast<int>(param);
    else if (word == "plain") st.format = CharFormat{};
    else if (word == "pard") st.align = 'l';
    else if (word == "ql") st.align = 'l';
    else if (word == "qc") st.align = 'c';
    else if (word == "qr") st.align = 'r';
    else if (word == "qj") st.align = 'j';
    else if (word == "uc") st.uc = has_param && param >= 0 ? static_cast<int>(param) : 1;
    else if (word == "u" && has_param) {
      long v = param < 0 ? param + 65536 : param;
      literal(st, platform::text::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(v))));
      skip_fallback_ = st.uc;
    } else if (word == "emdash") literal(st, "\u2014");
    else if (word == "endash") literal(st, "\u2013");
    else if (word == "bullet") literal(st, "\u2022");
    else if (word == "lquote") literal(st, "\u2018");
    else if (word == "rquote") literal(st, "\u2019");
    else if (word == "ldblquote") literal(st, "\u201C");
    else if (word == "rdblquote") literal(st, "\u201D");
  }

  // A character given by a control symbol: it still counts against a pending \uN fallback.
  void literal(State& st, const std::string& utf8) {
    if (skip_fallback_ > 0) {
      --skip_fallback_;
      return;
    }
    text(st, utf8);
  }

  void text(State& st, const std::string& utf8) {
    current_.align = st.align;
    if (current_.runs.empty() || !(current_.runs.back().format == st.format) || current_.runs.back().text == "\n")
      current_.runs.push_back(Run{st.format, ""});
    current_.runs.back().text += utf8;
  }

  void line_break(State& st) {
    skip_fallback_ = 0;
    current_.align = st.align;
    current_.runs.push_back(Run{st.format, "\n"});
  }

  void paragraph(State& st) {
    skip_fallback_ = 0;
    if (current_.runs.empty()) current_.align = st.align;
    paragraphs_.push_back(std::move(current_));
    current_ = Paragraph{};
  }

  void finish_color() {
    colors_.push_back(color_);
    color_ = Color{};
  }

  RtfText finish() {
    RtfText out;
    out.html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>";
    for (const Paragraph& p : paragraphs_) {
      std::string line;
      out.html += "<p style=\"margin:0; white-space:pre-wrap;";
      if (p.align == 'c') out.html += " text-align:center;";
      else if (p.align == 'r') out.html += " text-align:right;";
      else if (p.align == 'j') out.html += " text-align:justify;";
      out.html += "\">";
      if (p.runs.empty()) out.html += "&nbsp;";
      for (const Run& r : p.runs) {
        if (r.text == "\n") {
          out.html += "<br>";
          out.lines.push_back(platform::text::Utf8ToAnsi(line));
          line.clear();
          continue;
        }
        line += r.text;
        std::string style;
        if (r.format.bold) style += "font-weight:bold;";
        if (r.format.italic) style += "font-style:italic;";
        if (r.format.underline || r.format.strike) {
          style += "text-decoration:";
          if (r.format.underline) style += " underline";
          if (r.format.strike) style += " line-through";
          style += ";";
        }
        if (r.format.half_points != 24) {
          style += "font-size:" + std::to_string(r.format.half_points / 2);
          if (r.format.half_points % 2) style += ".5";
          style += "pt;";
        }
        if (r.format.color > 0 && static_cast<std::size_t>(r.format.color) < colors_.size()) {
          const Color& c = colors_[static_cast<std::size_t>(r.format.color)];
          if (c.r >= 0 || c.g >= 0 || c.b >= 0) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "#%02x%02x%02x", std::max(c.r, 0) & 0xFF, std::max(c.g, 0) & 0xFF,
                          std::max(c.b, 0) & 0xFF);
            style += "color:";
            style += buf;
            style += ";";
          }
        }
        if (style.empty()) {
          escape_html(out.html, r.text);
        } else {
          out.html += "<span style=\"" + style + "\">";
          escape_html(out.html, r.text);
          out.html += "</span>";
        }
      }
      out.html += "</p>";
      out.lines.push_back(platform::text::Utf8ToAnsi(line));
    }
    out.html += "</body></html>";
    return out;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  int skip_fallback_ = 0;
  Paragraph current_;
  std::vector<Paragraph> paragraphs_;
  std::vector<Color> colors_;
  Color color_;
};

}  // namespace

bool LooksLikeRtf(std::string_view data) {
  std::size_t i = data.find_first_not_of(" \t\r\n");
  return i != std::string_view::npos && data.substr(i, 5) == "{\\rtf";
}

RtfText ConvertRtf(std::string_view rtf) { return Reader(rtf).run(); }

}  // namespace platform::ui::qt
