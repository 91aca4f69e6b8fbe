#include "businessobjects/mod_xml_conversions.h"

#include <algorithm>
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

std::vector<std::string> SplitCSVLine(std::string_view line) {
  std::vector<std::string> fields;
  if (line.empty()) return fields;
  size_t i = 0;
  for (;;) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      // Quoted: to the closing mark; a doubled mark is one mark. Text after the closing mark up to the next comma
      // stays part of the field, as does everything after an opening mark that is never closed.
      size_t j = i + 1;
      bool closed = false;
      while (j < line.size()) {
        if (line[j] == '"') {
          if (j + 1 < line.size() && line[j + 1] == '"') {
            field += '"';
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        field += line[j++];
      }
      if (!closed) field = std::string(line.substr(i));
      size_t comma = line.find(',', j);
      if (closed) field += line.substr(j, comma == std::string_view::npos ? std::string_view::npos : comma - j);
      fields.push_back(std::move(field));
      if (comma == std::string_view::npos || !closed) break;
      i = comma + 1;
    } else {
      size_t comma = line.find(',', i);
      fields.emplace_back(line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
      if (comma == std::string_view::npos) break;
      i = comma + 1;
    }
  }
  return fields;
}

CSVRows ReadCSVRows(std::string_view sCSV) {
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    size_t end = sCSV.find(kCrLf, start);
    lines.push_back(sCSV.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + kCrLf.size();
  }
  std::vector<std::string> names;
  for (const std::string& h : SplitCSVLine(lines[0])) names.push_back(FormatAsXMLAttributeName(h));
  CSVRows table;
  table.rows.reserve(lines.size());
  // Where each name stands in a row (the first column of that name; a later one replaces its value), so that a
  // line of many columns is read in one pass.
  std::unordered_map<std::string, size_t> position;
  for (size_t l = 1; l < lines.size(); ++l) {
    CSVRows::Row& row = table.rows.emplace_back();
    std::vector<std::string> fields = SplitCSVLine(lines[l]);
    position.clear();
    std::string name;
    for (size_t j = 0; j < fields.size(); ++j) {
      // "xmlns" would declare a namespace, not name an attribute: such a column is named as an empty one.
      if (j < names.size()) name = names[j].empty() || names[j] == "xmlns" ? "Col" + std::to_string(j) : names[j];
      else if (name.empty()) name = "Col" + std::to_string(j);  // no header at all
      table.plainNames = table.plainNames && !std::isdigit(static_cast<unsigned char>(name[0]));
      const auto [at, added] = position.try_emplace(name, row.size());
      if (!added) row[at->second].second = std::move(fields[j]);
      else row.emplace_back(name, std::move(fields[j]));
    }
  }
  return table;
}

bool AppendXMLAttributeValue(std::string& out, std::string_view value) {
  bool ascii = true;
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) return false;
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        out += c;
    }
  }
  return ascii || (platform::text::IsValidUtf8(value) && !nonXmlCharacter(value));
}

std::optional<std::string> CSVRowsAsXMLElements(const CSVRows& table, bool dropEmptyRows, size_t* rowsWritten) {
  // Names of letters and digits that begin with a letter are XML names.
  if (!table.plainNames) return std::nullopt;
  std::string text;
  size_t written = 0;
  for (const CSVRows::Row& row : table.rows) {
    if (dropEmptyRows && std::all_of(row.begin(), row.end(), [](const auto& field) { return field.second.empty(); }))
      continue;
    ++written;
    text += "<row";
    for (const auto& [name, value] : row) {
      text += ' ';
      text += name;
      text += "=\"";
      if (!AppendXMLAttributeValue(text, value)) return std::nullopt;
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
      for (const auto& [name, value] : row) {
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
