#include "platform/machine/accounts.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"

namespace platform::machine::accounts {
namespace {

UserInfo user(std::string name, std::string password = "pw") {
  UserInfo u;
  u.name = std::move(name);
  u.password = std::move(password);
  return u;
}

std::string sidOf(std::string_view name) {
  std::string sid;
  EXPECT_TRUE(LookupAccountName("", name, &sid, nullptr, nullptr)) << name << " " << GetLastError();
  return sid;
}

TEST(Accounts, TheNetCallsAnswerTheirStatusCodes) {
  TestMachine machine;
  ASSERT_EQ(NetUserAdd("", user("svc")), 0u);
  ASSERT_EQ(NetLocalGroupAdd("", "AppOperators", "runs the app"), 0u);
  struct Case {
    const char* what;
    uint32_t got, expected;
  } cases[] = {
      {"user again", NetUserAdd("", user("SVC")), kNerrUserExists},
      {"user named as a group", NetUserAdd("", user("appoperators")), kNerrGroupExists},
      {"user named as a builtin group", NetUserAdd("", user("Administrators")), kNerrGroupExists},
      {"bad user name", NetUserAdd("", user("a/b")), kNerrBadUsername},
      {"another server", NetUserAdd("\\\\OTHER", user("x")), kErrorBadNetPath},
      {"group again", NetLocalGroupAdd("", "APPOPERATORS", ""), kErrorAliasExists},
      {"group named as a user", NetLocalGroupAdd("", "svc", ""), kNerrUserExists},
      {"member of a missing group", NetLocalGroupAddMembers("", "Nope", {sidOf("svc")}), kNerrGroupNotFound},
      {"unknown member", NetLocalGroupAddMembers("", "AppOperators", {"S-1-5-21-1-2-3-9999"}), kErrorNoSuchMember},
      {"member", NetLocalGroupAddMembers("", "AppOperators", {sidOf("svc")}), 0},
      {"member again", NetLocalGroupAddMembers("", "AppOperators", {sidOf("svc")}), kErrorMemberInAlias},
      {"builtin group by its name", NetLocalGroupAddMembers("", "Remote Desktop Users", {sidOf("svc")}), 0},
      {"delete a builtin group", NetLocalGroupDel("", "Administrators"), kErrorSpecialAccount},
      {"delete a missing group", NetLocalGroupDel("", "Nope"), kNerrGroupNotFound},
      {"delete a missing user", NetUserDel("", "nobody"), kNerrUserNotFound},
      {"delete a group as a user", NetUserDel("", "AppOperators"), kNerrUserNotFound},
      {"this machine by name", NetLocalGroupDel("\\\\quillon-pc", "AppOperators"), 0},
      {"delete the user", NetUserDel("localhost", "svc"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_FALSE(LookupAccountName("", "svc", nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), kErrorNoneMapped);
  EXPECT_TRUE(membersOf("S-1-5-32-555").empty());  // the deleted user left its groups
}

TEST(Accounts, ANewUserGetsTheNextRelativeIdAndAHashedPassword) {
  TestMachine machine;
  ASSERT_EQ(NetUserAdd("", user("first", "S3cret!")), 0u);
  ASSERT_EQ(NetUserDel("", "first"), 0u);
  ASSERT_EQ(NetUserAdd("", user("second")), 0u);
  EXPECT_EQ(sidOf("second"), machineSid() + "-1001");  // ids are never handed out twice
  EXPECT_EQ(machineSid(), "S-1-5-21-1004336348-1177238915-682003330");
  ASSERT_EQ(NetUserAdd("", user("third", "S3cret!")), 0u);
  EXPECT_TRUE(checkPassword("THIRD", "S3cret!"));
  EXPECT_FALSE(checkPassword("third", "s3cret!"));
  std::ifstream in(machine.root() / "accounts.db", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.find("S3cret!"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat((machine.root() / "accounts.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  const auto all = users();
  auto third = std::find_if(all.begin(), all.end(), [](const Account& a) { return a.name == "third"; });
  ASSERT_NE(third, all.end());
  EXPECT_EQ(third->accountExpires, kTimeqForever);
  EXPECT_TRUE(isMember(third->sid, "S-1-5-32-545"));
}

TEST(Accounts, BuiltinNamesFollowTheProfilesLanguage) {
  Profile profile;
  profile.languageId = 1031;
  TestMachine machine(profile);
  std::string name, domain;
  SidUse use{};
  ASSERT_TRUE(LookupAccountSid("", "S-1-5-32-544", &name, &domain, &use));
  EXPECT_EQ(name, "Administratoren");
  EXPECT_EQ(domain, "VORDEFINIERT");
  EXPECT_EQ(use, SidUse::Alias);
  ASSERT_TRUE(LookupAccountSid("", "S-1-5-32-546", &name, nullptr, nullptr));
  EXPECT_EQ(name, "G\xE4ste");  // Windows-1252
  EXPECT_EQ(sidOf("remotedesktopbenutzer"), "S-1-5-32-555");
  EXPECT_EQ(sidOf("VORDEFINIERT\\Benutzer"), "S-1-5-32-545");
  EXPECT_EQ(sidOf("Jeder"), "S-1-1-0");
  EXPECT_FALSE(LookupAccountName("", "Administrators", nullptr, nullptr, nullptr));  // English names are not known
  EXPECT_EQ(builtinGroupName(555, 1031), "Remotedesktopbenutzer");
  EXPECT_EQ(builtinGroupName(555, 1033), "Remote Desktop Users");
  // The profile user is in the store, in Administratoren and Benutzer.
  EXPECT_EQ(sidOf("QUILLON-PC\\Administrator"), profile.userSid);
  EXPECT_TRUE(isMember(profile.userSid, "S-1-5-32-544"));
  const auto sids = profileUserSids();
  EXPECT_NE(std::find(sids.begin(), sids.end(), "S-1-5-32-545"), sids.end());
}

TEST(Accounts, NotElevatedUsersChangeNothing) {
  Profile profile;
  profile.elevated = false;
  TestMachine machine(profile);
  EXPECT_EQ(NetUserAdd("", user("x")), 5u);
  EXPECT_EQ(NetLocalGroupAdd("", "g", ""), 5u);
  EXPECT_EQ(NetUserDel("", "Administrator"), 5u);
  EXPECT_FALSE(LookupAccountName("", "x", nullptr, nullptr, nullptr));
  EXPECT_TRUE(LookupAccountName("", "Administrator", nullptr, nullptr, nullptr));
}

TEST(Accounts, StringSidsAreCheckedAndCanonical) {
  TestMachine machine;
  struct Case {
    const char* text;
    const char* sid;  // nullptr: refused
  } cases[] = {{"S-1-5-32-544", "S-1-5-32-544"}, {"s-1-5-32-0544", "S-1-5-32-544"}, {"BA", "S-1-5-32-544"},
               {"WD", "S-1-1-0"},                {"S-1-5", "S-1-5"},               {"S-2-5-32", nullptr},
               {"S-1-5-", nullptr},              {"S-1-x", nullptr},               {"Administrators", nullptr},
               {"S-1-5-4294967296", nullptr}};
  for (const auto& c : cases) {
    std::string sid;
    EXPECT_EQ(ConvertStringSidToSid(c.text, &sid), c.sid != nullptr) << c.text;
    if (c.sid) EXPECT_EQ(sid, c.sid) << c.text;
    else EXPECT_EQ(GetLastError(), kErrorInvalidSid) << c.text;
  }
}

}  // namespace
}  // namespace platform::machine::accounts
