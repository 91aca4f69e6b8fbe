// What the registry answers, stated as Windows answers it.
#include "platform/machine/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry_store.h"
#include "platform/machine/test_support.h"

namespace platform::machine {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

HKEY create(HKEY root, std::string_view path, uint32_t sam = kKeyAllAccess) {
  HKEY key = 0;
  EXPECT_EQ(RegCreateKeyEx(root, path, 0, sam, &key), kErrorSuccess) << path;
  return key;
}

long set(HKEY key, std::string_view name, RegType type, const Bytes& data) {
  return RegSetValueEx(key, name, type, data.data(), uint32_t(data.size()));
}

long query(HKEY key, std::string_view name, RegType* type, Bytes* data) {
  uint32_t size = 0;
  long status = RegQueryValueEx(key, name, type, nullptr, &size);
  if (status != kErrorSuccess) return status;
  data->resize(size);
  return RegQueryValueEx(key, name, type, data->data(), &size);
}

bool keyExists(HKEY root, std::string_view path, uint32_t sam = kKeyRead) {
  HKEY key = 0;
  if (RegOpenKeyEx(root, path, 0, sam, &key) != kErrorSuccess) return false;
  RegCloseKey(key);
  return true;
}

std::vector<std::string> subKeys(HKEY key) {
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0; RegEnumKeyEx(key, i, &name) == kErrorSuccess; ++i) names.push_back(name);
  return names;
}

std::vector<std::string> valueNames(HKEY key) {
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0; RegEnumValue(key, i, &name, nullptr, nullptr) == kErrorSuccess; ++i) names.push_back(name);
  return names;
}

class RegistryTest : public ::testing::Test {
 protected:
  TestMachine machine_{Profile{}, false};
};

TEST_F(RegistryTest, ValuesComeBackAsTheRawBytesThatWereSet) {
  struct Case { RegType type; Bytes data; };
  const Case cases[] = {
      {RegType::Sz, bytes(std::string("text\0", 5))},
      {RegType::Sz, bytes("no terminator")},
      {RegType::Sz, {}},
      {RegType::ExpandSz, bytes(std::string("%SystemRoot%\\x\0", 16))},
      {RegType::MultiSz, bytes(std::string("a\0bc\0\0", 6))},
      {RegType::Binary, {0x00, 0xFF, 0x10, 0x00}},
      {RegType::Dword, {0x78, 0x56, 0x34, 0x12}},
      {RegType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}},
      {RegType::None, {0xAB}},
      {static_cast<RegType>(0x1234), {9}},
      {RegType::Sz, bytes("caf\xE9 \x80")},  // Windows-1252 bytes stay bytes
  };
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Raw");
  for (const auto& c : cases) {
    ASSERT_EQ(set(key, "v", c.type, c.data), kErrorSuccess);
    RegType type{};
    Bytes data;
    ASSERT_EQ(query(key, "v", &type, &data), kErrorSuccess);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
  RegCloseKey(key);
}

TEST_F(RegistryTest, QueryFollowsTheSizeThenDataProtocol) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Size");
  ASSERT_EQ(set(key, "", RegType::Sz, bytes(std::string("12345\0", 6))), kErrorSuccess);
  RegType type{};
  uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "", &type, nullptr, &size), kErrorSuccess);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, RegType::Sz);
  uint8_t buffer[8] = {};
  size = 3;
  EXPECT_EQ(RegQueryValueEx(key, "", nullptr, buffer, &size), kErrorMoreData);
  EXPECT_EQ(size, 6u);
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueEx(key, "", nullptr, buffer, &size), kErrorSuccess);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "12345");
  EXPECT_EQ(RegQueryValueEx(key, "", nullptr, buffer, nullptr), kErrorInvalidParameter);
  EXPECT_EQ(RegQueryValueEx(key, "", nullptr, nullptr, nullptr), kErrorSuccess);  // exists
  RegCloseKey(key);
}

