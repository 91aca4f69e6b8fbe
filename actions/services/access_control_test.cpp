#include "actions/services/access_control.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/machine/accounts.h"
#include "platform/machine/file_share.h"
#include "platform/machine/registry.h"
#include "platform/machine/security.h"
#include "platform/machine/test_support.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
namespace sec = platform::machine::security;
namespace pm = platform::machine;

std::string sddl(sec::ObjectKind kind, const std::string& object) {
  auto sd = sec::GetSecurity(kind, object);
  return sd ? sec::toSddl(*sd) : "(none)";
}

class AccessControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(machine.root() / "drives/C/App");
    pm::HKEY key = 0;
    ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillon", 0, pm::kKeyAllAccess, &key), 0);
    pm::RegCloseKey(key);
  }
  AccessControlParameters on(std::string object) {
    AccessControlParameters p;
    p.object = std::move(object);
    return p;
  }
  pm::TestMachine machine;
};

TEST_F(AccessControlTest, ReadAndFullTogetherLeaveFullAccessOnly) {
  auto p = on("C:\\App");
  p.file = true;
  p.changeEntries = true;
  p.everyone = true;
  p.grantRead = p.grantFull = true;
  SetAccessControl(p);
  // The grant adds to what the folder had from the drive: Everyone's entry comes before the inherited ones.
  EXPECT_EQ(sddl(sec::ObjectKind::File, "C:\\App"),
            "O:BAD:(A;OICI;0x1f01ff;;;WD)(A;OICIID;0x1f01ff;;;BA)(A;OICIID;0x1f01ff;;;SY)(A;OICIID;0x1200a9;;;BU)"
            "(A;OICIID;0x1301bf;;;AU)");
  // Read for a named account by SID text and the setup user by name keep the entry of Everyone.
  p.everyone = false;
  p.grantFull = false;
  p.namedAccount = true;
  p.account = "S-1-5-11";
  SetAccessControl(p);
  p.account = "Administrators";
  SetAccessControl(p);
  // Each account's own entries, inherited ones too, make way for its new one.
  EXPECT_EQ(sddl(sec::ObjectKind::File, "C:\\App"),
            "O:BAD:(A;OICI;0x1f01ff;;;WD)(A;OICI;0x1200a9;;;AU)(A;OICI;0x1200a9;;;BA)(A;OICIID;0x1f01ff;;;SY)"
            "(A;OICIID;0x1200a9;;;BU)");
  p.account = "nobody";
  EXPECT_THROW(SetAccessControl(p), std::runtime_error);
}

TEST_F(AccessControlTest, EmptyAndRemovedListsAreDifferent) {
  auto p = on("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillon");
  p.registryKey = true;
  p.emptyList = true;
  p.removeList = true;  // the empty list wins
  SetAccessControl(p);
  EXPECT_EQ(sddl(sec::ObjectKind::RegistryKey, p.object), "O:BAD:");
  pm::HKEY key = 0;
  EXPECT_EQ(pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillon", 0, pm::kKeyRead, &key), 5);
  p.emptyList = false;
  SetAccessControl(p);  // the owner may still change the list
  EXPECT_EQ(sddl(sec::ObjectKind::RegistryKey, p.object), "O:BAD:NO_ACCESS_CONTROL");
  ASSERT_EQ(pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillon", 0, pm::kKeyRead, &key), 0);
  pm::RegCloseKey(key);
}

// A file below a folder follows the folder's list through every mode: nothing under an empty list, what a grant
// passes on, and no list at all once the folder's is removed.
TEST_F(AccessControlTest, AFileBelowAFolderFollowsItsEmptiedGrantedAndRemovedList) {
  std::ofstream(machine.root() / "drives/C/App/a.txt") << "a";
  auto opens = [](uint32_t access) {
    pm::FileHandle h = pm::CreateFile("C:\\App\\a.txt", access, pm::kFileShareRead, pm::kOpenExisting, 0);
    return h != pm::kInvalidFileHandle && pm::CloseHandle(h);
  };
  auto p = on("C:\\App");
  p.file = true;
  p.emptyList = true;
  SetAccessControl(p);
  EXPECT_FALSE(opens(pm::kGenericRead)) << "an empty list grants nothing";

  auto grant = on("C:\\App");
  grant.file = grant.changeEntries = grant.everyone = grant.grantRead = true;
  SetAccessControl(grant);
  EXPECT_EQ(sddl(sec::ObjectKind::File, "C:\\App\\a.txt"), "O:BAD:(A;ID;0x1200a9;;;WD)");
  EXPECT_TRUE(opens(pm::kGenericRead));
  EXPECT_FALSE(opens(pm::kGenericWrite));

  p.emptyList = false;
  p.removeList = true;
  SetAccessControl(p);
  EXPECT_EQ(sddl(sec::ObjectKind::File, "C:\\App"), "O:BAD:NO_ACCESS_CONTROL");
  EXPECT_EQ(sddl(sec::ObjectKind::File, "C:\\App\\a.txt"), "(none)");
  EXPECT_TRUE(opens(pm::kGenericRead | pm::kGenericWrite));
  // Emptied and removed again: the file never keeps the empty list it had from the folder.
  p.removeList = false;
  p.emptyList = true;
  SetAccessControl(p);
  p.emptyList = false;
  p.removeList = true;
  SetAccessControl(p);
  EXPECT_TRUE(opens(pm::kGenericRead | pm::kGenericWrite));
}

TEST_F(AccessControlTest, PrintersGetTheirOwnMasksAndNoKindChangesNothing) {
  auto p = on("Microsoft XPS Document Writer");
  p.printer = true;
  p.changeEntries = true;
  p.authenticatedUsers = true;
  p.grantFull = true;
  SetAccessControl(p);
  EXPECT_EQ(sddl(sec::ObjectKind::Printer, p.object), "O:BAD:(A;;0xf000c;;;AU)(A;OIIO;0xf0010;;;AU)");
  auto nothing = on("C:\\App");
  nothing.changeEntries = nothing.everyone = nothing.grantFull = true;
  const std::string before = sddl(sec::ObjectKind::File, "C:\\App");
  SetAccessControl(nothing);
  EXPECT_EQ(sddl(sec::ObjectKind::File, "C:\\App"), before);
  EXPECT_EQ(before.find("WD"), std::string::npos);
}

TEST_F(AccessControlTest, ASharesListGivesEveryoneReadAndGoesWithIt) {
  CreateShare("C:\\App", "", "App", "the app");
  EXPECT_EQ(sddl(sec::ObjectKind::Share, "App"), "O:BAD:(A;OICI;0x1200a9;;;WD)");
  EXPECT_THROW(CreateShare("C:\\App", "", "App", ""), std::runtime_error);
  DeleteShare("app", "");
  EXPECT_FALSE(sec::objectKey(sec::ObjectKind::Share, "App"));
  EXPECT_THROW(DeleteShare("App", ""), std::runtime_error);
}

}  // namespace
}  // namespace actions
