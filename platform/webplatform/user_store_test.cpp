#include "platform/webplatform/user_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/com/error.h"
#include "platform/com/registry_access.h"
#include "platform/db/recordset.h"
#include "platform/machine/test_support.h"
#include "platform/webplatform/web_platform_interfaces.h"
#include "platform/xml/dom.h"

namespace platform::webplatform {
namespace {

namespace fs = std::filesystem;
using com::ComError;

class UserStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path server = machine_.root() / "userserver";
    fs::create_directories(server);
    cs_ = "Provider=SQLOLEDB;Data Source=" + server.string() + ";Initial Catalog=vessik;";
    UserStore::createDatabases(cs_);
    store_ = std::make_unique<UserStore>(cs_);
    store_->addOrganization({"B", "Brigade", ""});
    store_->addOrganization({"B1", "Battalion 1", "B"});
    store_->addOrganization({"B2", "Battalion 2", "B"});
    store_->addOrganization({"B11", "Company", "B1"});
    clerk_ = store_->addUser("Clerk", "s3cret pass", "B1");
    store_->addRole("clerk", "Pellamy", "Unit Clerk");
    store_->addRole("clerk", "Other", "Admin");
  }
  static int32_t errorOf(const std::function<void()>& fn, std::string* text = nullptr) {
    try {
      fn();
    } catch (const ComError& e) {
      if (text) *text = e.description();
      return e.number();
    }
    return 0;
  }

  machine::TestMachine machine_;
  std::string cs_;
  std::unique_ptr<UserStore> store_;
  int64_t clerk_ = 0;
};

