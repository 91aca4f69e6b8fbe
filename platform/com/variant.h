// Variant: the value type of COM automation as Visual Basic uses it, with VB's conversion functions.
//
// Strings are UTF-8. Conversions follow the VB runtime in the English (United States) locale: CLng, CInt and
// CByte round half to even; a value outside the target's range raises error 6 "Overflow"; text that is not a
// number (or date, or Boolean) raises error 13 "Type mismatch"; Null raises error 94 "Invalid use of Null".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/com/unknown.h"

namespace platform::com {

// Numbered as VARTYPE numbers them (an array of variants is VT_ARRAY | VT_VARIANT).
enum class VarType : uint16_t {
  Empty = 0, Null = 1, Integer = 2, Long = 3, Single = 4, Double = 5, Currency = 6, Date = 7, String = 8,
  Object = 9, Boolean = 11, Byte = 17, Long64 = 20, Array = 0x200C,
};

struct Null {
  friend bool operator==(Null, Null) { return true; }
};

// A fixed-point amount with four decimals, held as the amount times 10,000.
struct Currency {
  int64_t scaled = 0;
  static constexpr int64_t kScale = 10000;
  double toDouble() const { return static_cast<double>(scaled) / kScale; }
  friend auto operator<=>(const Currency&, const Currency&) = default;
};

// An automation date: days since 30 December 1899, the fraction being the time of day (for negative values the
// fraction still counts forward from midnight).
struct Date {
  double value = 0;
  friend auto operator<=>(const Date&, const Date&) = default;
};

struct DateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
// Calendar parts of a date, rounded to the second. Raises 6 outside 1 January 100 to 31 December 9999.
DateParts dateParts(Date d);
// The date of calendar parts; raises 6 outside the range above, 13 for a day or time that does not exist.
Date makeDate(const DateParts& p);
// The current local date and time.
Date now();

class Variant {
 public:
  using Array = std::vector<Variant>;

  Variant() = default;
  Variant(Null) : v_(Null{}) {}
  Variant(bool b) : v_(b) {}
  Variant(uint8_t b) : v_(b) {}
  Variant(int16_t i) : v_(i) {}
  Variant(int32_t i) : v_(i) {}
  Variant(int64_t i) : v_(i) {}
  Variant(float f) : v_(f) {}
  Variant(double d) : v_(d) {}
  Variant(Currency c) : v_(c) {}
  Variant(Date d) : v_(d) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(std::string_view s) : v_(std::string(s)) {}
  Variant(const char* s) : v_(std::string(s)) {}
  Variant(ComPtr<IUnknown> o) : v_(std::move(o)) {}
  // Any interface or implementation pointer; held as the object's IUnknown.
  template <class T>
  Variant(const ComPtr<T>& o) : v_(query<IUnknown>(o)) {}
  Variant(Array a) : v_(std::move(a)) {}

  VarType type() const;
  bool isEmpty() const { return v_.index() == 0; }
  bool isNull() const { return std::holds_alternative<Null>(v_); }
  bool isObject() const { return std::holds_alternative<ComPtr<IUnknown>>(v_); }
  bool isArray() const { return std::holds_alternative<Array>(v_); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }

  // The held value of exactly that type (no conversion); std::bad_variant_access otherwise.
  template <class T>
  const T& get() const { return std::get<T>(v_); }
  template <class T>
  T& get() { return std::get<T>(v_); }
  template <class T>
  const T* getIf() const { return std::get_if<T>(&v_); }

  // The object held (an empty pointer for Nothing); raises 424 "Object required" for a non-object.
  ComPtr<IUnknown> object() const;

  // Same type and same value (objects by identity); no conversion.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  std::variant<std::monostate, Null, bool, uint8_t, int16_t, int32_t, int64_t, float, double, Currency, Date,
               std::string, ComPtr<IUnknown>, Array>
      v_;
};

// How a late-bound call reaches a member.
enum class InvokeKind { Method = 1, PropertyGet = 2, PropertyPut = 4, PropertyPutRef = 8 };

// Late binding by name, as IDispatch gives it to scripting hosts. Arguments are in call order; a callee may
// write back into them (ByRef parameters). The empty name is the default member.
class IDispatch : public IUnknown {
 public:
  static constexpr Guid iid = Guid::literal("{00020400-0000-0000-C000-000000000046}");
  virtual Variant Invoke(std::string_view name, InvokeKind kind, std::vector<Variant>& args) = 0;

 protected:
  ~IDispatch() = default;
};

// VB conversion functions.
std::string CStr(const Variant& v);
int32_t CLng(const Variant& v);
int16_t CInt(const Variant& v);
uint8_t CByte(const Variant& v);
int64_t CLngLng(const Variant& v);
double CDbl(const Variant& v);
float CSng(const Variant& v);
bool CBool(const Variant& v);
Currency CCur(const Variant& v);
Date CDate(const Variant& v);

bool IsNull(const Variant& v);
bool IsEmpty(const Variant& v);
bool IsObject(const Variant& v);
bool IsArray(const Variant& v);
// True when CDbl would succeed: a number, a Boolean, Empty, or text that reads as a number.
bool IsNumeric(const Variant& v);
// True for a Date, or text that CDate reads.
bool IsDate(const Variant& v);

// The order of day, month and year in a locale's numeric dates ("M/d/yyyy" is MonthDayYear).
enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };
// Date text read as CDate reads it (which is en-US: MonthDayYear), with numeric dates in `order`; nullopt when
// the text is no date.
std::optional<Date> parseDateText(std::string_view text, DateOrder order);
VarType VarTypeOf(const Variant& v);

// VB's number syntax for text: blanks around, a sign, digits with thousands separators, a decimal point, an
// exponent (E or D), or the &H / &O prefixes. Raises 13 for anything else.
double parseNumber(std::string_view text);

}  // namespace platform::com
