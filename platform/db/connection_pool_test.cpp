#include "platform/db/connection_pool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/com/object_context.h"
#include "platform/db/connection.h"
#include "platform/db/sql_logins.h"
#include "platform/db/test_support.h"
#include "platform/machine/test_support.h"

namespace platform::db {
namespace {

namespace fs = std::filesystem;
using testing::errorOf;

class Pool : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = (machine.root() / "sqlservers" / "local").string();
    fs::create_directories(folder);
    createSqlLogin(folder, "app", "pw");
    createSqlLogin(folder, "other", "pw2");
    Connection cn(kApp);
    cn.Open();
    cn.Execute("create table t (n int)");
  }
  void TearDown() override { ConnectionPool::shared().setClock({}); }

  static std::shared_ptr<Connection> open(const std::string& cs = kApp) {
    auto cn = std::make_shared<Connection>();
    cn->Open(cs);
    return cn;
  }
  static int64_t count(Connection& cn) { return cn.Execute("select count(*) from t")->Fields(0).GetValue().toInteger(); }
  static ConnectionPool::Counters counters() { return ConnectionPool::shared().counters(); }

  static constexpr const char* kApp = "Provider=SQLOLEDB;Data Source=(local);User ID=app;Password=pw;";
  platform::machine::TestMachine machine;
  std::string folder;
};

TEST_F(Pool, ARepeatedOpenReusesTheLoggedInSession) {
  const uint64_t hashes = sqlLoginHashChecks();
  const auto before = counters();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(count(*open()), 0);
  EXPECT_EQ(sqlLoginHashChecks(), hashes);  // the session of SetUp, logged in there, served all three
  EXPECT_EQ(counters().reused - before.reused, 3u);
  EXPECT_EQ(counters().opened, before.opened);

  // Another password is another key: it is checked (and refused) although a session of the login is idle.
  EXPECT_EQ(errorOf([] { open("Provider=SQLOLEDB;Data Source=(local);User ID=app;Password=wrong;"); }),
            error_number::kFail);
  EXPECT_EQ(sqlLoginHashChecks(), hashes + 1);

  // OLE DB Services without its pooling bit: every Open logs in, and Close really closes.
  for (const char* services : {"-2", "-4", "0"}) {
    SCOPED_TRACE(services);
    const uint64_t start = sqlLoginHashChecks();
    const size_t idle = ConnectionPool::shared().idleCount();
    open(std::string(kApp) + "OLE DB Services=" + services + ";");
    open(std::string(kApp) + "OLE DB Services=" + services + ";");
    EXPECT_EQ(sqlLoginHashChecks(), start + 2);
    EXPECT_EQ(ConnectionPool::shared().idleCount(), idle);
  }
}

TEST_F(Pool, AChangedPasswordADroppedLoginOrAReplacedDatabaseIsSeenAtTheNextOpen) {
  open();  // a session of app, idle in the pool
  // A change of the login store that leaves app's hash alone: reused without hashing the password again.
  uint64_t hashes = sqlLoginHashChecks();
  createSqlLogin(folder, "third", "pw3");
  EXPECT_EQ(count(*open()), 0);
  EXPECT_EQ(sqlLoginHashChecks(), hashes);

  // A new password: the old one no longer opens, even with its session idle in the pool.
  createSqlLogin(folder, "app", "new");
  std::string text;
  EXPECT_EQ(errorOf([] { open(); }, &text), error_number::kFail);
  EXPECT_EQ(text, "Login failed for user 'app'.");
  open("Provider=SQLOLEDB;Data Source=(local);User ID=app;Password=new;");

  // The same once the store has settled, when an unchanged stamp alone lets a session through: its times are
  // no longer within the kernel's clock tick of the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  open("Provider=SQLOLEDB;Data Source=(local);User ID=other;Password=pw2;");
  open("Provider=SQLOLEDB;Data Source=(local);User ID=other;Password=pw2;");
  dropSqlLogin(folder, "other");
  EXPECT_EQ(errorOf([] { open("Provider=SQLOLEDB;Data Source=(local);User ID=other;Password=pw2;"); }),
            error_number::kFail);

  // A database file replaced under its name: the kept session of the old file is not handed out.
  const std::string cs = "Provider=SQLOLEDB;Data Source=(local);Initial Catalog=Side;User ID=app;Password=new;";
  open("Provider=SQLOLEDB;Data Source=(local);User ID=app;Password=new;")->Execute("create database Side");
  open(cs)->Execute("create table s (n int); insert into s values (1)");
  const fs::path side = fs::path(folder) / "side.db";
  fs::remove(side);
  fs::remove(side.string() + "-wal");
  fs::remove(side.string() + "-shm");
  open("Provider=SQLOLEDB;Data Source=(local);User ID=app;Password=new;")->Execute("create database Side");
  EXPECT_EQ(errorOf([&] { open(cs)->Execute("select count(*) from s"); }, &text), error_number::kNoSuchTable) << text;
}

