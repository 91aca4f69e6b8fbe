#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/com/object_context.h"
#include "platform/db/connection.h"
#include "platform/db/test_support.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/db/procedure_registry.h"
#include "platform/db/server_locator.h"

namespace platform::db {
namespace {

namespace fs = std::filesystem;

class SqliteProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("QEL_TEST_TMP");
    root_ = fs::path(tmp ? tmp : "/tmp") / "db" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(root_ / "local");
    setServersRoot(root_.string());
    // The application database, made through the server's master database.
    Connection master;
    master.Open("Provider=SQLOLEDB;Data Source=(local)");
    master.Execute("create database App");
  }
  void TearDown() override { setServersRoot(""); }

  std::shared_ptr<Connection> open(std::string extra = {}) {
    auto cn = std::make_shared<Connection>();
    cn->Open(kApp + extra);
    return cn;
  }
  int64_t count(const std::string& table) {
    auto cn = open();  // always a separate connection
    return cn->Execute("select count(*) from " + table)->Fields(0).GetValue().toInteger();
  }

  static constexpr const char* kApp = "Provider=SQLOLEDB;Data Source=(local);Initial Catalog=App;";
  platform::machine::TestMachine machine_;  // connections read the machine's registry
  fs::path root_;
};

using testing::errorOf;

TEST_F(SqliteProvider, DataSourceNamesAServerFolderAndInitialCatalogAFile) {
  EXPECT_TRUE(fs::is_regular_file(root_ / "local" / "app.db"));
  // The same server reached by its folder, by another spelling of the local server, and by instance name.
  fs::create_directories(root_ / "db1$sqlexpress");
  for (std::string ds : {root_.string() + "/local", std::string("localhost"), std::string("."),
                         std::string("tcp:127.0.0.1,1433"), std::string("DB1\\SQLEXPRESS")}) {
    SCOPED_TRACE(ds);
    Connection cn;
    cn.Open("Provider=SQLOLEDB;Data Source=" + ds + ";Initial Catalog=" + (ds == "DB1\\SQLEXPRESS" ? "" : "App"));
    EXPECT_EQ(cn.State(), adStateOpen);
    EXPECT_EQ(cn.Provider(), "SQLite");
  }
  std::string text;
  // A Windows path names a folder of the emulated machine.
  platform::machine::setMachineRoot(root_ / "machine");
  auto host = platform::machine::resolveWindowsPath("C:\\SQLData\\Main");
  ASSERT_TRUE(host.has_value());
  fs::create_directories(*host);
  {
    Connection cn;
    cn.Open("Provider=SQLOLEDB;Data Source=C:\\sqldata\\MAIN");
    cn.Execute("create table here (n int)");
  }
  EXPECT_TRUE(fs::is_regular_file(*host / "master.db"));
  EXPECT_EQ(errorOf([&] { Connection().Open("Provider=SQLOLEDB;Data Source=C:\\NoSuchFolder"); }), error_number::kFail);
  EXPECT_EQ(errorOf([&] { Connection().Open("Provider=SQLOLEDB;Data Source=(local);Initial Catalog=Nope"); }, &text),
            error_number::kFail);
  EXPECT_EQ(text, "Cannot open database \"nope\" requested by the login. The login failed.");
  EXPECT_NE(errorOf([] { Connection().Open("Provider=SQLOLEDB;Data Source=NoSuchServer;Initial Catalog=App"); }), 0);
  EXPECT_EQ(errorOf([] { Connection().Open("Provider=SQLOLEDB;Data Source=(local);Initial Catalog=../local/app"); }),
            error_number::kInvalidArgument);
  EXPECT_EQ(errorOf([] { Connection().Open("Provider=Nonsense.1;Data Source=x"); }), error_number::kProviderNotFound);
}

// An administrator's batch reaches the databases of its server only: ATTACH of a host file outside the server's
// folder, or by a relative name, is refused (and makes no file); another database of the folder by its full path
// attaches.
TEST_F(SqliteProvider, ABatchCannotAttachAFileOutsideItsServer) {
  auto cn = open();
  // A database file of the host outside the server (here a copy of the server's own master database).
  const fs::path outside = root_ / "outside.db";
  fs::copy_file(root_ / "local" / "master.db", outside);
  for (const std::string& name : {outside.string(), std::string("../outside.db"), std::string("relative.db")}) {
    std::string text;
    EXPECT_NE(errorOf([&] { cn->Execute("attach database '" + name + "' as other"); }, &text), 0) << name;
    EXPECT_NE(text.find("not authorized"), std::string::npos) << text;
  }
  EXPECT_FALSE(fs::exists(root_ / "local" / "relative.db"));
  ASSERT_TRUE(fs::exists(root_ / "local" / "master.db"));
  cn->Execute("attach database '" + (root_ / "local" / "master.db").string() + "' as side");
  EXPECT_GE(cn->Execute("select count(*) from side.sqlite_master")->Fields(0).GetValue().toInteger(), 0);
}

