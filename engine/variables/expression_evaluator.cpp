#include "engine/variables/expression_evaluator.h"

#include <charconv>
#include <cstdint>

#include "engine/engine_errors.h"

namespace engine {
namespace {

// Parse results: 1 true, 0 false, -1 a syntax error.
constexpr int kTrue = 1;
constexpr int kFalse = 0;
constexpr int kError = -1;

// The parsers consume `rest` from the front, as the engine's helpers do.
class Parser {
 public:
  explicit Parser(std::string_view text) : rest_(text) {}

  std::string_view rest() const { return rest_; }

  // A chain of terms joined by "and" / "or", left to right. Every term is parsed even when the value is settled.
  int ParseOr() {
    int value = ParseTerm();
    if (value == kError) return kError;
    while (!rest_.empty()) {
      SkipSpaces();
      if (rest_.empty() || rest_.front() == ')') return value;
      std::string_view word = ReadWord();
      int next = ParseTerm();
      if (next == kError) return kError;
      if (word == "and") {
        value = (value == kTrue && next == kTrue) ? kTrue : kFalse;
      } else if (word == "or") {
        value = (value == kTrue || next == kTrue) ? kTrue : kFalse;
      } else {
        return kError;
      }
    }
    return value;
  }

 private:
  // Only the blank (32) is a blank here; tabs are not.
  void SkipSpaces() {
    while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
  }

  // Every character up to the next blank or double quote.
  std::string_view ReadWord() {
    size_t n = 0;
    while (n < rest_.size() && rest_[n] != ' ' && rest_[n] != '"') ++n;
    std::string_view word = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return word;
  }

  int ParseTerm() {
    SkipSpaces();
    if (rest_.empty()) return kError;
    if (rest_.front() == '(') {
      rest_.remove_prefix(1);
      int value = ParseOr();
      if (value == kError) return kError;
      SkipSpaces();
      if (rest_.empty() || rest_.front() != ')') return kError;
      rest_.remove_prefix(1);
      return value;
    }
    if (rest_.front() == '"') return ParseComparison();
    return kError;
  }

  // One quoted operand; false when the text does not start with a quote or the closing quote is missing.
  bool ReadQuoted(std::string& operand) {
    if (rest_.empty() || rest_.front() != '"') return false;
    operand.clear();
    size_t i = 1;
    for (;;) {
      if (i >= rest_.size()) return false;
      char c = rest_[i];
      if (c == '"') {
        if (i + 1 < rest_.size() && rest_[i + 1] == '"') {
          operand.push_back('"');
          i += 2;
          continue;
        }
        rest_.remove_prefix(i + 1);
        return true;
      }
      operand.push_back(c);
      ++i;
    }
  }

  int ParseComparison() {
    std::string left, right;
    if (!ReadQuoted(left)) return kError;
    SkipSpaces();
    std::string_view op = ReadWord();
    SkipSpaces();
    if (rest_.empty() || rest_.front() != '"') return kError;
    if (!ReadQuoted(right)) return kError;
    SkipSpaces();

    int order;
    if (IsInteger(left) && IsInteger(right)) {
      int32_t a = ToInt32(left), b = ToInt32(right);
      order = a < b ? -1 : (a > b ? 1 : 0);
    } else {
      // Byte by byte as unsigned values; a prefix sorts first.
      int c = std::string_view(left).compare(right);  // char_traits<char>::compare uses unsigned bytes
      order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (op == "=") return order == 0 ? kTrue : kFalse;
    if (op == "<>") return order != 0 ? kTrue : kFalse;
    if (op == "<") return order < 0 ? kTrue : kFalse;
    if (op == "<=") return order <= 0 ? kTrue : kFalse;
    if (op == ">") return order > 0 ? kTrue : kFalse;
    if (op == ">=") return order >= 0 ? kTrue : kFalse;
    return kError;
  }

  static int32_t ToInt32(const std::string& text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
      throw EConvertError("'" + text + "' is not a valid integer value");
    }
    return value;
  }

  std::string_view rest_;
};

}  // namespace

bool IsInteger(std::string_view text) {
  if (text.empty()) return false;
  char first = text.front();
  bool digit = first >= '0' && first <= '9';
  if (!digit && first != '+' && first != '-') return false;
  if (text.size() == 1) return digit;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string EvaluateExpression(std::string_view text) {
  std::string enclosed;
  enclosed.reserve(text.size() + 2);
  enclosed.push_back('(');
  enclosed.append(text);
  enclosed.push_back(')');
  Parser parser(enclosed);
  int value = parser.ParseOr();
  if (value == kError || !parser.rest().empty()) return kExpressionError;
  return value == kTrue ? kExpressionTrue : kExpressionFalse;
}

bool CheckExpressionSyntax(std::string_view text) {
  std::string quoted(text);
  for (char& c : quoted) {
    if (c == '$') c = '"';
  }
  return EvaluateExpression(quoted) != kExpressionError;
}

}  // namespace engine
