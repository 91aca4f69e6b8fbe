#include "platform/machine/security.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/ini_file.h"
#include "platform/machine/registry.h"
#include "platform/machine/root_file.h"
#include "platform/machine/shares.h"
#include "platform/machine/sqlite_store.h"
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

// A list on a folder: Everyone may read and list it, nobody (but the owner's READ_CONTROL / WRITE_DAC) more.
SecurityDescriptor everyoneReads(uint8_t flags = kObjectInherit | kContainerInherit) {
  SecurityDescriptor sd = defaultDescriptor();
  sd.daclPresent = true;
  sd.dacl = {{true, flags, 0x1200A9, "S-1-1-0"}};
  return sd;
}

std::string sddlOf(std::string_view path) {
  auto sd = GetSecurity(ObjectKind::File, path);
  return sd ? toSddl(*sd) : "(none)";
}

void writeHostFile(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// A new machine carries Windows 7's lists: administrators and the system have the machine, users read it and
// keep their own profile and hive; a user who is not elevated is refused what only administrators may change.
TEST(Security, ANewMachineCarriesTheDefaultListsAndTheirInheritance) {
  Profile profile;
  profile.elevated = false;
  TestMachine machine(profile);
  const std::string user = profile.userSid;
  EXPECT_EQ(sddlOf("C:\\"),
            "O:SYD:(A;OICI;0x1f01ff;;;BA)(A;OICI;0x1f01ff;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;0x1301bf;;;AU)"
            "(A;;0x4;;;AU)");
  EXPECT_EQ(sddlOf("C:\\Users\\Administrator"),
            "O:" + user + "D:P(A;OICI;0x1f01ff;;;SY)(A;OICI;0x1f01ff;;;BA)(A;OICI;0x1f01ff;;;" + user + ")");
  // A folder below takes the entries that reach it, the creator's entry as its owner's (nobody recorded who made
  // it: the administrators).
  EXPECT_EQ(sddlOf("C:\\ProgramData\\Microsoft"),
            "O:BAD:(A;OICIID;0x1f01ff;;;SY)(A;OICIID;0x1f01ff;;;BA)(A;ID;0x1f01ff;;;BA)(A;OICIIOID;0x1f01ff;;;CO)"
            "(A;OICIID;0x1200a9;;;BU)(A;CIID;0x116;;;BU)");
  auto key = GetSecurity(ObjectKind::RegistryKey, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows");
  ASSERT_TRUE(key);
  EXPECT_EQ(toSddl(*key),
            "O:BAD:(A;ID;0xf003f;;;BA)(A;CIIOID;0xf003f;;;CO)(A;CIID;0xf003f;;;SY)(A;CIID;0xf003f;;;BA)"
            "(A;CIID;0x20019;;;BU)");

  auto create = [](const char* path) {
    FileHandle h = CreateFile(path, kGenericWrite, 0, kCreateAlways, 0);
    return h != kInvalidFileHandle && CloseHandle(h);
  };
  // Administrators only with the elevated token: this one reads the machine and writes its own folders.
  EXPECT_FALSE(create("C:\\Program Files\\x.txt"));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_FALSE(CreateDirectory("C:\\Windows\\Mine"));
  EXPECT_TRUE(create("C:\\Users\\Administrator\\AppData\\Local\\Temp\\x.txt"));
  EXPECT_TRUE(create("C:\\Windows\\Temp\\x.txt"));
  EXPECT_EQ(sddlOf("C:\\Windows\\Temp\\x.txt"), "O:" + user + "D:(A;ID;0x1f01ff;;;" + user + ")(A;ID;0x1f01ff;;;SY)(A;ID;0x1f01ff;;;BA)");
  EXPECT_TRUE(CreateDirectory("C:\\Work"));  // any authenticated user adds folders to the drive
  EXPECT_TRUE(create("C:\\Work\\x.txt"));  // and may change what is in them
  HKEY k = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", 0, kKeyRead, &k), kErrorSuccess);
  RegCloseKey(k);
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Mine", 0, kKeyAllAccess, &k), kErrorSuccess);
  RegCloseKey(k);

  // The elevated token has the machine: a new file in a system folder is the administrators' to change.
  profile.elevated = true;
  setCurrentProfile(profile);
  EXPECT_TRUE(create("C:\\Program Files\\x.txt"));
  EXPECT_EQ(sddlOf("C:\\Program Files\\x.txt"),
            "O:BAD:(A;ID;0x1f01ff;;;SY)(A;ID;0x1f01ff;;;BA)(A;ID;0x1200a9;;;BU)(A;ID;0x1f01ff;;;BA)");
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale", 0, kKeyAllAccess, &k), kErrorSuccess);
  RegCloseKey(k);
}

TEST(Security, EveryFileOperationAsksTheEntrysAndItsFoldersList) {
  TestMachine machine;
  const fs::path c = machine.root() / "drives/C";
  writeHostFile(c / "Src/a.txt");
  writeHostFile(c / "Locked/old.txt");
  fs::create_directories(c / "Sealed");
  writeHostFile(c / "Open/mine.txt");
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Locked", everyoneReads()), 0u);
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Locked\\old.txt", everyoneReads(0)), 0u);
  SecurityDescriptor empty = defaultDescriptor();
  empty.daclPresent = true;
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Sealed", empty), 0u);
  // A file that refuses everything but sits in a folder without a list: the folder's delete-child right deletes it.
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Open\\mine.txt", empty), 0u);

  FindData found;
  std::string temp;
  struct Case {
    const char* what;
    std::function<bool()> op;
    bool allowed;
  } cases[] = {
      {"copy into the read-only folder", [] { return CopyFile("C:\\Src\\a.txt", "C:\\Locked\\new.txt", false); }, false},
      {"copy over its file", [] { return CopyFile("C:\\Src\\a.txt", "C:\\Locked\\old.txt", false); }, false},
      {"copy its file out", [] { return CopyFile("C:\\Locked\\old.txt", "C:\\Src\\copy.txt", false); }, true},
      {"copy from a folder's entry that refuses reading",
       [] { return CopyFile("C:\\Open\\mine.txt", "C:\\Src\\mine.txt", false); }, false},
      {"create a file in it", [] {
         FileHandle h = CreateFile("C:\\Locked\\made.txt", kGenericWrite, 0, kCreateNew, 0);
         return h != kInvalidFileHandle && CloseHandle(h);
       }, false},
      {"move a file into it", [] { return MoveFile("C:\\Src\\a.txt", "C:\\Locked\\a.txt"); }, false},
      {"move its file out", [] { return MoveFile("C:\\Locked\\old.txt", "C:\\Src\\old.txt"); }, false},
      {"rename its file in place", [] { return MoveFile("C:\\Locked\\old.txt", "C:\\Locked\\older.txt"); }, false},
      {"delete its file", [] { return DeleteFile("C:\\Locked\\old.txt"); }, false},
      {"change its file's attributes", [] { return SetFileAttributes("C:\\Locked\\old.txt", kFileAttributeHidden); }, false},
      {"compress its file", [] { return SetCompression("C:\\Locked\\old.txt", true); }, false},
      {"make a sub-folder", [] { return CreateDirectory("C:\\Locked\\Sub"); }, false},
      {"make a path of sub-folders", [] { return SHCreateDirectoryEx("C:\\Locked\\A\\B") == 0; }, false},
      {"a temporary file in it", [&] { return GetTempFileName("C:\\Locked", "qel", 0, &temp) != 0; }, false},
      {"a private folder in it", [] { return !CreatePrivateFolder("C:\\Locked", "p").empty(); }, false},
      {"write an INI file in it", [] { return WritePrivateProfileString("s", "k", "v", "C:\\Locked\\app.ini"); }, false},
      {"open a new file by its Windows path", [] {
         uint32_t code = 0;
         const int fd = openWindowsFileInRoot("C:\\Locked\\w.txt", O_WRONLY | O_CREAT, 0644, &code);
         SetLastError(code);
         return fd >= 0 && ::close(fd) == 0;
       }, false},
      {"list it", [&] {
         FindHandle h = FindFirstFile("C:\\Locked\\*", &found);
         return h != kInvalidHandleValue && FindClose(h);
       }, true},
      {"list the sealed folder", [&] { return FindFirstFile("C:\\Sealed\\*", &found) != kInvalidHandleValue; }, false},
      {"remove the sealed folder from a folder without a list", [] { return RemoveDirectory("C:\\Sealed"); }, true},
      {"delete the sealed file of an open folder", [] { return DeleteFile("C:\\Open\\mine.txt"); }, true},
  };
  for (const auto& k : cases) {
    SetLastError(0);
    EXPECT_EQ(k.op(), k.allowed) << k.what;
    if (!k.allowed) {
      EXPECT_EQ(GetLastError(), 5u) << k.what;
    }
  }
  EXPECT_TRUE(fs::exists(c / "Locked/old.txt"));
  EXPECT_TRUE(fs::exists(c / "Src/a.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(c / "Locked"), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(c / "Src"), fs::directory_iterator()), 2);  // a.txt, copy.txt

  // Full access for Everyone opens the folder again.
  SecurityDescriptor full = everyoneReads();
  full.dacl[0].mask = 0x1F01FF;
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Locked", full), 0u);
  EXPECT_TRUE(CopyFile("C:\\Src\\a.txt", "C:\\Locked\\new.txt", false));
  EXPECT_TRUE(DeleteFile("C:\\Locked\\old.txt"));
}

TEST(Security, AChangedFolderListReachesWhatLiesBelowButNotAProtectedOne) {
  TestMachine machine;
  const fs::path c = machine.root() / "drives/C";
  for (const char* f : {"Tree/a.txt", "Tree/Sub/b.txt", "Tree/Own/c.txt", "Tree/mine.txt"}) writeHostFile(c / f);
  SecurityDescriptor own = everyoneReads();
  own.dacl[0].mask = 0x1F01FF;
  own.daclProtected = true;
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Tree\\Own", own), 0u);
  SecurityDescriptor mine = defaultDescriptor();
  mine.daclPresent = true;
  mine.dacl = {{true, 0, 0x1F01FF, "S-1-5-32-545"}};
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Tree\\mine.txt", mine), 0u);

  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Tree", everyoneReads()), 0u);
  struct Case {
    const char* path;
    const char* sddl;
  } after[] = {
      {"C:\\Tree\\a.txt", "O:BAD:(A;ID;0x1200a9;;;WD)"},
      {"C:\\Tree\\Sub", "O:BAD:(A;OICIID;0x1200a9;;;WD)"},
      {"C:\\Tree\\Sub\\b.txt", "O:BAD:(A;ID;0x1200a9;;;WD)"},
      {"C:\\Tree\\Own", "O:BAD:P(A;OICI;0x1f01ff;;;WD)"},
      {"C:\\Tree\\Own\\c.txt", "O:BAD:(A;ID;0x1f01ff;;;WD)"},  // from its own folder's list
      {"C:\\Tree\\mine.txt", "O:BAD:(A;;0x1f01ff;;;BU)(A;ID;0x1200a9;;;WD)"},
  };
  for (const auto& k : after) EXPECT_EQ(sddlOf(k.path), k.sddl) << k.path;
  EXPECT_FALSE(DeleteFile("C:\\Tree\\Sub\\b.txt"));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_TRUE(DeleteFile("C:\\Tree\\Own\\c.txt"));

  // No list on the folder: the inherited entries go, the own ones stay.
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Tree", defaultDescriptor()), 0u);
  EXPECT_EQ(sddlOf("C:\\Tree\\Sub\\b.txt"), "(none)");
  EXPECT_EQ(sddlOf("C:\\Tree\\mine.txt"), "O:BAD:(A;;0x1f01ff;;;BU)");
  EXPECT_TRUE(DeleteFile("C:\\Tree\\Sub\\b.txt"));

  // An empty list on the folder: what lived on inherited entries alone (or on none) is left with an empty list
  // and refused; an entry with entries of its own keeps them.
  SecurityDescriptor empty = defaultDescriptor();
  empty.daclPresent = true;
  empty.daclProtected = true;
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Tree", empty), 0u);
  EXPECT_EQ(sddlOf("C:\\Tree\\a.txt"), "O:BAD:");
  EXPECT_EQ(sddlOf("C:\\Tree\\Sub"), "O:BAD:");
  EXPECT_EQ(sddlOf("C:\\Tree\\mine.txt"), "O:BAD:(A;;0x1f01ff;;;BU)");
  EXPECT_FALSE(DeleteFile("C:\\Tree\\a.txt"));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_TRUE(fs::exists(c / "Tree/a.txt"));
}

// What a folder without a list of its own passes on is worked out once for the entries in it; a new entry that
// replaces a stale list above it (here, of a folder removed outside the layer) changes it at once.
TEST(Security, WhatAFolderPassesOnFollowsAStaleListReplaced) {
  TestMachine machine;
  const fs::path c = machine.root() / "drives/C";
  SecurityDescriptor deny = defaultDescriptor();
  deny.daclPresent = true;
  deny.dacl = {{false, kObjectInherit | kContainerInherit, 0x1F01FF, "S-1-1-0"}};
  fs::create_directories(c / "Stale");
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Stale", deny), 0u);
  writeHostFile(c / "Stale/Sub/a.txt");
  writeHostFile(c / "Stale/Sub/b.txt");
  EXPECT_EQ(sddlOf("C:\\Stale\\Sub\\a.txt"), "O:BAD:(D;ID;0x1f01ff;;;WD)");
  EXPECT_EQ(CreateFile("C:\\Stale\\Sub\\b.txt", kGenericRead, 0, kOpenExisting, 0), kInvalidFileHandle);
  EXPECT_EQ(GetLastError(), 5u);

  fs::remove_all(c / "Stale");
  ASSERT_TRUE(CreateDirectory("C:\\Stale"));
  ASSERT_TRUE(CreateDirectory("C:\\Fresh"));
  for (const char* f : {"Stale/Sub/a.txt", "Stale/Sub/b.txt", "Fresh/Sub/a.txt"}) writeHostFile(c / f);
  EXPECT_EQ(sddlOf("C:\\Stale\\Sub\\a.txt"), sddlOf("C:\\Fresh\\Sub\\a.txt"));
  FileHandle h = CreateFile("C:\\Stale\\Sub\\b.txt", kGenericRead, 0, kOpenExisting, 0);
  EXPECT_NE(h, kInvalidFileHandle);
  if (h != kInvalidFileHandle) CloseHandle(h);
}

TEST(Security, NewEntriesTakeWhatTheirFolderPassesOn) {
  TestMachine machine;
  fs::create_directories(machine.root() / "drives/C/Inherit");
  SecurityDescriptor parent = defaultDescriptor();
  parent.daclPresent = true;
  parent.dacl = {
      {false, kObjectInherit | kContainerInherit, 0x2, "S-1-5-32-546"},                  // guests may not write
      {true, kObjectInherit | kContainerInherit, 0x1200A9, "S-1-1-0"},                   // everything below
      {true, kContainerInherit, 0x1F01FF, "S-1-5-32-545"},                               // folders only
      {true, kObjectInherit | kInheritOnly, 0x1F01FF, "S-1-3-0"},                        // files: their creator
      {true, kObjectInherit | kContainerInherit | kNoPropagateInherit, 0x1301BF, "S-1-5-11"},  // one level
      {true, 0, 0x1F01FF, "S-1-5-18"},                                                   // the folder only
  };
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Inherit", parent), 0u);
  EXPECT_EQ(sddlOf("C:\\Inherit"),
            "O:BAD:(D;OICI;0x2;;;BG)(A;OICI;0x1200a9;;;WD)(A;CI;0x1f01ff;;;BU)(A;OIIO;0x1f01ff;;;CO)"
            "(A;OICINP;0x1301bf;;;AU)(A;;0x1f01ff;;;SY)");

  FileHandle h = CreateFile("C:\\Inherit\\f.txt", kGenericWrite, 0, kCreateNew, 0);
  ASSERT_NE(h, kInvalidFileHandle);
  CloseHandle(h);
  const std::string file = "O:BAD:(D;ID;0x2;;;BG)(A;ID;0x1200a9;;;WD)(A;ID;0x1f01ff;;;BA)(A;ID;0x1301bf;;;AU)";
  EXPECT_EQ(sddlOf("C:\\Inherit\\f.txt"), file);
  ASSERT_TRUE(CreateDirectory("C:\\Inherit\\Sub"));
  EXPECT_EQ(sddlOf("C:\\Inherit\\Sub"),
            "O:BAD:(D;OICIID;0x2;;;BG)(A;OICIID;0x1200a9;;;WD)(A;CIID;0x1f01ff;;;BU)(A;OIIOID;0x1f01ff;;;CO)"
            "(A;ID;0x1301bf;;;AU)");
  ASSERT_EQ(SHCreateDirectoryEx("C:\\Inherit\\Sub\\Deeper\\Deepest"), 0u);
  const std::string deep = "O:BAD:(D;OICIID;0x2;;;BG)(A;OICIID;0x1200a9;;;WD)(A;CIID;0x1f01ff;;;BU)(A;OIIOID;0x1f01ff;;;CO)";
  EXPECT_EQ(sddlOf("C:\\Inherit\\Sub\\Deeper\\Deepest"), deep);
  writeHostFile(machine.root() / "drives/C/Src/a.txt");
  ASSERT_TRUE(CopyFile("C:\\Src\\a.txt", "C:\\Inherit\\Sub\\copy.txt", false));
  EXPECT_EQ(sddlOf("C:\\Inherit\\Sub\\copy.txt"),
            "O:BAD:(D;ID;0x2;;;BG)(A;ID;0x1200a9;;;WD)(A;ID;0x1f01ff;;;BA)");
  std::string temp;
  ASSERT_NE(GetTempFileName("C:\\Inherit", "qel", 0, &temp), 0u);
  EXPECT_EQ(sddlOf(temp), file);

  // A move on the drive keeps the entry's own descriptor (a folder's with everything below it); a deletion takes
  // it away, so a new entry at the name starts from what its folder passes on.
  ASSERT_TRUE(MoveFile("C:\\Inherit\\Sub", "C:\\Moved"));
  EXPECT_EQ(sddlOf("C:\\Moved\\Deeper\\Deepest"), deep);
  EXPECT_EQ(sddlOf("C:\\Inherit\\Sub"), "(none)");
  ASSERT_TRUE(DeleteFile("C:\\Inherit\\f.txt"));
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Inherit", everyoneReads(kContainerInherit)), 0u);
  writeHostFile(machine.root() / "drives/C/Inherit/f.txt");
  EXPECT_EQ(sddlOf("C:\\Inherit\\f.txt"), "(none)") << "a stale list at the name";
  ASSERT_TRUE(RemoveDirectory("C:\\Moved\\Deeper\\Deepest"));
  fs::create_directories(machine.root() / "drives/C/Moved/Deeper/Deepest");
  EXPECT_EQ(sddlOf("C:\\Moved\\Deeper\\Deepest"), deep) << "a folder made outside the layer has what its folder passes on";

}

TEST(Security, AccessThroughAShareNeedsTheSharesListAndTheFilesToo) {
  TestMachine machine;
  fs::create_directories(machine.root() / "drives/C/App");
  writeHostFile(machine.root() / "drives/C/App/readme.txt");
  shares::ShareInfo share;
  share.name = "App";
  share.path = "C:\\App";
  ASSERT_EQ(shares::NetShareAdd("", share), 0u);
  ASSERT_EQ(SetSecurity(ObjectKind::Share, "App", everyoneReads()), 0u);
  auto write = [](const char* path) {
    FileHandle h = CreateFile(path, kGenericWrite, 0, kCreateAlways, 0);
    return h != kInvalidFileHandle && CloseHandle(h);
  };
  for (const char* path : {"\\\\localhost\\App\\x.txt", "\\\\QUILLON-PC\\app\\readme.txt"}) {
    EXPECT_FALSE(write(path)) << path;
    EXPECT_EQ(GetLastError(), 5u) << path;
  }
  EXPECT_FALSE(DeleteFile("\\\\localhost\\App\\readme.txt"));
  EXPECT_FALSE(CreateDirectory("\\\\localhost\\App\\Sub"));
  FileHandle h = CreateFile("\\\\localhost\\App\\readme.txt", kGenericRead, kFileShareRead, kOpenExisting, 0);
  EXPECT_NE(h, kInvalidFileHandle) << "reading is shared";
  CloseHandle(h);
  EXPECT_TRUE(write("C:\\App\\x.txt")) << "the folder itself has no list";

  // Full share rights: the file's own list still decides.
  SecurityDescriptor full = everyoneReads();
  full.dacl[0].mask = 0x1F01FF;
  ASSERT_EQ(SetSecurity(ObjectKind::Share, "App", full), 0u);
  EXPECT_TRUE(write("\\\\localhost\\App\\x.txt"));
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\App\\readme.txt", everyoneReads(0)), 0u);
  EXPECT_FALSE(write("\\\\QUILLON-PC\\App\\readme.txt"));
  EXPECT_EQ(GetLastError(), 5u);
}

// An entry's list is stored under its canonical host path: a folder reached through a link, or a path with "..",
// names the same entry.
TEST(Security, AnEntryHasOneKeyHoweverItsPathIsSpelt) {
  TestMachine machine;
  writeHostFile(machine.root() / "drives/C/Real/a.txt");
  fs::create_directory_symlink(machine.root() / "drives/C/Real", machine.root() / "drives/C/Link");
  const auto real = objectKey(ObjectKind::File, "C:\\Real\\a.txt");
  ASSERT_TRUE(real);
  EXPECT_EQ(objectKey(ObjectKind::File, "C:\\Link\\a.txt"), real);
  EXPECT_EQ(objectKey(ObjectKind::File, "C:\\Link\\..\\Real\\a.txt"), real);
  EXPECT_EQ(*real, (fs::canonical(machine.root() / "drives/C/Real") / "a.txt").string());
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Link\\a.txt", everyoneReads(0)), 0u);
  EXPECT_EQ(sddlOf("C:\\Real\\a.txt"), sddlOf("C:\\Link\\a.txt"));
  EXPECT_NE(sddlOf("C:\\Real\\a.txt"), "(none)");
}

TEST(Security, AFullDiskLeavesTheListsInForce) {
  TestMachine machine;
  writeHostFile(machine.root() / "drives/C/Src/a.txt");
  fs::create_directories(machine.root() / "drives/C/Locked");
  ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Locked", everyoneReads()), 0u);
  EXPECT_FALSE(CopyFile("C:\\Src\\a.txt", "C:\\Locked\\a.txt", false));
  SmallDisk disk(machine.root(), 8 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  disk.fill(0);
  EXPECT_FALSE(CopyFile("C:\\Src\\a.txt", "C:\\Locked\\a.txt", false));
  EXPECT_EQ(GetLastError(), 5u);
  disk.unfill();
  EXPECT_FALSE(CopyFile("C:\\Src\\a.txt", "C:\\Locked\\a.txt", false));
  EXPECT_EQ(GetLastError(), 5u);
}

// The checks of one operation look at the store once: the layer's own change within the scope is seen at the
// next check, another connection's (another process's) once the scope has ended.
TEST(Security, OneLookSeesItsOwnWritesAndOthersAfterIt) {
  TestMachine machine;
  writeHostFile(machine.root() / "drives/C/Data/a.txt");
  auto writable = [] {
    FileHandle h = CreateFile("C:\\Data\\a.txt", kGenericWrite, 0, kOpenExisting, 0);
    if (h == kInvalidFileHandle) return false;
    CloseHandle(h);
    return true;
  };
  {
    OneLook look;
    ASSERT_TRUE(writable());
    ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Data\\a.txt", everyoneReads()), 0u);
    EXPECT_FALSE(writable());
    SqliteStore other(machine.root() / "security.db");
    other.prepare("UPDATE descriptor SET dacl_present = 0 WHERE kind = 1").run();
  }
  EXPECT_TRUE(writable());
}

// The stored rows of the files below C:\Batch (of the one named `name`), as another process reads them.
int64_t storedBatchRows(const TestMachine& machine, const std::string& name = "%") {
  SqliteStore other(machine.root() / "security.db");
  auto q = other.prepare("SELECT count(*) FROM descriptor WHERE kind = 1 AND object LIKE ?");
  q.bind(1, "%/drives/C/Batch/" + name);
  q.step();
  return q.integer(0);
}

// Inside a batch the records of new files wait for its commit; this process sees them at once, and any other
// write of the layer (through a connection of its own) commits them first instead of waiting for them.
TEST(RecordBatch, NewFilesRecordsAreCommittedTogether) {
  TestMachine machine;
  writeHostFile(machine.root() / "drives/C/Src/a.txt");
  ASSERT_TRUE(CreateDirectory("C:\\Batch"));
  ASSERT_EQ(storedBatchRows(machine), 0);
  {
    // The batch's last record waits for a commit (one after 50 ms comes with the next record).
    RecordBatch batch;
    ASSERT_TRUE(CopyFile("C:\\Src\\a.txt", "C:\\Batch\\a.txt", false));
    ASSERT_TRUE(CopyFile("C:\\Src\\a.txt", "C:\\Batch\\b.txt", false));
    EXPECT_EQ(storedBatchRows(machine, "b.txt"), 0);
    EXPECT_EQ(sddlOf("C:\\Batch\\a.txt"), sddlOf("C:\\Batch\\b.txt"));
    ASSERT_TRUE(CopyFile("C:\\Src\\a.txt", "C:\\Batch\\c.txt", false));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(SetSecurity(ObjectKind::File, "C:\\Batch\\c.txt", everyoneReads(0)), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "waited for its own batch";
    EXPECT_EQ(storedBatchRows(machine), 3);
    ASSERT_TRUE(CopyFile("C:\\Src\\a.txt", "C:\\Batch\\d.txt", false));
    EXPECT_EQ(storedBatchRows(machine, "d.txt"), 0);
    EXPECT_TRUE(batch.close());
  }
  EXPECT_EQ(storedBatchRows(machine), 4);
  EXPECT_EQ(sddlOf("C:\\Batch\\c.txt"), "O:BAD:(A;;0x1200a9;;;WD)");
}

// A commit that finds the disk full is lost: its records are written again one by one, and when that fails too,
// the copy during which it was noticed fails (its new file taken away again) and so does the batch.
TEST(RecordBatch, ALostCommitFailsTheCopyAndTheBatch) {
  TestMachine machine;
  writeHostFile(machine.root() / "drives/C/Src/a.txt");
  fs::create_directories(machine.root() / "drives/C/Src");
  std::ofstream(machine.root() / "drives/C/Src/empty.txt").flush();
  ASSERT_TRUE(CreateDirectory("C:\\Batch"));
  SmallDisk disk(machine.root(), 8 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  // The store's log is emptied, so that a commit needs room on the disk.
  SqliteStore(machine.root() / "security.db").exec("PRAGMA wal_checkpoint(TRUNCATE)");
  {
    RecordBatch batch;
    ASSERT_TRUE(CopyFile("C:\\Src\\a.txt", "C:\\Batch\\a.txt", false));
    disk.fill(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the next record commits the batch
    EXPECT_FALSE(CopyFile("C:\\Src\\empty.txt", "C:\\Batch\\empty.txt", false));
    EXPECT_EQ(GetLastError(), kErrorDiskFull);
    EXPECT_FALSE(fs::exists(machine.root() / "drives/C/Batch/empty.txt"));
    EXPECT_FALSE(batch.close());
  }
  disk.unfill();
  EXPECT_EQ(storedBatchRows(machine), 0);
  RecordBatch after;
  ASSERT_TRUE(CopyFile("C:\\Src\\empty.txt", "C:\\Batch\\empty.txt", false));
  EXPECT_TRUE(after.close());
  EXPECT_EQ(storedBatchRows(machine), 1);
}

// A process killed inside a batch loses the records the batch held, not the files: until the files are taken
// away (the native engine's rollback does so from its undo log), they have what their folder passes on.
TEST(RecordBatch, AKilledProcessLosesWhatItsBatchHeld) {
  TestMachine machine;
  writeHostFile(machine.root() / "drives/C/Src/a.txt");
  ASSERT_TRUE(CreateDirectory("C:\\Batch"));
  const std::string inherited = sddlOf("C:\\Batch");
  const pid_t child = ::fork();
  if (child == 0) {
    RecordBatch batch;
    for (const char* name : {"C:\\Batch\\a.txt", "C:\\Batch\\b.txt"})
      if (!CopyFile("C:\\Src\\a.txt", name, false)) ::_exit(1);
    ::raise(SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::exists(machine.root() / "drives/C/Batch/b.txt"));
  EXPECT_EQ(storedBatchRows(machine, "b.txt"), 0);
  EXPECT_NE(sddlOf("C:\\Batch\\b.txt"), "(none)");
  ASSERT_TRUE(DeleteFile("C:\\Batch\\b.txt"));
  ASSERT_TRUE(CopyFile("C:\\Src\\a.txt", "C:\\Batch\\b.txt", false));
  EXPECT_EQ(storedBatchRows(machine, "b.txt"), 1);
}

}  // namespace
}  // namespace platform::machine::security