TEST_F(SqliteProvider, AnswersTheServerStatementsOfTheDatabaseInstaller) {
  Connection cn;
  cn.Open("Provider=SQLOLEDB;Data Source=(local)");
  EXPECT_NE(errorOf([&] { cn.Execute("use Missing"); }), 0);
  cn.Execute("use App");
  cn.Execute("create table DBLevel (LevelID int)");
  auto level = cn.Execute("exec sp_helpdb master");
  EXPECT_EQ(level->Fields("compatibility_level").GetValue().toInteger(), 100);
  auto test = [&](const char* sql) { return cn.Execute(sql)->Fields(0).GetValue().toInteger(); };
  EXPECT_EQ(test("if exists(select * from sys.objects where name='DBLevel') select 1 else select 0"), 1);
  EXPECT_EQ(test("if exists(select * from sysobjects where name='Other') select 1 else select 0"), 0);
  // A name with a quote is a value here, never SQL.
  EXPECT_EQ(test("if exists(select * from sys.objects where name='x'' or 1=1 --') select 1 else select 0"), 0);
  EXPECT_TRUE(cn.Execute("select max(LevelID) from DBLevel")->Fields(0).IsNull());
  EXPECT_NE(errorOf([&] { cn.Execute("create database App"); }), 0);

  // Linked servers and their logins, kept in the server's master database.
  auto total = [&](const std::string& sql) { return cn.Execute(sql)->Fields("TOTAL").GetValue().toInteger(); };
  const std::string servers = "select count(*) TOTAL from master.dbo.sysservers where srvname='SIDPERS'";
  const std::string logins =
      "select count(*) TOTAL from sys.servers servers inner join sys.linked_logins remotelogins on "
      "servers.server_id = remotelogins.server_id inner join sys.server_principals logins on "
      "remotelogins.local_principal_id = logins.principal_id where servers.name = 'SIDPERS' and logins.name = 'sa'";
  EXPECT_EQ(total(servers), 0);
  std::string text;
  EXPECT_NE(errorOf([&] {
              cn.Execute("sp_addlinkedsrvlogin @rmtsrvname='SIDPERS',@useself='false',@locallogin ='sa',"
                         "@rmtuser = 'r',@rmtpassword = 'pw'");
            },
                    &text),
            0);
  EXPECT_EQ(text, "The server 'SIDPERS' does not exist. Use sp_helpserver to show available servers.");
  const std::string add = "exec sp_addlinkedserver @server = 'SIDPERS', @srvproduct = '', @provider = 'MSDASQL', "
                          "@datasrc = 'sid''pers'";
  cn.Execute(add);
  EXPECT_EQ(total(servers), 1);
  EXPECT_EQ(errorOf([&] { cn.Execute(add); }, &text), error_number::kFail);
  EXPECT_EQ(text, "The server 'SIDPERS' already exists.");
  EXPECT_EQ(total(logins), 0);
  cn.Execute("sp_addlinkedsrvlogin @rmtsrvname='SIDPERS',@useself='false',@locallogin ='sa',@rmtuser = 'r',"
             "@rmtpassword = 'pw'");
  EXPECT_EQ(total(logins), 1);
  EXPECT_NE(errorOf([&] {
              cn.Execute("sp_addlinkedsrvlogin @rmtsrvname='SIDPERS',@useself='false',@locallogin ='',"
                         "@rmtuser = 'r',@rmtpassword = 'pw'");
            }),
            0);
  // The remote password is not kept anywhere.
  Connection master;
  master.Open("Provider=SQLOLEDB;Data Source=(local)");
  auto stored = master.Execute("select * from qel_linked_logins");
  ASSERT_EQ(stored->RecordCount(), 1);
  for (int i = 0; i < stored->FieldCount(); ++i) EXPECT_NE(stored->Fields(i).GetValue().toText(), "pw");
}

TEST_F(SqliteProvider, BracketedNamesLevelsAndLinkedServersAsProcedureCalls) {
  fs::create_directories(root_ / "local");
  std::ofstream(root_ / "local" / "odd]name.db").flush();
  auto cn = std::make_shared<Connection>();
  cn->Open("Provider=SQLOLEDB;Data Source=(local)");
  // "]]" inside brackets stands for "]"; a bracket left open is no name.
  cn->Execute("use [odd]]name]");
  cn->Execute("create table t (n int)");
  EXPECT_NE(errorOf([&] { cn->Execute("use [odd]name]"); }), 0);
  // The compatibility level is the database's own once set; the installer's level-80 branches read it.
  auto level = [&] { return cn->Execute("exec sp_helpdb master")->Fields("compatibility_level").GetValue().toInteger(); };
  EXPECT_EQ(level(), 100);
  cn->Execute("alter database master set compatibility_level = 80");
  EXPECT_EQ(level(), 80);
  EXPECT_NE(errorOf([&] { cn->Execute("alter database Nowhere set compatibility_level = 80"); }), 0);
  // The linked-server procedures with bound parameters: values are never SQL text.
  auto call = [&](const char* name, std::vector<std::pair<const char*, const char*>> args) {
    Command cmd(cn, name, adCmdStoredProc);
    for (auto& [n, v] : args) cmd.GetParameters().Append(cmd.CreateParameter(n, adVarWChar, adParamInput, 50, Value(std::string(v))));
    cmd.Execute();
  };
  call("sp_addlinkedserver", {{"@server", "O'Brien"}, {"@srvproduct", ""}, {"@provider", "MSDAORA"}, {"@datasrc", "x'); drop table t; --"}});
  call("sp_addlinkedsrvlogin", {{"@rmtsrvname", "O'Brien"}, {"@useself", "false"}, {"@locallogin", "a'b"}, {"@rmtuser", "r"}, {"@rmtpassword", "secret"}});
  EXPECT_EQ(cn->Execute("select count(*) TOTAL from master.dbo.sysservers servers inner join master.dbo.sysxlogins "
                        "remotelogins on servers.srvid = remotelogins.srvid inner join master.dbo.syslogins logins on "
                        "remotelogins.sid = logins.sid where srvname = 'O''Brien' and logins.name = 'a''b'")
                ->Fields("TOTAL").GetValue().toInteger(), 1);
  EXPECT_NE(errorOf([&] { call("sp_addlinkedserver", {{"@server", "O'Brien"}}); }), 0);
  EXPECT_NE(errorOf([&] { call("sp_addlinkedsrvlogin", {{"@rmtsrvname", "none"}, {"@locallogin", "a"}}); }), 0);
  cn->Execute("use [odd]]name]");
  EXPECT_EQ(cn->Execute("select count(*) from t")->Fields(0).GetValue().toInteger(), 0);
}

