#include "platform/ui/forms/binary_form.h"

#include <cstring>
#include <string>

#include "platform/ui/forms/ident.h"

namespace platform::ui::forms {

namespace {

constexpr int kMaxDepth = 200;  // nesting of objects, lists and collections; deeper input is refused
constexpr std::uint16_t kResourceType = 10;     // RT_RCDATA
constexpr std::uint16_t kResourceFlags = 0x1030;  // moveable, pure, discardable

const char* value_type_name(std::uint8_t t) {
  static const char* names[] = {"vaNull",   "vaList",     "vaInt8",     "vaInt16",  "vaInt32",   "vaExtended",
                                "vaString", "vaIdent",    "vaFalse",    "vaTrue",   "vaBinary",  "vaSet",
                                "vaLString", "vaNil",     "vaCollection", "vaSingle", "vaCurrency", "vaDate",
                                "vaWString", "vaInt64",   "vaUTF8String", "vaDouble"};
  return t < sizeof names / sizeof names[0] ? names[t] : nullptr;
}

std::string describe_byte(std::uint8_t b) {
  char buf[48];
  if (const char* n = value_type_name(b))
    std::snprintf(buf, sizeof buf, "byte 0x%02X (%s)", b, n);
  else
    std::snprintf(buf, sizeof buf, "byte 0x%02X", b);
  return buf;
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> d) : data_(d) {}

  FormObject read_root() {
    if (!data_.empty() && data_[0] == 0xFF) read_resource_header();
    std::size_t sig = pos_;
    if (remaining() < 4 || std::memcmp(data_.data() + pos_, "TPF0", 4) != 0)
      fail(sig, "expected the signature TPF0");
    pos_ += 4;
    return read_object(0);
  }