TEST_F(RegistryTest, StatusCodes) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Codes");
  HKEY readOnly = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Codes", 0, kKeyRead, &readOnly), kErrorSuccess);
  HKEY closed = create(HKEY_CURRENT_USER, "Software\\Codes\\Closed");
  RegCloseKey(closed);
  HKEY doomed = create(HKEY_CURRENT_USER, "Software\\Codes\\Doomed");
  ASSERT_EQ(RegDeleteKeyEx(HKEY_CURRENT_USER, "Software\\Codes\\Doomed", 0), kErrorSuccess);
  HKEY out = 0;
  const Bytes one = {1};
  std::string name;
  RegType type{};
  Bytes data;
  struct Case { const char* what; long status; long expected; };
  const Case cases[] = {
      {"open a missing key", RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nope", 0, kKeyRead, &out), kErrorFileNotFound},
      {"query a missing value", query(key, "nope", &type, &data), kErrorFileNotFound},
      {"delete a missing value", RegDeleteValue(key, "nope"), kErrorFileNotFound},
      {"delete a missing key", RegDeleteKeyEx(key, "nope", 0), kErrorFileNotFound},
      {"both view flags", RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, kKeyRead | 0x300, &out),
       kErrorInvalidParameter},
      {"leading backslash", RegOpenKeyEx(HKEY_CURRENT_USER, "\\Software", 0, kKeyRead, &out), kErrorBadPathname},
      {"name too long", RegCreateKeyEx(HKEY_CURRENT_USER, std::string(256, 'k'), 0, kKeyAllAccess, &out),
       kErrorInvalidParameter},
      {"unknown handle", set(0x77777770, "v", RegType::Binary, one), kErrorInvalidHandle},
      {"closed handle", set(closed, "v", RegType::Binary, one), kErrorInvalidHandle},
      {"close twice", RegCloseKey(closed), kErrorInvalidHandle},
      {"set through a read-only handle", set(readOnly, "v", RegType::Binary, one), kErrorAccessDenied},
      {"set on a deleted key", set(doomed, "v", RegType::Binary, one), kErrorKeyDeleted},
      {"enumerate past the end", RegEnumKeyEx(key, 5, &name), kErrorNoMoreItems},
      {"enumerate values past the end", RegEnumValue(key, 0, &name, nullptr, nullptr), kErrorNoMoreItems},
      {"close a predefined root", RegCloseKey(HKEY_LOCAL_MACHINE), kErrorSuccess},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  RegCloseKey(doomed);
  RegCloseKey(readOnly);
  RegCloseKey(key);
}

