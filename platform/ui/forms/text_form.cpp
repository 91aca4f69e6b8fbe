#include "platform/ui/forms/text_form.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/text/ansi_codepage.h"
#include "platform/ui/forms/ident.h"

namespace platform::ui::forms {

namespace {

constexpr int kMaxDepth = 200;
constexpr std::size_t kLineLength = 64;    // characters of a string per line
constexpr std::size_t kBytesPerLine = 32;  // bytes of binary data per line (64 hex digits)
constexpr const char* kNewline = "\r\n";

bool ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  FormObject parse_root() {
    skip_ws();
    FormObject root = parse_object(0);
    skip_ws();
    if (pos_ < s_.size()) fail(pos_, "expected the end of the text after the root object's end");
    return root;
  }

 private:
  [[noreturn]] void fail(std::size_t at, const std::string& what) const {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < at && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    throw FormError("line " + std::to_string(line) + ", column " + std::to_string(col), what);
  }
  std::string found() const {
    if (pos_ >= s_.size()) return "the end of the text";
    char c = s_[pos_];
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "byte 0x%02X", static_cast<unsigned char>(c));
      return buf;
    }
    return std::string("'") + c + "'";
  }
  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
      ++pos_;
  }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void expect(char c, const char* context) {
    skip_ws();
    if (peek() != c) fail(pos_, std::string("expected '") + c + "' " + context + ", found " + found());
    ++pos_;
  }
  std::string ident(const char* what) {
    skip_ws();
    if (!ident_start(peek())) fail(pos_, std::string("expected ") + what + ", found " + found());
    std::size_t b = pos_;
    while (pos_ < s_.size() && ident_char(s_[pos_])) ++pos_;
    return std::string(s_.substr(b, pos_ - b));
  }
  std::string qualified(const char* what) {
    std::string r = ident(what);
    while (peek() == '.' && pos_ + 1 < s_.size() && ident_start(s_[pos_ + 1])) {
      ++pos_;
      r += '.';
      r += ident(what);
    }
    return r;
  }
  std::int64_t integer(const char* what) {
    skip_ws();
    std::size_t at = pos_;
    FormValue v = number();
    if (v.kind != FormValue::Kind::Integer) fail(at, std::string("expected an integer ") + what);
    return v.integer;
  }

  FormObject parse_object(int depth) {
    if (depth > kMaxDepth) fail(pos_, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    std::size_t at = pos_;
    std::string kw = ident("object, inherited or inline");
    FormObject obj;
    if (iequals(kw, "inherited")) obj.flags = ffInherited;
    else if (iequals(kw, "inline")) obj.flags = ffInline;
    else if (!iequals(kw, "object")) fail(at, "expected object, inherited or inline, found '" + kw + "'");
    std::string first = ident("an object name or class name");
    skip_ws();
    if (peek() == ':') {
      ++pos_;
      obj.name = std::move(first);
      obj.class_name = ident("a class name after ':'");
    } else {
      obj.class_name = std::move(first);
    }
    skip_ws();
    if (peek() == '[') {
      ++pos_;
      obj.child_pos = integer("as the child position");
      obj.flags |= ffChildPos;
      expect(']', "after the child position");
    }
    bool in_children = false;
    for (;;) {
      skip_ws();
      std::size_t item_at = pos_;
      std::string word = qualified("a property name, object or end");
      if (iequals(word, "end")) break;
      if (iequals(word, "object") || iequals(word, "inherited") || iequals(word, "inline")) {
        pos_ = item_at;
        obj.children.push_back(parse_object(depth + 1));
        in_children = true;
        continue;
      }
      if (in_children) fail(item_at, "expected object or end after a child object, found property '" + word + "'");
      expect('=', ("after the property name '" + word + "'").c_str());
      FormProperty p;
      p.name = std::move(word);
      p.value = value(depth + 1);
      obj.properties.push_back(std::move(p));
    }
    return obj;
  }

  std::vector<FormProperty> item_properties(int depth) {
    std::vector<FormProperty> props;
    for (;;) {
      std::string word = qualified("a property name or end");
      if (iequals(word, "end")) return props;
      expect('=', ("after the property name '" + word + "'").c_str());
      FormProperty p;
      p.name = std::move(word);
      p.value = value(depth + 1);
      props.push_back(std::move(p));
    }
  }

  FormValue value(int depth) {
    if (depth > kMaxDepth) fail(pos_, "values nested deeper than " + std::to_string(kMaxDepth) + " levels");
    skip_ws();
    char c = peek();
    if (c == '\'' || c == '#') return string_value();
    if (c == '-' || c == '+' || c == '$' || digit(c)) return number();
    if (c == '[') {
      ++pos_;
      std::vector<std::string> members;
      skip_ws();
      if (peek() == ']') {
        ++pos_;
        return FormValue::of_set({});
      }
      for (;;) {
        members.push_back(ident("a set member"));
        skip_ws();
        if (peek() == ']') {
          ++pos_;
          return FormValue::of_set(std::move(members));
        }
        expect(',', "or ']' in a set");
      }
    }
    if (c == '(') {
      ++pos_;
      std::vector<FormValue> items;
      for (;;) {
        skip_ws();
        if (peek() == ')') {
          ++pos_;
          return FormValue::of_list(std::move(items));
        }
        if (pos_ >= s_.size()) fail(pos_, "expected a list item or ')', found the end of the text");
        items.push_back(value(depth + 1));
      }
    }
    if (c == '{') {
      ++pos_;
      std::vector<std::uint8_t> bytes;
      for (;;) {
        skip_ws();
        if (peek() == '}') {
          ++pos_;
          return FormValue::of_binary(std::move(bytes));
        }
        int hi = hex_digit(peek());
        if (hi < 0) fail(pos_, "expected a hexadecimal digit or '}' in binary data, found " + found());
        ++pos_;
        int lo = hex_digit(peek());
        if (lo < 0) fail(pos_, "expected the second hexadecimal digit of a byte, found " + found());
        ++pos_;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
      }
    }
    if (c == '<') {
      ++pos_;
      FormValue v;
      v.kind = FormValue::Kind::Collection;
      for (;;) {
        skip_ws();
        if (peek() == '>') {
          ++pos_;
          return v;
        }
        std::size_t at = pos_;
        std::string word = ident("item or '>' in a collection");
        if (!iequals(word, "item")) fail(at, "expected item or '>' in a collection, found '" + word + "'");
        CollectionItem item;
        skip_ws();
        if (peek() == '[') {
          ++pos_;
          item.index = integer("as the item's order value");
          expect(']', "after the item's order value");
        }
        item.properties = item_properties(depth + 1);
        v.collection.push_back(std::move(item));
      }
    }
    if (ident_start(c)) {
      std::string word = qualified("a value");
      if (iequals(word, "True")) return FormValue::of_bool(true);
      if (iequals(word, "False")) return FormValue::of_bool(false);
      if (iequals(word, "nil")) return FormValue::nil();
      return FormValue::of_ident(std::move(word));
    }
    fail(pos_, "expected a value, found " + found());
  }

  FormValue number() {
    std::size_t at = pos_;
    bool neg = false;
    if (peek() == '-' || peek() == '+') {
      neg = peek() == '-';
      ++pos_;
    }
    if (peek() == '$') {
      ++pos_;
      std::size_t b = pos_;
      std::uint64_t v = 0;
      while (hex_digit(peek()) >= 0) {
        if (v > (std::numeric_limits<std::uint64_t>::max() >> 4)) fail(at, "hexadecimal number out of range");
        v = v * 16 + static_cast<std::uint64_t>(hex_digit(peek()));
        ++pos_;
      }
      if (pos_ == b) fail(pos_, "expected hexadecimal digits after '$', found " + found());
      auto sv = static_cast<std::int64_t>(v);
      return FormValue::of_integer(neg ? -sv : sv);
    }
    std::size_t b = pos_;
    while (digit(peek())) ++pos_;
    if (pos_ == b) fail(pos_, "expected digits, found " + found());
    bool is_float = false;
    if (peek() == '.' && pos_ + 1 < s_.size() && digit(s_[pos_ + 1])) {
      is_float = true;
      ++pos_;
      while (digit(peek())) ++pos_;
    }
    if (peek() == 'e' || peek() == 'E') {
      std::size_t save = pos_;
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      if (digit(peek())) {
        is_float = true;
        while (digit(peek())) ++pos_;
      } else {
        pos_ = save;
      }
    }
    std::string_view digits = s_.substr(b, pos_ - b);
    char suffix = ascii_lower(peek());
    bool has_suffix = suffix == 's' || suffix == 'c' || suffix == 'd' || suffix == 'f';
    if (has_suffix && pos_ + 1 < s_.size() && ident_char(s_[pos_ + 1])) has_suffix = false;
    if (!has_suffix && ident_char(peek())) fail(pos_, "unexpected " + found() + " after a number");
    if (has_suffix) ++pos_;
    std::string text = (neg ? "-" : "") + std::string(digits);
    if (!is_float && !has_suffix) {
      std::int64_t v = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      if (r.ec != std::errc() || r.ptr != text.data() + text.size()) fail(at, "integer out of range: " + text);
      return FormValue::of_integer(v);
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (!has_suffix) {
      long double x = 0;
      if (std::from_chars(first, last, x).ec != std::errc()) fail(at, "number out of range: " + text);
      return FormValue::of_extended(x);
    }
    if (suffix == 's') {
      float x = 0;
      if (std::from_chars(first, last, x).ec != std::errc()) fail(at, "number out of range: " + text);
      return FormValue::of_single(x);
    }
    if (suffix == 'c') return FormValue::of_currency_units(currency_units(at, text));
    double x = 0;
    if (std::from_chars(first, last, x).ec != std::errc()) fail(at, "number out of range: " + text);
    return suffix == 'd' ? FormValue::of_date(x) : FormValue::of_double(x);
  }

  // Exact decimal to units of 1/10000.
  std::int64_t currency_units(std::size_t at, const std::string& text) {
    std::size_t i = 0;
    bool neg = false;
    if (text[0] == '-') {
      neg = true;
      ++i;
    }
    if (text.find_first_of("eE") != std::string::npos) fail(at, "a currency value takes no exponent: " + text);
    __int128 units = 0;
    int frac = -1;
    for (; i < text.size(); ++i) {
      if (text[i] == '.') {
        frac = 0;
        continue;
      }
      if (frac >= 4) fail(at, "a currency value has at most four decimals: " + text);
      units = units * 10 + (text[i] - '0');
      if (frac >= 0) ++frac;
      if (units > static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) * 10) break;
    }
    for (int k = frac < 0 ? 0 : frac; k < 4; ++k) units *= 10;
    if (neg) units = -units;
    if (units > std::numeric_limits<std::int64_t>::max() || units < std::numeric_limits<std::int64_t>::min())
      fail(at, "currency value out of range: " + text);
    return static_cast<std::int64_t>(units);
  }

  FormValue string_value() {
    std::u16string units;  // UTF-16 code units; 8-bit strings use only 0..255
    bool raw_non_ascii = false;
    for (;;) {
      char c = peek();
      if (c == '\'') {
        std::size_t open = pos_++;
        for (;;) {
          if (pos_ >= s_.size() || s_[pos_] == '\r' || s_[pos_] == '\n')
            fail(open, "string not closed before the end of its line");
          char d = s_[pos_];
          if (d == '\'') {
            if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
              units += u'\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          if (static_cast<unsigned char>(d) >= 0x80) {
            // A run of non-ASCII bytes is UTF-8 text, which makes the whole string a UTF-8 string.
            std::size_t at = pos_;
            while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) >= 0x80) ++pos_;
            std::string_view run = s_.substr(at, pos_ - at);
            if (!platform::text::IsValidUtf8(run)) fail(at, "invalid UTF-8 in a string");
            units += platform::text::Utf8ToUtf16(run);
            raw_non_ascii = true;
            continue;
          }
          units += static_cast<char16_t>(static_cast<unsigned char>(d));
          ++pos_;
        }
      } else if (c == '#') {
        ++pos_;
        std::size_t at = pos_;
        std::uint32_t v = 0;
        if (peek() == '$') {
          ++pos_;
          if (hex_digit(peek()) < 0) fail(pos_, "expected hexadecimal digits after '#$', found " + found());
          while (hex_digit(peek()) >= 0) {
            v = v * 16 + static_cast<std::uint32_t>(hex_digit(peek()));
            ++pos_;
            if (v > 0xFFFF) fail(at, "character code above 65535");
          }
        } else {
          if (!digit(peek())) fail(pos_, "expected a character code after '#', found " + found());
          while (digit(peek())) {
            v = v * 10 + static_cast<std::uint32_t>(peek() - '0');
            ++pos_;
            if (v > 0xFFFF) fail(at, "character code above 65535");
          }
        }
        units += static_cast<char16_t>(v);
      } else {
        break;
      }
      // A '+' after a piece continues the string on the next line.
      std::size_t save = pos_;
      skip_ws();
      if (peek() == '+') {
        ++pos_;
        skip_ws();
        if (peek() != '\'' && peek() != '#') fail(pos_, "expected a string after '+', found " + found());
      } else if (peek() != '\'' && peek() != '#') {
        pos_ = save;
        break;
      } else if (save == pos_) {
        continue;  // adjacent pieces: 'a'#13'b'
      } else {
        pos_ = save;  // a string on the next line is the next list item
        break;
      }
    }
    if (raw_non_ascii) {
      for (std::size_t i = 0; i < units.size(); ++i) {
        bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ++i;
        else if (high || (units[i] >= 0xDC00 && units[i] <= 0xDFFF)) fail(pos_, "unpaired surrogate in a UTF-8 string");
      }
      return FormValue::of_utf8(platform::text::Utf16ToUtf8(units));
    }
    bool wide = false;
    for (char16_t u : units)
      if (u > 255) wide = true;
    if (wide) return FormValue::of_wide(std::move(units));
    std::string bytes;
    bytes.reserve(units.size());
    for (char16_t u : units) bytes += static_cast<char>(u);
    return FormValue::of_string(std::move(bytes));
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

