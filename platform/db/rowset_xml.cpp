#include "platform/db/rowset_xml.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

namespace platform::db {
namespace {

bool isNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isNameChar(unsigned char c) { return isNameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }

bool isXmlName(const std::string& name) {
  if (name.empty() || !isNameStart(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name)
    if (!isNameChar(c)) return false;
  // Names beginning with "xml" in any case are reserved.
  return !(name.size() >= 3 && std::tolower(static_cast<unsigned char>(name[0])) == 'x' &&
           std::tolower(static_cast<unsigned char>(name[1])) == 'm' &&
           std::tolower(static_cast<unsigned char>(name[2])) == 'l');
}

struct TypeText {
  const char* type;
  const char* dbtype;  // nullptr when the format gives none
  bool fixed;
};

TypeText typeText(DataTypeEnum t) {
  switch (t) {
    case adTinyInt: return {"i1", nullptr, true};
    case adUnsignedTinyInt: return {"ui1", nullptr, true};
    case adSmallInt: return {"i2", nullptr, true};
    case adInteger: return {"int", nullptr, true};
    case adBigInt: return {"i8", nullptr, true};
    case adSingle: return {"r4", nullptr, true};
    case adDouble: return {"float", nullptr, true};
    case adCurrency: return {"number", "currency", true};
    case adDecimal: return {"number", "decimal", true};
    case adNumeric: return {"number", "numeric", true};
    case adBoolean: return {"boolean", nullptr, true};
    case adDate: return {"dateTime", "variantdate", true};
    case adDBDate: return {"date", nullptr, true};
    case adDBTime: return {"time", nullptr, true};
    case adDBTimeStamp: return {"dateTime", "timestamp", true};
    case adGUID: return {"uuid", nullptr, true};
    case adBinary: return {"bin.hex", nullptr, true};
    case adVarBinary: case adLongVarBinary: return {"bin.hex", nullptr, false};
    case adChar: return {"string", "str", true};
    case adVarChar: case adLongVarChar: return {"string", "str", false};
    case adWChar: return {"string", nullptr, true};
    default: return {"string", nullptr, false};
  }
}

void appendHex(std::string& out, const Binary& bytes) {
  static const char* hex = "0123456789abcdef";
  size_t at = out.size();
  out.resize(at + 2 * bytes.size());
  for (uint8_t byte : bytes) {
    out[at++] = hex[byte >> 4];
    out[at++] = hex[byte & 15];
  }
}

// Writes the text of one style. Values are scanned with a table of the characters that need escaping and
// copied in runs between them.
class Writer {
 public:
  explicit Writer(RowsetXmlStyle style) : saved_(style == RowsetXmlStyle::Saved), quote_(saved_ ? '\'' : '"') {
    for (unsigned c = 0; c < 0x20; ++c) special_[c] = true;
    for (unsigned char c : std::string_view("&<\"")) special_[c] = true;
    if (saved_) special_['>'] = special_['\''] = true;
  }

  std::string out;

  // Layout between tags: only the saved style has it.
  void layout(std::string_view text) {
    if (saved_) out.append(text);
  }
  // " name='value'" with the value escaped.
  void attribute(std::string_view name, std::string_view value) {
    out += ' ';
    out.append(name);
    out += '=';
    out += quote_;
    escaped(value);
    out += quote_;
  }
  // The same for values that never need escaping (numbers, fixed words); the saved style may separate it from
  // the one before with other layout than a blank.
  void plainAttribute(std::string_view name, std::string_view value, std::string_view savedSeparator = " ") {
    out.append(saved_ ? savedSeparator : " ");
    out.append(name);
    out += '=';
    out += quote_;
    out.append(value);
    out += quote_;
  }
  char quote() const { return quote_; }
  bool saved() const { return saved_; }

  void escaped(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
      const char* run = p;
      while (p < end && !special_[static_cast<unsigned char>(*p)]) ++p;
      out.append(run, static_cast<size_t>(p - run));
      if (p == end) break;
      switch (*p++) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '\'': out.append("&apos;"); break;
        case '"': out.append("&quot;"); break;
        case '\t': out.append("&#x9;"); break;
        case '\n': out.append("&#xA;"); break;
        case '\r': out.append("&#xD;"); break;
        default: break;  // other control characters are not representable in XML 1.0
      }
    }
  }