// Keys reach 512 levels below the registry's root at most (the hive's own key is the first level), counted from
// the root whatever handle a call starts from; a deeper key is refused with 87 and creates nothing on the way.
TEST_F(RegistryTest, KeysAreAtMost512LevelsDeep) {
  auto levels = [](std::string_view first, std::size_t n) {
    std::string path(first);
    for (std::size_t i = 1; i < n; ++i) path += "\\k";
    return path;
  };
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, levels("Deep", 511), 0, kKeyAllAccess, &key), kErrorSuccess);
  HKEY deeper = 0;
  EXPECT_EQ(RegCreateKeyEx(key, "k", 0, kKeyAllAccess, &deeper), kErrorInvalidParameter);
  RegCloseKey(key);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, levels("Deeper", 512), 0, kKeyAllAccess, &key),
            kErrorInvalidParameter);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, levels("Deepest", 10000), 0, kKeyAllAccess, &key),
            kErrorInvalidParameter);
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "Deeper"));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "Deepest"));
  // The store itself holds the limit for every caller.
  std::vector<store::Name> path = {store::makeName(store::kMachineHive)};
  for (int i = 0; i < 512; ++i) path.push_back(store::makeName("s"));
  store::Key stored;
  bool created = false;
  EXPECT_EQ(store::createKey(path, &stored, &created), kErrorInvalidParameter);
  path.resize(2);
  path[1] = store::makeName(std::string(256, 'n'));
  EXPECT_EQ(store::createKey(path, &stored, &created), kErrorInvalidParameter);
  EXPECT_EQ(subKeys(HKEY_LOCAL_MACHINE), (std::vector<std::string>{"Deep", "SOFTWARE", "SYSTEM"}));
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndCasePreserving) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\MixedCase\\Sub");
  RegCloseKey(key);
  uint32_t disposition = 0;
  key = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\mixedcase\\SUB", 0, kKeyAllAccess, &key, &disposition),
            kErrorSuccess);
  EXPECT_EQ(disposition, kRegOpenedExistingKey);
  ASSERT_EQ(set(key, "MyValue", RegType::Dword, {1, 0, 0, 0}), kErrorSuccess);
  ASSERT_EQ(set(key, "MYVALUE", RegType::Dword, {2, 0, 0, 0}), kErrorSuccess);
  EXPECT_EQ(valueNames(key), std::vector<std::string>{"MyValue"});
  RegType type{};
  Bytes data;
  ASSERT_EQ(query(key, "myvalue", &type, &data), kErrorSuccess);
  EXPECT_EQ(data, (Bytes{2, 0, 0, 0}));
  RegCloseKey(key);
  HKEY parent = create(HKEY_CURRENT_USER, "Software\\MIXEDCASE");
  EXPECT_EQ(subKeys(parent), std::vector<std::string>{"Sub"});
  // Windows-1252 letters fold too: E acute, S caron, y diaeresis.
  RegCloseKey(create(parent, "\xC9t\xE9 \x8A \xFF"));
  EXPECT_TRUE(keyExists(parent, "\xE9T\xC9 \x9A \x9F"));
  RegCloseKey(parent);
}

TEST_F(RegistryTest, EnumerationOrder) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Order");
  for (const char* name : {"b", "_x", "A", "c", "\xE9t\xE9", "Z"}) RegCloseKey(create(key, name));
  // Sorted by the upper-case names: '_' (0x5F) comes after the letters, E acute (U+00C9) after them too.
  EXPECT_EQ(subKeys(key), (std::vector<std::string>{"A", "b", "c", "Z", "_x", "\xE9t\xE9"}));
  for (const char* name : {"z", "a", "m"}) ASSERT_EQ(set(key, name, RegType::Sz, bytes("x")), kErrorSuccess);
  ASSERT_EQ(set(key, "a", RegType::Sz, bytes("changed")), kErrorSuccess);  // keeps its place
  ASSERT_EQ(RegDeleteValue(key, "z"), kErrorSuccess);
  ASSERT_EQ(set(key, "Z", RegType::Sz, bytes("again")), kErrorSuccess);  // a new value goes last
  EXPECT_EQ(valueNames(key), (std::vector<std::string>{"a", "m", "Z"}));
  RegKeyInfo info;
  ASSERT_EQ(RegQueryInfoKey(key, &info), kErrorSuccess);
  EXPECT_EQ(info.subKeys, 6u);
  EXPECT_EQ(info.maxSubKeyLen, 3u);
  EXPECT_EQ(info.values, 3u);
  EXPECT_EQ(info.maxValueNameLen, 1u);
  EXPECT_EQ(info.maxValueLen, 7u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteRules) {
  RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Tree\\A\\B"));
  HKEY a = create(HKEY_CURRENT_USER, "Software\\Tree\\A");
  ASSERT_EQ(set(a, "v", RegType::Sz, bytes("x")), kErrorSuccess);
  RegCloseKey(a);
  EXPECT_EQ(RegDeleteKeyEx(HKEY_CURRENT_USER, "Software\\Tree\\A", 0), kErrorAccessDenied);  // has a sub-key
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Tree\\A\\B"));
  EXPECT_EQ(RegDeleteKeyEx(HKEY_CURRENT_USER, "Software\\Tree\\A\\B", 0), kErrorSuccess);
  EXPECT_EQ(RegDeleteKeyEx(HKEY_CURRENT_USER, "Software\\Tree\\A", 0), kErrorSuccess);

  RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Tree\\X\\Y\\Z"));
  HKEY tree = create(HKEY_CURRENT_USER, "Software\\Tree");
  ASSERT_EQ(set(tree, "own", RegType::Sz, bytes("x")), kErrorSuccess);
  RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Tree2"));  // a sibling whose name extends "Tree"
  EXPECT_EQ(RegDeleteTree(tree, ""), kErrorSuccess);  // empties the key itself
  EXPECT_TRUE(subKeys(tree).empty());
  EXPECT_TRUE(valueNames(tree).empty());
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Tree"));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Tree2"));
  RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Tree\\X\\Y"));
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tree"), kErrorSuccess);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, "Software\\Tree"));
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tree"), kErrorFileNotFound);
  RegCloseKey(tree);
  // The keys that hold the roots together stay.
  EXPECT_EQ(RegDeleteKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", kKeyWow64_64Key), kErrorAccessDenied);
  EXPECT_EQ(RegDeleteKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes", 0), kErrorAccessDenied);
  EXPECT_EQ(RegDeleteKeyEx(HKEY_CURRENT_USER, "", 0), kErrorAccessDenied);
  EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, ""));
}