class TextWriter {
 public:
  std::string out;

  void indent(int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }
  void newline(int level) {
    out += kNewline;
    indent(level);
  }

  void check_ident(const std::string& s, const char* what, bool dotted) {
    bool ok = !s.empty() && ident_start(s[0]);
    for (std::size_t i = 0; ok && i < s.size(); ++i) {
      if (s[i] == '.' && dotted && i + 1 < s.size() && ident_start(s[i + 1])) continue;
      if (!ident_char(s[i])) ok = false;
    }
    if (!ok) throw FormError("writing", std::string(what) + " \"" + s + "\" is no identifier");
  }

  // chars: bytes of an 8-bit string or UTF-16 code units of a wide or UTF-8 string; a UTF-8 string's
  // non-ASCII characters are written as they are, which marks the string as UTF-8 when read.
  void string(const std::vector<std::uint32_t>& chars, bool literal_non_ascii, int level) {
    std::size_t len = chars.size();
    if (len == 0) {
      out += "''";
      return;
    }
    int nested = level + 1;
    if (len > kLineLength) newline(nested);
    auto printable = [&](std::uint32_t c) { return c >= 32 && c != '\'' && (c < 128 || literal_non_ascii); };
    std::size_t i = 0, k = 0;
    while (i < len) {
      bool line_break = false;
      if (printable(chars[i])) {
        std::size_t j = i;
        do {
          ++i;
        } while (i < len && printable(chars[i]) && (i - k) < kLineLength);
        if (i - k >= kLineLength) {
          line_break = true;
          if (literal_non_ascii && i < len && chars[i] >= 0xDC00 && chars[i] <= 0xDFFF && i - 1 > j) --i;
        }
        out += '\'';
        if (literal_non_ascii) {
          std::u16string piece;
          for (std::size_t n = j; n < i; ++n) piece += static_cast<char16_t>(chars[n]);
          out += platform::text::Utf16ToUtf8(piece);
        } else {
          for (std::size_t n = j; n < i; ++n) out += static_cast<char>(chars[n]);
        }
        out += '\'';
      } else {
        out += '#';
        out += std::to_string(chars[i]);
        ++i;
        if (i - k >= kLineLength) line_break = true;
      }
      if (line_break && i < len) {
        out += " +";
        newline(nested);
        k = i;
      }
    }
  }