TEST_F(SqliteProvider, ThreePartNamesAndProceduresKeptInTheFile) {
  for (const char* db : {"users", "services"}) std::ofstream(root_ / "local" / (std::string(db) + ".db")).flush();
  {
    Connection users;
    users.Open("Provider=SQLOLEDB;Data Source=(local);Initial Catalog=users");
    users.Execute("create table person (login text)");
    Connection services;
    services.Open("Provider=SQLOLEDB;Data Source=(local);Initial Catalog=services");
    Procedure p;
    p.name = "usp_AddPerson";
    p.parameters = {{"Login", adVarWChar, adParamInput, 50, {}}};
    p.statements = {{"insert into users.dbo.person (login) values (:Login)", true},
                    {"select count(*) as Total from [Users].[dbo].person", true}};
    storeProcedure(services, p);
  }
  // Another connection (as another process would) calls it by its three-part name, the value bound.
  auto cn = std::make_shared<Connection>();
  cn->Open("Provider=SQLOLEDB;Data Source=(local)");
  Command cmd(cn, "services.dbo.usp_AddPerson", adCmdStoredProc);
  cmd.GetParameters().Append(cmd.CreateParameter("@Login", adVarWChar, adParamInput, 50, Value(std::string("O'Neil'); --"))));
  auto rs = cmd.Execute();
  EXPECT_EQ(rs->Fields("Total").GetValue().toInteger(), 1);
  // Names in literals, quoted identifiers and comments stay as written; the own database is "main".
  auto one = cn->Execute("select login, 'users.dbo.x' as lit from users . dbo . person -- users.dbo.person");
  EXPECT_EQ(one->Fields(0).GetValue().toText(), "O'Neil'); --");
  EXPECT_EQ(one->Fields(1).GetValue().toText(), "users.dbo.x");
  cn->Execute("use users");
  EXPECT_EQ(cn->Execute("select count(*) from users.dbo.person")->Fields(0).GetValue().toInteger(), 1);
  EXPECT_NE(errorOf([&] { cn->Execute("select * from nowhere.dbo.person"); }), 0);
  EXPECT_NE(errorOf([&] { Command(cn, "services.dbo.usp_Missing", adCmdStoredProc).Execute(); }), 0);
}

TEST_F(SqliteProvider, ParametersCarryTypedValuesBothWays) {
  auto cn = open();
  cn->Execute(
      "create table t (id integer primary key, name varchar(20), born datetime, active bit, pay decimal(10,2), "
      "score float, uid uniqueidentifier, photo blob, note text)");
  Command insert(cn, "insert into t (name, born, active, pay, score, uid, photo, note) values (?,?,?,?,?,?,?,?)");
  auto& ps = insert.GetParameters();
  ps.Append(insert.CreateParameter("", adVarChar, adParamInput, 20, "Zoë"));
  ps.Append(insert.CreateParameter("", adDBTimeStamp, adParamInput, 0, "2024-02-29 08:30:00"));
  ps.Append(insert.CreateParameter("", adBoolean, adParamInput, 0, true));
  ps.Append(insert.CreateParameter("", adNumeric, adParamInput, 0, "1234.50"));
  ps.Append(insert.CreateParameter("", adDouble, adParamInput, 0, 0.25));
  ps.Append(insert.CreateParameter("", adGUID, adParamInput, 0, "9fdd44dc-7aa8-43dd-b699-cb896cf3249f"));
  ps.Append(insert.CreateParameter("", adLongVarBinary, adParamInput, 0, Binary{0, 1, 255}));
  ps.Append(insert.CreateParameter("", adLongVarChar, adParamInput, 0, Value()));
  int64_t affected = 0;
  insert.Execute(&affected);
  EXPECT_EQ(affected, 1);
  // The same values again through named markers.
  Command byName(cn, "select * from t where name = @Name and active = :Active");
  byName.GetParameters().Append(byName.CreateParameter("@Active", adBoolean, adParamInput, 0, "True"));
  byName.GetParameters().Append(byName.CreateParameter("@Name", adVarWChar, adParamInput, 20, "Zoë"));
  auto rs = byName.Execute();
  ASSERT_EQ(rs->RecordCount(), 1);
  struct Expect {
    const char* name;
    DataTypeEnum type;
    int64_t size;
    Value value;
  };
  const Expect expected[] = {
      {"id", adInteger, 4, Value(int64_t{1})},
      {"name", adVarWChar, 20, Value("Zoë")},
      {"born", adDBTimeStamp, 16, Value(DateTime{2024, 2, 29, 8, 30, 0, 0})},
      {"active", adBoolean, 2, Value(true)},
      {"pay", adNumeric, 19, Value(Decimal{"1234.5"})},
      {"score", adDouble, 8, Value(0.25)},
      {"uid", adGUID, 16, Value("{9FDD44DC-7AA8-43DD-B699-CB896CF3249F}")},
      {"photo", adLongVarBinary, 1073741823, Value(Binary{0, 1, 255})},
      {"note", adLongVarWChar, 1073741823, Value()},
  };
  ASSERT_EQ(rs->FieldCount(), 9);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(expected[i].name);
    Field f = rs->Fields(i);
    EXPECT_EQ(f.Name(), expected[i].name);
    EXPECT_EQ(f.Type(), expected[i].type) << dataTypeName(f.Type());
    EXPECT_EQ(f.DefinedSize(), expected[i].size);
    EXPECT_EQ(f.GetValue(), expected[i].value) << (f.IsNull() ? "null" : f.GetValue().toText());
  }
  // A value that does not suit its parameter's type is refused before anything runs.
  Command bad(cn, "insert into t (name) values (?)");
  bad.GetParameters().Append(bad.CreateParameter("", adInteger, adParamInput, 0, "twelve"));
  EXPECT_EQ(errorOf([&] { bad.Execute(); }), error_number::kTypeMismatch);
  EXPECT_EQ(cn->Errors().size(), 1u);
  EXPECT_EQ(count("t"), 1);
  // A marker without a value.
  EXPECT_EQ(errorOf([&] { cn->Execute("select ?"); }), static_cast<int32_t>(0x80040E10));
  // Several dates and a decimal in one statement each keep their own text.
  Command texts(cn, "select ? || '|' || ? || '|' || ? || '|' || ?");
  for (const char* date : {"2024-02-29 08:30:00", "1999-12-31", "2024-01-02 03:04:05.678"})
    texts.GetParameters().Append(texts.CreateParameter("", adDBTimeStamp, adParamInput, 0, date));
  texts.GetParameters().Append(texts.CreateParameter("", adNumeric, adParamInput, 0, "-12.50"));
  EXPECT_EQ(texts.Execute()->Fields(0).GetValue(),
            Value("2024-02-29 08:30:00|1999-12-31 00:00:00|2024-01-02 03:04:05.678|-12.50"));
}