TEST_F(RegistryTest, ViewsOfA64BitMachineSeenFromA32BitProcess) {
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE"));  // the 32-bit view of a new store
  // 32-bit view (explicit and the default of a 32-bit process) lands under Wow6432Node.
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo32", kKeyAllAccess | kKeyWow64_32Key));
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Default32", kKeyAllAccess));
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo64", kKeyAllAccess | kKeyWow64_64Key));
  struct Case { const char* path; uint32_t view; bool exists; };
  const Case cases[] = {
      {"SOFTWARE\\Demo32", kKeyWow64_32Key, true},
      {"SOFTWARE\\Demo32", kKeyWow64_64Key, false},
      {"SOFTWARE\\Wow6432Node\\Demo32", kKeyWow64_64Key, true},
      {"SOFTWARE\\Wow6432Node\\Demo32", kKeyWow64_32Key, true},
      {"SOFTWARE\\Default32", kKeyWow64_32Key, true},
      {"SOFTWARE\\Demo64", kKeyWow64_64Key, true},
      {"SOFTWARE\\Demo64", kKeyWow64_32Key, false},
      {"SOFTWARE\\Demo64", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(keyExists(HKEY_LOCAL_MACHINE, c.path, kKeyRead | c.view), c.exists) << c.path;

  // Classes: CLSID has a 32-bit copy of its own, file types and ProgIDs are shared.
  RegCloseKey(create(HKEY_CLASSES_ROOT, "CLSID\\{1}", kKeyAllAccess | kKeyWow64_32Key));
  RegCloseKey(create(HKEY_CLASSES_ROOT, "Some.ProgId", kKeyAllAccess | kKeyWow64_32Key));
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{1}", kKeyRead | kKeyWow64_64Key));
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Classes\\CLSID\\{1}", kKeyRead | kKeyWow64_64Key));
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, "CLSID\\{1}", kKeyRead | kKeyWow64_64Key));
  EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "Some.ProgId", kKeyRead | kKeyWow64_64Key));

  // HKLM\SOFTWARE itself is redirected in the 32-bit view.
  HKEY software32 = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, kKeyRead, &software32), kErrorSuccess);
  EXPECT_TRUE(keyExists(software32, "Demo32"));
  EXPECT_TRUE(keyExists(software32, "Classes\\Some.ProgId"));  // through Wow6432Node\Classes
  RegCloseKey(software32);

  // A handle remembers its view for the paths opened below it.
  HKEY software = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, kKeyRead | kKeyWow64_64Key, &software), kErrorSuccess);
  EXPECT_TRUE(keyExists(software, "Demo64"));
  EXPECT_FALSE(keyExists(software, "Demo32"));
  RegCloseKey(software);

  // HKCU is not redirected.
  RegCloseKey(create(HKEY_CURRENT_USER, "Software\\Shared", kKeyAllAccess | kKeyWow64_32Key));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Shared", kKeyRead | kKeyWow64_64Key));
  // A 64-bit process sees the 64-bit view by default.
  setProcessBitness(64);
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo64"));
  setProcessBitness(0);
}

