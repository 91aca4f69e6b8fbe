#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/ui/forms/binary_form.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/text_form.h"

namespace platform::ui::forms {
namespace {

const std::string kTestData = std::string(QEL_SOURCE_DIR) + "/platform/ui/forms/testdata/";

FormObject holder(FormValue v) {
  FormObject o;
  o.class_name = "TForm";
  o.name = "F";
  o.properties.push_back({"Value", std::move(v)});
  return o;
}

// Offset of the value type byte of the single property "Value" in a header-less stream of holder().
constexpr std::size_t kValueOffset = 4 + 6 + 2 + 6;

FormValue collection_of_two() {
  FormValue v;
  v.kind = FormValue::Kind::Collection;
  v.collection.push_back({std::nullopt, {{"Width", FormValue::of_integer(50)}}});
  v.collection.push_back({3, {{"Text", FormValue::of_string("x")}, {"Big", FormValue::of_integer(1LL << 40)}}});
  return v;
}

struct ValueCase {
  const char* label;
  FormValue value;
  ValueType stored_as;
  const char* text;  // the value as the text writer writes it (nullptr: not checked)
};

TEST(FormStream, EveryValueTypeRoundTripsThroughBothLayouts) {
  const ValueCase cases[] = {
      {"int8", FormValue::of_integer(-128), ValueType::Int8, "-128"},
      {"int8 max", FormValue::of_integer(127), ValueType::Int8, "127"},
      {"int16", FormValue::of_integer(128), ValueType::Int16, "128"},
      {"int16 min", FormValue::of_integer(-32768), ValueType::Int16, "-32768"},
      {"int32", FormValue::of_integer(-32769), ValueType::Int32, "-32769"},
      {"int32 max", FormValue::of_integer(INT32_MAX), ValueType::Int32, "2147483647"},
      {"int64", FormValue::of_integer(INT64_C(2147483648)), ValueType::Int64, "2147483648"},
      {"int64 min", FormValue::of_integer(INT64_MIN), ValueType::Int64, "-9223372036854775808"},
      {"extended", FormValue::of_extended(1.5L), ValueType::Extended, "1.5"},
      {"extended whole", FormValue::of_extended(-2.0L), ValueType::Extended, "-2.0"},
      {"extended tiny", FormValue::of_extended(1e-4000L), ValueType::Extended, nullptr},
      {"single", FormValue::of_single(0.25f), ValueType::Single, "0.25s"},
      {"double", FormValue::of_double(0.1), ValueType::Double, "0.1f"},
      {"date", FormValue::of_date(45000.5), ValueType::Date, "45000.5d"},
      {"currency", FormValue::of_currency_units(123456), ValueType::Currency, "12.3456c"},
      {"currency negative whole", FormValue::of_currency_units(-20000), ValueType::Currency, "-2c"},
      {"string", FormValue::of_string("Caf\xE9 d'or\r\n"), ValueType::String, "'Caf'#233' d'#39'or'#13#10"},
      {"empty string", FormValue::of_string(""), ValueType::String, "''"},
      {"string of 255", FormValue::of_string(std::string(255, 'a')), ValueType::String, nullptr},
      {"long string", FormValue::of_string(std::string(256, 'b')), ValueType::LString, nullptr},
      {"wide string", FormValue::of_wide(u"\u03A9 x"), ValueType::WString, "#937' x'"},
      {"wide surrogates", FormValue::of_wide(u"\U0001F600"), ValueType::WString, "#55357#56832"},
      {"utf8 string", FormValue::of_utf8("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"), ValueType::UTF8String,
       "'Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80'"},
      {"ident", FormValue::of_ident("clBtnFace"), ValueType::Ident, "clBtnFace"},
      {"dotted ident", FormValue::of_ident("Form2.Edit1"), ValueType::Ident, "Form2.Edit1"},
      {"false", FormValue::of_bool(false), ValueType::False, "False"},
      {"true", FormValue::of_bool(true), ValueType::True, "True"},
      {"nil", FormValue::nil(), ValueType::Nil, "nil"},
      {"set", FormValue::of_set({"akLeft", "akTop"}), ValueType::Set, "[akLeft, akTop]"},
      {"empty set", FormValue::of_set({}), ValueType::Set, "[]"},
      {"binary", FormValue::of_binary({0x00, 0xAB, 0xFF}), ValueType::Binary, "{\r\n    00ABFF}"},
      {"empty binary", FormValue::of_binary({}), ValueType::Binary, "{}"},
      {"binary two lines", FormValue::of_binary(std::vector<std::uint8_t>(33, 0x11)), ValueType::Binary, nullptr},
      {"list", FormValue::of_list({FormValue::of_string("a"), FormValue::of_list({FormValue::of_integer(1)})}),
       ValueType::List, "(\r\n    'a'\r\n    (\r\n      1))"},
      {"empty list", FormValue::of_list({}), ValueType::List, "()"},
      {"collection", collection_of_two(), ValueType::Collection,
       "<\r\n    item\r\n      Width = 50\r\n    end\r\n    item [3]\r\n      Text = 'x'\r\n"
       "      Big = 1099511627776\r\n    end>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FormObject obj = holder(c.value);
    auto bin = write_binary_form(obj, {.resource_header = false});
    ASSERT_GT(bin.size(), kValueOffset);
    EXPECT_EQ(bin[kValueOffset], static_cast<std::uint8_t>(c.stored_as));
    EXPECT_EQ(read_binary_form(bin), obj);

    std::string text = write_text_form(obj);
    if (c.text) {
      EXPECT_EQ(text, std::string("object F: TForm\r\n  Value = ") + c.text + "\r\nend\r\n");
    }
    FormObject back = parse_text_form(text);
    EXPECT_EQ(back, obj);
    EXPECT_EQ(write_binary_form(back, {.resource_header = false}), bin);
    EXPECT_EQ(write_text_form(read_binary_form(bin)), text);
  }
}

TEST(FormStream, FixtureRoundTripsByteForByte) {
  auto text_bytes = read_file_bytes(kTestData + "sample_form.txt");
  auto shipped = read_file_bytes(kTestData + "sample_form.dfm");
  std::string text(text_bytes.begin(), text_bytes.end());

  FormObject obj = parse_text_form(text);
  auto bin = write_binary_form(obj);
  EXPECT_EQ(bin, shipped);  // text -> binary gives the shipped file
  EXPECT_EQ(write_text_form(read_binary_form(bin)), text);  // binary -> text gives the text back
  EXPECT_EQ(write_binary_form(parse_text_form(write_text_form(read_binary_form(shipped)))), shipped);

  // The resource header: 0xFF, type 10, the upper-cased root class, flags 0x1030, the stream's size.
  ASSERT_GT(shipped.size(), 16u);
  EXPECT_EQ(std::string(shipped.begin() + 3, shipped.begin() + 9), std::string("TFORM\0", 6));
  std::size_t size = shipped[11] | (shipped[12] << 8) | (shipped[13] << 16) | (shipped[14] << 24);
  EXPECT_EQ(size, shipped.size() - 15);
  EXPECT_EQ(std::string(shipped.begin() + 15, shipped.begin() + 19), "TPF0");
}

TEST(FormStream, ObjectFlagsAndChildPositions) {
  FormObject root;
  root.class_name = "TForm1";
  root.name = "Form1";
  root.flags = ffInherited;
  FormObject a;
  a.class_name = "TButton";
  a.name = "B";
  a.flags = ffInherited | ffChildPos;
  a.child_pos = 2;
  FormObject b;
  b.class_name = "TFrame1";
  b.name = "Frame";
  b.flags = ffInline;
  FormObject unnamed;
  unnamed.class_name = "TBevel";
  root.children = {a, b, unnamed};

  std::string text = write_text_form(root);
  EXPECT_EQ(text,
            "inherited Form1: TForm1\r\n"
            "  inherited B: TButton [2]\r\n  end\r\n"
            "  inline Frame: TFrame1\r\n  end\r\n"
            "  object TBevel\r\n  end\r\n"
            "end\r\n");
  auto bin = write_binary_form(root, {.resource_header = false});
  EXPECT_EQ(bin[4], 0xF1);  // flags byte of the root
  EXPECT_EQ(read_binary_form(bin), root);
  EXPECT_EQ(parse_text_form(text), root);
}

TEST(FormStream, ReadsTextAsTheClassLibraryWritesIt) {
  // Upper-case keywords, LF line ends, hex integers, #$ codes, '+' continuation, fixed-point floats.
  const char* text =
      "OBJECT Form1: TForm1\n"
      "  Color = $00FF00FF\n"
      "  Caption = 'ab' +\n    'cd'#$41#66\n"
      "  Ratio = 1.500000000000000000\n"
      "  Items.Strings = (\n    'x'\n    'y')\n"
      "END\n";
  FormObject o = parse_text_form(text);
  EXPECT_EQ(o.find("color")->value, FormValue::of_integer(0x00FF00FF));
  EXPECT_EQ(o.find("Caption")->value, FormValue::of_string("abcdAB"));
  EXPECT_EQ(o.find("Ratio")->value, FormValue::of_extended(1.5L));
  EXPECT_EQ(o.find("Items.Strings")->value, FormValue::of_list({FormValue::of_string("x"), FormValue::of_string("y")}));
}

TEST(FormStream, LongStringsAreCutEverySixtyFourCharacters) {
  std::string s(130, 'x');
  s[64] = '\'';
  std::string text = write_text_form(holder(FormValue::of_string(s)));
  EXPECT_EQ(text, "object F: TForm\r\n  Value = \r\n    '" + std::string(64, 'x') + "' +\r\n    #39'" +
                      std::string(63, 'x') + "' +\r\n    'xx'\r\nend\r\n");
  EXPECT_EQ(parse_text_form(text).find("Value")->value.text, s);
}

struct BadBinary {
  const char* label;
  std::vector<std::uint8_t> bytes;
  const char* message;
};

std::vector<std::uint8_t> stream(std::initializer_list<std::uint8_t> after_header) {
  std::vector<std::uint8_t> v;
  for (char c : std::string("TPF0\x05TForm\x01" "F")) v.push_back(static_cast<std::uint8_t>(c));
  for (std::uint8_t b : after_header) v.push_back(b);
  return v;
}

TEST(FormStream, MalformedBinaryNamesOffsetAndExpectation) {
  const BadBinary cases[] = {
      {"signature", {'T', 'P', 'F', '1'}, "offset 0: expected the signature TPF0"},
      {"empty class", {'T', 'P', 'F', '0', 0}, "offset 4: expected a class name, found an empty name"},
      {"value type", stream({1, 'X', 0x2A}), "offset 14: expected a value type, found byte 0x2A"},
      {"null value", stream({1, 'X', 0}), "offset 14: expected a value type, found byte 0x00 (vaNull)"},
      {"long length", stream({1, 'X', 12, 0xFF, 0xFF, 0xFF, 0x7F}),
       "offset 15: length 2147483647 of a long string exceeds the 0 bytes left"},
      {"collection item", stream({1, 'X', 14, 5, 0}),
       "offset 15: expected vaList starting a collection item, found byte 0x05 (vaExtended)"},
      {"truncated int", stream({1, 'X', 4, 1, 2}), "offset 15: unexpected end of data, expected a 32-bit integer"},
      {"flags", {'T', 'P', 'F', '0', 0xF8}, "offset 4: unknown object flags in byte 0xF8"},
      {"resource type", {0xFF, 3, 0, 'X', 0}, "offset 1: expected resource type RT_RCDATA (10), found 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      read_binary_form(c.bytes);
      ADD_FAILURE() << "no error";
    } catch (const FormError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(FormStream, EveryTruncationOfTheFixtureIsAClearError) {
  auto shipped = read_file_bytes(kTestData + "sample_form.dfm");
  std::vector<std::uint8_t> raw(shipped.begin() + 15, shipped.end());  // without the resource header
  for (const auto* data : {&shipped, &raw}) {
    for (std::size_t n = 0; n < data->size(); ++n) {
      std::vector<std::uint8_t> cut(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_THROW(read_binary_form(cut), FormError) << "cut at " << n;
    }
  }
  auto text = read_file_bytes(kTestData + "sample_form.txt");
  std::string full(text.begin(), text.end());
  std::size_t last_end = full.rfind("end");
  for (std::size_t n = 0; n < last_end + 3; ++n)
    EXPECT_THROW(parse_text_form(std::string_view(full).substr(0, n)), FormError) << "cut at " << n;
}

TEST(FormStream, CorruptBytesNeverCrash) {
  auto shipped = read_file_bytes(kTestData + "sample_form.dfm");
  std::uint32_t seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    auto copy = shipped;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      copy[(seed >> 8) % copy.size()] = static_cast<std::uint8_t>(seed >> 24);
    }
    try {
      FormObject o = read_binary_form(copy);
      write_text_form(o);  // whatever was read can be written, or fails with a FormError
    } catch (const FormError&) {
    }
  }
}

TEST(FormStream, DeepNestingIsRefusedNotOverflowed) {
  std::vector<std::uint8_t> deep = stream({1, 'X'});
  deep.insert(deep.end(), 100000, 1);  // vaList within vaList ...
  EXPECT_THROW(read_binary_form(deep), FormError);
  std::string text = "object F: TForm\n  X = " + std::string(100000, '(');
  EXPECT_THROW(parse_text_form(text), FormError);
}

TEST(FormStream, MalformedTextNamesLineAndColumn) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"object F: TForm\n  Left 5\nend\n", "line 2, column 8: expected '=' after the property name 'Left', found '5'"},
      {"thing F: TForm\nend\n", "line 1, column 1: expected object, inherited or inline, found 'thing'"},
      {"object F: TForm\n  Caption = 'abc\nend\n", "line 2, column 13: string not closed before the end of its line"},
      {"object F: TForm\n  Data = {0A1}\nend\n",
       "line 2, column 14: expected the second hexadecimal digit of a byte, found '}'"},
      {"object F: TForm\n  Left = 99999999999999999999\nend\n",
       "line 2, column 10: integer out of range: 99999999999999999999"},
      {"object F: TForm\n  object B: TButton\n  end\n  Left = 1\nend\n",
       "line 4, column 3: expected object or end after a child object, found property 'Left'"},
      {"object F: TForm\n  S = [a b]\nend\n", "line 2, column 10: expected ',' or ']' in a set, found 'b'"},
      {"object F: TForm\n  P = 1.5x\nend\n", "line 2, column 10: unexpected 'x' after a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_text_form(c.text);
      ADD_FAILURE() << "no error";
    } catch (const FormError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(FormStream, WriterRefusesWhatTheLayoutCannotHold) {
  EXPECT_THROW(write_text_form(holder(FormValue::of_ident("not an ident"))), FormError);
  EXPECT_THROW(write_text_form(holder(FormValue::of_double(std::nan("")))), FormError);
  EXPECT_THROW(write_text_form(holder(FormValue::of_utf8("\xC3"))), FormError);
  EXPECT_THROW(write_binary_form(holder(FormValue::of_ident(std::string(256, 'a')))), FormError);
}

}  // namespace
}  // namespace platform::ui::forms