// One text run again and again with parameters of other names, orders and directions: each run binds its own
// parameters to the markers, never the ones an earlier run of the same statement found.
TEST_F(SqliteProvider, AStatementRunAgainBindsTheParametersOfEachRun) {
  auto cn = open();
  const std::string text = "select :A || '-' || :B as v";
  struct P {
    const char* name;
    ParameterDirectionEnum direction;
    const char* value;
  };
  struct Case {
    std::vector<P> params;
    const char* expected;  // nullptr: the run fails (a marker without a value)
  } cases[] = {
      {{{"A", adParamInput, "a text longer than a short string"}, {"B", adParamInput, "2"}},
       "a text longer than a short string-2"},
      {{{"B", adParamInput, "3"}, {"A", adParamInput, "4"}}, "4-3"},
      {{{"", adParamInput, "5"}, {"", adParamInput, "6"}}, "5-6"},
      {{{"@a", adParamInput, "7"}, {"b", adParamInput, "8"}}, "7-8"},
      {{{"", adParamReturnValue, "0"}, {"", adParamInput, "9"}, {"", adParamInput, "10"}}, "9-10"},
      {{{"A", adParamInput, "11"}}, nullptr},
      {{{"A", adParamInput, "12"}, {"B", adParamInput, "13"}}, "12-13"},
      {{{"A", adParamInput, "14"}, {"B", adParamOutput, "15"}}, "null"},  // an output binds null
  };
  auto run = [&](Command& cmd, const Case& c) {
    cmd.GetParameters().Clear();
    for (const P& p : c.params) cmd.GetParameters().Append(cmd.CreateParameter(p.name, adVarChar, p.direction, 0, p.value));
    if (!c.expected) {
      EXPECT_EQ(errorOf([&] { cmd.Execute(); }), static_cast<int32_t>(0x80040E10));
      return;
    }
    auto rs = cmd.Execute();
    EXPECT_EQ(rs->Fields(0).IsNull() ? std::string("null") : rs->Fields(0).GetValue().toText(), c.expected);
    // A statement gives an output nothing: it comes back null.
    for (int i = 0; i < cmd.GetParameters().Count(); ++i) {
      if (c.params[static_cast<size_t>(i)].direction == adParamOutput) {
        EXPECT_TRUE(cmd.GetParameters().Item(i).Value.isNull()) << cmd.GetParameters().Item(i).Value.toText();
      }
    }
  };
  for (const Case& c : cases) {
    Command fresh(cn, text);
    run(fresh, c);
  }
  // One command run with each set in turn: nothing of an earlier run's values reaches a later one.
  Command reused(cn, text);
  for (const Case& c : cases) run(reused, c);
}

// Runs queued on a command store what the same runs one by one store, in order, whatever their number (the
// provider takes up to 64 rows in one statement, fewer rows in halves) and whatever the form of the text.
TEST_F(SqliteProvider, QueuedRunsStoreWhatRunsOneByOneStore) {
  auto cn = open();
  cn->Execute("create table q (id integer primary key, n int, s varchar(20), d date, k int not null)");
  const char* texts[] = {
      "insert into q (n, s, d, k) values (:n, :s, :d, :k)",
      " INSERT INTO [q] ( \"n\" ,s, d, k )VALUES(@n,@s,@d,@k) ; ",
      "insert into q (k, d, s, n) values (:k, :d, :s, :n)",           // markers in another order than the parameters
      "insert into q values (null, :n, :s, :d, :k)",                 // a value that is no marker
      "insert into q (n, s, d, k) select :n, :s, :d, :k where :n % 3 != 1",
      "insert into q (n, s, d, k) values (:n, :s, :d, :k), (:n + 1000, :s, :d, :k)",
  };
  auto fill = [](Command& cmd, int i, int k) {
    auto& ps = cmd.GetParameters();
    if (ps.Count() == 0) {
      ps.Append(cmd.CreateParameter("n", adInteger));
      ps.Append(cmd.CreateParameter("s", adVarChar, adParamInput, 20));
      ps.Append(cmd.CreateParameter("d", adDBTimeStamp));
      ps.Append(cmd.CreateParameter("k", adInteger));
    }
    ps.Item(0).Value = Value(std::to_string(i));
    ps.Item(1).Value = i % 5 ? Value("row " + std::to_string(i)) : Value();
    ps.Item(2).Value = Value("2027-01-" + std::to_string(10 + i % 19));
    ps.Item(3).Value = Value(int64_t{k});
  };
  auto stored = [&](int k) {
    return cn->Execute("select count(*) || ':' || coalesce(group_concat(n || '|' || coalesce(s, '~') || '|' || d, ';'), '') "
                       "from (select * from q where k = " + std::to_string(k) + " order by id)")
        ->Fields(0).GetValue().toText();
  };
  int k = 0;
  for (const char* text : texts)
    for (int rows : {1, 2, 3, 64, 65, 127, 300}) {
      k += 2;
      Command queued(cn, text), single(cn, text);
      for (int i = 0; i < rows; ++i) {
        fill(queued, i, k);
        queued.Queue();
        fill(single, i, k + 1);
        single.Execute();
      }
      queued.Flush();
      EXPECT_EQ(queued.QueuedRuns(), 0u);
      const std::string alone = stored(k + 1);
      EXPECT_EQ(stored(k), alone) << text << " / " << rows;
      EXPECT_NE(alone, "0:") << text << " / " << rows;
    }
}