// Windows 7's table of the keys WOW64 affects: below the redirected HKLM\SOFTWARE a list of keys is shared by
// both views, and in HKCU\Software\Classes the same sub-keys as in HKLM's Classes are redirected.
TEST_F(RegistryTest, Windows7SharesAndRedirectsTheDocumentedKeys) {
  struct Case {
    HKEY root;
    const char* path;
    bool shared;
  };
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Vendor", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\RegisteredApplications", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\COM3\\Setup", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Transaction Server\\Local Computer", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\TransactionServer\\Local Computer", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\microsoft\\ole\\Extensions", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\RPC\\Internet", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\EventSystem\\{26c409cc}", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Services\\x", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\app.exe", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\E", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-18", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\UTC", true},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", true},
      // Their neighbours stay redirected; a name only begins like a shared one.
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\OLEDB", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography\\Calais\\Other", false},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Policies", false},
      {HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{2}", false},
      {HKEY_CURRENT_USER, "Software\\Classes\\Interface\\{3}", false},
      {HKEY_CURRENT_USER, "Software\\Classes\\Media Type\\x", false},
      {HKEY_CURRENT_USER, "Software\\Classes\\.ext", true},
      {HKEY_CURRENT_USER, "Software\\Classes\\AppID\\{4}", true},
      {HKEY_CURRENT_USER, "Software\\Vendor", true},
  };
  for (const auto& c : cases) {
    RegCloseKey(create(c.root, c.path, kKeyAllAccess | kKeyWow64_32Key));
    EXPECT_EQ(keyExists(c.root, c.path, kKeyRead | kKeyWow64_64Key), c.shared) << c.path;
  }
  // The 32-bit copy of a user's class key lies below Classes\Wow6432Node, as HKLM's does.
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Classes\\Wow6432Node\\CLSID\\{2}", kKeyRead | kKeyWow64_64Key));
  // The links of Classes\Wow6432Node to the shared AppID, PROTOCOLS and TypeLib keys.
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\TypeLib\\{5}", kKeyAllAccess | kKeyWow64_64Key));
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Wow6432Node\\TypeLib\\{5}", kKeyRead | kKeyWow64_64Key));
  EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "TypeLib\\{5}", kKeyRead | kKeyWow64_32Key));
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Wow6432Node\\AppID\\{6}", kKeyAllAccess | kKeyWow64_64Key));
  EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "AppID\\{6}", kKeyRead | kKeyWow64_64Key));
}

TEST(RegistryViews, A32BitMachineHasOneView) {
  Profile profile;
  profile.machine64Bit = false;
  TestMachine machine(profile, false);
  setCurrentProfile(profile);
  RegCloseKey(create(HKEY_LOCAL_MACHINE, "SOFTWARE\\One", kKeyAllAccess | kKeyWow64_32Key));
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\One", kKeyRead | kKeyWow64_64Key));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node"));
}

TEST_F(RegistryTest, CurrentUserIsTheProfileUsersKey) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Mine");
  RegCloseKey(key);
  EXPECT_TRUE(keyExists(HKEY_USERS, Profile{}.userSid + "\\Software\\Mine"));
  HKEY config = create(HKEY_CURRENT_CONFIG, "Software\\Fonts");
  RegCloseKey(config);
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"));
}

