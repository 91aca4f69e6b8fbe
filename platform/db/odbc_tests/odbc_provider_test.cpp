// The ODBC provider against real drivers. The same generic queries run against SQLite's ODBC driver and against
// PostgreSQL through psqlODBC; the PostgreSQL server is the private one that pg_fixture starts (CTest fixture).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/com/object_context.h"
#include "platform/db/client_aliases.h"
#include "platform/db/connection.h"
#include "platform/db/connection_pool.h"
#include "platform/db/test_support.h"
#include "platform/machine/registry.h"
#include "platform/machine/test_support.h"

namespace platform::db {
namespace {

namespace fs = std::filesystem;

fs::path scratch() {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  fs::path dir = fs::path(tmp ? tmp : "/tmp") / "db-odbc";
  fs::create_directories(dir);
  return dir;
}

std::string sqliteOdbc() {
  // Parameterised test names hold "/"; each test gets its own database file.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (auto& c : name)
    if (c == '/') c = '_';
  fs::path file = scratch() / (name + ".db");
  fs::remove(file);
  return "Driver=SQLite3;Database=" + file.string() + ";";
}

constexpr const char* kNoServer =
    "No PostgreSQL test server: run these tests through ctest, whose fixture platform_db_postgres starts one (it "
    "needs the PostgreSQL 15 server binaries in /usr/lib/postgresql/15/bin, which tools/install-deps installs)";

// A connection string for the fixture's server, or "" when there is none.
std::string postgres(const std::string& password = "unused-here") {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  std::ifstream in(fs::path(tmp ? tmp : "/nonexistent") / "db-postgres" / "port");
  int port = 0;
  if (!(in >> port)) return {};
  return "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port) +
         ";Database=postgres;User ID=postgres;Password=" + password + ";";
}

// The current test's own schema on the server (so that tests may run in parallel), as a connection string whose
// connections work in it; "" when there is no server.
std::string postgresSchema() {
  std::string base = postgres();
  if (base.empty()) return {};
  std::string schema = "t_";
  for (char c : std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
    schema += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  Connection admin;
  admin.Open(base);
  admin.Execute("drop schema if exists " + schema + " cascade; create schema " + schema);
  return base + "ConnSettings={set search_path to " + schema + "};";
}

using testing::errorOf;

struct Backend {
  const char* name;
  std::function<std::string()> connectionString;
  friend void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }
};

class OdbcSuite : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    cs_ = GetParam().connectionString();
    if (cs_.empty()) GTEST_FAIL() << kNoServer;
    auto cn = open();
    cn->Execute("create table g (id integer, name varchar(40), born timestamp, pay numeric(10,2), "
                "score double precision, note varchar(100))");
  }
  std::shared_ptr<Connection> open() {
    auto cn = std::make_shared<Connection>();
    cn->Open(cs_);
    return cn;
  }
  int64_t count() { return open()->Execute("select count(*) from g")->Fields(0).GetValue().toInteger(); }
  std::string cs_;
};

TEST_P(OdbcSuite, TypedParametersRoundTrip) {
  auto cn = open();
  EXPECT_EQ(cn->Provider(), "ODBC");
  Command insert(cn, "insert into g (id, name, born, pay, score, note) values (?, ?, ?, ?, ?, ?)");
  auto& ps = insert.GetParameters();
  ps.Append(insert.CreateParameter("id", adInteger, adParamInput, 0, 7));
  ps.Append(insert.CreateParameter("name", adVarWChar, adParamInput, 40, "Zoë Ångström"));
  ps.Append(insert.CreateParameter("born", adDBTimeStamp, adParamInput, 0, DateTime{1999, 12, 31, 23, 59, 58, 0}));
  ps.Append(insert.CreateParameter("pay", adNumeric, adParamInput, 0, Decimal{"1234.56"}));
  ps.Append(insert.CreateParameter("score", adDouble, adParamInput, 0, 0.5));
  ps.Append(insert.CreateParameter("note", adVarChar, adParamInput, 100, Value()));
  int64_t affected = 0;
  insert.Execute(&affected);
  EXPECT_EQ(affected, 1);

  Command select(cn, "select id, name, born, pay, score, note from g where id = ?");
  select.GetParameters().Append(select.CreateParameter("", adInteger, adParamInput, 0, "7"));
  auto rs = select.Execute();
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Fields("id").GetValue().toInteger(), 7);
  EXPECT_EQ(rs->Fields("name").GetValue().toText(), "Zoë Ångström");
  EXPECT_EQ(rs->Fields("born").GetValue().toDateTime(), (DateTime{1999, 12, 31, 23, 59, 58, 0}));
  EXPECT_EQ(rs->Fields("pay").GetValue().toDouble(), 1234.56);
  EXPECT_EQ(rs->Fields("score").GetValue().toDouble(), 0.5);
  EXPECT_TRUE(rs->Fields("note").IsNull());
  EXPECT_EQ(rs->Fields("born").Type(), adDBTimeStamp);
}

