#include "actions/native/registry_view.h"

#include <gtest/gtest.h>

#include "platform/machine/test_support.h"

namespace actions {
namespace {
namespace pm = platform::machine;

class RegistryViewTest : public ::testing::Test {
 protected:
  void TearDown() override { setRegistryViewFlag(kRegistryViewDefault); }
  pm::TestMachine machine_{pm::Profile{}, false};
  long error_ = -1;
};

TEST_F(RegistryViewTest, TheViewFlagChoosesTheRegistryOfEveryCall) {
  setRegistryViewFlag(kRegistryView64);
  ASSERT_TRUE(RegWriteString(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", error_, "64"));
  EXPECT_EQ(error_, 0);
  EXPECT_TRUE(RegKeyExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\X"));
  setRegistryViewFlag(kRegistryView32);
  EXPECT_FALSE(RegKeyExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\X"));
  ASSERT_TRUE(RegWriteString(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", error_, "32"));
  std::string text;
  ASSERT_TRUE(RegReadString(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", error_, text));
  EXPECT_EQ(text, "32");
  setRegistryViewFlag(kRegistryView64);
  ASSERT_TRUE(RegReadString(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", error_, text));
  EXPECT_EQ(text, "64");
  // Deletions take the view too.
  EXPECT_TRUE(RegDeleteKeyWow(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\X", error_));
  setRegistryViewFlag(kRegistryView32);
  EXPECT_TRUE(RegKeyExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\X"));

  struct Case { const char* mode; bool wow64; uint32_t flag; };
  const Case modes[] = {{"Win32", true, 512}, {"x64", true, 256}, {"ia64", true, 256}, {"x64", false, 0}};
  for (const auto& c : modes) EXPECT_EQ(registryViewForPlatform(c.mode, c.wow64), c.flag) << c.mode;
  EXPECT_EQ(registryView32(true), 512u);
  EXPECT_EQ(registryView32(false), 0u);
}

TEST_F(RegistryViewTest, WritersStoreTheBytesTheirTypeCalls) {
  const auto root = pm::HKEY_CURRENT_USER;
  ASSERT_TRUE(RegWriteString(root, "Software\\V", "sz", error_, "abc"));
  ASSERT_TRUE(RegWriteExpandString(root, "Software\\V", "ex", error_, "%TEMP%"));
  ASSERT_TRUE(RegWriteMultiString(root, "Software\\V", "multi", error_, std::string("a\0b", 3)));
  ASSERT_TRUE(RegWriteDWord(root, "Software\\V", "dw", error_, 0x01020304));
  ASSERT_TRUE(RegWriteBinary(root, "Software\\V", "bin", error_, {0, 0xFF}));
  uint8_t raw[] = {7};
  ASSERT_TRUE(RegWriteValue(root, "Software\\V", "none", error_, 1, raw, pm::RegType::None));
  struct Case { const char* name; pm::RegType type; std::vector<uint8_t> bytes; };
  const Case cases[] = {
      {"sz", pm::RegType::Sz, {'a', 'b', 'c', 0}},
      {"ex", pm::RegType::ExpandSz, {'%', 'T', 'E', 'M', 'P', '%', 0}},
      {"multi", pm::RegType::MultiSz, {'a', 0, 'b', 0, 0}},
      {"dw", pm::RegType::Dword, {4, 3, 2, 1}},
      {"bin", pm::RegType::Binary, {0, 0xFF}},
      {"none", pm::RegType::None, {7}},
  };
  for (const auto& c : cases) {
    uint32_t size = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(RegReadValue(root, "Software\\V", c.name, error_, size, data, c.type)) << c.name;
    EXPECT_EQ(data, c.bytes) << c.name;
    EXPECT_EQ(size, c.bytes.size());
  }
  std::string text;
  EXPECT_TRUE(RegReadMultiStringValue(root, "Software\\V", "multi", error_, text));
  EXPECT_EQ(text, std::string("a\0b\0", 4));
  EXPECT_TRUE(RegReadMultiString(root, "Software\\V\\multi", text));
  EXPECT_EQ(text, std::string("a\0b\0", 4));
  EXPECT_TRUE(RegReadBinaryString(root, "Software\\V\\bin", text));
  EXPECT_EQ(text, std::string("\0\xFF", 2));
  uint32_t value = 0;
  EXPECT_TRUE(RegReadDWord(root, "Software\\V", "dw", error_, value));
  EXPECT_EQ(value, 0x01020304u);
  EXPECT_TRUE(RegReadExpandString(root, "Software\\V", "ex", error_, text));
  EXPECT_EQ(text, "%TEMP%");
}

TEST_F(RegistryViewTest, ReadersWantTheExactTypeAndReportFailures) {
  const auto root = pm::HKEY_CURRENT_USER;
  ASSERT_TRUE(RegWriteExpandString(root, "Software\\R", "ex", error_, "x"));
  std::string text = "unchanged";
  EXPECT_FALSE(RegReadString(root, "Software\\R", "ex", error_, text));
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(text, "unchanged");
  EXPECT_FALSE(RegReadString(root, "Software\\R", "missing", error_, text));
  EXPECT_EQ(error_, pm::kErrorFileNotFound);
  EXPECT_FALSE(RegReadString(root, "Software\\Missing", "ex", error_, text));
  EXPECT_EQ(error_, pm::kErrorFileNotFound);
  uint32_t size = 0;
  std::vector<uint8_t> data;
  EXPECT_FALSE(RegReadValuePath(root, "NoBackslash", pm::RegType::Sz, error_, size, data));
  EXPECT_TRUE(RegReadValuePath(root, "Software\\R\\ex", pm::RegType::ExpandSz, error_, size, data));

  // Text values with no data read as empty text; one stored without its NUL keeps its last character.
  ASSERT_TRUE(RegWriteValue(root, "Software\\R", "empty", error_, 0, nullptr, pm::RegType::Sz));
  EXPECT_TRUE(RegReadString(root, "Software\\R", "empty", error_, text));
  EXPECT_EQ(text, "");
  const uint8_t bare[] = {'o', 'k'};
  ASSERT_TRUE(RegWriteValue(root, "Software\\R", "bare", error_, 2, bare, pm::RegType::Sz));
  EXPECT_TRUE(RegReadString(root, "Software\\R", "bare", error_, text));
  EXPECT_EQ(text, "ok");
  // A DWORD value of the wrong size never runs past the four bytes.
  const uint8_t eight[] = {1, 0, 0, 0, 9, 9, 9, 9};
  ASSERT_TRUE(RegWriteValue(root, "Software\\R", "long", error_, 8, eight, pm::RegType::Dword));
  uint32_t value = 0;
  EXPECT_TRUE(RegReadDWord(root, "Software\\R", "long", error_, value));
  EXPECT_EQ(value, 1u);
}

TEST_F(RegistryViewTest, TestsDeletionAndEnumeration) {
  const auto root = pm::HKEY_CURRENT_USER;
  ASSERT_TRUE(RegWriteString(root, "Software\\E", "", error_, "default only"));
  std::string names = "stale";
  EXPECT_TRUE(RegEnumValueNames(root, "Software\\E", names));
  EXPECT_EQ(names, "");
  EXPECT_TRUE(RegHasDefaultValue(root, "Software\\E"));
  EXPECT_TRUE(RegValueExists(root, "Software\\E", ""));
  ASSERT_TRUE(RegWriteDWord(root, "Software\\E", "second", error_, 2));
  ASSERT_TRUE(RegWriteDWord(root, "Software\\E", "First", error_, 1));
  ASSERT_TRUE(RegWriteDWord(root, "Software\\E", std::string(1024, 'L'), error_, 3));  // too long: ends the list
  ASSERT_TRUE(RegWriteDWord(root, "Software\\E", "after", error_, 4));
  EXPECT_TRUE(RegEnumValueNames(root, "Software\\E", names));
  EXPECT_EQ(names, "second\r\nFirst");
  ASSERT_TRUE(RegWriteDWord(root, "Software\\E\\b", "v", error_, 1));
  ASSERT_TRUE(RegWriteDWord(root, "Software\\E\\A", "v", error_, 1));
  EXPECT_TRUE(RegEnumSubKeyNames(root, "Software\\E", names));
  EXPECT_EQ(names, "A\r\nb");
  EXPECT_FALSE(RegEnumSubKeyNames(root, "Software\\Nope", names));
  pm::RegType type{};
  EXPECT_TRUE(RegGetValueType(root, "Software\\E", "First", type));
  EXPECT_EQ(type, pm::RegType::Dword);
  EXPECT_FALSE(RegGetValueType(root, "Software\\E", "nope", type));

  EXPECT_FALSE(RegDeleteKeyWow(root, "Software\\E", error_));
  EXPECT_EQ(error_, pm::kErrorAccessDenied);
  EXPECT_TRUE(RegDeleteValueWow(root, "Software\\E", "First", error_));
  EXPECT_FALSE(RegDeleteValueWow(root, "Software\\E", "First", error_));
  EXPECT_EQ(error_, pm::kErrorFileNotFound);
  EXPECT_TRUE(RegDeleteKeyWow(root, "Software\\E\\A", error_));
  EXPECT_EQ(error_, 0);
  EXPECT_FALSE(RegKeyExists(root, "Software\\E\\A"));
}

TEST(RegistryViewHelpers, HexToBytesAndLastCharPos) {
  struct Case { const char* hex; std::vector<uint8_t> bytes; };
  const Case cases[] = {
      {"", {}},
      {"00ff10", {0x00, 0xFF, 0x10}},
      {"aBcD", {0xAB, 0xCD}},
      {"01zz02", {0x01, 0x00, 0x00}},  // a bad pair ends the conversion
      {"123", {0x12}},                 // a lone last digit is ignored
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = {0xEE};
    HexToBytes(c.hex, bytes);
    EXPECT_EQ(bytes, c.bytes) << c.hex;
  }
  EXPECT_EQ(LastCharPos('\\', "a\\b\\c"), 4u);
  EXPECT_EQ(LastCharPos('\\', "abc"), 0u);
  EXPECT_EQ(LastCharPos('a', "a"), 1u);
}

}  // namespace
}  // namespace actions
