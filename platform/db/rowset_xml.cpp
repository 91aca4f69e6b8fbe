#include "platform/db/rowset_xml.h"

#include <set>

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

void escapeInto(std::string& out, const std::string& text) {
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default:
        if (c < 0x20) continue;  // not representable in XML 1.0
        out += static_cast<char>(c);
    }
  }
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

}  // namespace

std::string rowsetValueText(const Value& value) {
  if (auto* d = value.dateTime()) return d->toIsoText();
  if (auto* b = value.binary()) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : *b) {
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
    return out;
  }
  return value.toText();  // booleans as True/False, decimals exact, doubles in their shortest exact form
}

std::string toRowsetXml(const ResultTable& result) {
  std::string out =
      "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
      "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
      "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
      "\txmlns:z='#RowsetSchema'>\n"
      "<s:Schema id='RowsetSchema'>\n"
      "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\n";
  std::vector<std::string> names;
  std::set<std::string> used;
  for (size_t i = 0; i < result.columns.size(); ++i) {
    const Column& c = result.columns[i];
    std::string lowered;
    for (char ch : c.name) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    bool plain = isXmlName(c.name) && !used.count(lowered);
    std::string name = plain ? c.name : "c" + std::to_string(i);
    used.insert(lowered);
    names.push_back(name);
    out += "\t\t<s:AttributeType name='";
    escapeInto(out, name);
    out += "'";
    if (!plain) {
      out += " rs:name='";
      escapeInto(out, c.name);
      out += "'";
    }
    out += " rs:number='" + std::to_string(i + 1) + "'";
    if (c.nullable) out += " rs:nullable='true'";
    out += " rs:writeunknown='true'>\n";
    TypeText t = typeText(c.type);
    out += "\t\t\t<s:datatype dt:type='" + std::string(t.type) + "'";
    if (t.dbtype) out += " rs:dbtype='" + std::string(t.dbtype) + "'";
    out += " dt:maxLength='" + std::to_string(c.definedSize) + "'";
    if (t.fixed) out += " rs:fixedlength='true'";
    if (!c.nullable) out += " rs:maybenull='false'";
    out += "/>\n\t\t</s:AttributeType>\n";
  }
  out += "\t\t<s:extends type='rs:rowbase'/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";
  for (const auto& row : result.rows) {
    out += "\t<z:row";
    for (size_t i = 0; i < row.size() && i < names.size(); ++i) {
      if (row[i].isNull()) continue;
      out += " " + names[i] + "='";
      escapeInto(out, rowsetValueText(row[i]));
      out += "'";
    }
    out += "/>\n";
  }
  out += "</rs:data>\n</xml>";
  return out;
}

}  // namespace platform::db
