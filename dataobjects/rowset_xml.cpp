#include "dataobjects/rowset_xml.h"

#include <charconv>
#include <cstring>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/com/error.h"
#include "platform/db/rowset_xml.h"

namespace dataobjects {
namespace {

using platform::com::ComError;
using platform::db::Column;
using platform::db::DataTypeEnum;
using platform::db::ResultTable;
using platform::db::Value;
using platform::xml::Node;
using platform::xml::NodeType;

bool is(const Node& n, std::string_view ns, std::string_view local) {
  return n && n.nodeType() == NodeType::Element && n.namespaceURI() == ns && n.baseName() == local;
}

Node childElement(const Node& parent, std::string_view ns, std::string_view local) {
  for (Node c = parent.firstChild(); c; c = c.nextSibling())
    if (is(c, ns, local)) return c;
  return Node();
}

// An attribute by namespace and local name ("" for none), or nullopt.
std::optional<std::string> attribute(const Node& element, std::string_view ns, std::string_view local) {
  auto attrs = element.attributes();
  for (size_t i = 0; i < attrs.length(); ++i) {
    Node a = attrs.item(i);
    if (a.baseName() == local && a.namespaceURI() == ns) return a.nodeValue().value_or("");
  }
  return std::nullopt;
}

DataTypeEnum typeOf(std::string_view dt, std::string_view dbtype, bool fixed) {
  using namespace platform::db;
  static const std::map<std::string_view, DataTypeEnum> plain = {
      {"i1", adTinyInt},   {"ui1", adUnsignedTinyInt}, {"i2", adSmallInt}, {"int", adInteger},
      {"i8", adBigInt},    {"r4", adSingle},           {"float", adDouble}, {"boolean", adBoolean},
      {"date", adDBDate},  {"time", adDBTime},         {"uuid", adGUID}};
  if (auto it = plain.find(dt); it != plain.end()) return it->second;
  if (dt == "number") return dbtype == "currency" ? adCurrency : dbtype == "decimal" ? adDecimal : adNumeric;
  if (dt == "dateTime") return dbtype == "variantdate" ? adDate : adDBTimeStamp;
  if (dt == "bin.hex") return fixed ? adBinary : adVarBinary;
  if (dbtype == "str") return fixed ? adChar : adVarChar;
  return fixed ? adWChar : adVarWChar;
}

[[noreturn]] void badValue(const Column& column, size_t row) {
  throw ComError(platform::com::vb::kTypeMismatch,
                 "Type mismatch: the value of column '" + column.name + "' in row " + std::to_string(row + 1) +
                     " does not read as its type.");
}

Value readValue(const std::string& text, const Column& column, size_t row) {
  using namespace platform::db;
  switch (column.type) {
    case adTinyInt: case adUnsignedTinyInt: case adSmallInt: case adInteger: case adBigInt: {
      int64_t v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec != std::errc() || end != text.data() + text.size()) badValue(column, row);
      return Value(v);
    }
    case adSingle: case adDouble: {
      char* end = nullptr;
      double v = std::strtod(text.c_str(), &end);
      if (text.empty() || *end) badValue(column, row);
      return Value(v);
    }
    case adCurrency: case adDecimal: case adNumeric: {
      auto d = parseDecimal(text);
      if (!d) badValue(column, row);
      return Value(*d);
    }
    case adBoolean:
      if (text == "True" || text == "true" || text == "1") return Value(true);
      if (text == "False" || text == "false" || text == "0") return Value(false);
      badValue(column, row);
    case adDate: case adDBDate: case adDBTime: case adDBTimeStamp: {
      auto d = DateTime::parse(text);
      if (!d) badValue(column, row);
      return Value(*d);
    }
    case adBinary: case adVarBinary: case adLongVarBinary: {
      if (text.size() % 2) badValue(column, row);
      Binary bytes;
      bytes.reserve(text.size() / 2);
      for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t b = 0;
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, b, 16);
        if (ec != std::errc() || end != text.data() + i + 2) badValue(column, row);
        bytes.push_back(b);
      }
      return Value(std::move(bytes));
    }
    default: return Value(text);
  }
}

bool validUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Runs of ASCII eight bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p >= end) break;
    unsigned char c = *p;
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || static_cast<size_t>(end - p) < n || (n > 1 && c < 0xC2) || (n == 4 && c > 0xF4)) return false;
    for (size_t k = 1; k < n; ++k)
      if ((p[k] & 0xC0) != 0x80) return false;
    p += n;
  }
  return true;
}

}  // namespace

std::string RowsetText(const ResultTable& result) {
  std::string text = platform::db::toRowsetXml(result, platform::db::RowsetXmlStyle::Document);
  if (!validUtf8(text)) return SaveRowset(result).xml();
  return text;
}

namespace {

// The rows of a rowset text (what stands between <rs:data> and </rs:data>); nullopt for an empty <rs:data/>.
// Values escape "<", so the last "<rs:data" of the text starts the element.
std::optional<std::string_view> rowsOf(std::string_view text) {
  const size_t open = text.rfind("<rs:data");
  const size_t close = text.rfind("</rs:data>");
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  const size_t rows = open + std::string_view("<rs:data>").size();
  return text.substr(rows, close - rows);
}

}  // namespace

