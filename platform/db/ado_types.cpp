#include "platform/db/ado_types.h"

#include <cctype>
#include <string>

#include "platform/com/variant.h"
#include "platform/db/db_error.h"
#include "platform/machine/profile.h"

namespace platform::db {

std::string_view dataTypeName(DataTypeEnum type) {
  switch (type) {
    case adEmpty: return "adEmpty";
    case adSmallInt: return "adSmallInt";
    case adInteger: return "adInteger";
    case adSingle: return "adSingle";
    case adDouble: return "adDouble";
    case adCurrency: return "adCurrency";
    case adDate: return "adDate";
    case adBSTR: return "adBSTR";
    case adBoolean: return "adBoolean";
    case adVariant: return "adVariant";
    case adDecimal: return "adDecimal";
    case adTinyInt: return "adTinyInt";
    case adUnsignedTinyInt: return "adUnsignedTinyInt";
    case adBigInt: return "adBigInt";
    case adGUID: return "adGUID";
    case adBinary: return "adBinary";
    case adChar: return "adChar";
    case adWChar: return "adWChar";
    case adNumeric: return "adNumeric";
    case adDBDate: return "adDBDate";
    case adDBTime: return "adDBTime";
    case adDBTimeStamp: return "adDBTimeStamp";
    case adVarChar: return "adVarChar";
    case adLongVarChar: return "adLongVarChar";
    case adVarWChar: return "adVarWChar";
    case adLongVarWChar: return "adLongVarWChar";
    case adVarBinary: return "adVarBinary";
    case adLongVarBinary: return "adLongVarBinary";
  }
  return "";
}

bool isTextType(DataTypeEnum t) {
  return t == adBSTR || t == adChar || t == adWChar || t == adVarChar || t == adLongVarChar || t == adVarWChar ||
         t == adLongVarWChar;
}
bool isBinaryType(DataTypeEnum t) { return t == adBinary || t == adVarBinary || t == adLongVarBinary; }
bool isDateType(DataTypeEnum t) { return t == adDate || t == adDBDate || t == adDBTime || t == adDBTimeStamp; }

namespace {

std::string normaliseGuid(const std::string& text) {
  std::string hex;
  std::string_view s = text;
  if (s.size() >= 2 && s.front() == '{' && s.back() == '}') s = s.substr(1, s.size() - 2);
  static const size_t groups[] = {8, 4, 4, 4, 12};
  size_t at = 0;
  for (size_t g = 0; g < 5; ++g) {
    if (g > 0) {
      if (at >= s.size() || s[at] != '-') return {};
      ++at;
    }
    for (size_t i = 0; i < groups[g]; ++i, ++at) {
      if (at >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[at]))) return {};
      hex += static_cast<char>(std::toupper(static_cast<unsigned char>(s[at])));
    }
  }
  if (at != s.size()) return {};
  return "{" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20) + "}";
}

// The order of numeric dates in the short date format of a Windows 7 locale: month first in US English, year
// first in the East Asian and Hungarian locales, day first elsewhere.
platform::com::DateOrder dateOrderOf(uint16_t languageId) {
  using platform::com::DateOrder;
  if (languageId == 0x0409) return DateOrder::MonthDayYear;
  switch (languageId & 0x3FF) {
    case 0x04:  // Chinese
    case 0x0E:  // Hungarian
    case 0x11:  // Japanese
    case 0x12:  // Korean
      return DateOrder::YearMonthDay;
    default: return DateOrder::DayMonthYear;
  }
}

// A date value, text read as the database layer of Windows reads text bound to a date: the ISO form, else the
// variant conversion of the machine's locale (an en-US machine reads "1/10/2027 12:00:00 AM", "10-Jan-2027").
DateTime toDate(const Value& value) {
  const std::string* text = value.text();
  if (!text) return value.toDateTime();
  if (auto iso = DateTime::parse(*text)) return *iso;
  const auto date =
      platform::com::parseDateText(*text, dateOrderOf(platform::machine::machineProfile().languageId));
  if (!date) return value.toDateTime();  // the type mismatch
  const platform::com::DateParts p = platform::com::dateParts(*date);
  return DateTime{p.year, p.month, p.day, p.hour, p.minute, p.second, 0};
}

}  // namespace

Value coerce(const Value& value, DataTypeEnum type) {
  if (value.isNull()) return value;
  switch (type) {
    case adEmpty:
    case adVariant: return value;
    case adTinyInt:
    case adUnsignedTinyInt:
    case adSmallInt:
    case adInteger:
    case adBigInt: {
      int64_t v = value.toInteger();
      bool fits = true;
      if (type == adTinyInt) fits = v >= -128 && v <= 127;
      if (type == adUnsignedTinyInt) fits = v >= 0 && v <= 255;
      if (type == adSmallInt) fits = v >= -32768 && v <= 32767;
      if (type == adInteger) fits = v >= INT32_MIN && v <= INT32_MAX;
      if (!fits)
        throw DbError(error_number::kTypeMismatch, kSourceAdo,
                      std::to_string(v) + " is out of range for " + std::string(dataTypeName(type)));
      return Value(v);
    }
    case adSingle:
    case adDouble: return Value(value.toDouble());
    case adCurrency:
    case adDecimal:
    case adNumeric: {
      if (value.decimal()) return value;
      if (value.real()) return Value(*parseDecimal(Value(*value.real()).toText()));
      if (value.integer()) return Value(Decimal{std::to_string(*value.integer())});
      if (value.boolean()) return Value(Decimal{*value.boolean() ? "-1" : "0"});
      if (value.text())
        if (auto d = parseDecimal(*value.text())) return Value(*d);
      throw DbError(error_number::kTypeMismatch, kSourceAdo, "Type mismatch: the value is not a number");
    }
    case adBoolean: return Value(value.toBoolean());
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp: return Value(toDate(value));
    case adGUID: {
      std::string g = normaliseGuid(value.toText());
      if (g.empty()) throw DbError(error_number::kTypeMismatch, kSourceAdo, "Type mismatch: the value is not a GUID");
      return Value(g);
    }
    case adBinary:
    case adVarBinary:
    case adLongVarBinary: return Value(value.toBinary());
    default:
      if (isTextType(type)) return value.text() ? value : Value(value.toText());
      throw DbError(error_number::kInvalidArgument, kSourceAdo, "Unknown data type " + std::to_string(int(type)));
  }
}

}  // namespace platform::db
