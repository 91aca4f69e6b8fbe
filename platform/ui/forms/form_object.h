// The object tree of a form file: what the binary and the text layout both hold, before any control
// exists. One FormObject per "object ... end" block, each with its properties in stream order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui::forms {

// Value type bytes of the binary object stream.
enum class ValueType : std::uint8_t {
  Null = 0, List = 1, Int8 = 2, Int16 = 3, Int32 = 4, Extended = 5, String = 6, Ident = 7,
  False = 8, True = 9, Binary = 10, Set = 11, LString = 12, Nil = 13, Collection = 14,
  Single = 15, Currency = 16, Date = 17, WString = 18, Int64 = 19, UTF8String = 20, Double = 21,
};

// Object flags (the high nibble 0xF0 marks a flags byte in the binary stream).
enum ObjectFlag : std::uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// A malformed form file. where() is "offset N" for binary input or "line L, column C" for text.
class FormError : public std::runtime_error {
 public:
  FormError(std::string where, const std::string& what)
      : std::runtime_error(where + ": " + what), where_(std::move(where)) {}
  const std::string& where() const { return where_; }

 private:
  std::string where_;
};

struct FormValue;
struct FormProperty;

struct CollectionItem {
  std::optional<std::int64_t> index;  // the optional order value before an item
  std::vector<FormProperty> properties;
};

// One property value. Integers keep their value only: the writer picks the smallest integer type, as the
// class library's writer does. Strings: `String` holds 8-bit bytes (written as vaString up to 255 bytes,
// vaLString above), `WString` UTF-16 code units, `UTF8String` UTF-8 bytes.
struct FormValue {
  enum class Kind {
    List, Integer, Extended, String, Ident, False, True, Binary, Set, Nil, Collection, Single, Currency,
    Date, WString, UTF8String, Double,
  };
  Kind kind = Kind::Nil;
  std::int64_t integer = 0;              // Integer; Currency as the scaled 64-bit value (units of 1/10000)
  double real = 0;                       // Double, Date
  float single = 0;                      // Single
  std::array<std::uint8_t, 10> extended{};  // Extended: the 80-bit value as stored
  std::string text;                      // String, Ident, UTF8String
  std::u16string wide;                   // WString
  std::vector<std::uint8_t> bytes;       // Binary
  std::vector<std::string> members;      // Set
  std::vector<FormValue> items;          // List
  std::vector<CollectionItem> collection;  // Collection

  static FormValue of_integer(std::int64_t v);
  static FormValue of_string(std::string s);
  static FormValue of_ident(std::string s);
  static FormValue of_bool(bool b);
  static FormValue of_wide(std::u16string s);
  static FormValue of_utf8(std::string s);
  static FormValue of_binary(std::vector<std::uint8_t> b);
  static FormValue of_set(std::vector<std::string> m);
  static FormValue of_list(std::vector<FormValue> v);
  static FormValue of_extended(long double v);
  static FormValue of_double(double v);
  static FormValue of_single(float v);
  static FormValue of_date(double v);
  static FormValue of_currency_units(std::int64_t ten_thousandths);
  static FormValue nil();

  long double extended_value() const;  // Extended as a host long double
  bool operator==(const FormValue& other) const;
};

struct FormProperty {
  std::string name;  // may be a dotted path: Font.Name, Items.Strings, Picture.Data
  FormValue value;
  bool operator==(const FormProperty&) const = default;
};

struct FormObject {
  std::uint8_t flags = 0;
  std::optional<std::int64_t> child_pos;  // present exactly when ffChildPos is set
  std::string class_name;
  std::string name;
  std::vector<FormProperty> properties;
  std::vector<FormObject> children;

  const FormProperty* find(std::string_view property_name) const;  // case-insensitive
  bool operator==(const FormObject&) const = default;
};

// The 80-bit value <-> host conversions (exact on hosts whose long double is the x87 extended type).
std::array<std::uint8_t, 10> encode_extended(long double v);
long double decode_extended(const std::array<std::uint8_t, 10>& raw);

}  // namespace platform::ui::forms