// A queued run that fails leaves the rows before it stored, and only those, fails as it fails alone and names
// its run: in a transaction and out of one, for a constraint whose failure takes back its whole statement, for one
// that keeps the statement's earlier rows (on conflict fail), for a deferred one that fails a row's commit, and
// for a value that does not convert.
TEST_F(SqliteProvider, AFailingQueuedRunStoresTheRowsBeforeItAndNamesItself) {
  auto cn = open();
  cn->Execute("create table p (id integer primary key)");
  cn->Execute("with recursive n(i) as (select 0 union all select i + 1 from n where i < 99) insert into p select i from n");
  struct Case {
    const char* constraint;
    int64_t n;         // of the failing run
    const char* date;  // of the failing run
    bool inTransaction;
  } cases[] = {
      {"unique", 3, "2027-01-05", true},
      {"unique on conflict fail", 3, "2027-01-05", true},
      {"references p (id) deferrable initially deferred", 1000, "2027-01-05", false},  // fails at commit
      {"unique", 3, "soon", true},
  };
  constexpr int kFailing = 70, kRows = 100;
  int t = 0;
  for (const Case& c : cases)
    for (bool transaction : {false, true}) {
      if (transaction && !c.inTransaction) continue;
      const std::string table = "f" + std::to_string(++t);
      cn->Execute("create table " + table + " (id integer primary key, n int " + c.constraint + ", d date)");
      if (transaction) cn->BeginTrans();
      Command cmd(cn, "insert into " + table + " (n, d) values (:n, :d)");
      cmd.GetParameters().Append(cmd.CreateParameter("n", adInteger));
      cmd.GetParameters().Append(cmd.CreateParameter("d", adDBTimeStamp));
      std::string failure;
      for (int i = 0; i < kRows && failure.empty(); ++i) {
        cmd.GetParameters().Item(0).Value = Value(int64_t{i == kFailing ? c.n : i});
        cmd.GetParameters().Item(1).Value = Value(i == kFailing ? c.date : "2027-01-05");
        if (errorOf([&] { cmd.Queue(); }, &failure) != 0) {
          EXPECT_EQ(i, kFailing);
        }
      }
      if (failure.empty()) errorOf([&] { cmd.Flush(); }, &failure);
      const std::string label = std::string(c.constraint) + " / " + c.date + (transaction ? " / in a transaction" : "");
      EXPECT_EQ(cmd.FailedRun(), static_cast<size_t>(kFailing)) << label;
      EXPECT_EQ(cmd.QueuedRuns(), 0u) << label;
      // The same run alone fails the same way.
      cmd.GetParameters().Item(0).Value = Value(c.n);
      cmd.GetParameters().Item(1).Value = Value(c.date);
      std::string alone;
      EXPECT_NE(errorOf([&] { cmd.Execute(); }, &alone), 0) << label;
      EXPECT_EQ(failure, alone) << label;
      if (transaction) cn->CommitTrans();
      EXPECT_EQ(count("(select distinct n from " + table + " where n < " + std::to_string(kFailing) + ")"), kFailing)
          << label;
      EXPECT_EQ(count(table), kFailing) << label;
    }
}

// Whether the process holds one of SQLite's temporary files (named etilqs_..., removed as soon as they are made).
bool holdsSqliteTemporaryFile() {
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec).string().find("etilqs_") != std::string::npos) return true;
  }
  return false;
}

// Rows of many value lists in a transaction journal each page they change; a journal of some hundred KiB stays
// in memory instead of going to a temporary file page by page.
TEST_F(SqliteProvider, AJournalOfHundredsOfKibStaysInMemory) {
  auto cn = open();
  cn->Execute("create table j (id integer primary key, s text)");
  cn->Execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
              "insert into j (s) select printf('%0200d', i) from n");
  cn->BeginTrans();
  cn->Execute("savepoint journaled");
  cn->Execute("update j set s = s || 'x'");  // every page of the table, about 400 KiB
  const bool spilled = holdsSqliteTemporaryFile();
  cn->Execute("release journaled");
  cn->RollbackTrans();
  EXPECT_FALSE(spilled);
}

// Connections of one COM+ transaction share a session. Used from two threads at once, each call still runs
// whole (one thread at a time uses the session), so every row carries the values its own thread bound.
TEST_F(SqliteProvider, ConnectionsSharingASessionFromTwoThreadsEachBindTheirOwnValues) {
  open()->Execute("create table shared (thread int, n int, label varchar(20))");
  using platform::com::ContextCall;
  using platform::com::ObjectContext;
  using platform::com::TransactionAttribute;
  constexpr int kRows = 1500;
  auto ctx = ObjectContext::create(nullptr, TransactionAttribute::Required);
  std::vector<std::string> failures[2];
  {
    ContextCall call(ctx);
    std::shared_ptr<Connection> connections[2] = {open(), open()};
    auto work = [&](int t) {
      try {
        for (int n = 0; n < kRows; ++n) {
          Command insert(connections[t], "insert into shared (thread, n, label) values (?, ?, ?)");
          auto& ps = insert.GetParameters();
          ps.Append(insert.CreateParameter("", adInteger, adParamInput, 0, Value(int64_t{t})));
          ps.Append(insert.CreateParameter("", adInteger, adParamInput, 0, Value(int64_t{n})));
          ps.Append(insert.CreateParameter("", adVarChar, adParamInput, 20,
                                           Value(std::to_string(t) + "-" + std::to_string(n))));
          insert.Execute();
          if (n % 100 == 99) {
            Command mine(connections[t], "select count(*) from shared where thread = ?");
            mine.GetParameters().Append(mine.CreateParameter("", adInteger, adParamInput, 0, Value(int64_t{t})));
            const int64_t seen = mine.Execute()->Fields(0).GetValue().toInteger();
            if (seen != n + 1) failures[t].push_back("thread " + std::to_string(t) + " saw " + std::to_string(seen));
          }
        }
      } catch (const std::exception& e) {
        failures[t].push_back(e.what());
      }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    ctx->SetComplete();
  }
  for (const auto& f : failures) EXPECT_TRUE(f.empty()) << f.front();
  EXPECT_EQ(count("shared"), 2 * kRows);
  EXPECT_EQ(count("shared where label = thread || '-' || n"), 2 * kRows);
}

// A text value longer than its parameter's declared Size fails the command and writes nothing, whatever the
// column would take (SQLite would store 5,000 characters in a CHAR(9)).
TEST_F(SqliteProvider, TextParametersAreHeldToTheirDeclaredSize) {
  auto cn = open();
  cn->Execute("create table s (SSN char(9), Name nvarchar(4))");
  ProcedureRegistry::shared().define({"usp_AddSSN",
                                   {{"SSN", adChar, adParamInput, 9, {}}},
                                   {{"insert into s (SSN) values (:SSN)", false}}});
  struct Case {
    DataTypeEnum type;
    int64_t size;
    std::string value;
    bool fits;
  };
  const Case cases[] = {
      {adChar, 9, "123456789", true},
      {adChar, 9, std::string(5000, '1'), false},
      {adChar, 9, "1234567890", false},
      {adVarChar, 9, "ÅÅÅÅÅÅÅÅÅ", true},  // nine characters in 18 bytes
      {adVarChar, 9, "ÅÅÅÅÅÅÅÅÅÅ", false},
      {adVarWChar, 4, "ab😀", true},        // the emoji is two UTF-16 units: four in all
      {adVarWChar, 4, "abc😀", false},
      {adLongVarChar, 0, std::string(5000, '1'), true},  // no Size: no limit
  };
  int64_t rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(dataTypeName(c.type)) + " " + std::to_string(c.size) + " " + c.value.substr(0, 12));
    Command text(cn, "insert into s (SSN) values (?)");
    text.GetParameters().Append(text.CreateParameter("@SSN", c.type, adParamInput, c.size, c.value));
    Command proc(cn, "usp_AddSSN", adCmdStoredProc);
    proc.GetParameters().Append(proc.CreateParameter("@SSN", c.type, adParamInput, c.size, c.value));
    for (Command* command : {&text, &proc}) {
      std::string description;
      const int32_t error = errorOf([&] { command->Execute(); }, &description);
      if (c.fits) {
        EXPECT_EQ(error, 0) << description;
        ++rows;
        continue;
      }
      EXPECT_EQ(error, error_number::kDataOverflow);
      EXPECT_EQ(description.rfind("String data, right truncation: parameter @SSN holds ", 0), 0u) << description;
      EXPECT_NE(description.find("its size is " + std::to_string(c.size) + "."), std::string::npos) << description;
      ASSERT_EQ(cn->Errors().size(), 1u);
      EXPECT_EQ(cn->Errors()[0].sqlState, "22001");
    }
    EXPECT_EQ(count("s"), rows);
  }
  ProcedureRegistry::shared().remove("usp_AddSSN");
}

