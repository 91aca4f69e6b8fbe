// Connection strings: key=value pairs separated by ';'.
//
// Keys are case-insensitive and trimmed; values are trimmed unless quoted. A value may be quoted with '"' or '\''
// (the quote doubled inside stands for itself) or, as ODBC writes them, enclosed in braces ("}}" inside stands
// for '}'). Empty pairs are skipped. A key given twice keeps its first position and its last value.
// The printable forms never show a password: redacted() masks every secret value.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::db {

class ConnectionString {
 public:
  ConnectionString() = default;
  // Throws DbError (kInvalidArgument) for a pair without "=", an empty key or an unterminated quote or brace;
  // the message gives the pair's position, never its text.
  static ConnectionString parse(std::string_view text);

  // The value of key (case-insensitive), or nullopt.
  std::optional<std::string> get(std::string_view key) const;
  // The value of the first key of the list that is present (synonyms such as "User ID", "UID").
  std::optional<std::string> first(std::span<const std::string_view> keys) const;
  std::optional<std::string> first(std::initializer_list<std::string_view> keys) const {
    return first(std::span<const std::string_view>(keys.begin(), keys.size()));
  }
  std::string value(std::string_view key, std::string_view fallback = {}) const;
  bool has(std::string_view key) const { return get(key).has_value(); }
  void set(std::string_view key, std::string_view value);
  void erase(std::string_view key);

  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }
  bool empty() const { return pairs_.empty(); }

  // "Key=Value;..." with values quoted where needed, so that parse(toString()) gives the same pairs.
  std::string toString() const;
  // The same in ODBC's form: values that need it are enclosed in braces.
  std::string toOdbcString() const;
  // toString() with every secret value replaced by "********": the only form to log or show.
  std::string redacted() const;
  // The secret values (passwords), for masking driver messages.
  std::vector<std::string> secrets() const;

  // Password, PWD and the other keys whose values are secrets.
  static bool isSecretKey(std::string_view key);

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// Common keys and their synonyms.
namespace cs_keys {
inline constexpr std::string_view kUser[] = {"User ID", "UID", "User"};
inline constexpr std::string_view kPassword[] = {"Password", "PWD"};
inline constexpr std::string_view kServer[] = {"Data Source", "Server", "Address", "Addr"};
inline constexpr std::string_view kDatabase[] = {"Initial Catalog", "Database"};
}  // namespace cs_keys

// A value in quotes as parse() reads it back whole (the quote character doubled inside).
std::string QuotedConnectionStringValue(std::string_view value);

bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace platform::db