TEST_F(UserStoreTest, SessionKeysAreRandomHexAndEndOrExpire) {
  const std::string a = store_->newSession(clerk_), b = store_->newSession(clerk_);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_EQ(store_->userOfSession(a).login, "Clerk");
  EXPECT_EQ(store_->userOfSession(a).unit, "B1");
  // Only the key's hash is stored.
  auto rs = std::make_shared<db::Connection>();
  rs->Open(cs_);
  auto rows = rs->Execute("select session_hash from rudo_session");
  for (; !rows->Eof(); rows->MoveNext()) EXPECT_NE(rows->Fields(0).GetValue().toText(), a);

  store_->endSession(a);
  std::string text;
  EXPECT_EQ(errorOf([&] { store_->userOfSession(a); }, &text), kSessionInvalid);
  EXPECT_EQ(text.find(a), std::string::npos);
  EXPECT_EQ(store_->userOfSession(b).id, clerk_);
  const std::string brief = store_->newSession(clerk_, std::chrono::seconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(errorOf([&] { store_->userOfSession(brief); }), kSessionInvalid);
  EXPECT_EQ(errorOf([&] { store_->userOfSession(""); }), kSessionInvalid);
  EXPECT_EQ(errorOf([&] { store_->userOfSession("' or 1=1 --"); }), kSessionInvalid);
}

TEST_F(UserStoreTest, PasswordsAreHashedAndCheckedAtSignIn) {
  auto cn = std::make_shared<db::Connection>();
  cn->Open(cs_);
  const std::string stored = cn->Execute("select user_password from rudo_user")->Fields(0).GetValue().toText();
  EXPECT_EQ(stored.rfind("$y$", 0), 0u);
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_EQ(store_->userOfSession(store_->signIn("CLERK", "s3cret pass")).id, clerk_);
  EXPECT_EQ(errorOf([&] { store_->signIn("clerk", "s3cret"); }), kSignInRefused);
  EXPECT_EQ(errorOf([&] { store_->signIn("nobody", "x"); }), kSignInRefused);
  store_->addUser("network", std::nullopt, "B");  // signs in through the network only
  EXPECT_EQ(errorOf([&] { store_->signIn("network", ""); }), kSignInRefused);
  EXPECT_EQ(errorOf([&] { store_->addUser("clerk", "x", ""); }), kBadRequest);
}

TEST_F(UserStoreTest, RolesAndApplicationAccess) {
  struct Case {
    const char* application;
    const char* role;
    bool hasRole, hasAccess;
  } cases[] = {
      {"Pellamy", "Unit Clerk", true, true}, {"Pellamy", "Admin", false, true}, {"Pellamy", "unit clerk", false, true},
      {"Other", "Admin", true, true},        {"Third", "Admin", false, false},  {"Pellamy", " Unit Clerk", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store_->hasRole(clerk_, c.application, c.role), c.hasRole) << c.application << "/" << c.role;
    EXPECT_EQ(store_->hasApplicationAccess(clerk_, c.application), c.hasAccess) << c.application;
  }
  store_->removeRole("clerk", "Other", "Admin");
  // An administrator of the platform's own site: a network login (no password) with Admin in "RUDOWeb".
  store_->createAdminUser("DOMAIN\\Ops");
  store_->createAdminUser("domain\\ops");
  auto cn = std::make_shared<db::Connection>();
  cn->Open(cs_);
  EXPECT_EQ(cn->Execute("select count(*) COUNT_ADMIN from rudo_user rudo_user inner join rudo_user_role rudo_user_role "
                        "on rudo_user.user_id = rudo_user_role.user_id where role = 'Admin' and Application = 'RUDOWeb' "
                        "and user_password is null")
                ->Fields(0)
                .GetValue()
                .toInteger(),
            1);
  EXPECT_FALSE(store_->hasApplicationAccess(clerk_, "Other"));
}

TEST_F(UserStoreTest, OrganizationTreeStaysWithinTheUsersUnit) {
  const User clerk = *store_->findUser("clerk");
  EXPECT_EQ(*store_->organizationTree(clerk, "B1"),
            "<Organization><UPC>B1</UPC><Name>Battalion 1</Name><Organization><UPC>B11</UPC><Name>Company</Name>"
            "</Organization></Organization>");
  EXPECT_EQ(*store_->organizationTree(clerk, "B11"), "<Organization><UPC>B11</UPC><Name>Company</Name></Organization>");
  EXPECT_FALSE(store_->organizationTree(clerk, "B"));   // above the user's unit
  EXPECT_FALSE(store_->organizationTree(clerk, "B2"));  // beside it
  EXPECT_FALSE(store_->organizationTree(clerk, "NOPE"));
  const User brigade{0, "x", "B"};
  xml::Document doc = xml::Document::create();
  ASSERT_TRUE(doc.loadXML(*store_->organizationTree(brigade, "B")));
  EXPECT_EQ(doc.selectNodes("//Organization").length(), 4u);
  EXPECT_EQ(doc.selectNodes("Organization/Organization").length(), 2u);
  const User nobody{0, "y", ""};
  EXPECT_FALSE(store_->organizationTree(nobody, "B"));
}

TEST_F(UserStoreTest, ConfigurationValuesPerApplication) {
  store_->setConfiguration("VessikWebServices", {{"B", "2"}, {"A", "<1 & 'x'>"}});
  store_->setConfiguration("Other", {{"A", "other"}});
  store_->setConfiguration("VessikWebServices", {{"B", "3"}});
  EXPECT_EQ(store_->configuration("VessikWebServices"),
            (std::vector<std::pair<std::string, std::string>>{{"A", "<1 & 'x'>"}, {"B", "3"}}));
  EXPECT_EQ(store_->configurationValue("Other", "A"), "other");
  EXPECT_EQ(store_->configurationValue("Other", "missing"), "");
}

TEST_F(UserStoreTest, ConnectionStringComesScrambledFromTheRegistry) {
  EXPECT_EQ(userDatabaseConnectionString(), "");
  com::reg::setString(machine::HKEY_LOCAL_MACHINE, "Software\\UserServices", "CNString",
                      "OO\x7f!\x1e%\x18\x13\x14!l\x02\x80{~{tsqjs\x10#\x10O\x02\x1e$!\x12\x14lW\x1b\x1e\x12\x10\x1bXjx"
                      "\x1d\x18#\x18\x10\x1bOr\x10#\x10\x1b\x1e\x16l%\x14\"\"\x18\x1ajOO");
  EXPECT_EQ(userDatabaseConnectionString(), "Provider=SQLOLEDB;Data Source=(local);Initial Catalog=vessik;");
  EXPECT_EQ(withDatabase("Provider=SQLOLEDB;Data Source=x;Initial Catalog=vessik;", "vessikwebservices"),
            "Provider=SQLOLEDB;Data Source=x;Initial Catalog=vessikwebservices;");
  EXPECT_EQ(withDatabase("Driver={PostgreSQL Unicode};Database=vessik", "other"),
            "Driver=PostgreSQL Unicode;Database=other;");
}

}  // namespace
}  // namespace platform::webplatform