// Columns without a declared type take the type of their values; one whose values are all dates as SQLite
// keeps them (a max() of a DATE column) is a date column.
TEST_F(SqliteProvider, ComputedColumnsTakeTheTypeOfTheirValues) {
  auto cn = open();
  cn->Execute("create table d (n int, at date, label varchar(30))");
  cn->Execute("insert into d values (1, '2026-12-10 00:00:00', '2026-12-10 00:00:00'), (2, '2026-01-05 08:30:00.250', 'x'),"
              " (3, null, null)");
  auto rs = cn->Execute(
      "select max(at) as latest, min(at) as earliest, max(label) as text, max(n) as number, "
      "substr(max(at), 1, 10) as day, max(at) || 'x' as suffixed, "
      "(select max(at) from d where n = 3) as none_found, "
      "case when n = 1 then at else 'soon' end as mixed from d group by n = 1 order by n = 1");
  struct Expect {
    const char* name;
    DataTypeEnum type;
  };
  const Expect expected[] = {{"latest", adDBTimeStamp}, {"earliest", adDBTimeStamp}, {"text", adVarWChar},
                             {"number", adInteger},     {"day", adVarWChar},         {"suffixed", adVarWChar},
                             {"none_found", adVarWChar},   {"mixed", adVarWChar}};
  for (const Expect& e : expected)
    EXPECT_EQ(rs->Fields(e.name).Type(), e.type) << e.name << " " << dataTypeName(rs->Fields(e.name).Type());
  rs->MoveLast();
  EXPECT_EQ(rs->Fields("latest").GetValue(), Value(DateTime{2026, 12, 10, 0, 0, 0, 0}));
  rs->MoveFirst();
  EXPECT_EQ(rs->Fields("earliest").GetValue(), Value(DateTime{2026, 1, 5, 8, 30, 0, 250}));
  EXPECT_EQ(*rs->Fields("mixed").GetValue().text(), "soon");
}

TEST_F(SqliteProvider, SeveralResultSetsAndADisconnectedRecordset) {
  auto cn = open();
  cn->Execute("create table s (n int, label varchar(10))");
  int64_t affected = 0;
  cn->Execute("insert into s values (1, 'one'); insert into s values (2, null), (3, 'three')", &affected);
  EXPECT_EQ(affected, 3);
  auto rs = cn->Execute(
      "select n from s order by n; select label, n * 10 as tens from s where n > 1 order by n; "
      "update s set n = n; select n from s where n > 99");
  cn->Close();  // the rows are all fetched: the recordset outlives its connection

  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_FALSE(rs->Bof());
  EXPECT_EQ(rs->Fields("N").GetValue().toInteger(), 1);
  rs->MoveLast();
  EXPECT_EQ(rs->Fields(0).GetValue().toInteger(), 3);
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(errorOf([&] { rs->Fields(0).GetValue(); }), error_number::kNoCurrentRecord);
  EXPECT_EQ(errorOf([&] { rs->MoveNext(); }), error_number::kNoCurrentRecord);
  EXPECT_EQ(rs->Fields(0).Name(), "n");  // metadata stays readable at EOF
  rs->MoveFirst();
  rs->MovePrevious();
  EXPECT_TRUE(rs->Bof());

  ASSERT_TRUE(rs->NextRecordset());
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_TRUE(rs->Fields("label").IsNull());
  EXPECT_EQ(rs->Fields("tens").Type(), adInteger);
  EXPECT_EQ(rs->Fields("tens").GetValue().toInteger(), 20);
  EXPECT_EQ(errorOf([&] { rs->Fields("missing"); }), error_number::kItemNotFound);
  rs->MoveNext();
  EXPECT_EQ(rs->Fields("label").GetValue().toText(), "three");

  ASSERT_TRUE(rs->NextRecordset());  // an empty result still lists its columns
  EXPECT_TRUE(rs->Bof());
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_EQ(rs->Fields(0).Name(), "n");

  EXPECT_FALSE(rs->NextRecordset());
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_EQ(errorOf([&] { rs->Eof(); }), error_number::kObjectClosed);
}

