#include "platform/db/server_statements.h"

#include <cctype>
#include <mutex>
#include <optional>
#include <regex>
#include <string_view>

#include "platform/db/provider_common.h"

namespace platform::db {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether "dbo" stands anywhere in the text, in any case (no copy of the statement is made: this runs for every
// statement a connection executes).
bool containsDbo(std::string_view sql) {
  for (std::size_t i = 0; i + 3 <= sql.size(); ++i)
    if ((sql[i] | 0x20) == 'd' && (sql[i + 1] | 0x20) == 'b' && (sql[i + 2] | 0x20) == 'o') return true;
  return false;
}

std::string unquote(const std::string& literal) { return std::regex_replace(literal, std::regex("''"), "'"); }

// Whether the text, after its leading white space (what a pattern's \s reads as such), begins with the lower-case
// word in any case.
bool beginsWith(std::string_view sql, std::string_view word) {
  const size_t i = sql.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string_view::npos || sql.size() - i < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
  return true;
}

// Whether the lower-case word stands anywhere in the text, in any case.
bool containsWord(std::string_view sql, std::string_view word) {
  for (size_t i = 0; i + word.size() <= sql.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && std::tolower(static_cast<unsigned char>(sql[i + k])) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// A case-blind pattern, built the first time it is needed.
class Pattern {
 public:
  explicit Pattern(const char* text) : text_(text) {}
  const std::regex& operator()() {
    std::call_once(built_, [this] { regex_.emplace(text_, std::regex::icase); });
    return *regex_;
  }

 private:
  const char* text_;
  std::once_flag built_;
  std::optional<std::regex> regex_;
};

bool changesRows(const std::string& sql) {
  size_t i = sql.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return false;
  size_t end = i;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  const std::string word = lower(sql.substr(i, end - i));
  return word == "insert" || word == "update" || word == "delete" || word == "replace";
}

// The named arguments of "[exec] name @a = 'x', @b = N'y'" (string literals only), lower-case names.
std::optional<std::map<std::string, std::string>> procedureArguments(const std::string& sql, const char* name) {
  if (!containsWord(sql, name)) return std::nullopt;
  static const std::regex head(R"(^\s*(exec(ute)?\s+)?(master\.)?(dbo\.)?(\w+)\s*)", std::regex::icase);
  static const std::regex arg(R"(^\s*@(\w+)\s*=\s*N?'((?:[^']|'')*)'\s*(,|;?\s*$))", std::regex::icase);
  std::smatch m;
  if (!std::regex_search(sql, m, head) || lower(m[5].str()) != name) return std::nullopt;
  std::map<std::string, std::string> args;
  std::string rest = m.suffix();
  while (!rest.empty() && rest.find_first_not_of(" \t\r\n;") != std::string::npos) {
    if (!std::regex_search(rest, m, arg)) return std::nullopt;
    args[lower(m[1].str())] = unquote(m[2]);
    rest = m.suffix();
  }
  return args;
}

}  // namespace

std::optional<ServerStatement> parseServerStatement(const std::string& sql) {
  if (changesRows(sql)) return std::nullopt;
  using K = ServerStatement::Kind;
  static Pattern use(R"(^\s*use\s+(\[((?:[^\]]|\]\])+)\]|[^\[\]\s;]+)\s*;?\s*$)");
  static Pattern create(R"(^\s*create\s+database\s+\[?([^\]\s;]+)\]?\s*;?\s*$)");
  static Pattern helpdb(R"(^\s*(exec(ute)?\s+)?(dbo\.)?sp_helpdb\s+'?\[?([^\]\s;']+)\]?'?\s*;?\s*$)");
  static Pattern level(
      R"(^\s*alter\s+database\s+\[?([^\]\s;]+)\]?\s+set\s+compatibility_level\s*=\s*(\d{1,3})\s*;?\s*$)");
  static Pattern exists(
      R"(^\s*if\s+exists\s*\(\s*select\s+\*\s+from\s+(sys\.objects|sysobjects)\s+where\s+name\s*=\s*'((?:[^']|'')*)'\s*\)\s*select\s+1\s+else\s+select\s+0\s*;?\s*$)");
  static Pattern serverCount(
      R"(^\s*select\s+count\(\*\)\s+(\w+)\s+from\s+master\.dbo\.sysservers\s+where\s+srvname\s*=\s*'((?:[^']|'')*)'\s*;?\s*$)");
  static Pattern loginCount(
      R"(^\s*select\s+count\(\*\)\s+(\w+)\s+from\s+.*(sys\.linked_logins|sysxlogins).*where\s+(servers\.name|srvname)\s*=\s*'((?:[^']|'')*)'\s+and\s+logins\.name\s*=\s*'((?:[^']|'')*)'\s*;?\s*$)");
  std::smatch m;
  ServerStatement s;
  // A pattern is tried (and built) only for a text that begins with its first word.
  auto matches = [&](std::string_view word, Pattern& pattern) {
    return beginsWith(sql, word) && std::regex_match(sql, m, pattern());
  };
  if (matches("use", use)) {
    // A bracketed name stands for itself with every "]]" read as "]".
    s.kind = K::Use;
    s.name = m[2].matched ? std::regex_replace(m[2].str(), std::regex("\\]\\]"), "]") : m[1].str();
  } else if (matches("create", create)) {
    s.kind = K::CreateDatabase;
    s.name = m[1];
  } else if (containsWord(sql, "sp_helpdb") && std::regex_match(sql, m, helpdb())) {
    s.kind = K::HelpDb;
    s.name = m[4];
  } else if (matches("alter", level)) {
    s.kind = K::SetCompatibilityLevel;
    s.name = m[1];
    s.level = std::stoll(m[2]);
  } else if (matches("if", exists)) {
    s.kind = K::ObjectExists;
    s.name = unquote(m[2]);
  } else if (matches("select", serverCount)) {
    s.kind = K::LinkedServerCount;
    s.column = m[1];
    s.name = unquote(m[2]);
  } else if (matches("select", loginCount)) {
    s.kind = K::LinkedLoginCount;
    s.column = m[1];
    s.name = unquote(m[4]);
    s.login = unquote(m[5]);
  } else if (auto server = procedureArguments(sql, "sp_addlinkedserver")) {
    s.kind = K::AddLinkedServer;
    s.args = std::move(*server);
  } else if (auto login = procedureArguments(sql, "sp_addlinkedsrvlogin")) {
    s.kind = K::AddLinkedServerLogin;
    s.args = std::move(*login);
  } else {
    return std::nullopt;
  }
  return s;
}

std::optional<ServerStatement> systemProcedureCall(const std::string& name, const std::vector<BoundParameter>& params) {
  std::string bare = lower(bareName(name));
  for (const char* prefix : {"master.", "dbo."})
    if (bare.rfind(prefix, 0) == 0) bare.erase(0, std::string(prefix).size());
  ServerStatement s;
  if (bare == "sp_addlinkedserver") s.kind = ServerStatement::Kind::AddLinkedServer;
  else if (bare == "sp_addlinkedsrvlogin") s.kind = ServerStatement::Kind::AddLinkedServerLogin;
  else return std::nullopt;
  for (const auto& p : params)
    if (!p.name.empty() && p.direction != adParamReturnValue)
      s.args[lower(bareName(p.name))] = p.value.isNull() ? std::string() : p.value.toText();
  return s;
}

std::string rewriteThreePartNames(const std::string& sql,
                                  const std::function<std::optional<std::string>(const std::string& db)>& prefixFor) {
  if (!containsDbo(sql)) return sql;
  static const std::regex prefix(R"(^(\[([^\]]+)\]|([A-Za-z_][A-Za-z0-9_]*))\s*\.\s*(\[dbo\]|dbo)\s*\.\s*)",
                                 std::regex::icase);
  std::string out;
  size_t i = 0;
  auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {  // a literal or a quoted identifier, doubled quotes inside
      size_t j = i + 1;
      while (j < sql.size() && !(sql[j] == c && (j + 1 >= sql.size() || sql[j + 1] != c))) j += sql[j] == c ? 2 : 1;
      out.append(sql, i, j + 1 - i);
      i = j + 1;
      continue;
    }
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      size_t j = sql.find('\n', i);
      j = j == std::string::npos ? sql.size() : j;
      out.append(sql, i, j - i);
      i = j;
      continue;
    }
    if ((c == '[' || wordChar(c)) && (i == 0 || (!wordChar(sql[i - 1]) && sql[i - 1] != '.'))) {
      std::smatch m;
      const std::string rest = sql.substr(i, 200);
      if (std::regex_search(rest, m, prefix, std::regex_constants::match_continuous)) {
        const std::string db = m[2].matched ? m[2].str() : m[3].str();
        if (auto replacement = prefixFor(db)) {
          out += *replacement;
          i += static_cast<size_t>(m.length(0));
          continue;
        }
      }
      size_t j = i;
      if (c == '[') {
        j = sql.find(']', i);
        j = j == std::string::npos ? sql.size() : j + 1;
      } else {
        while (j < sql.size() && wordChar(sql[j])) ++j;
      }
      out.append(sql, i, j - i);
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace platform::db
