#include "actions/services/local_accounts.h"

#include <gtest/gtest.h>

#include "actions/services/system_restore.h"
#include "platform/machine/accounts.h"
#include "platform/machine/restore_points.h"
#include "platform/machine/test_support.h"

namespace actions {
namespace {

namespace acc = platform::machine::accounts;

std::string sidOf(std::string_view name) {
  std::string sid;
  return acc::LookupAccountName("", name, &sid, nullptr, nullptr) ? sid : "";
}

TEST(LocalAccounts, ANewUserJoinsTheBuiltinGroupsUnderTheirLocalNames) {
  platform::machine::Profile german;
  german.languageId = 1031;
  platform::machine::TestMachine machine(german);
  CreateLocalGroup("", "AppOps", "operators");
  ASSERT_EQ(CreateLocalUser("", "svc", "Service", "runs it", "pw", true, false, false,
                            {"administrators", "Remote Desktop Users", "AppOps", "No Such Group"}),
            0u);
  const std::string svc = sidOf("svc");
  ASSERT_FALSE(svc.empty());
  EXPECT_TRUE(acc::isMember(svc, "S-1-5-32-544"));  // Administratoren
  EXPECT_TRUE(acc::isMember(svc, "S-1-5-32-555"));  // Remotedesktopbenutzer
  EXPECT_TRUE(acc::isMember(svc, sidOf("AppOps")));
  const auto users = acc::users();
  auto it = std::find_if(users.begin(), users.end(), [](const acc::Account& a) { return a.name == "svc"; });
  ASSERT_NE(it, users.end());
  EXPECT_EQ(it->flags & 0x10043u, acc::kUfScript | acc::kUfPasswdCantChange);
  EXPECT_EQ(it->accountExpires, acc::kTimeqForever);
  EXPECT_EQ(it->fullName, "Service");
}

TEST(LocalAccounts, AnAccountThatExistedAnswersUserExistsAndStillJoinsTheGroups) {
  platform::machine::TestMachine machine;
  ASSERT_EQ(CreateLocalUser("", "again", "", "", "pw", false, false, false, {}), 0u);
  EXPECT_EQ(CreateLocalUser("", "again", "", "", "other", false, false, false, {"Administrators"}),
            acc::kNerrUserExists);
  EXPECT_TRUE(acc::isMember(sidOf("again"), "S-1-5-32-544"));
  EXPECT_TRUE(acc::checkPassword("again", "pw")) << "the account itself is left as it was";
  DeleteLocalUser("", "again");
  EXPECT_EQ(sidOf("again"), "");
}

TEST(LocalAccounts, HelpersAnswerAsTheirCallersExpect) {
  platform::machine::TestMachine machine;
  EXPECT_EQ(BuiltinGroupSid("power users"), "S-1-5-32-547");
  EXPECT_EQ(BuiltinGroupSid("Domain Admins"), "");
  EXPECT_EQ(AddLocalGroupMember("", "", "Users"), 0u);
  EXPECT_EQ(AddLocalGroupMember("", "Administrator", ""), 0u);
  EXPECT_EQ(AddLocalGroupMember("", "nobody", "Users"), 0u);  // a user that cannot be looked up
  std::string name;
  EXPECT_TRUE(SidToAccountName("S-1-5-32-545", name));
  EXPECT_EQ(name, "Users");
  EXPECT_FALSE(SidToAccountName("not a sid", name));
}

TEST(LocalAccounts, AMachineWithoutTheFunctionsRaisesANamedError) {
  platform::machine::Profile win98;
  win98.os.platformId = 1;
  win98.os.major = 4;
  win98.os.minor = 10;
  platform::machine::TestMachine machine(win98);
  try {
    CreateLocalGroup("", "g", "");
    FAIL() << "no error";
  } catch (const NetApiMissing& e) {
    EXPECT_STREQ(e.what(), "The function NetLocalGroupAdd was not found in the library netapi32.dll.");
  }
  EXPECT_THROW(DeleteLocalUser("", "x"), NetApiMissing);
}

// System Restore: sequence numbers, nested changes, cancel, removal, the status words.
TEST(SystemRestore, PointsOpenNestAndClose) {
  platform::machine::TestMachine machine;
  ASSERT_TRUE(LoadRestoreApi());
  const std::string longText(80, 'd');
  const int64_t first = BeginRestorePoint(longText, 0);
  EXPECT_EQ(RestoreStatusName(), "");
  ASSERT_GT(first, 0);
  EXPECT_EQ(BeginRestorePoint("inner", 0), first);  // nested in the open one
  EXPECT_TRUE(EndRestorePoint(first, false));
  EXPECT_TRUE(EndRestorePoint(first, false));
  EXPECT_FALSE(EndRestorePoint(first, false));  // nothing open any more
  EXPECT_EQ(RestoreStatusName(), "SEQUENCE");
  auto points = platform::machine::restore::list();
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].description, std::string(64, 'd'));
  EXPECT_FALSE(points[0].open);

  const int64_t second = BeginRestorePoint("cancelled", 12);
  EXPECT_GT(second, first);
  EXPECT_TRUE(EndRestorePoint(second, true));  // a cancelled change leaves no point
  EXPECT_EQ(platform::machine::restore::list().size(), 1u);
  EXPECT_EQ(RemoveRestorePoint(first), 0);
  EXPECT_TRUE(platform::machine::restore::list().empty());

  struct Case {
    uint32_t status;
    const char* word;
  } cases[] = {{10, "SAFEMODE"}, {80, "FILERENAME"}, {112, "DISKFULL"}, {1058, "DISABLED"}, {1359, "INTERNAL"},
               {1460, "TIMEOUT"}, {5, "UNKNOWN"}};
  for (const auto& c : cases) {
    platform::machine::restore::setFailure(c.status);
    EXPECT_EQ(BeginRestorePoint("x", 0), kRestoreNotAvailable);
    EXPECT_EQ(RestoreStatusName(), c.word);
  }
  platform::machine::restore::setFailure(0);
  EXPECT_NE(BeginRestorePoint("x", 0), kRestoreNotAvailable);
}

TEST(SystemRestore, AServerHasNone) {
  platform::machine::Profile server;
  server.os.productType = platform::machine::ProductType::Server;
  platform::machine::TestMachine machine(server);
  UnloadRestoreApi();
  EXPECT_FALSE(LoadRestoreApi());
  EXPECT_EQ(BeginRestorePoint("x", 0), kRestoreNotAvailable);
  EXPECT_EQ(RestoreStatusName(), "UNINSTALLED");
  EXPECT_FALSE(EndRestorePoint(1, false));
  EXPECT_EQ(RemoveRestorePoint(1), kRestoreNotAvailable);
  UnloadRestoreApi();
}

}  // namespace
}  // namespace actions