  // A value's text as rowsetValueText gives it, escaped.
  void value(const Value& v) {
    char buf[32];
    switch (v.kind()) {
      case Value::Kind::Null: return;
      case Value::Kind::Text: escaped(*v.text()); return;
      case Value::Kind::Integer: {
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, *v.integer());
        (void)ec;
        out.append(buf, p);
        return;
      }
      case Value::Kind::Double: {
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, *v.real());  // shortest text that reads back exactly
        (void)ec;
        out.append(buf, p);
        return;
      }
      case Value::Kind::Boolean: out.append(*v.boolean() ? "True" : "False"); return;
      case Value::Kind::Decimal: escaped(v.decimal()->text); return;
      case Value::Kind::DateTime: dateTime(*v.dateTime()); return;
      case Value::Kind::Binary: appendHex(out, *v.binary()); return;
    }
  }

 private:
  void dateTime(const DateTime& d) {
    auto inRange = [](int n, int limit) { return n >= 0 && n < limit; };
    if (!inRange(d.year, 10000) || !inRange(d.month, 100) || !inRange(d.day, 100) || !inRange(d.hour, 100) ||
        !inRange(d.minute, 100) || !inRange(d.second, 100)) {
      out.append(d.toIsoText());
      return;
    }
    char buf[19];
    auto two = [&](char* at, int n) {
      at[0] = static_cast<char>('0' + n / 10);
      at[1] = static_cast<char>('0' + n % 10);
    };
    two(buf, d.year / 100);
    two(buf + 2, d.year % 100);
    buf[4] = '-';
    two(buf + 5, d.month);
    buf[7] = '-';
    two(buf + 8, d.day);
    buf[10] = 'T';
    two(buf + 11, d.hour);
    buf[13] = ':';
    two(buf + 14, d.minute);
    buf[16] = ':';
    two(buf + 17, d.second);
    out.append(buf, sizeof buf);
  }

  bool saved_;
  char quote_;
  bool special_[256] = {};
};

}  // namespace

std::string rowsetValueText(const Value& value) {
  if (auto* d = value.dateTime()) return d->toIsoText();
  if (auto* b = value.binary()) {
    std::string out;
    appendHex(out, *b);
    return out;
  }
  return value.toText();  // booleans as True/False, decimals exact, doubles in their shortest exact form
}

std::string toRowsetXml(const ResultTable& result, RowsetXmlStyle style) {
  Writer w(style);
  std::string& out = w.out;
  out += "<xml";
  w.plainAttribute("xmlns:s", "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
  w.plainAttribute("xmlns:dt", "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882", "\n\t");
  w.plainAttribute("xmlns:rs", "urn:schemas-microsoft-com:rowset", "\n\t");
  w.plainAttribute("xmlns:z", "#RowsetSchema", "\n\t");
  out += '>';
  w.layout("\n");
  out += "<s:Schema";
  w.plainAttribute("id", "RowsetSchema");
  out += '>';
  w.layout("\n\t");
  out += "<s:ElementType";
  w.plainAttribute("name", "row");
  w.plainAttribute("content", "eltOnly");
  w.plainAttribute("rs:updatable", "true");
  out += '>';
  w.layout("\n");

  // Each column's attribute as a row carries it: " name='" (or with double quotes).
  std::vector<std::string> prefixes;
  prefixes.reserve(result.columns.size());
  std::set<std::string> used;
  for (size_t i = 0; i < result.columns.size(); ++i) {
    const Column& c = result.columns[i];
    std::string lowered;
    for (char ch : c.name) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    bool plain = isXmlName(c.name) && !used.count(lowered);
    std::string name = plain ? c.name : "c" + std::to_string(i);
    used.insert(lowered);
    prefixes.push_back(" " + name + "=" + w.quote());
    w.layout("\t\t");
    out += "<s:AttributeType";
    w.attribute("name", name);
    if (!plain) w.attribute("rs:name", c.name);
    w.plainAttribute("rs:number", std::to_string(i + 1));
    if (c.nullable) w.plainAttribute("rs:nullable", "true");
    w.plainAttribute("rs:writeunknown", "true");
    out += '>';
    w.layout("\n\t\t\t");
    TypeText t = typeText(c.type);
    out += "<s:datatype";
    w.plainAttribute("dt:type", t.type);
    if (t.dbtype) w.plainAttribute("rs:dbtype", t.dbtype);
    w.plainAttribute("dt:maxLength", std::to_string(c.definedSize));
    if (t.fixed) w.plainAttribute("rs:fixedlength", "true");
    if (!c.nullable) w.plainAttribute("rs:maybenull", "false");
    out += "/>";
    w.layout("\n\t\t");
    out += "</s:AttributeType>";
    w.layout("\n");
  }
  w.layout("\t\t");
  out += "<s:extends";
  w.plainAttribute("type", "rs:rowbase");
  out += "/>";
  w.layout("\n\t");
  out += "</s:ElementType>";
  w.layout("\n");
  out += "</s:Schema>";
  w.layout("\n");
  if (result.rows.empty() && !w.saved()) {
    out += "<rs:data/></xml>\r\n";
    return std::move(out);
  }
  out += "<rs:data>";
  w.layout("\n");

  // The first rows tell how long the text will be: reserved once instead of growing by copies.
  constexpr size_t kSample = 64;
  const size_t start = out.size();
  const size_t columns = std::min(prefixes.size(), result.columns.size());
  for (size_t r = 0; r < result.rows.size(); ++r) {
    if (r == kSample) {
      size_t perRow = (out.size() - start) / kSample;
      out.reserve(out.size() + (perRow + perRow / 8) * (result.rows.size() - kSample) + 64);
    }
    const auto& row = result.rows[r];
    w.layout("\t");
    out += "<z:row";
    const size_t n = std::min(row.size(), columns);
    for (size_t i = 0; i < n; ++i) {
      if (row[i].isNull()) continue;
      out.append(prefixes[i]);
      w.value(row[i]);
      out += w.quote();
    }
    out += "/>";
    w.layout("\n");
  }
  out += "</rs:data>";
  w.layout("\n");
  out += "</xml>";
  if (!w.saved()) out += "\r\n";
  return std::move(out);
}

}  // namespace platform::db