 private:
  [[noreturn]] void fail(std::size_t at, const std::string& what) const {
    throw FormError("offset " + std::to_string(at), what);
  }
  std::size_t remaining() const { return end_ - pos_; }
  void need(std::size_t n, const char* what) const {
    if (remaining() < n) fail(pos_, std::string("unexpected end of data, expected ") + what);
  }
  std::uint8_t byte(const char* what) {
    need(1, what);
    return data_[pos_++];
  }
  std::uint8_t peek(const char* what) const {
    need(1, what);
    return data_[pos_];
  }
  std::uint64_t little(int n, const char* what) {
    need(static_cast<std::size_t>(n), what);
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(n);
    return v;
  }
  std::string bytes_as_string(std::size_t n, const char* what) {
    need(n, what);
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  std::string short_string(const char* what) {
    std::size_t n = byte(what);
    return bytes_as_string(n, what);
  }
  std::size_t length32(const char* what) {
    std::size_t at = pos_;
    std::uint64_t n = little(4, what);
    if (n > remaining()) fail(at, std::string("length ") + std::to_string(n) + " of " + what + " exceeds the " +
                                      std::to_string(remaining()) + " bytes left");
    return static_cast<std::size_t>(n);
  }

  void read_resource_header() {
    std::size_t at = pos_;
    ++pos_;  // 0xFF: the type is an ordinal
    std::uint16_t type = static_cast<std::uint16_t>(little(2, "the resource type"));
    if (type != kResourceType) fail(at + 1, "expected resource type RT_RCDATA (10), found " + std::to_string(type));
    if (peek("the resource name") == 0xFF) {
      pos_ += 1;
      little(2, "the resource name ordinal");
    } else {
      while (byte("the end of the resource name") != 0) {
      }
    }
    little(2, "the resource memory flags");
    std::size_t size = length32("the resource data");
    end_ = pos_ + size;
  }

  std::int64_t integer_value(std::uint8_t t) {
    switch (static_cast<ValueType>(t)) {
      case ValueType::Int8: return static_cast<std::int8_t>(little(1, "an 8-bit integer"));
      case ValueType::Int16: return static_cast<std::int16_t>(little(2, "a 16-bit integer"));
      case ValueType::Int32: return static_cast<std::int32_t>(little(4, "a 32-bit integer"));
      case ValueType::Int64: return static_cast<std::int64_t>(little(8, "a 64-bit integer"));
      default: return 0;
    }
  }
  static bool is_integer_type(std::uint8_t t) {
    return t == static_cast<std::uint8_t>(ValueType::Int8) || t == static_cast<std::uint8_t>(ValueType::Int16) ||
           t == static_cast<std::uint8_t>(ValueType::Int32) || t == static_cast<std::uint8_t>(ValueType::Int64);
  }

  FormObject read_object(int depth) {
    if (depth > kMaxDepth) fail(pos_, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels");
    FormObject obj;
    std::uint8_t first = peek("an object");
    if ((first & 0xF0) == 0xF0) {
      ++pos_;
      obj.flags = first & 0x0F;
      if (obj.flags & ~(ffInherited | ffChildPos | ffInline))
        fail(pos_ - 1, "unknown object flags in " + describe_byte(first));
      if (obj.flags & ffChildPos) {
        std::size_t at = pos_;
        std::uint8_t t = byte("the child position");
        if (!is_integer_type(t)) fail(at, "expected an integer child position, found " + describe_byte(t));
        obj.child_pos = integer_value(t);
      }
    }
    std::size_t at = pos_;
    obj.class_name = short_string("a class name");
    if (obj.class_name.empty()) fail(at, "expected a class name, found an empty name");
    obj.name = short_string("an object name");
    while (peek("a property name or the end of the property list") != 0) {
      FormProperty p;
      p.name = short_string("a property name");
      p.value = read_value(depth + 1);
      obj.properties.push_back(std::move(p));
    }
    ++pos_;
    while (peek("a child object or the end of the child list") != 0) obj.children.push_back(read_object(depth + 1));
    ++pos_;
    return obj;
  }

  std::vector<FormProperty> read_properties(int depth) {
    std::vector<FormProperty> props;
    while (peek("a property name or the end of the collection item") != 0) {
      FormProperty p;
      p.name = short_string("a property name");
      p.value = read_value(depth + 1);
      props.push_back(std::move(p));
    }
    ++pos_;
    return props;
  }

  FormValue read_value(int depth) {
    if (depth > kMaxDepth) fail(pos_, "values nested deeper than " + std::to_string(kMaxDepth) + " levels");
    std::size_t at = pos_;
    std::uint8_t t = byte("a value type");
    FormValue v;
    using K = FormValue::Kind;
    switch (static_cast<ValueType>(t)) {
      case ValueType::Null: fail(at, "expected a value type, found byte 0x00 (vaNull)");
      case ValueType::List:
        v.kind = K::List;
        while (peek("a list item or the end of the list") != 0) v.items.push_back(read_value(depth + 1));
        ++pos_;
        return v;
      case ValueType::Int8:
      case ValueType::Int16:
      case ValueType::Int32:
      case ValueType::Int64: return FormValue::of_integer(integer_value(t));
      case ValueType::Extended:
        v.kind = K::Extended;
        need(10, "an 80-bit float");
        std::memcpy(v.extended.data(), data_.data() + pos_, 10);
        pos_ += 10;
        return v;
      case ValueType::String: return FormValue::of_string(short_string("a string"));
      case ValueType::Ident: return FormValue::of_ident(short_string("an identifier"));
      case ValueType::False: return FormValue::of_bool(false);
      case ValueType::True: return FormValue::of_bool(true);
      case ValueType::Binary: {
        std::size_t n = length32("binary data");
        v.kind = K::Binary;
        v.bytes.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                       data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return v;
      }
      case ValueType::Set:
        v.kind = K::Set;
        for (;;) {
          std::string m = short_string("a set member");
          if (m.empty()) break;
          v.members.push_back(std::move(m));
        }
        return v;
      case ValueType::LString: return FormValue::of_string(bytes_as_string(length32("a long string"), "a long string"));
      case ValueType::Nil: return FormValue::nil();
      case ValueType::Collection:
        v.kind = K::Collection;
        while (peek("a collection item or the end of the collection") != 0) {
          CollectionItem item;
          std::uint8_t it = data_[pos_];
          if (is_integer_type(it)) {
            ++pos_;
            item.index = integer_value(it);
          }
          std::size_t item_at = pos_;
          std::uint8_t lb = byte("vaList starting a collection item");
          if (lb != static_cast<std::uint8_t>(ValueType::List))
            fail(item_at, "expected vaList starting a collection item, found " + describe_byte(lb));
          item.properties = read_properties(depth + 1);
          v.collection.push_back(std::move(item));
        }
        ++pos_;
        return v;
      case ValueType::Single: {
        std::uint32_t raw = static_cast<std::uint32_t>(little(4, "a 32-bit float"));
        v.kind = K::Single;
        std::memcpy(&v.single, &raw, 4);
        return v;
      }
      case ValueType::Currency: return FormValue::of_currency_units(static_cast<std::int64_t>(little(8, "a currency")));
      case ValueType::Date:
      case ValueType::Double: {
        std::uint64_t raw = little(8, t == static_cast<std::uint8_t>(ValueType::Date) ? "a date" : "a 64-bit float");
        v.kind = t == static_cast<std::uint8_t>(ValueType::Date) ? K::Date : K::Double;
        std::memcpy(&v.real, &raw, 8);
        return v;
      }
      case ValueType::WString: {
        std::size_t len_at = pos_;
        std::uint64_t n = little(4, "a wide string length");
        if (n > remaining() / 2)
          fail(len_at, "length " + std::to_string(n) + " of a wide string exceeds the " + std::to_string(remaining()) +
                           " bytes left");
        v.kind = K::WString;
        v.wide.resize(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < n; ++i)
          v.wide[i] = static_cast<char16_t>(data_[pos_ + 2 * i] | (data_[pos_ + 2 * i + 1] << 8));
        pos_ += static_cast<std::size_t>(2 * n);
        return v;
      }
      case ValueType::UTF8String:
        return FormValue::of_utf8(bytes_as_string(length32("a UTF-8 string"), "a UTF-8 string"));
    }
    fail(at, "expected a value type, found " + describe_byte(t));
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::size_t end_ = data_.size();
};

class Writer {
 public:
  std::vector<std::uint8_t> out;

  void u8(std::uint8_t b) { out.push_back(b); }
  void little(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void raw(const void* p, std::size_t n) {
    auto b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void type(ValueType t) { u8(static_cast<std::uint8_t>(t)); }
  void short_string(const std::string& s, const char* what) {
    if (s.size() > 255)
      throw FormError("writing", std::string(what) + " \"" + s.substr(0, 40) + "...\" is longer than 255 bytes");
    u8(static_cast<std::uint8_t>(s.size()));
    raw(s.data(), s.size());
  }
  void length32(std::size_t n) {
    if (n > 0x7FFFFFFF) throw FormError("writing", "value longer than 2 GiB");
    little(n, 4);
  }
  void integer(std::int64_t v) {
    if (v >= -128 && v <= 127) {
      type(ValueType::Int8);
      little(static_cast<std::uint64_t>(v), 1);
    } else if (v >= -32768 && v <= 32767) {
      type(ValueType::Int16);
      little(static_cast<std::uint64_t>(v), 2);
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
      type(ValueType::Int32);
      little(static_cast<std::uint64_t>(v), 4);
    } else {
      type(ValueType::Int64);
      little(static_cast<std::uint64_t>(v), 8);
    }
  }

  void value(const FormValue& v) {
    using K = FormValue::Kind;
    switch (v.kind) {
      case K::List:
        type(ValueType::List);
        for (const auto& i : v.items) value(i);
        u8(0);
        return;
      case K::Integer: integer(v.integer); return;
      case K::Extended:
        type(ValueType::Extended);
        raw(v.extended.data(), 10);
        return;
      case K::String:
        if (v.text.size() <= 255) {
          type(ValueType::String);
          short_string(v.text, "string");
        } else {
          type(ValueType::LString);
          length32(v.text.size());
          raw(v.text.data(), v.text.size());
        }
        return;
      case K::Ident:
        type(ValueType::Ident);
        short_string(v.text, "identifier");
        return;
      case K::False: type(ValueType::False); return;
      case K::True: type(ValueType::True); return;
      case K::Binary:
        type(ValueType::Binary);
        length32(v.bytes.size());
        raw(v.bytes.data(), v.bytes.size());
        return;
      case K::Set:
        type(ValueType::Set);
        for (const auto& m : v.members) {
          if (m.empty()) throw FormError("writing", "empty set member");
          short_string(m, "set member");
        }
        u8(0);
        return;
      case K::Nil: type(ValueType::Nil); return;
      case K::Collection:
        type(ValueType::Collection);
        for (const auto& item : v.collection) {
          if (item.index) integer(*item.index);
          type(ValueType::List);
          properties(item.properties);
        }
        u8(0);
        return;
      case K::Single: {
        type(ValueType::Single);
        std::uint32_t r;
        std::memcpy(&r, &v.single, 4);
        little(r, 4);
        return;
      }
      case K::Currency:
        type(ValueType::Currency);
        little(static_cast<std::uint64_t>(v.integer), 8);
        return;
      case K::Date:
      case K::Double: {
        type(v.kind == K::Date ? ValueType::Date : ValueType::Double);
        std::uint64_t r;
        std::memcpy(&r, &v.real, 8);
        little(r, 8);
        return;
      }
      case K::WString:
        type(ValueType::WString);
        length32(v.wide.size());
        for (char16_t c : v.wide) little(c, 2);
        return;
      case K::UTF8String:
        type(ValueType::UTF8String);
        length32(v.text.size());
        raw(v.text.data(), v.text.size());
        return;
    }
  }

  void properties(const std::vector<FormProperty>& props) {
    for (const auto& p : props) {
      if (p.name.empty()) throw FormError("writing", "empty property name");
      short_string(p.name, "property name");
      value(p.value);
    }
    u8(0);
  }

  void object(const FormObject& o) {
    std::uint8_t flags = o.flags & (ffInherited | ffChildPos | ffInline);
    if (o.child_pos) flags |= ffChildPos;
    else flags &= static_cast<std::uint8_t>(~ffChildPos);
    if (flags) {
      u8(0xF0 | flags);
      if (o.child_pos) integer(*o.child_pos);
    }
    if (o.class_name.empty()) throw FormError("writing", "object \"" + o.name + "\" has no class name");
    short_string(o.class_name, "class name");
    short_string(o.name, "object name");
    properties(o.properties);
    for (const auto& c : o.children) object(c);
    u8(0);
  }
};

}  // namespace

bool looks_like_binary_form(std::span<const std::uint8_t> data) {
  if (!data.empty() && data[0] == 0xFF) return true;
  return data.size() >= 4 && std::memcmp(data.data(), "TPF0", 4) == 0;
}

FormObject read_binary_form(std::span<const std::uint8_t> data) { return Reader(data).read_root(); }

std::vector<std::uint8_t> write_binary_form(const FormObject& root, const BinaryWriteOptions& options) {
  Writer body;
  body.raw("TPF0", 4);
  body.object(root);
  if (!options.resource_header) return std::move(body.out);
  Writer w;
  w.u8(0xFF);
  w.little(kResourceType, 2);
  std::string name = ascii_upper(root.class_name);
  w.raw(name.data(), name.size());
  w.u8(0);
  w.little(kResourceFlags, 2);
  w.length32(body.out.size());
  w.out.insert(w.out.end(), body.out.begin(), body.out.end());
  return std::move(w.out);
}

}  // namespace platform::ui::forms
