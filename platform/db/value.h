// Values that travel between the data layer and its callers: parameters, fields, output values.
//
// A Value is null or one of integer, double, text (UTF-8), binary, date-time, boolean or decimal. Decimals
// (adNumeric, adDecimal, adCurrency) travel as their exact decimal text so that no digit is lost on the way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::db {

struct DateTime {
  int year = 1899, month = 12, day = 30;  // the zero date of OLE automation
  int hour = 0, minute = 0, second = 0;
  int millisecond = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
  // "YYYY-MM-DD HH:MM:SS" (".mmm" appended when milliseconds are not 0).
  std::string toText() const;
  // The same characters written into out, which holds kTextCapacity bytes; returns their count.
  static constexpr std::size_t kTextCapacity = 80;
  std::size_t writeText(char* out) const;
  // "YYYY-MM-DDTHH:MM:SS", the form the rowset documents carry.
  std::string toIsoText() const;
  // Accepts "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" and the same with "T"; nullopt when malformed.
  static std::optional<DateTime> parse(std::string_view text);
};

struct Decimal {
  std::string text;  // canonical decimal text: optional "-", digits, optional "." and digits
  friend bool operator==(const Decimal&, const Decimal&) = default;
};

using Binary = std::vector<uint8_t>;

class Value {
 public:
  enum class Kind { Null, Integer, Double, Text, Binary, DateTime, Boolean, Decimal };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(int v) : v_(int64_t{v}) {}
  Value(int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(bool v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string_view v) : v_(std::string(v)) {}
  Value(Binary v) : v_(std::move(v)) {}
  Value(DateTime v) : v_(v) {}
  Value(Decimal v) : v_(std::move(v)) {}

  // Makes the value this text, in the room of the text it holds if it holds one.
  void assignText(std::string_view text) {
    auto* held = std::get_if<std::string>(&v_);
    if (!held) {
      v_.emplace<std::string>(text);
    } else if (text.data() >= held->data() && text.data() <= held->data() + held->size()) {
      held->assign(text);  // a piece of the text it holds
    } else {
      // Cleared and appended to: for the short texts of a row this costs half of what assign's general
      // replacement does.
      held->clear();
      held->append(text);
    }
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Conversions as automation converts: text parses, booleans are -1 / 0 as numbers, "True"/"False" as text.
  // A null or an unconvertible value throws DbError (type mismatch or invalid use of null).
  int64_t toInteger() const;
  double toDouble() const;
  bool toBoolean() const;
  std::string toText() const;  // dates as DateTime::toText, binary as upper-case hex
  DateTime toDateTime() const;
  Binary toBinary() const;

  // Direct access; nullptr when the value holds another kind.
  const int64_t* integer() const { return std::get_if<int64_t>(&v_); }
  const double* real() const { return std::get_if<double>(&v_); }
  const std::string* text() const { return std::get_if<std::string>(&v_); }
  const Binary* binary() const { return std::get_if<Binary>(&v_); }
  const DateTime* dateTime() const { return std::get_if<DateTime>(&v_); }
  const bool* boolean() const { return std::get_if<bool>(&v_); }
  const Decimal* decimal() const { return std::get_if<Decimal>(&v_); }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, int64_t, double, std::string, Binary, DateTime, bool, Decimal> v_;
};

// Checks and canonicalises decimal text ("+1.50" -> "1.50", "-0" -> "0"); nullopt when it is not a number.
std::optional<Decimal> parseDecimal(std::string_view text);

}  // namespace platform::db