TEST_F(Pool, ASessionInATransactionIsNeverHandedToAnotherCaller) {
  // A local transaction: the second connection gets a session of its own, which does not see the pending row.
  auto holder = open();
  holder->BeginTrans();
  holder->Execute("insert into t values (1)");
  EXPECT_EQ(count(*open()), 0);
  holder->Close();  // rolled back, and the session goes back clean
  auto after = open();
  EXPECT_EQ(count(*after), 0);
  EXPECT_EQ(after->BeginTrans(), 1);  // no transaction left open on it
  after->RollbackTrans();
  after.reset();

  // A transaction begun in SQL text, temporary tables and a switch of database do not reach the next caller.
  open()->Execute("begin; insert into t values (2)");
  EXPECT_EQ(count(*open()), 0);
  auto rejected = counters().rejected;
  open()->Execute("create temp table scratch (n int)");
  EXPECT_EQ(counters().rejected, rejected + 1);  // closed, not kept
  EXPECT_NE(errorOf([] { open()->Execute("select * from scratch"); }), 0);

  // A COM+ transaction keeps its session until the transaction ends, also from connections on other threads.
  using platform::com::ContextCall;
  using platform::com::ObjectContext;
  using platform::com::TransactionAttribute;
  auto ctx = ObjectContext::create(nullptr, TransactionAttribute::Required);
  std::shared_ptr<Connection> outlives;
  {
    ContextCall call(ctx);
    auto enlisted = open();
    enlisted->Execute("insert into t values (3)");
    enlisted->Close();
    int64_t seenElsewhere = -1;
    std::thread([&] { seenElsewhere = count(*open()); }).join();
    EXPECT_EQ(seenElsewhere, 0);
    outlives = open();
    EXPECT_TRUE(outlives->Enlisted());
    EXPECT_EQ(count(*outlives), 1);
    ctx->SetComplete();
  }
  // Committed; the session still belongs to the connection that holds it, so the next Open gets another.
  auto next = open();
  EXPECT_EQ(count(*next), 1);
  next->BeginTrans();
  next->Execute("insert into t values (4)");
  EXPECT_EQ(count(*outlives), 1);  // a different session: the pending row is not visible here
  next->RollbackTrans();
}

TEST_F(Pool, IdleSessionsCloseAfterTheTimeOut) {
  auto clock = std::make_shared<ConnectionPool::Clock::time_point>(ConnectionPool::Clock::now());
  ConnectionPool::shared().setClock([clock] { return *clock; });
  open();  // idle from now on
  const auto before = counters();
  *clock += std::chrono::seconds(59);
  open();  // still within the time-out (60 s); idle again from now on
  EXPECT_EQ(counters().reused, before.reused + 1);
  *clock += std::chrono::seconds(61);
  const uint64_t hashes = sqlLoginHashChecks();
  open();  // the idle session was closed: a new one, logged in again
  EXPECT_EQ(counters().expired, before.expired + 1);
  EXPECT_EQ(counters().opened, before.opened + 1);
  EXPECT_EQ(sqlLoginHashChecks(), hashes + 1);
  // Without any Open the pool closes them too.
  ASSERT_EQ(ConnectionPool::shared().idleCount(), 1u);
  *clock += std::chrono::seconds(61);
  ConnectionPool::shared().sweep();
  EXPECT_EQ(ConnectionPool::shared().idleCount(), 0u);

  // And the pool's own thread, on the real clock, when nothing takes or returns a session.
  ConnectionPool::shared().setClock({});
  ConnectionPool::shared().setIdleTimeout(std::chrono::milliseconds(300));
  open();
  const auto deadline = ConnectionPool::Clock::now() + std::chrono::seconds(20);
  while (ConnectionPool::shared().idleCount() != 0 && ConnectionPool::Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ConnectionPool::shared().idleCount(), 0u);
  ConnectionPool::shared().setIdleTimeout(std::chrono::seconds(60));
}

}  // namespace
}  // namespace platform::db
