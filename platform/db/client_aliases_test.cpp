#include "platform/db/client_aliases.h"

#include <gtest/gtest.h>

#include "platform/db/db_error.h"
#include "platform/machine/registry.h"
#include "platform/machine/test_support.h"

namespace platform::db {
namespace {

namespace pm = platform::machine;

void SetAlias(const std::string& name, const std::string& data) {
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, std::string(kClientAliasKey), 0, 0x3F, &key, nullptr),
            pm::kErrorSuccess);
  ASSERT_EQ(pm::RegSetValueEx(key, name, pm::RegType::Sz, reinterpret_cast<const uint8_t*>(data.c_str()),
                              static_cast<uint32_t>(data.size() + 1)),
            pm::kErrorSuccess);
  pm::RegCloseKey(key);
}

TEST(ClientAliasesTest, PostgresTagsBecomePsqlOdbcStrings) {
  pm::TestMachine machine;
  SetAlias("PG1", "QEL-PG,db.example,5433,tessaly,svc");
  SetAlias("WIN", "DBMSSOCN,10.0.0.1,1433");
  SetAlias("BAD", "QEL-PG,host,port");
  auto cs = [](const std::string& s) { return ConnectionString::parse(s); };

  auto login = postgresThroughAlias(cs("Provider=SQLOLEDB;Data Source=pg1;Initial Catalog=;User ID=app;Password=p;"));
  ASSERT_TRUE(login);
  EXPECT_EQ(login->toString(), "Driver=PostgreSQL Unicode;Server=db.example;Port=5433;Database=tessaly;BoolsAsChar=0;UID=app;PWD=p;");
  // Initial Catalog names a schema of the alias's database (postgres_sql_server.h), never another database.
  auto catalog = postgresThroughAlias(cs("Provider=SQLOLEDB;Data Source=PG1;Initial Catalog=other;Integrated Security=SSPI;"));
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->toString(), "Driver=PostgreSQL Unicode;Server=db.example;Port=5433;Database=tessaly;BoolsAsChar=0;UID=svc;");
  EXPECT_FALSE(postgresThroughAlias(cs("Provider=SQLOLEDB;Data Source=WIN;")));
  EXPECT_FALSE(postgresThroughAlias(cs("Provider=SQLOLEDB;Data Source=localhost;")));
  EXPECT_THROW(postgresThroughAlias(cs("Provider=SQLOLEDB;Data Source=BAD;")), DbError);
}

}  // namespace
}  // namespace platform::db