class SqliteProcedures : public SqliteProvider {
 protected:
  void SetUp() override {
    SqliteProvider::SetUp();
    open()->Execute("create table soldier (id integer primary key, name varchar(30) not null, grade int)");
    ProcedureRegistry::shared().define(
        {"usp_AddSoldier",
         {{"Name", adVarChar, adParamInput, 30, {}},
          {"Grade", adInteger, adParamInputOutput, 0, {}},
          {"NewID", adInteger, adParamOutput, 0, {}}},
         {{"insert into soldier (name, grade) values (@Name, coalesce(@Grade, 1) + 1)", true},
          {"select id, name from soldier order by id", true},
          {"select count(*) as total from soldier", true},
          {"select last_insert_rowid() as NewID, grade as Grade, 7 as RETURN_VALUE from soldier "
           "where id = last_insert_rowid()",
           false}}});
    ProcedureRegistry::shared().define({"usp_Twice",
                                        {{"Name", adVarChar, adParamInput, 30, {}}},
                                        {{"insert into soldier (name) values (@Name)", true},
                                         {"insert into soldier (name) values (null)", true}}});
  }
  void TearDown() override {
    ProcedureRegistry::shared().remove("usp_AddSoldier");
    ProcedureRegistry::shared().remove("usp_Twice");
    SqliteProvider::TearDown();
  }
};

TEST_F(SqliteProcedures, ParametersInEveryDirectionAndResultSets) {
  auto cn = open();
  Command cmd(cn, "dbo.usp_AddSoldier", adCmdStoredProc);
  auto& ps = cmd.GetParameters();
  ps.Append(cmd.CreateParameter("@RETURN_VALUE", adInteger, adParamReturnValue));
  ps.Append(cmd.CreateParameter("@Name", adVarChar, adParamInput, 30, "Ada"));
  ps.Append(cmd.CreateParameter("@Grade", adInteger, adParamInputOutput, 0, 4));
  ps.Append(cmd.CreateParameter("@NewID", adInteger, adParamOutput));
  auto rs = cmd.Execute();
  EXPECT_EQ(ps.Item("@RETURN_VALUE").Value, Value(int64_t{7}));
  EXPECT_EQ(ps.Item("Name").Value, Value("Ada"));  // input parameters are left as they were
  EXPECT_EQ(ps.Item("Grade").Value, Value(int64_t{5}));
  EXPECT_EQ(ps.Item("NewID").Value, Value(int64_t{1}));
  // Two result sets: the statement marked as output-only is not one of them.
  EXPECT_EQ(rs->Fields("name").GetValue().toText(), "Ada");
  ASSERT_TRUE(rs->NextRecordset());
  EXPECT_EQ(rs->Fields("total").GetValue().toInteger(), 1);
  EXPECT_FALSE(rs->NextRecordset());

  // Parameters set by ordinal, without names, as a caller that fills a prepared command does.
  Command positional(cn, "usp_AddSoldier", adCmdStoredProc);
  positional.RefreshParameters();
  ASSERT_EQ(positional.GetParameters().Count(), 3);
  EXPECT_EQ(positional.GetParameters().Item(1).Direction, adParamInputOutput);
  Command unnamed(cn, "usp_AddSoldier", adCmdStoredProc);
  unnamed.GetParameters().Append(unnamed.CreateParameter("", adVarChar, adParamInput, 30, "Bea"));
  unnamed.GetParameters().Append(unnamed.CreateParameter("", adInteger, adParamInputOutput, 0, Value()));
  unnamed.GetParameters().Append(unnamed.CreateParameter("", adInteger, adParamOutput));
  unnamed.Execute();
  EXPECT_EQ(unnamed.GetParameters().Item(1).Value, Value(int64_t{2}));
  EXPECT_EQ(unnamed.GetParameters().Item(2).Value, Value(int64_t{2}));

  EXPECT_NE(errorOf([&] { Command(cn, "usp_Missing", adCmdStoredProc).Execute(); }), 0);
}

// Texts queued on a text command wait for its flush; on a procedure they run at once as its parameters' values,
// and its outputs come back.
TEST_F(SqliteProcedures, QueuedTextsOfAProcedureRunAtOnce) {
  auto cn = open();
  auto names = [&] {
    return cn->Execute("select coalesce(group_concat(name, ','), '') from (select name from soldier order by id)")
        ->Fields(0).GetValue().toText();
  };
  Command text(cn, "insert into soldier (name) values (:Name)");
  text.GetParameters().Append(text.CreateParameter("Name", adVarChar, adParamInput, 30));
  text.QueueTexts({"first"});
  EXPECT_EQ(names(), "");
  text.Flush();
  EXPECT_EQ(names(), "first");

  Command add(cn, "usp_AddSoldier", adCmdStoredProc);
  add.GetParameters().Append(add.CreateParameter("@Name", adVarChar, adParamInput, 30));
  add.GetParameters().Append(add.CreateParameter("@Grade", adInteger, adParamInputOutput));
  add.GetParameters().Append(add.CreateParameter("@NewID", adInteger, adParamOutput));
  add.QueueTexts({"second", "2", std::nullopt});
  EXPECT_EQ(add.QueuedRuns(), 0u);
  EXPECT_EQ(names(), "first,second");
  EXPECT_EQ(add.GetParameters().Item(1).Value.toInteger(), 3);
  EXPECT_EQ(add.GetParameters().Item(2).Value.toInteger(), 2);

  Command twice(cn, "usp_Twice", adCmdStoredProc);
  twice.GetParameters().Append(twice.CreateParameter("@Name", adVarChar, adParamInput, 30));
  EXPECT_EQ(errorOf([&] { twice.QueueTexts({"third"}); }), error_number::kIntegrityViolation);  // its null name
  EXPECT_EQ(twice.FailedRun(), 0u);
  EXPECT_EQ(names(), "first,second");
}

TEST_F(SqliteProcedures, AFailingProcedureLeavesNothingBehind) {
  auto cn = open();
  cn->BeginTrans();
  cn->Execute("insert into soldier (name) values ('kept')");
  Command cmd(cn, "usp_Twice", adCmdStoredProc);
  cmd.GetParameters().Append(cmd.CreateParameter("@Name", adVarChar, adParamInput, 30, "lost"));
  EXPECT_EQ(errorOf([&] { cmd.Execute(); }), error_number::kIntegrityViolation);
  // Only the procedure's own work is undone; the surrounding transaction goes on.
  cn->CommitTrans();
  auto rs = cn->Execute("select name from soldier");
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Fields(0).GetValue().toText(), "kept");

  // A procedure stopped by the time-out leaves nothing either, and reports the time-out.
  ProcedureRegistry::shared().define(
      {"usp_Slow",
       {},
       {{"insert into soldier (name) values ('slow')", true},
        {"with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c", true}}});
  cn->CommandTimeout = 1;
  EXPECT_EQ(errorOf([&] { Command(cn, "usp_Slow", adCmdStoredProc).Execute(); }), error_number::kTimeout);
  ProcedureRegistry::shared().remove("usp_Slow");
  // Seen through the same connection: no savepoint was left open holding the row.
  EXPECT_EQ(cn->Execute("select count(*) from soldier")->Fields(0).GetValue().toInteger(), 1);
  EXPECT_EQ(count("soldier"), 1);
}