TEST_P(OdbcSuite, RollbackLeavesNoRowForOtherConnections) {
  auto cn = open();
  cn->BeginTrans();
  cn->Execute("insert into g (id) values (1)");
  cn->RollbackTrans();
  EXPECT_EQ(count(), 0);
  cn->BeginTrans();
  cn->Execute("insert into g (id) values (2)");
  cn->CommitTrans();
  EXPECT_EQ(count(), 1);
  // After the transaction the connection is back in autocommit.
  cn->Execute("insert into g (id) values (3)");
  EXPECT_EQ(count(), 2);
}

TEST_P(OdbcSuite, ErrorsCarryTheDriverMessage) {
  auto cn = open();
  std::string text;
  EXPECT_NE(errorOf([&] { cn->Execute("select * from no_such_table"); }, &text), 0);
  EXPECT_NE(text.find("no_such_table"), std::string::npos) << text;
  ASSERT_FALSE(cn->Errors().empty());
  EXPECT_EQ(cn->Errors()[0].source, "ODBC");
  EXPECT_EQ(cn->Errors()[0].sqlState.size(), 5u);
  cn->Execute("select 1");  // still usable
  EXPECT_TRUE(cn->Errors().empty());
}

TEST_P(OdbcSuite, TableCommandsAndRecordsAffected) {
  auto cn = open();
  int64_t affected = 0;
  cn->Execute("insert into g (id, name) values (1, 'a'), (2, 'b'), (3, null)", &affected);
  EXPECT_EQ(affected, 3);
  cn->Execute("update g set name = 'z' where id > 1", &affected);
  EXPECT_EQ(affected, 2);
  cn->Execute("delete from g where id > 100", &affected);
  EXPECT_EQ(affected, 0);
  Command table(cn, "g", adCmdTable);
  auto rs = table.Execute();
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_EQ(rs->FieldCount(), 6);
}

