#include "dataobjects/shared/registry_class.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/com/error.h"
#include "platform/machine/test_support.h"

namespace dataobjects {
namespace {

namespace m = platform::machine;
using platform::com::ComError;
using platform::com::Variant;

class RegistryClassTest : public ::testing::Test {
 protected:
  void SetUp() override { reg_.CreateNewKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly\\Sub"); }

  // Stores raw bytes of any type, as another writer of the registry might.
  void raw(std::string_view name, m::RegType type, std::vector<uint8_t> bytes) {
    m::HKEY k;
    ASSERT_EQ(m::RegOpenKeyEx(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", 0, m::kKeyAllAccess, &k), 0);
    ASSERT_EQ(m::RegSetValueEx(k, name, type, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    m::RegCloseKey(k);
  }

  // The error a call raises: number, description, source.
  static ComError errorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ComError& e) {
      return e;
    }
    return ComError(0, "", "no error");
  }

  m::TestMachine machine_;
  Registry reg_;
};

TEST_F(RegistryClassTest, QueryValueReadsStringsAndDwordsAndRefusesOtherTypes) {
  raw("Empty", m::RegType::Sz, {});
  raw("NoNul", m::RegType::Sz, {'a', 'b', 'c'});
  raw("Ansi", m::RegType::Sz, {'C', 0xE9, 0});  // Windows-1252 e acute
  raw("Minus", m::RegType::Dword, {0xFF, 0xFF, 0xFF, 0xFF});
  raw("Expand", m::RegType::ExpandSz, {'x', 0});
  raw("Multi", m::RegType::MultiSz, {'x', 0, 0});
  raw("Bin", m::RegType::Binary, {1, 2});
  reg_.SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "Path", Variant("C:\\Tessaly\\"), REG_SZ);
  reg_.SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "Count", Variant("41.5"), REG_DWORD);

  struct Case {
    const char* value;
    const char* text;
  } reads[] = {{"Path", "C:\\Tessaly\\"}, {"path", "C:\\Tessaly\\"}, {"Count", "42"}, {"Empty", ""},
               {"NoNul", "ab"},          {"Ansi", "C\xC3\xA9"},     {"Minus", "-1"}, {"Absent", ""}};
  for (const Case& c : reads) EXPECT_EQ(reg_.QueryValue(HKEY_LOCAL_MACHINE, "software\\TESSALY", c.value), c.text);

  for (const char* v : {"Expand", "Multi", "Bin"}) {
    ComError e = errorOf([&] { reg_.QueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", v); });
    EXPECT_EQ(e.number(), -1) << v;
    EXPECT_EQ(e.description(), "Unknown.");
    EXPECT_EQ(e.source(), "*Registry.QueryValue - QueryValueEx");
  }
  ComError e = errorOf([&] { reg_.QueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Absent", "Path"); });
  EXPECT_EQ(e.number(), 2);
  EXPECT_EQ(e.description(), "I_ERROR_BADKEY");
  EXPECT_EQ(e.source(), "*Registry.QueryValue - RegOpenKeyEx");
}

TEST_F(RegistryClassTest, WritesAndTheirErrors) {
  // A type other than REG_SZ and REG_DWORD writes nothing and reports nothing.
  reg_.SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "Bin", Variant("x"), 3);
  EXPECT_EQ(reg_.QueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "Bin"), "");

  // REG_SZ is the ANSI text with one NUL, counted.
  reg_.SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "S", Variant("caf\xC3\xA9"), REG_SZ);
  m::HKEY k;
  ASSERT_EQ(m::RegOpenKeyEx(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", 0, m::kKeyRead, &k), 0);
  uint8_t buf[16];
  uint32_t size = sizeof buf;
  m::RegType type;
  ASSERT_EQ(m::RegQueryValueEx(k, "S", &type, buf, &size), 0);
  m::RegCloseKey(k);
  EXPECT_EQ(type, m::RegType::Sz);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string("caf\xE9\0", 5));

  struct Case {
    std::function<void()> call;
    int32_t number;
    const char* description;
    const char* source;
  } cases[] = {
      {[&] { reg_.SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Absent", "V", Variant("x"), REG_SZ); }, 2,
       "I_ERROR_BADKEY", "*Registry.SetKeyValue - RegOpenKeyEx"},
      {[&] { reg_.SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "V", Variant("abc"), REG_DWORD); }, 13,
       "Type mismatch", "*Registry.SetValueEx Line #: 124"},
      {[&] { reg_.SetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "V", Variant(3e9), REG_DWORD); }, 6,
       "Overflow", "*Registry.SetValueEx Line #: 124"},
      {[&] { reg_.SetUserKeyValue("Software\\Absent", "V", Variant("x"), REG_SZ); }, 2, "I_ERROR_BADKEY",
       "*Registry.SetUserKeyValue - RegOpenKeyEx"},
      {[&] { reg_.DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE", "Tessaly"); }, 5, "I_ERROR_CANTWRITE",
       "*Registry.DeleteKey - RegDeleteKey"},
      {[&] { reg_.DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Absent", "X"); }, 2, "I_ERROR_BADKEY",
       "*Registry.DeleteKey - RegOpenKeyEx"},
      {[&] { reg_.DeleteValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "Absent"); }, 2, "I_ERROR_BADKEY",
       "*Registry.DeleteValue - RegDeleteValue"},
      {[&] { reg_.CreateNewKey(0x12345, "X"); }, 6, "I_ERROR_OUTOFMEMORY", "*Registry.CreateNewKey - RegCreateKeyEx"},
  };
  for (const Case& c : cases) {
    ComError e = errorOf(c.call);
    EXPECT_EQ(e.number(), c.number) << c.source;
    EXPECT_EQ(e.description(), c.description) << c.source;
    EXPECT_EQ(e.source(), c.source);
  }

  // Creating an existing key changes nothing; deleting works bottom-up.
  reg_.CreateNewKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly");
  EXPECT_EQ(reg_.QueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "S"), "caf\xC3\xA9");
  reg_.DeleteValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "S");
  EXPECT_EQ(reg_.QueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "S"), "");
  reg_.DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly", "Sub");
  EXPECT_FALSE(reg_.KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tessaly\\Sub"));
  reg_.CreateNewKey(HKEY_CURRENT_USER, "Software\\Tessaly");
  reg_.SetUserKeyValue("Software\\Tessaly", "N", Variant(int32_t{-2}), REG_DWORD);
  EXPECT_EQ(reg_.QueryValue(HKEY_CURRENT_USER, "Software\\Tessaly", "N"), "-2");
}

TEST_F(RegistryClassTest, KeyExistsAnswersAndRaisesWithTheKeyPath) {
  EXPECT_TRUE(reg_.KeyExists(HKEY_LOCAL_MACHINE, "Software\\Tessaly"));
  EXPECT_FALSE(reg_.KeyExists(HKEY_LOCAL_MACHINE, "Software\\TessalySIDPERS"));
  // Denied in both views, whichever the profile makes this process read.
  ASSERT_EQ(m::denyRegistryAccess("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tessaly"), 0);
  ASSERT_EQ(m::denyRegistryAccess("HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Tessaly"), 0);
  ComError e = errorOf([&] { reg_.KeyExists(HKEY_LOCAL_MACHINE, "Software\\Tessaly"); });
  EXPECT_EQ(e.number(), 5);
  EXPECT_EQ(e.description(), "I_ERROR_CANTWRITE");
  EXPECT_EQ(e.source(), "*Registry.KeyExists Line #: 128\r\nSoftware\\Tessaly");
}

TEST(RegistryErrorTextTest, Table) {
  const std::pair<long, const char*> table[] = {
      {1, "I_ERROR_BADDB"},           {2, "I_ERROR_BADKEY"},      {3, "I_ERROR_CANTOPEN"},
      {4, "I_ERROR_CANTREAD"},        {5, "I_ERROR_CANTWRITE"},   {6, "I_ERROR_OUTOFMEMORY"},
      {7, "I_ERROR_INVALID_PARAMETER"}, {8, "I_ERROR_ACCESS_DENIED"}, {87, "I_ERROR_INVALID_PARAMETERS"},
      {259, "I_ERROR_NO_MORE_ITEMS"}, {-1, "Unknown."},           {234, "Unknown."}};
  for (auto [status, text] : table) EXPECT_EQ(RegistryErrorText(status), text);
}

}  // namespace
}  // namespace dataobjects