TEST_F(RegistryTest, AccessDeniedHook) {
  HKEY locked = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\Inner", kKeyAllAccess | kKeyWow64_64Key);
  ASSERT_EQ(set(locked, "v", RegType::Sz, bytes("x")), kErrorSuccess);
  ASSERT_EQ(denyRegistryAccess("HKLM\\SOFTWARE\\Locked"), kErrorSuccess);
  HKEY out = 0;
  RegType type{};
  Bytes data;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, kKeyRead | kKeyWow64_64Key, &out),
            kErrorAccessDenied);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\locked\\inner", 0, kKeyRead | kKeyWow64_64Key, &out),
            kErrorAccessDenied);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked\\New", 0, kKeyAllAccess | kKeyWow64_64Key, &out),
            kErrorAccessDenied);
  EXPECT_EQ(query(locked, "v", &type, &data), kErrorAccessDenied);  // an open handle is refused too
  HKEY software = create(HKEY_LOCAL_MACHINE, "SOFTWARE", kKeyAllAccess | kKeyWow64_64Key);
  EXPECT_EQ(RegDeleteTree(software, "Locked"), kErrorAccessDenied);
  RegCloseKey(software);
  HKEY sibling = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\LockedNot", kKeyAllAccess | kKeyWow64_64Key);
  RegCloseKey(sibling);

  ASSERT_EQ(denyRegistryAccess("HKEY_LOCAL_MACHINE\\SOFTWARE\\Locked", true), kErrorSuccess);  // writes only
  EXPECT_EQ(query(locked, "v", &type, &data), kErrorSuccess);
  EXPECT_EQ(set(locked, "v", RegType::Sz, bytes("y")), kErrorAccessDenied);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, kKeyWrite | kKeyWow64_64Key, &out),
            kErrorAccessDenied);
  ASSERT_EQ(allowRegistryAccess("HKLM\\SOFTWARE\\Locked"), kErrorSuccess);
  EXPECT_EQ(set(locked, "v", RegType::Sz, bytes("y")), kErrorSuccess);
  EXPECT_EQ(denyRegistryAccess("HKXX\\Nope"), kErrorInvalidParameter);
  RegCloseKey(locked);
}

// A writer that keeps an undo log sees the value as it was, in the same call that changes it: absent, then the
// bytes it set; it may leave the value alone; a key denied for writing never shows it the value, and a key that
// went behind its handle is reported as such.
TEST_F(RegistryTest, AReplacementShowsTheOldValueBeforeItWrites) {
  HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Replace", kKeyAllAccess | kKeyWow64_64Key);
  std::vector<std::string> seen;
  auto replace = [&](std::string_view data, bool write) {
    return RegReplaceValue(key, "v", RegType::Sz, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()),
                           [&](bool existed, RegType type, std::string_view old) {
                             seen.push_back(existed ? std::to_string(int(type)) + ":" + std::string(old) : "absent");
                             return write;
                           });
  };
  RegType type{};
  Bytes data;
  ASSERT_EQ(replace("one", true), kErrorSuccess);
  ASSERT_EQ(replace("two", true), kErrorSuccess);
  EXPECT_EQ(replace("three", false), kErrorSuccess);
  ASSERT_EQ(query(key, "v", &type, &data), kErrorSuccess);
  EXPECT_EQ(data, bytes("two"));
  EXPECT_EQ(seen, (std::vector<std::string>{"absent", "1:one", "1:two"}));

  ASSERT_EQ(denyRegistryAccess("HKLM\\SOFTWARE\\Replace", true), kErrorSuccess);
  seen.clear();
  EXPECT_EQ(replace("four", true), kErrorAccessDenied);
  EXPECT_TRUE(seen.empty());
  ASSERT_EQ(allowRegistryAccess(""), kErrorSuccess);

  HKEY software = create(HKEY_LOCAL_MACHINE, "SOFTWARE", kKeyAllAccess | kKeyWow64_64Key);
  ASSERT_EQ(RegDeleteTree(software, "Replace"), kErrorSuccess);
  EXPECT_EQ(replace("five", true), kErrorKeyDeleted);
  EXPECT_TRUE(seen.empty());
  RegCloseKey(software);
  RegCloseKey(key);
}

