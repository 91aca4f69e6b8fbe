#include "platform/msi/condition.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "platform/text/ansi_case.h"

namespace platform::msi {
namespace {

struct ParseError : std::runtime_error {
  ParseError() : std::runtime_error("condition") {}
};

struct Value {
  bool isInt = false;
  int64_t i = 0;
  std::string s;
  bool truthy() const { return isInt ? i != 0 : !s.empty(); }
};

bool asInteger(std::string_view s, int64_t* out) {
  if (s.empty() || s.size() > 10) return false;
  size_t p = 0;
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    p = 1;
  }
  if (p >= s.size()) return false;
  int64_t v = 0;
  for (; p < s.size(); ++p) {
    if (!std::isdigit(static_cast<unsigned char>(s[p]))) return false;
    v = v * 10 + (s[p] - '0');
  }
  *out = neg ? -v : v;
  return true;
}

class Parser {
 public:
  Parser(std::string_view text, const ConditionContext& c) : t_(text), c_(c) {}

  bool parseAll() {
    bool v = imp();
    skip();
    if (p_ != t_.size()) throw ParseError();
    return v;
  }

 private:
  void skip() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\r' || t_[p_] == '\n')) ++p_;
  }
  bool keyword(std::string_view k) {
    skip();
    if (t_.size() - p_ < k.size()) return false;
    if (!platform::text::SameText(t_.substr(p_, k.size()), k)) return false;
    size_t end = p_ + k.size();
    if (end < t_.size()) {
      unsigned char ch = static_cast<unsigned char>(t_[end]);
      if (std::isalnum(ch) || ch == '_' || ch == '.') return false;
    }
    p_ = end;
    return true;
  }
  bool imp() {
    bool a = eqv();
    while (keyword("Imp")) {
      bool b = eqv();
      a = !a || b;
    }
    return a;
  }
  bool eqv() {
    bool a = xorExpr();
    while (keyword("Eqv")) {
      bool b = xorExpr();
      a = a == b;
    }
    return a;
  }
  bool xorExpr() {
    bool a = orExpr();
    while (keyword("Xor")) {
      bool b = orExpr();
      a = a != b;
    }
    return a;
  }
  bool orExpr() {
    bool a = andExpr();
    while (keyword("Or")) {
      bool b = andExpr();
      a = a || b;
    }
    return a;
  }
  bool andExpr() {
    bool a = notExpr();
    while (keyword("And")) {
      bool b = notExpr();
      a = a && b;
    }
    return a;
  }
  bool notExpr() {
    if (keyword("Not")) return !notExpr();
    return comparison();
  }
  bool comparison() {
    skip();
    if (p_ < t_.size() && t_[p_] == '(') {
      ++p_;
      bool v = imp();
      skip();
      if (p_ >= t_.size() || t_[p_] != ')') throw ParseError();
      ++p_;
      return v;
    }
    Value left = operand();
    skip();
    std::string op = comparisonOperator();
    if (op.empty()) return left.truthy();
    Value right = operand();
    return compare(left, op, right);
  }
  std::string comparisonOperator() {
    size_t start = p_;
    std::string op;
    if (p_ < t_.size() && t_[p_] == '~') {
      op.push_back('~');
      ++p_;
    }
    static const char* ops[] = {"<>", "><", "<<", ">>", ">=", "<=", "=", "<", ">"};
    for (const char* o : ops) {
      std::string_view ov(o);
      if (t_.substr(p_, ov.size()) == ov) {
        p_ += ov.size();
        return op + std::string(ov);
      }
    }
    p_ = start;
    return {};
  }
  Value operand() {
    skip();
    if (p_ >= t_.size()) throw ParseError();
    char ch = t_[p_];
    if (ch == '"') {
      size_t end = t_.find('"', p_ + 1);
      if (end == std::string_view::npos) throw ParseError();
      Value v;
      v.s = std::string(t_.substr(p_ + 1, end - p_ - 1));
      p_ = end + 1;
      return v;
    }
    if (std::isdigit(static_cast<unsigned char>(ch)) || (ch == '-' && p_ + 1 < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_ + 1])))) {
      size_t start = p_++;
      while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) ++p_;
      Value v;
      v.isInt = true;
      if (!asInteger(t_.substr(start, p_ - start), &v.i)) throw ParseError();
      return v;
    }
    char prefix = 0;
    if (ch == '%' || ch == '$' || ch == '?' || ch == '&' || ch == '!') {
      prefix = ch;
      ++p_;
    }
    size_t start = p_;
    while (p_ < t_.size()) {
      unsigned char c = static_cast<unsigned char>(t_[p_]);
      if (std::isalnum(c) || c == '_' || c == '.' || c >= 0x80) ++p_;
      else break;
    }
    if (p_ == start) throw ParseError();
    std::string name(t_.substr(start, p_ - start));
    Value v;
    switch (prefix) {
      case '%': v.s = c_.environment ? c_.environment(name) : std::string(); break;
      case '$': case '?': v.isInt = true; v.i = c_.componentState ? c_.componentState(name, prefix == '$') : -1; break;
      case '&': case '!': v.isInt = true; v.i = c_.featureState ? c_.featureState(name, prefix == '&') : -1; break;
      default: {
        // Keywords are never property names.
        if (platform::text::SameText(name, "Not") || platform::text::SameText(name, "And") ||
            platform::text::SameText(name, "Or") || platform::text::SameText(name, "Xor") ||
            platform::text::SameText(name, "Eqv") || platform::text::SameText(name, "Imp"))
          throw ParseError();
        v.s = c_.property ? c_.property(name) : std::string();
        int64_t n;
        if (asInteger(v.s, &n)) {
          v.isInt = true;
          v.i = n;
        }
        break;
      }
    }
    return v;
  }
  static bool compare(const Value& a, std::string_view op, const Value& b) {
    bool fold = !op.empty() && op[0] == '~';
    if (fold) op.remove_prefix(1);
    if (a.isInt && b.isInt) {
      int64_t x = a.i, y = b.i;
      if (op == "=") return x == y;
      if (op == "<>") return x != y;
      if (op == ">") return x > y;
      if (op == "<") return x < y;
      if (op == ">=") return x >= y;
      if (op == "<=") return x <= y;
      if (op == "><") return (x & y) != 0;
      if (op == "<<") return ((x >> 16) & 0xFFFF) == y;
      if (op == ">>") return (x & 0xFFFF) == y;
      return false;
    }
    if (a.isInt != b.isInt) {
      // An integer literal (or state) never equals a string; a property holding digits compares as text.
      const Value& number = a.isInt ? a : b;
      if (number.s.empty()) return op == "<>";
    }
    std::string x = a.s;
    std::string y = b.s;
    if (fold) {
      x = platform::text::AnsiUpperCase(x);
      y = platform::text::AnsiUpperCase(y);
    }
    if (op == "=") return x == y;
    if (op == "<>") return x != y;
    if (op == ">") return x > y;
    if (op == "<") return x < y;
    if (op == ">=") return x >= y;
    if (op == "<=") return x <= y;
    if (op == "><") return x.find(y) != std::string::npos;
    if (op == "<<") return x.compare(0, y.size(), y) == 0;
    if (op == ">>") return x.size() >= y.size() && x.compare(x.size() - y.size(), y.size(), y) == 0;
    return false;
  }

  std::string_view t_;
  const ConditionContext& c_;
  size_t p_ = 0;
};

}  // namespace

ConditionResult evaluateCondition(std::string_view condition, const ConditionContext& context) {
  size_t first = condition.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return ConditionResult::None;
  try {
    Parser parser(condition, context);
    return parser.parseAll() ? ConditionResult::True : ConditionResult::False;
  } catch (const ParseError&) {
    return ConditionResult::Error;
  }
}

}  // namespace platform::msi
