#include "configinstaller/actions/ado_cn_string.h"

#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/plinth_text.h"
#include "platform/db/connection_string.h"

namespace configinstaller {

namespace {

constexpr std::string_view kProviderSqlServer = "Provider=SQLOLEDB;OLE DB Services = -2;";
constexpr std::string_view kProviderJet351 = "Provider=Microsoft.Jet.OLEDB.3.51;";
constexpr std::string_view kProviderJet40 = "Provider=Microsoft.Jet.OLEDB.4.0;";
constexpr std::string_view kProviderOracle = "Provider=MSDAORA;";


bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where a value that begins at `i` (after "=" and blanks) is quoted: the quote character, or 0.
char QuoteAt(std::string_view text, size_t i) {
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) return text[i];
  if (i < text.size() && text[i] == '{') return '}';
  return 0;
}

// The value of a part after its first "=": unquoted when quoted, else as it stands.
std::string PartValue(std::string_view part) {
  size_t eq = part.find('=');
  if (eq == std::string_view::npos) return std::string(part);
  std::string_view raw = part.substr(eq + 1);
  size_t i = 0;
  while (i < raw.size() && IsBlank(raw[i])) ++i;
  char close = QuoteAt(raw, i);
  if (!close) return std::string(raw);
  std::string value;
  for (size_t j = i + 1; j < raw.size(); ++j) {
    if (raw[j] == close) {
      if (j + 1 < raw.size() && raw[j + 1] == close) {
        value += close;
        ++j;
        continue;
      }
      return value;
    }
    value += raw[j];
  }
  return std::string(raw);  // unterminated: as it stands
}

}  // namespace

std::vector<std::string> SplitConnectionStringParts(std::string_view text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::string current;
  size_t i = 0;
  bool afterEquals = false;  // inside the value part of the current pair
  while (i < text.size()) {
    char c = text[i];
    if (c == ';') {
      parts.push_back(std::move(current));
      current.clear();
      afterEquals = false;
      ++i;
      continue;
    }
    current += c;
    ++i;
    if (c == '=' && !afterEquals) {
      afterEquals = true;
      while (i < text.size() && IsBlank(text[i])) current += text[i++];
      char close = QuoteAt(text, i);
      if (close) {
        current += text[i++];
        while (i < text.size()) {
          current += text[i];
          if (text[i] == close) {
            if (i + 1 < text.size() && text[i + 1] == close) {
              current += text[++i];
              ++i;
              continue;
            }
            ++i;
            break;
          }
          ++i;
        }
      }
    }
  }
  parts.push_back(std::move(current));
  return parts;
}

std::string ConnectionStringValue(std::string_view value) {
  // Readers skip the blanks after "=" (platform/db also line breaks) and take a "{" there as a quoted value.
  const size_t first = value.find_first_not_of(" \t\r\n");
  bool quote = value.find_first_of(";\"'") != std::string_view::npos ||
               (first != std::string_view::npos && value[first] == '{');
  return quote ? platform::db::QuotedConnectionStringValue(value) : std::string(value);
}

std::string ADOCNString::ConnectionString() const {
  int label = 100;
  try {
    std::string s;
    auto pair = [&](std::string_view key, std::string_view value) {
      s.append(key).append("=").append(ConnectionStringValue(value)).append(";");
    };
    label = 102;
    switch (ConnectionType) {
      case kSqlServer: s += kProviderSqlServer; break;
      case kJet351: s += kProviderJet351; break;
      case kJet40: s += kProviderJet40; break;
      case kOracle: s += kProviderOracle; break;
      default: break;
    }
    label = 104;
    if (ConnectionType == kJet351 || ConnectionType == kJet40) {
      if (AccessSystemDB.find_first_not_of(' ') != std::string::npos) pair("Jet OLEDB:System Database", AccessSystemDB);
    }
    label = 106;
    switch (ConnectionType) {
      case kSqlServer:
        pair("Data Source", Server);
        pair("Initial Catalog", Database);
        break;
      case kJet351:
      case kJet40: pair("Data Source", DBFileName); break;
      case kOracle: pair("Data Source", Server); break;
      default: break;
    }
    label = 108;
    if (AuthenticationType == kIntegrated) {
      s += "Integrated Security=SSPI;";
    } else if (!LoginID.empty()) {
      pair("User ID", LoginID);
      pair("Password", Password);
    }
    return s;
  } catch (...) {
    // This member's form of the chain drops the old source: "*ADOCNString.ConnectionString - " and the line.
    platform::com::ComError e = platform::com::currentError();
    if (e.source().empty() || e.source()[0] != '*') e.setSource("*ADOCNString.ConnectionString - " + std::to_string(label));
    throw e;
  }
}

std::string ADOCNString::ParseValueFromCNString(std::string_view sCNString, std::string_view sValueType,
                                                std::string_view) const {
  int label = 100;
  return Procedure("ADOCNString.ParseValueFromCNString", label, [&] {
    const std::string wanted = UpperAscii(sValueType);
    label = 102;
    for (const std::string& part : SplitConnectionStringParts(sCNString)) {
      if (UpperAscii(part).find(wanted) != std::string::npos) return PartValue(part);
    }
    return std::string();
  });
}

}  // namespace configinstaller