TEST(RegistryElevation, AUserWhoIsNotElevatedCannotChangeMachineKeys) {
  Profile profile;
  profile.elevated = false;
  TestMachine machine(profile);
  HKEY out = 0;
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\App", 0, kKeyAllAccess, &out), kErrorAccessDenied);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", 0, kKeyWrite, &out), kErrorAccessDenied);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", 0, kKeyRead, &out), kErrorSuccess);
  RegCloseKey(out);
  RegCloseKey(create(HKEY_CURRENT_USER, "Software\\App"));
}

TEST_F(RegistryTest, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 8, kValues = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      HKEY key = create(HKEY_CURRENT_USER, "Software\\Threads");
      for (int i = 0; i < kValues; ++i) {
        uint32_t value = uint32_t(t * kValues + i);
        RegSetValueEx(key, "t" + std::to_string(t) + "-" + std::to_string(i), RegType::Dword,
                      reinterpret_cast<uint8_t*>(&value), 4);
      }
      RegCloseKey(key);
    });
  for (auto& thread : threads) thread.join();
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Threads");
  RegKeyInfo info;
  ASSERT_EQ(RegQueryInfoKey(key, &info), kErrorSuccess);
  EXPECT_EQ(info.values, uint32_t(kThreads * kValues));
  RegCloseKey(key);
}

// What another thread (its own connection, as another process has) reads of a value.
long queryElsewhere(std::string_view path, std::string_view name) {
  long status = 0;
  std::thread([&] {
    HKEY key = 0;
    status = RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, kKeyRead, &key);
    if (status != kErrorSuccess) return;
    uint32_t size = 0;
    status = RegQueryValueEx(key, name, nullptr, nullptr, &size);
    RegCloseKey(key);
    store::closeThreadConnection();
  }).join();
  return status;
}

TEST_F(RegistryTest, AWriteBatchCommitsItsCallsTogetherAndAFailedCallChangesNothing) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Batch");
  HKEY locked = create(HKEY_CURRENT_USER, "Software\\Batch\\Locked");
  ASSERT_EQ(set(key, "before", RegType::Sz, bytes("0")), kErrorSuccess);
  ASSERT_EQ(denyRegistryAccess("HKEY_USERS\\" + currentProfile().userSid + "\\Software\\Batch\\Locked", true),
            kErrorSuccess);
  {
    store::WriteBatch batch;
    ASSERT_EQ(set(key, "a", RegType::Sz, bytes("1")), kErrorSuccess);
    EXPECT_EQ(set(locked, "refused", RegType::Sz, bytes("x")), kErrorAccessDenied);
    HKEY inner = create(key, "Inner");
    ASSERT_EQ(set(inner, "b", RegType::Sz, bytes("2")), kErrorSuccess);
    ASSERT_EQ(RegDeleteValue(key, "before"), kErrorSuccess);
    RegType type{};
    Bytes data;
    EXPECT_EQ(query(inner, "b", &type, &data), kErrorSuccess);  // this thread reads its own writes
    EXPECT_EQ(data, bytes("2"));
    EXPECT_EQ(queryElsewhere("Software\\Batch", "a"), kErrorFileNotFound);  // the others do not, yet
    EXPECT_EQ(queryElsewhere("Software\\Batch", "before"), kErrorSuccess);
    EXPECT_EQ(queryElsewhere("Software\\Batch\\Inner", "b"), kErrorFileNotFound);
    EXPECT_TRUE(batch.close());
    RegCloseKey(inner);
  }
  EXPECT_EQ(queryElsewhere("Software\\Batch", "a"), kErrorSuccess);
  EXPECT_EQ(queryElsewhere("Software\\Batch\\Inner", "b"), kErrorSuccess);
  EXPECT_EQ(queryElsewhere("Software\\Batch", "before"), kErrorFileNotFound);
  EXPECT_EQ(queryElsewhere("Software\\Batch\\Locked", "refused"), kErrorFileNotFound);
  ASSERT_EQ(allowRegistryAccess(""), kErrorSuccess);
  RegCloseKey(locked);
  RegCloseKey(key);
}