INSTANTIATE_TEST_SUITE_P(SqliteOdbc, OdbcSuite, ::testing::Values(Backend{"sqlite", [] { return sqliteOdbc(); }}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Postgres, OdbcSuite, ::testing::Values(Backend{"postgres", [] { return postgresSchema(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

class PostgresOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    cs_ = postgresSchema();
    if (cs_.empty()) GTEST_FAIL() << kNoServer;
    cn_ = std::make_shared<Connection>();
    cn_->Open(cs_);
  }
  std::string cs_;
  std::shared_ptr<Connection> cn_;
};

TEST_F(PostgresOnly, FunctionParametersInEveryDirection) {
  cn_->Execute(
      "create or replace function f_sum(a integer, inout b integer, out label varchar) language sql as "
      "$$ select a + b, 'sum of ' || a || ' and ' || b $$");
  cn_->Execute("create or replace function f_twice(a integer) returns integer language sql as $$ select a * 2 $$");
  Command cmd(cn_, "f_sum", adCmdStoredProc);
  auto& ps = cmd.GetParameters();
  ps.Append(cmd.CreateParameter("a", adInteger, adParamInput, 0, 2));
  ps.Append(cmd.CreateParameter("b", adInteger, adParamInputOutput, 0, 40));
  ps.Append(cmd.CreateParameter("label", adVarWChar, adParamOutput, 50));
  cmd.Execute();
  EXPECT_EQ(ps.Item("b").Value, Value(int64_t{42}));
  EXPECT_EQ(ps.Item("label").Value, Value("sum of 2 and 40"));

  // The driver describes the function's parameters.
  Command described(cn_, "f_sum", adCmdStoredProc);
  described.RefreshParameters();
  ASSERT_EQ(described.GetParameters().Count(), 3);
  EXPECT_EQ(described.GetParameters().Item("a").Direction, adParamInput);
  EXPECT_EQ(described.GetParameters().Item("b").Direction, adParamInputOutput);
  EXPECT_EQ(described.GetParameters().Item("label").Direction, adParamOutput);
  EXPECT_EQ(described.GetParameters().Item("a").Type, adInteger);

  Command ret(cn_, "f_twice", adCmdStoredProc);
  ret.GetParameters().Append(ret.CreateParameter("RETURN_VALUE", adInteger, adParamReturnValue));
  ret.GetParameters().Append(ret.CreateParameter("a", adInteger, adParamInput, 0, 21));
  ret.Execute();
  EXPECT_EQ(ret.GetParameters().Item(0).Value, Value(int64_t{42}));
}

TEST_F(PostgresOnly, AnAbortedComTransactionLeavesNoRow) {
  using platform::com::ContextCall;
  using platform::com::ObjectContext;
  using platform::com::TransactionAttribute;
  cn_->Execute("create table tx (n integer)");
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    auto ctx = ObjectContext::create(nullptr, TransactionAttribute::Required);
    {
      ContextCall call(ctx);
      Connection first, second;
      first.Open(cs_);
      first.Execute("insert into tx values (1)");
      second.Open(cs_);  // the same physical connection: it sees the row not yet committed
      EXPECT_EQ(second.Execute("select count(*) from tx")->Fields(0).GetValue().toInteger(), 1);
      if (commit) ctx->SetComplete();
      else ctx->SetAbort();
    }
    EXPECT_EQ(cn_->Execute("select count(*) from tx")->Fields(0).GetValue().toInteger(), commit ? 1 : 0);
  }
}

TEST_F(PostgresOnly, SeveralResultSets) {
  auto rs = cn_->Execute("select 1 as a; select 'x' as b, 2 as c union all select 'y', 3; select 4 as d where false");
  EXPECT_EQ(rs->Fields("a").GetValue().toInteger(), 1);
  ASSERT_TRUE(rs->NextRecordset());
  EXPECT_EQ(rs->RecordCount(), 2);
  rs->MoveLast();
  EXPECT_EQ(rs->Fields("b").GetValue().toText(), "y");
  ASSERT_TRUE(rs->NextRecordset());
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(rs->Fields(0).Name(), "d");
  EXPECT_FALSE(rs->NextRecordset());
}

TEST_F(PostgresOnly, CommandTimeOut) {
  cn_->CommandTimeout = 1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(errorOf([&] { cn_->Execute("select pg_sleep(30)"); }), error_number::kTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(cn_->Execute("select 5")->Fields(0).GetValue().toInteger(), 5);
}

// Sessions are pooled on PostgreSQL too: the next Open of the string gets the same backend, without what the
// last caller left in it, unless its login may no longer log in or it logged in too long ago.
TEST_F(PostgresOnly, PooledSessionsAreResetAndRecheckTheirLogin) {
  auto& pool = ConnectionPool::shared();
  auto backend = [](Connection& cn) { return cn.Execute("select pg_backend_pid()")->Fields(0).GetValue().toInteger(); };
  cn_->Execute("create table p (n integer)");
  int64_t first = 0;
  {
    Connection cn;
    cn.Open(cs_);
    first = backend(cn);
    cn.Execute("create temp table scratch (n integer); set role pg_monitor");
  }
  {
    Connection cn;
    cn.Open(cs_);
    EXPECT_EQ(backend(cn), first);
    EXPECT_TRUE(cn.Execute("select to_regclass('pg_temp.scratch')")->Fields(0).IsNull());
    EXPECT_EQ(cn.Execute("select current_user")->Fields(0).GetValue().toText(), "postgres");
    cn.Execute("begin; insert into p values (1)");
  }
  {
    Connection cn;
    cn.Open(cs_);
    EXPECT_EQ(backend(cn), first);
    EXPECT_EQ(cn.Execute("select count(*) from p")->Fields(0).GetValue().toInteger(), 0);  // rolled back
  }

  // A login made NOLOGIN: its idle session is not handed out, and the new login fails.
  const std::string role = "pool_" + std::to_string(::getpid());
  cn_->Execute("create role " + role + " login");
  std::string asRole = cs_;
  asRole.replace(asRole.find("User ID=postgres"), 16, "User ID=" + role);
  {
    Connection cn;
    cn.Open(asRole);
  }
  cn_->Execute("alter role " + role + " nologin");
  std::string text;
  EXPECT_NE(errorOf([&] { Connection cn; cn.Open(asRole); }, &text), 0);
  EXPECT_NE(text.find("not permitted to log in"), std::string::npos) << text;
  pool.clear();
  cn_->Execute("drop role " + role);

  // PostgreSQL does not show a changed password to an ordinary login, so a session logs in again after a
  // while however busy it is.
  auto clock = std::make_shared<ConnectionPool::Clock::time_point>(ConnectionPool::Clock::now());
  pool.setClock([clock] { return *clock; });
  int64_t pids[3] = {};
  for (int i = 0; i < 3; ++i) {
    Connection cn;
    cn.Open(cs_);
    pids[i] = backend(cn);
    *clock += std::chrono::seconds(35);
  }
  pool.setClock({});
  EXPECT_EQ(pids[1], pids[0]);  // 35 s after its login
  EXPECT_NE(pids[2], pids[0]);  // 70 s after it: a new login
}

// Behind a SQL Server name the pooled session comes back in its own database: a "use" of another one is undone.
TEST_F(PostgresOnly, APooledSqlServerSessionReturnsToItsDatabase) {
  namespace pm = platform::machine;
  pm::TestMachine machine;
  const std::string base = postgres();
  const auto port = base.substr(base.find("Port=") + 5, base.find(';', base.find("Port=")) - base.find("Port=") - 5);
  const std::string alias = "QEL-PG,127.0.0.1," + port + ",postgres";
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, std::string(kClientAliasKey), 0, 0x3F, &key, nullptr),
            pm::kErrorSuccess);
  ASSERT_EQ(pm::RegSetValueEx(key, "PGPOOL", pm::RegType::Sz, reinterpret_cast<const uint8_t*>(alias.c_str()),
                              static_cast<uint32_t>(alias.size() + 1)),
            pm::kErrorSuccess);
  pm::RegCloseKey(key);
  cn_->Execute("drop schema if exists pool_a cascade; drop schema if exists pool_b cascade; create schema pool_a; "
               "create schema pool_b");
  const std::string cs = "Provider=SQLOLEDB;Data Source=PGPOOL;Initial Catalog=pool_a;User ID=postgres;Password=x;";
  auto schemaAndBackend = [&](bool switchAway) {
    Connection cn;
    cn.Open(cs);
    auto rs = cn.Execute("select current_schema(), pg_backend_pid()");
    std::pair<std::string, int64_t> seen{rs->Fields(0).GetValue().toText(), rs->Fields(1).GetValue().toInteger()};
    if (switchAway) cn.Execute("use pool_b");
    return seen;
  };
  const auto first = schemaAndBackend(true);
  const auto second = schemaAndBackend(false);
  EXPECT_EQ(first.first, "pool_a");
  EXPECT_EQ(second.first, "pool_a");
  EXPECT_EQ(second.second, first.second);  // the same session, switched back
  ConnectionPool::shared().clear();
  cn_->Execute("drop schema pool_a cascade; drop schema pool_b cascade");
}

TEST_F(PostgresOnly, ConnectionErrorsNeverShowThePassword) {
  // psqlODBC repeats the connection's settings in some messages: none may carry the password.
  const std::string secret = "Pg-S3cret";
  std::string wrongPort = postgres(secret);
  wrongPort.replace(wrongPort.find("Port="), 5, "Port=1;OldPort=");
  Connection cn;
  std::string text;
  EXPECT_NE(errorOf([&] { cn.Open(wrongPort); }, &text), 0);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find(secret), std::string::npos) << text;
  for (const auto& e : cn.Errors()) EXPECT_EQ(e.description.find(secret), std::string::npos) << e.description;
  // A statement whose message quotes the password.
  Connection ok;
  ok.Open(postgres(secret));
  EXPECT_NE(errorOf([&] { ok.Execute("select * from \"" + secret + "\""); }, &text), 0);
  EXPECT_EQ(text.find(secret), std::string::npos) << text;
  EXPECT_NE(text.find("********"), std::string::npos) << text;
}

}  // namespace
}  // namespace platform::db
