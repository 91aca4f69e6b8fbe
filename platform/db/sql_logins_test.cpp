#include "platform/db/sql_logins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/machine/test_support.h"

namespace platform::db {
namespace {

class SqlLoginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = (machine.root() / "sqlservers" / "local").string();
    std::filesystem::create_directories(folder);
  }
  static void Open(const std::string& cs) {
    Connection cn;
    cn.Open(cs);
  }
  platform::machine::TestMachine machine;
  std::string folder;
};

TEST_F(SqlLoginsTest, AFolderWithoutLoginsAdmitsAnyone) {
  EXPECT_NO_THROW(Open("Provider=SQLOLEDB;Data Source=localhost;User ID=anyone;Password=x;"));
  EXPECT_TRUE(sqlLogins(folder).empty());
}

TEST_F(SqlLoginsTest, LoginsAreCheckedAgainstTheirHashes) {
  createSqlLogin(folder, "app", "s3cret;'x");
  EXPECT_EQ(sqlLogins(folder), std::vector<std::string>{"app"});
  EXPECT_NO_THROW(Open("Provider=SQLOLEDB;Data Source=localhost;User ID=APP;Password=\"s3cret;'x\";"));
  EXPECT_NO_THROW(Open("Provider=SQLOLEDB;Data Source=localhost;Integrated Security=SSPI;"));
  for (const char* cs : {"Provider=SQLOLEDB;Data Source=localhost;User ID=app;Password=wrong;",
                         "Provider=SQLOLEDB;Data Source=localhost;User ID=nobody;Password=\"s3cret;'x\";",
                         "Provider=SQLOLEDB;Data Source=localhost;"}) {
    try {
      Open(cs);
      ADD_FAILURE() << cs;
    } catch (const DbError& e) {
      EXPECT_EQ(e.nativeError(), kLoginFailedNative);
      EXPECT_EQ(e.description().rfind("Login failed for user '", 0), 0u) << e.description();
      EXPECT_EQ(e.description().find("s3cret"), std::string::npos);
    }
  }
  // The password is kept as a yescrypt hash only; a new password replaces it.
  {
    std::ifstream in(folder + "/master.db", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    EXPECT_NE(bytes.find("$y$"), std::string::npos);
  }
  createSqlLogin(folder, "app", "new");
  EXPECT_NO_THROW(Open("Provider=SQLOLEDB;Data Source=localhost;User ID=app;Password=new;"));
  EXPECT_TRUE(dropSqlLogin(folder, "app"));
  EXPECT_FALSE(dropSqlLogin(folder, "app"));
  EXPECT_NO_THROW(Open("Provider=SQLOLEDB;Data Source=localhost;User ID=app;Password=whatever;"));
}

}  // namespace
}  // namespace platform::db
