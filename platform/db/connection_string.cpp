#include "platform/db/connection_string.h"

#include <cctype>

#include "platform/db/db_error.h"

namespace platform::db {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void malformed(size_t pair, const char* what) {
  throw DbError(error_number::kInvalidArgument, kSourceAdo,
                "Invalid connection string: pair " + std::to_string(pair) + " " + what);
}

bool needsQuotes(const std::string& v) {
  if (v.empty()) return false;
  if (isBlank(v.front()) || isBlank(v.back())) return true;
  return v.find_first_of(";\"'{") != std::string::npos;
}

std::string quoted(std::string_view v) {
  char q = v.find('"') == std::string::npos ? '"' : (v.find('\'') == std::string::npos ? '\'' : '"');
  std::string out(1, q);
  for (char c : v) {
    out += c;
    if (c == q) out += c;
  }
  out += q;
  return out;
}

}  // namespace

std::string QuotedConnectionStringValue(std::string_view value) { return quoted(value); }

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Equal bytes need no case folding (most names are compared with their own spelling).
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] &&
        std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

ConnectionString ConnectionString::parse(std::string_view text) {
  ConnectionString out;
  size_t i = 0, pairNo = 0;
  while (i < text.size()) {
    ++pairNo;
    // Key: up to '=' or ';'.
    size_t keyStart = i;
    while (i < text.size() && text[i] != '=' && text[i] != ';') ++i;
    std::string_view key = trim(text.substr(keyStart, i - keyStart));
    if (i >= text.size() || text[i] == ';') {
      if (!key.empty()) malformed(pairNo, "has no \"=\"");
      if (i < text.size()) ++i;  // empty pair
      continue;
    }
    if (key.empty()) malformed(pairNo, "has an empty key");
    ++i;  // '='
    while (i < text.size() && isBlank(text[i])) ++i;
    std::string value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'' || text[i] == '{')) {
      char open = text[i], close = open == '{' ? '}' : open;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == close) {
          if (i + 1 < text.size() && text[i + 1] == close) {
            value += close;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        value += text[i++];
      }
      if (!closed) malformed(pairNo, open == '{' ? "has an unterminated brace" : "has an unterminated quote");
      while (i < text.size() && isBlank(text[i])) ++i;
      if (i < text.size() && text[i] != ';') malformed(pairNo, "has text after its quoted value");
    } else {
      size_t valueStart = i;
      while (i < text.size() && text[i] != ';') ++i;
      value = std::string(trim(text.substr(valueStart, i - valueStart)));
    }
    if (i < text.size()) ++i;  // ';'
    out.set(key, value);
  }
  return out;
}

std::optional<std::string> ConnectionString::get(std::string_view key) const {
  for (const auto& [k, v] : pairs_)
    if (equalsIgnoreCase(k, key)) return v;
  return std::nullopt;
}

std::optional<std::string> ConnectionString::first(std::span<const std::string_view> keys) const {
  for (auto key : keys)
    if (auto v = get(key)) return v;
  return std::nullopt;
}

std::string ConnectionString::value(std::string_view key, std::string_view fallback) const {
  auto v = get(key);
  return v ? *v : std::string(fallback);
}

void ConnectionString::set(std::string_view key, std::string_view value) {
  for (auto& [k, v] : pairs_)
    if (equalsIgnoreCase(k, key)) {
      v = value;
      return;
    }
  pairs_.emplace_back(std::string(trim(key)), std::string(value));
}

void ConnectionString::erase(std::string_view key) {
  std::erase_if(pairs_, [&](const auto& p) { return equalsIgnoreCase(p.first, key); });
}

std::string ConnectionString::toString() const {
  std::string out;
  for (const auto& [k, v] : pairs_) out += k + "=" + (needsQuotes(v) ? quoted(v) : v) + ";";
  return out;
}

std::string ConnectionString::toOdbcString() const {
  std::string out;
  for (const auto& [k, v] : pairs_) {
    out += k + "=";
    if (needsQuotes(v) || v.find('}') != std::string::npos) {
      out += '{';
      for (char c : v) {
        out += c;
        if (c == '}') out += '}';
      }
      out += '}';
    } else {
      out += v;
    }
    out += ';';
  }
  return out;
}

std::string ConnectionString::redacted() const {
  ConnectionString copy = *this;
  for (auto& [k, v] : copy.pairs_)
    if (isSecretKey(k)) v = "********";
  return copy.toString();
}

std::vector<std::string> ConnectionString::secrets() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : pairs_)
    if (isSecretKey(k) && !v.empty()) out.push_back(v);
  return out;
}

bool ConnectionString::isSecretKey(std::string_view key) {
  for (std::string_view s : {"Password", "PWD", "Jet OLEDB:Database Password", "Jet OLEDB:New Database Password"})
    if (equalsIgnoreCase(key, s)) return true;
  return false;
}

}  // namespace platform::db