TEST_F(SqliteProvider, LocalTransactionsCommitOrLeaveNoRow) {
  auto cn = open();
  cn->Execute("create table r (n int)");
  EXPECT_EQ(cn->BeginTrans(), 1);
  cn->Execute("insert into r values (1)");
  cn->RollbackTrans();
  EXPECT_EQ(count("r"), 0);
  cn->BeginTrans();
  cn->Execute("insert into r values (2)");
  cn->CommitTrans();
  EXPECT_EQ(count("r"), 1);
  EXPECT_NE(errorOf([&] { cn->CommitTrans(); }), 0);
  // An interrupted write rolls the whole transaction back in SQLite: nothing may then run outside it and stand.
  cn->CommandTimeout = 1;
  cn->BeginTrans();
  cn->Execute("insert into r values (10)");
  EXPECT_EQ(errorOf([&] {
              cn->Execute("insert into r with recursive c(x) as (select 1 union all select x + 1 from c) "
                          "select x from c");
            }),
            error_number::kTimeout);
  std::string text;
  EXPECT_EQ(errorOf([&] { cn->Execute("insert into r values (11)"); }, &text), error_number::kFail);
  EXPECT_EQ(text, "The transaction was rolled back after an earlier error; end it before going on.");
  EXPECT_NE(errorOf([&] { cn->CommitTrans(); }), 0);
  EXPECT_EQ(count("r"), 1);
  cn->Execute("select 1");  // usable again once the transaction is ended
  // Closing with a pending transaction rolls it back.
  cn->BeginTrans();
  cn->Execute("insert into r values (3)");
  cn->Close();
  EXPECT_EQ(count("r"), 1);
}

TEST_F(SqliteProvider, ConnectionsJoinTheCurrentComTransaction) {
  open()->Execute("create table j (n int)");
  using platform::com::ContextCall;
  using platform::com::ObjectContext;
  using platform::com::TransactionAttribute;
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    auto ctx = ObjectContext::create(nullptr, TransactionAttribute::Required);
    {
      ContextCall call(ctx);
      auto first = open();
      first->Execute("insert into j values (1)");
      EXPECT_TRUE(first->Enlisted());
      EXPECT_NE(errorOf([&] { first->BeginTrans(); }), 0);
      first->Close();  // the physical connection stays with the transaction
      // The same string again: the same physical connection, which sees the uncommitted row.
      auto second = open();
      EXPECT_EQ(second->Execute("select count(*) from j")->Fields(0).GetValue().toInteger(), 1);
      second->Execute("insert into j values (2)");
      if (commit) ctx->SetComplete();
      else ctx->SetAbort();
    }
    EXPECT_EQ(count("j"), commit ? 2 : 0);
  }
  // Outside COM+ nothing is enlisted.
  EXPECT_FALSE(open()->Enlisted());
}

TEST_F(SqliteProvider, CommandTimeOutInterruptsALongQuery) {
  auto cn = open();
  cn->CommandTimeout = 1;
  const char* forever =
      "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c";
  auto start = std::chrono::steady_clock::now();
  std::string text;
  EXPECT_EQ(errorOf([&] { cn->Execute(forever); }, &text), error_number::kTimeout);
  EXPECT_EQ(text, "Query timeout expired");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // A command's own time-out wins over the connection's; the connection stays usable.
  Command quick(cn, "select 1");
  quick.CommandTimeout = 0;
  EXPECT_EQ(quick.Execute()->Fields(0).GetValue().toInteger(), 1);
}

TEST_F(SqliteProvider, WaitingForALockEndsWithTheTimeOut) {
  auto holder = open();
  holder->Execute("create table w (n int)");
  holder->BeginTrans();
  holder->Execute("insert into w values (1)");
  auto waiter = open();
  waiter->CommandTimeout = 1;
  std::string text;
  EXPECT_EQ(errorOf([&] { waiter->Execute("insert into w values (2)"); }, &text), error_number::kTimeout);
  EXPECT_NE(text.find("locked"), std::string::npos) << text;
  EXPECT_EQ(waiter->Execute("select count(*) from w")->Fields(0).GetValue().toInteger(), 0);  // WAL: readers go on
  holder->CommitTrans();
  waiter->Execute("insert into w values (2)");
  EXPECT_EQ(count("w"), 2);
}

TEST_F(SqliteProvider, ErrorsNeverShowThePassword) {
  const std::string secret = "S3cr3t;pw";
  const std::string withPassword = std::string(kApp) + "User ID=app;Password=\"" + secret + "\"";
  Connection cn(withPassword);
  EXPECT_EQ(cn.ConnectionStringRedacted().find("S3cr3t"), std::string::npos);
  cn.Open();
  std::string text;
  // The driver's message would name the table, which here is spelled like the password.
  EXPECT_EQ(errorOf([&] { cn.Execute("select * from \"" + secret + "\""); }, &text), error_number::kNoSuchTable);
  EXPECT_EQ(text, "no such table: ********");
  ASSERT_FALSE(cn.Errors().empty());
  EXPECT_EQ(cn.Errors()[0].description.find("S3cr3t"), std::string::npos);
  EXPECT_EQ(cn.Errors()[0].sqlState, "42S02");
  Connection missing;
  EXPECT_NE(errorOf([&] {
              missing.Open("Provider=SQLOLEDB;Data Source=" + secret + ";Password=" + secret.substr(0, 6));
            },
                    &text),
            0);
  EXPECT_EQ(text.find("S3cr3t"), std::string::npos) << text;
}

}  // namespace
}  // namespace platform::db