// A batch whose writer cannot record it first (its undo log failed) is rolled back, not committed.
TEST_F(RegistryTest, AWriteBatchThatCannotBeRecordedFirstCommitsNothing) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Unrecorded");
  {
    store::WriteBatch batch([] { return false; });
    ASSERT_EQ(set(key, "a", RegType::Sz, bytes("1")), kErrorSuccess);
    EXPECT_FALSE(batch.close());
  }
  EXPECT_EQ(queryElsewhere("Software\\Unrecorded", "a"), kErrorFileNotFound);
  RegType type{};
  Bytes data;
  EXPECT_EQ(query(key, "a", &type, &data), kErrorFileNotFound);
  RegCloseKey(key);
}

TEST_F(RegistryTest, AWriteBatchIsCommittedAfterItsSpanAndByAFlush) {
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Span");
  store::WriteBatch batch;
  ASSERT_EQ(set(key, "first", RegType::Sz, bytes("1")), kErrorSuccess);
  store::flushWriteBatch();
  EXPECT_EQ(queryElsewhere("Software\\Span", "first"), kErrorSuccess);
  ASSERT_EQ(set(key, "second", RegType::Sz, bytes("2")), kErrorSuccess);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  ASSERT_EQ(set(key, "third", RegType::Sz, bytes("3")), kErrorSuccess);  // the span is over: "second" goes first
  EXPECT_EQ(queryElsewhere("Software\\Span", "second"), kErrorSuccess);
  EXPECT_EQ(queryElsewhere("Software\\Span", "third"), kErrorFileNotFound);
  EXPECT_TRUE(batch.close());
  EXPECT_EQ(queryElsewhere("Software\\Span", "third"), kErrorSuccess);
  RegCloseKey(key);
}

TEST(RegistryBatch, ACommitThatFindsTheDiskFullReportsTheLoss) {
  TestMachine machine(Profile{}, false);
  HKEY key = create(HKEY_CURRENT_USER, "Software\\Full");
  ASSERT_EQ(set(key, "kept", RegType::Sz, bytes("1")), kErrorSuccess);
  SmallDisk disk(machine.root(), 8 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  // Most of the disk is filled before the batch, so that the rest fills in a moment, well inside the batch's
  // span: a call after the span would commit what the batch holds first.
  disk.fill(256 * 1024);
  {
    store::WriteBatch batch;
    ASSERT_EQ(set(key, "probe", RegType::Sz, bytes("x")), kErrorSuccess);  // the batch's transaction is open
    disk.fill(0);
    const Bytes big(512 * 1024, 'z');
    EXPECT_EQ(set(key, "big", RegType::Binary, big), kErrorSuccess);  // held in the transaction's cache
    EXPECT_FALSE(batch.close());
  }
  disk.unfill();
  RegType type{};
  Bytes data;
  EXPECT_EQ(query(key, "big", &type, &data), kErrorFileNotFound);
  EXPECT_EQ(query(key, "probe", &type, &data), kErrorFileNotFound);
  EXPECT_EQ(query(key, "kept", &type, &data), kErrorSuccess);
  RegCloseKey(key);
}

TEST(RegistryProfile, AnUnreadableProfileIsAnErrorNotACrash) {
  TestMachine machine(Profile{}, false);
  {
    std::ofstream out(profilePath(machine.root()));
    out << "machine.64bit=perhaps\n";
  }
  setMachineRoot(machine.root());  // drop the cached profile
  HKEY key = 0;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, kKeyRead, &key), kErrorRegistryIoFailed);
  EXPECT_NE(store::lastError().find("machine.64bit"), std::string::npos) << store::lastError();
}

}  // namespace
}  // namespace platform::machine
