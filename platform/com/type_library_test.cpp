#include "platform/com/type_library.h"

#include <gtest/gtest.h>

#include "platform/com/registry_access.h"
#include "platform/machine/test_support.h"

namespace platform::com {
namespace {

using machine::HKEY_CLASSES_ROOT;

constexpr Guid kLibid = Guid::literal("{0AFC553C-3DDF-4116-88F9-30F9C6956D95}");

TEST(TypeLibrary, TheFileFormReadsBackAndWhatIsNoTypeLibraryIsRefused) {
  const TypeLibraryAttributes library{kLibid, 2, 10, 1033, "win64", "Lib", "Help text", "C:\\Help\\lib.chm"};
  EXPECT_EQ(ParseTypeLibrary(TypeLibraryText(library)), library);
  struct Case {
    const char* text;
    const char* reason;
  } refused[] = {
      {"", "not a type library"},
      {"MSFT type library of X\r\n", "not a type library"},
      {"QEL type library\r\nNAME=x\r\n", "no LIBID"},
      {"QEL type library\r\nLIBID={nope}\r\n", "no GUID"},
      {"QEL type library\r\nLIBID={0AFC553C-3DDF-4116-88F9-30F9C6956D95}\r\nVERSION=1\r\n", "MAJOR.MINOR"},
      {"QEL type library\r\nLIBID={0AFC553C-3DDF-4116-88F9-30F9C6956D95}\r\nVERSION=70000.0\r\n", "MAJOR.MINOR"},
      {"QEL type library\r\nLIBID={0AFC553C-3DDF-4116-88F9-30F9C6956D95}\r\nSYSKIND=win99\r\n", "SYSKIND"},
      {"QEL type library\r\nno equals\r\n", "holds no"},
  };
  for (const Case& c : refused) {
    std::string why;
    EXPECT_FALSE(ParseTypeLibrary(c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
  }
}

TEST(TypeLibrary, RegistrationWritesTheTypeLibKeysAndRemovesOnlyItsOwn) {
  machine::TestMachine machine;
  const TypeLibraryAttributes one{kLibid, 1, 0, 0, "win32", "Lib", "Help text", ""};
  RegisterTypeLib(one, "C:\\App\\lib.tlb", "C:\\App");
  const std::string key = "TypeLib\\" + kLibid.str() + "\\1.0";
  EXPECT_EQ(reg::getString(HKEY_CLASSES_ROOT, key, ""), "Help text");
  EXPECT_EQ(reg::getString(HKEY_CLASSES_ROOT, key + "\\0\\win32", ""), "C:\\App\\lib.tlb");
  EXPECT_EQ(reg::getString(HKEY_CLASSES_ROOT, key + "\\FLAGS", ""), "0");
  EXPECT_EQ(reg::getString(HKEY_CLASSES_ROOT, key + "\\HELPDIR", ""), "C:\\App");
  // Another version and a German locale of version 1.0, in hexadecimal.
  RegisterTypeLib({kLibid, 1, 10, 0x407, "win32", "Lib", "Hilfe", ""}, "C:\\App\\lib.de.tlb", "");
  EXPECT_EQ(RegisteredTypeLibraryFile(kLibid, 1, 10, 0x407), "C:\\App\\lib.de.tlb");
  EXPECT_TRUE(reg::keyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + kLibid.str() + "\\1.a\\407\\win32"));

  EXPECT_TRUE(UnRegisterTypeLib(kLibid, 1, 0, 0, "win32"));
  EXPECT_FALSE(reg::keyExists(HKEY_CLASSES_ROOT, key));
  EXPECT_EQ(RegisteredTypeLibraryFile(kLibid, 1, 10, 0x407), "C:\\App\\lib.de.tlb");
  EXPECT_FALSE(UnRegisterTypeLib(kLibid, 1, 0, 0, "win32"));  // not registered (any more)
  EXPECT_TRUE(UnRegisterTypeLib(kLibid, 1, 10, 0x407, "win32"));
  EXPECT_FALSE(reg::keyExists(HKEY_CLASSES_ROOT, "TypeLib\\" + kLibid.str()));
}

}  // namespace
}  // namespace platform::com
