#include "platform/machine/security.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/registry.h"
#include "platform/machine/shares.h"
#include "platform/machine/test_support.h"

namespace platform::machine::security {
namespace {

namespace fs = std::filesystem;

TEST(Shares, AShareIsReachedByTheComputersNameAndGoesWithItsDeletion) {
  TestMachine machine;
  fs::create_directories(machine.root() / "drives/C/App");
  shares::ShareInfo share;
  share.name = "App";
  share.path = "C:\\App";
  share.remark = "the application";
  ASSERT_EQ(shares::NetShareAdd("", share), 0u);
  FileHandle h = CreateFile("\\\\QUILLON-PC\\app\\x.txt", kGenericWrite, 0, kCreateAlways, 0);
  ASSERT_NE(h, kInvalidFileHandle) << GetLastError();
  uint32_t written = 0;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &written));
  CloseHandle(h);
  EXPECT_TRUE(fs::exists(machine.root() / "drives/C/App/x.txt"));
  EXPECT_NE(CreateFile("\\\\localhost\\App\\x.txt", kGenericRead, kFileShareRead, kOpenExisting, 0), kInvalidFileHandle);

  struct Case {
    const char* what;
    uint32_t got, expected;
  } cases[] = {
      {"again", shares::NetShareAdd("", share), shares::kNerrDuplicateShare},
      {"missing folder", shares::NetShareAdd("", {"Gone", 0, "", 0, shares::kShareUnlimited, "C:\\Gone"}),
       shares::kNerrUnknownDevDir},
      {"another server", shares::NetShareAdd("\\\\ELSEWHERE", share), 53},
      {"delete a missing share", shares::NetShareDel("", "Gone"), shares::kNerrNetNameNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  ASSERT_EQ(shares::NetShareEnum().size(), 1u);
  EXPECT_EQ(shares::NetShareEnum()[0].remark, "the application");

  ASSERT_EQ(shares::NetShareDel("", "APP"), 0u);
  EXPECT_EQ(CreateFile("\\\\QUILLON-PC\\App\\x.txt", kGenericRead, kFileShareRead, kOpenExisting, 0), kInvalidFileHandle);
  EXPECT_EQ(GetLastError(), 67u);  // the share name is gone
  EXPECT_TRUE(fs::exists(machine.root() / "drives/C/App/x.txt"));  // the folder keeps its files
}

TEST(Security, AccessListsAreCheckedForTheUsersSids) {
  SecurityDescriptor none{"S-1-5-32-544", false, {}};
  SecurityDescriptor empty{"S-1-5-32-544", true, {}};
  SecurityDescriptor everyoneRead{"S-1-5-32-544", true, {{true, 3, 0x1200A9, "S-1-1-0"}}};
  SecurityDescriptor denied{"S-1-5-18", true, {{false, 0, 0x2, "S-1-1-0"}, {true, 0, 0x1F01FF, "S-1-1-0"}}};
  const std::vector<std::string> admin = {"S-1-5-21-1-2-3-500", "S-1-1-0", "S-1-5-32-544"};
  const std::vector<std::string> user = {"S-1-5-21-1-2-3-1000", "S-1-1-0", "S-1-5-32-545"};
  struct Case {
    const char* what;
    const SecurityDescriptor& sd;
    uint32_t desired;
    const std::vector<std::string>& sids;
    bool allowed;
  } cases[] = {
      {"no DACL", none, 0x1F01FF, user, true},
      {"empty DACL", empty, 0x1, admin, false},
      {"empty DACL, the owner's read control", empty, kReadControl | kWriteDac, admin, true},
      {"empty DACL, not the owner", empty, kReadControl, user, false},
      {"read entry, reading", everyoneRead, 0x120089, user, true},
      {"read entry, writing", everyoneRead, 0x120116, user, false},
      {"a deny entry first", denied, 0x3, user, false},
      {"synchronize is not asked", empty, kSynchronize, user, true},
  };
  for (const auto& c : cases) EXPECT_EQ(AccessCheck(c.sd, c.desired, c.sids), c.allowed) << c.what;
  EXPECT_EQ(toSddl(none), "O:BAD:NO_ACCESS_CONTROL");
  EXPECT_EQ(toSddl(empty), "O:BAD:");
  EXPECT_EQ(toSddl(everyoneRead), "O:BAD:(A;OICI;0x1200a9;;;WD)");
}

TEST(Security, TheRegistryAndFileLayersHonourAStoredList) {
  TestMachine machine;
  HKEY key = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, kKeyAllAccess, &key), kErrorSuccess);
  RegCloseKey(key);
  SecurityDescriptor sd = defaultDescriptor();
  sd.daclPresent = true;
  ASSERT_EQ(SetSecurity(ObjectKind::RegistryKey, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Locked", sd), 0u);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, kKeyRead, &key), kErrorAccessDenied);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, kReadControl, &key), kErrorSuccess);  // owner
  RegCloseKey(key);
  // The 32-bit program's key is the Wow6432Node one: the list names that physical key.
  auto stored = GetSecurity(ObjectKind::RegistryKey, "HKLM\\SOFTWARE\\Locked");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*objectKey(ObjectKind::RegistryKey, "HKLM\\SOFTWARE\\Locked"),
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432NODE\\LOCKED");
  sd.daclPresent = false;
  ASSERT_EQ(SetSecurity(ObjectKind::RegistryKey, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Locked", sd), 0u);
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Locked", 0, kKeyRead, &key), kErrorSuccess);
  RegCloseKey(key);

  fs::create_directories(machine.root() / "drives/C/Data");
  std::ofstream(machine.root() / "drives/C/Data/a.txt") << "a";
  sd.daclPresent = true;
  sd.dacl = {{true, 3, 0x1200A9, "S-1-1-0"}};
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Data\\a.txt", sd), 0u);
  FileHandle h = CreateFile("C:\\Data\\a.txt", kGenericRead, kFileShareRead, kOpenExisting, 0);
  EXPECT_NE(h, kInvalidFileHandle);
  CloseHandle(h);
  EXPECT_EQ(CreateFile("C:\\Data\\a.txt", kGenericWrite, 0, kOpenExisting, 0), kInvalidFileHandle);
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_EQ(SetSecurity(ObjectKind::File, "C:\\Data\\missing.txt", sd), 2u);
  EXPECT_FALSE(GetSecurity(ObjectKind::Printer, "No Such Printer"));
  EXPECT_TRUE(objectKey(ObjectKind::Printer, "microsoft xps document writer"));
}

}  // namespace
}  // namespace platform::machine::security