  template <typename T>
  void shortest(T x, const char* suffix, bool needs_point) {
    if (!std::isfinite(x)) throw FormError("writing", "a non-finite number cannot be written as text");
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    std::string s(buf, r.ptr);
    if (needs_point && s.find_first_of(".e") == std::string::npos) s += ".0";
    out += s;
    out += suffix;
  }

  void value(const FormValue& v, int level) {
    using K = FormValue::Kind;
    switch (v.kind) {
      case K::List:
        out += '(';
        for (const auto& i : v.items) {
          newline(level + 1);
          value(i, level + 1);
        }
        out += ')';
        return;
      case K::Integer: out += std::to_string(v.integer); return;
      case K::Extended: shortest(v.extended_value(), "", true); return;
      case K::Single: shortest(v.single, "s", false); return;
      case K::Double: shortest(v.real, "f", false); return;
      case K::Date: shortest(v.real, "d", false); return;
      case K::Currency: {
        std::int64_t u = v.integer;
        bool neg = u < 0;
        unsigned long long a = neg ? 0ULL - static_cast<unsigned long long>(u) : static_cast<unsigned long long>(u);
        std::string s = (neg ? "-" : "") + std::to_string(a / 10000);
        unsigned frac = static_cast<unsigned>(a % 10000);
        if (frac) {
          char buf[8];
          std::snprintf(buf, sizeof buf, ".%04u", frac);
          std::string f = buf;
          while (f.back() == '0') f.pop_back();
          s += f;
        }
        out += s + "c";
        return;
      }
      case K::String: {
        std::vector<std::uint32_t> chars(v.text.begin(), v.text.end());
        for (auto& c : chars) c &= 0xFF;
        string(chars, false, level);
        return;
      }
      case K::WString: string(std::vector<std::uint32_t>(v.wide.begin(), v.wide.end()), false, level); return;
      case K::UTF8String: {
        if (!platform::text::IsValidUtf8(v.text)) throw FormError("writing", "a UTF-8 string holds invalid UTF-8");
        std::u16string units = platform::text::Utf8ToUtf16(v.text);
        string(std::vector<std::uint32_t>(units.begin(), units.end()), true, level);
        return;
      }
      case K::Ident:
        check_ident(v.text, "identifier", true);
        out += v.text;
        return;
      case K::False: out += "False"; return;
      case K::True: out += "True"; return;
      case K::Nil: out += "nil"; return;
      case K::Set:
        out += '[';
        for (std::size_t i = 0; i < v.members.size(); ++i) {
          check_ident(v.members[i], "set member", false);
          if (i) out += ", ";
          out += v.members[i];
        }
        out += ']';
        return;
      case K::Binary: {
        static const char* hex = "0123456789ABCDEF";
        out += '{';
        for (std::size_t i = 0; i < v.bytes.size(); ++i) {
          if (i % kBytesPerLine == 0) newline(level + 1);
          out += hex[v.bytes[i] >> 4];
          out += hex[v.bytes[i] & 15];
        }
        out += '}';
        return;
      }
      case K::Collection:
        out += '<';
        for (const auto& item : v.collection) {
          newline(level + 1);
          out += "item";
          if (item.index) out += " [" + std::to_string(*item.index) + "]";
          for (const auto& p : item.properties) property(p, level + 2);
          newline(level + 1);
          out += "end";
        }
        out += '>';
        return;
    }
  }

  void property(const FormProperty& p, int level) {
    check_ident(p.name, "property name", true);
    newline(level);
    out += p.name;
    out += " = ";
    value(p.value, level);
  }

  void object(const FormObject& o, int level) {
    indent(level);
    out += (o.flags & ffInherited) ? "inherited " : (o.flags & ffInline) ? "inline " : "object ";
    check_ident(o.class_name, "class name", false);
    if (!o.name.empty()) {
      check_ident(o.name, "object name", false);
      out += o.name + ": ";
    }
    out += o.class_name;
    if (o.child_pos) out += " [" + std::to_string(*o.child_pos) + "]";
    for (const auto& p : o.properties) {
      out += kNewline;
      indent(level + 1);
      check_ident(p.name, "property name", true);
      out += p.name + " = ";
      value(p.value, level + 1);
    }
    out += kNewline;
    for (const auto& c : o.children) object(c, level + 1);
    indent(level);
    out += "end";
    out += kNewline;
  }
};

}  // namespace

FormObject parse_text_form(std::string_view text) { return Parser(text).parse_root(); }

std::string write_text_form(const FormObject& root) {
  TextWriter w;
  w.object(root, 0);
  return std::move(w.out);
}

}  // namespace platform::ui::forms