void AppendMovedRowsetData(std::string& out, const ResultTable& result) {
  const std::string text = RowsetText(result);
  out += "<rs:data xmlns:rs=\"";
  out += rowset::kRowsetNamespace;
  const auto rows = rowsOf(text);
  if (!rows) {
    out += "\"/>";  // <rs:data/>: no rows, so no z
    return;
  }
  out += "\" xmlns:z=\"";
  out += rowset::kRowNamespace;
  out += "\">";
  out.append(*rows);
  out += "</rs:data>";
}

void JoinRowsetRows(std::string& into, std::string_view more) {
  const auto rows = rowsOf(more);
  if (!rows || rows->empty()) return;
  if (rowsOf(into)) {
    into.insert(into.rfind("</rs:data>"), *rows);
    return;
  }
  constexpr std::string_view empty = "<rs:data/>";
  const size_t at = into.rfind(empty);
  if (at == std::string::npos) throw ComError(platform::com::kEFail, "The rowset text holds no rs:data element.");
  into.replace(at, empty.size(), "<rs:data>" + std::string(*rows) + "</rs:data>");
}

void SaveRowsetInto(const ResultTable& result, const RSDocument& document) {
  if (!document.loadXML(platform::db::toRowsetXml(result)))
    throw ComError(document.parseError().errorCode, "The rowset could not be written: " + document.parseError().reason);
}

RSDocument SaveRowset(const ResultTable& result) {
  RSDocument doc = RSDocument::create();
  SaveRowsetInto(result, doc);
  return doc;
}

ResultTable ReadRowset(const Node& rowset) {
  if (!rowset) throw ComError(platform::com::vb::kObjectNotSet);
  Node top = rowset;
  if (rowset.nodeType() == NodeType::Document) {
    top = Node();
    for (Node c = rowset.firstChild(); c && !top; c = c.nextSibling())
      if (c.nodeType() == NodeType::Element) top = c;
  }
  Node data, schema;
  if (is(top, rowset::kRowsetNamespace, "data")) {
    data = top;
  } else {
    data = childElement(top, rowset::kRowsetNamespace, "data");
    schema = childElement(top, rowset::kSchemaNamespace, "Schema");
  }
  if (!top || !data) throw ComError(platform::com::kEFail, "The document holds no rs:data element.");

  ResultTable out;
  std::map<std::string, size_t, std::less<>> byAttribute;
  if (Node type = schema ? childElement(schema, rowset::kSchemaNamespace, "ElementType") : Node()) {
    for (Node a = type.firstChild(); a; a = a.nextSibling()) {
      if (!is(a, rowset::kSchemaNamespace, "AttributeType")) continue;
      Column c;
      std::string written = a.getAttribute("name").value_or("");
      c.name = attribute(a, rowset::kRowsetNamespace, "name").value_or(written);
      c.nullable = attribute(a, rowset::kRowsetNamespace, "nullable").value_or("") == "true";
      Node dt = childElement(a, rowset::kSchemaNamespace, "datatype");
      std::string dtType, dbtype;
      bool fixed = false;
      if (dt) {
        dtType = attribute(dt, rowset::kDataTypeNamespace, "type").value_or("string");
        dbtype = attribute(dt, rowset::kRowsetNamespace, "dbtype").value_or("");
        fixed = attribute(dt, rowset::kRowsetNamespace, "fixedlength").value_or("") == "true";
        c.definedSize = std::atoll(attribute(dt, rowset::kDataTypeNamespace, "maxLength").value_or("0").c_str());
      }
      c.type = typeOf(dtType, dbtype, fixed);
      byAttribute.emplace(written, out.columns.size());
      out.columns.push_back(std::move(c));
    }
  }
  const bool fromRows = out.columns.empty();
  for (Node r = data.firstChild(); r; r = r.nextSibling()) {
    if (!is(r, rowset::kRowNamespace, "row")) continue;
    std::vector<std::pair<size_t, std::string>> values;
    auto attrs = r.attributes();
    for (size_t i = 0; i < attrs.length(); ++i) {
      Node a = attrs.item(i);
      std::string name = a.nodeName();
      auto it = byAttribute.find(name);
      if (it == byAttribute.end()) {
        if (!fromRows) continue;  // an attribute a reader added; not a column of the rowset
        it = byAttribute.emplace(name, out.columns.size()).first;
        out.columns.push_back(Column{name, platform::db::adVarWChar, 0, true});
      }
      values.emplace_back(it->second, a.nodeValue().value_or(""));
    }
    std::vector<Value> row(out.columns.size());
    for (auto& [index, text] : values) row[index] = readValue(text, out.columns[index], out.rows.size());
    out.rows.push_back(std::move(row));
  }
  // Rows read before a later row added a column get that column as null.
  for (auto& row : out.rows) row.resize(out.columns.size());
  return out;
}

}  // namespace dataobjects
