#include "businessobjects/mod_xml_conversions.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <cctype>
#include <cstdio>
#include <optional>

#include "dataobjects/shared/mod_xml.h"
#include "platform/com/error.h"
#include "platform/text/ansi_codepage.h"

namespace businessobjects::modXML {

namespace {

using platform::com::ComError;
using platform::com::kBlankSeparator;
using platform::com::withErrorSource;
using platform::xml::Document;
using platform::xml::Node;

constexpr std::string_view kCrLf = "\r\n";

// Appends text with &, <, > and " written as entities.
void appendEscaped(std::string& out, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      default: continue;
    }
    out.append(text.substr(run, i - run));
    out.append(entity);
    run = i + 1;
  }
  out.append(text.substr(run));
}

// The first character no XML document can hold, if any: a control character other than a tab or a line break,
// or U+FFFE or U+FFFF (in UTF-8 EF BF BE and EF BF BF, which begin no longer sequence).
std::optional<char32_t> nonXmlCharacter(std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return c;
    if (c == 0xEF && i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(value[i + 2]) & 0xFE) == 0xBE)
      return 0xFFFE | (static_cast<unsigned char>(value[i + 2]) & 1);
  }
  return std::nullopt;
}

// "U+" and four hexadecimal digits.
std::string codePointName(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

std::string_view trimBlanks(std::string_view s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::string ConvertRSXMLToXLS(const Node& oRS) {
  int label = 100;
  return withErrorSource("modXML.ConvertRSXMLToXLS", kBlankSeparator, label, [&] {
    std::vector<std::string> columns;
    for (const Node& a : oRS.selectNodes("xml/s:Schema/s:ElementType/s:AttributeType"))
      columns.push_back(a.getAttribute("name").value_or(""));
    label = 102;
    if (columns.empty()) throw ComError(platform::com::vb::kSubscriptOutOfRange);
    label = 104;
    // The header and one piece per row, then one buffer of their total length.
    std::vector<std::string> pieces;
    std::string header = "<table>\r\n<tr>\r\n";
    for (const std::string& c : columns) {
      header += "<td><b><u>";
      appendEscaped(header, c);
      header += "</u></b></td>\r\n";
    }
    header += "</tr>";
    size_t total = header.size();
    pieces.push_back(std::move(header));
    label = 106;
    constexpr std::string_view kCell = "<td valign=\"top\" nowrap>";
    for (const Node& row : oRS.selectNodes("xml/rs:data/z:row")) {
      std::string piece = "<tr>";
      for (const std::string& c : columns) {
        piece += kCell;
        auto value = row.getAttribute(c);
        if (value) appendEscaped(piece, trimBlanks(*value));
        piece += "</td>\r\n";
      }
      piece += "</tr>\r\n";
      total += piece.size();
      pieces.push_back(std::move(piece));
    }
    label = 108;
    constexpr std::string_view kEnd = "</table>";
    std::string out;
    out.reserve(total + kEnd.size());
    for (const std::string& p : pieces) out += p;
    out += kEnd;
    return out;
  });
}

Document BlankRSDocument() {
  int label = 100;
  return withErrorSource("modXML.BlankRSDocument", kBlankSeparator, label, [&] {
    return dataobjects::modXML::CreateXMLDoc(
        "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\""
        " xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">\r\n\t<rs:data/>\r\n</xml>");
  });
}

namespace {

// Hands each field of a line to emit (see SplitCSVLine), as a view that lasts until the next field.
template <class Emit>
void forEachCSVField(std::string_view line, std::string& scratch, Emit&& emit) {
  if (line.empty()) return;
  size_t i = 0;
  for (;;) {
    if (i < line.size() && line[i] == '"') {
      // Quoted: to the closing mark; a doubled mark is one mark. Text after the closing mark up to the next comma
      // stays part of the field, as does everything after an opening mark that is never closed.
      scratch.clear();
      size_t j = i + 1;
      bool closed = false;
      while (j < line.size()) {
        const size_t mark = line.find('"', j);
        if (mark == std::string_view::npos) {
          j = line.size();
          break;
        }
        scratch.append(line.substr(j, mark - j));
        if (mark + 1 < line.size() && line[mark + 1] == '"') {
          scratch += '"';
          j = mark + 2;
          continue;
        }
        closed = true;
        j = mark + 1;
        break;
      }
      if (!closed) {
        emit(line.substr(i));
        return;
      }
      const size_t comma = line.find(',', j);
      scratch.append(line.substr(j, comma == std::string_view::npos ? std::string_view::npos : comma - j));
      emit(std::string_view(scratch));
      if (comma == std::string_view::npos) return;
      i = comma + 1;
    } else {
      const size_t comma = line.find(',', i);
      emit(line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
      if (comma == std::string_view::npos) return;
      i = comma + 1;
    }
  }
}

}  // namespace

std::vector<std::string> SplitCSVLine(std::string_view line) {
  std::vector<std::string> fields;
  std::string scratch;
  forEachCSVField(line, scratch, [&](std::string_view field) { fields.emplace_back(field); });
  return fields;
}

CSVRows ReadCSVRows(std::string_view sCSV) {
  CSVRows table;
  size_t end = sCSV.find(kCrLf);
  const std::string_view header = sCSV.substr(0, end);
  // The slot of each header column: columns of equal names share the slot of the first. "xmlns" would declare a
  // namespace, not name an attribute: such a column is named as an empty one.
  std::vector<size_t> slotOf;
  std::vector<size_t> reached;  // slots that a line of j + 1 fields fills
  std::unordered_map<std::string, size_t> index;
  int column = 0;
  for (const std::string& h : SplitCSVLine(header)) {
    std::string name = FormatAsXMLAttributeName(h);
    if (name.empty() || name == "xmlns") name = "Col" + std::to_string(column);
    ++column;
    const auto [at, added] = index.try_emplace(name, table.names.size());
    if (added) table.names.push_back(std::move(name));
    slotOf.push_back(at->second);
    reached.push_back(std::max(reached.empty() ? 0 : reached.back(), at->second + 1));
  }
  // A field beyond the header takes the name of the field before it; without any header field all take "Col0".
  if (slotOf.empty()) {
    table.names.push_back("Col0");
    slotOf.push_back(0);
    reached.push_back(1);
  }
  const size_t beyond = slotOf.back();
  size_t widest = 0;
  std::string scratch;
  while (end != std::string_view::npos) {
    const size_t start = end + kCrLf.size();
    end = sCSV.find(kCrLf, start);
    const std::string_view line = sCSV.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Every slot first; then the row keeps those that its number of fields reaches.
    CSVRows::Row& row = table.rows.emplace_back(reached.back());
    size_t j = 0;
    forEachCSVField(line, scratch, [&](std::string_view field) {
      // Cleared and appended to (a later column of an equal name replaces the value): cheaper than assign for
      // short fields, and the field never lies in the row.
      std::string& value = row[j < slotOf.size() ? slotOf[j] : beyond];
      value.clear();
      value.append(field);
      ++j;
    });
    row.resize(j == 0 ? 0 : reached[std::min(j, reached.size()) - 1]);
    widest = std::max(widest, row.size());
  }
  for (size_t s = 0; s < widest; ++s)
    table.plainNames = table.plainNames && !std::isdigit(static_cast<unsigned char>(table.names[s][0]));
  return table;
}

bool AppendXMLAttributeValue(std::string& out, std::string_view value) {
  // The ASCII bytes that stand for themselves between the quotation marks.
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '&' && c != '<' && c != '"';
    return plain;
  }();
  bool ascii = true;
  size_t run = 0;
  for (size_t i = 0;; ++i) {
    while (i < value.size() && kPlain[static_cast<unsigned char>(value[i])]) ++i;
    if (i == value.size()) break;
    const char* entity = nullptr;
    switch (value[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '"': entity = "&quot;"; break;
      case '\r': entity = "&#13;"; break;
      case '\n': entity = "&#10;"; break;
      case '\t': entity = "&#9;"; break;
      default: {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x20) return false;
        ascii = ascii && c < 0x80;
        continue;
      }
    }
    out.append(value.substr(run, i - run));
    out.append(entity);
    run = i + 1;
  }
  out.append(value.substr(run));
  return ascii || (platform::text::IsValidUtf8(value) && !nonXmlCharacter(value));
}

std::optional<std::string> CSVRowsAsXMLElements(const CSVRows& table, bool dropEmptyRows, size_t* rowsWritten) {
  // Names of letters and digits that begin with a letter are XML names.
  if (!table.plainNames) return std::nullopt;
  // Room for the names and the markup of every row (of the slots it fills); the values add to it as they come.
  std::vector<size_t> markup(table.names.size() + 1, 0);
  for (size_t s = 0; s < table.names.size(); ++s) markup[s + 1] = markup[s] + table.names[s].size() + 4;
  size_t room = 0;
  for (const CSVRows::Row& row : table.rows) room += markup[row.size()] + 8;
  // What stands before each slot's value: ' Name="'.
  std::vector<std::string> before(table.names.size());
  for (size_t s = 0; s < table.names.size(); ++s) before[s] = " " + table.names[s] + "=\"";
  std::string text;
  text.reserve(room);
  size_t written = 0;
  for (const CSVRows::Row& row : table.rows) {
    if (dropEmptyRows && std::all_of(row.begin(), row.end(), [](const std::string& value) { return value.empty(); }))
      continue;
    ++written;
    text += "<row";
    for (size_t s = 0; s < row.size(); ++s) {
      text += before[s];
      if (!AppendXMLAttributeValue(text, row[s])) return std::nullopt;
      text += '"';
    }
    text += "/>";
  }
  if (rowsWritten) *rowsWritten = written;
  return text;
}

Document ConvertCSVToXML(std::string_view sCSV) {
  int label = 100;
  return withErrorSource("modXML.ConvertCSVToXML", kBlankSeparator, label, [&] {
    const CSVRows table = ReadCSVRows(sCSV);
    label = 106;
    if (auto elements = CSVRowsAsXMLElements(table, false, nullptr)) {
      Document doc = Document::create();
      if (doc.loadXML("<xml>" + *elements + "</xml>")) return doc;
    }
    // Otherwise (a name the document refuses, text that is no XML) node by node, so that the document's own
    // error is raised.
    label = 108;
    Document doc = dataobjects::modXML::CreateXMLDoc("<xml/>");
    Node root = doc.documentElement();
    for (const auto& row : table.rows) {
      Node element = dataobjects::modXML::AddChildNode(root, "row", "");
      label = 110;
      for (size_t s = 0; s < row.size(); ++s) {
        const std::string& name = table.names[s];
        const std::string& value = row[s];
        const auto refused = nonXmlCharacter(value);
        if (refused || !platform::text::IsValidUtf8(value))
          throw ComError(platform::com::kEFail,
                         "The value of " + name + " in data line " + std::to_string(&row - table.rows.data() + 1) +
                             " holds a character that XML cannot hold" +
                             (refused ? " (" + codePointName(*refused) + ")." : "."));
        element.setAttribute(name, value);
      }
      label = 108;
    }
    label = 112;
    return doc;
  });
}

std::string FormatAsXMLAttributeName(std::string_view sText) {
  std::string out;
  for (unsigned char c : sText)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += static_cast<char>(c);
  return out;
}

}  // namespace businessobjects::modXML
