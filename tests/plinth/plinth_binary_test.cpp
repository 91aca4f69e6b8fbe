// The real Plinth program: dispatch and each action, headless with answer scripts, in private machine roots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "configinstaller/actions/registry_values.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/sql_logins.h"
#include "platform/machine/process.h"
#include "platform/machine/registry.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
using configinstaller::modCeasarEncryption::DecryptionFunction;
using configinstaller::modRegistry::GetApplicationRegKey;

struct Result {
  int exit_code = -1;
  std::string transcript;
};

class PlinthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    work = machine.root() / "plinth-test";
    fs::create_directories(work);
    fs::create_directories(Host("C:\\Cfg"));
    servers = machine.root() / "sqlservers" / "local";
    fs::create_directories(servers);
    // The program as installed on the machine.
    fs::create_directories(Host("C:\\Program Files\\Plinth"));
    fs::copy_file(std::string(QEL_BIN_DIR) + "/Plinth", Host(kProgram), fs::copy_options::overwrite_existing);
  }
  static constexpr const char* kProgram = "C:\\Program Files\\Plinth\\Plinth.exe";
  void TearDown() override { ::unsetenv("QEL_UI_ANSWERS"); }

  static fs::path Host(const std::string& windows) { return *pm::resolveWindowsPath(windows); }
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  Result Run(const std::vector<std::string>& args, const std::string& answers = "") {
    if (answers.empty()) {
      ::unsetenv("QEL_UI_ANSWERS");
    } else {
      const fs::path file = work / "answers.txt";
      Write(file, answers);
      ::chmod(file.c_str(), 0600);
      ::setenv("QEL_UI_ANSWERS", file.c_str(), 1);
    }
    pm::LaunchOptions options;
    options.stderrFile = work / "stderr.txt";
    auto process = pm::Process::start(kProgram, args, options);
    Result r;
    if (!process) return r;
    process->wait(pm::kInfinite);
    r.exit_code = static_cast<int>(process->exitCode());
    r.transcript = Read(work / "stderr.txt");
    return r;
  }

  int64_t Count(const std::string& table) {
    platform::db::Connection cn;
    cn.Open("Provider=SQLOLEDB;Data Source=localhost;Initial Catalog=Tessaly;Integrated Security=SSPI;");
    return cn.Execute("select count(*) from " + table)->Fields(0).GetValue().toInteger();
  }

  pm::TestMachine machine;
  fs::path work, servers;
};

TEST_F(PlinthTest, BadCommandLinesEndInTheErrorDialogWithExitCodeOne) {
  Result r = Run({});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("form frmError \"Application Error!\"\n  lblNumber: -2147221504\n"
                              "  lblSource: *modPlinth.Main - Plinth 100\n  txtDescription: Need to pass an action!\n"),
            std::string::npos)
      << r.transcript;

  r = Run({"cnstring ,App"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("txtDescription: Invalid arguments: cnstring ,App\n"), std::string::npos) << r.transcript;
  EXPECT_EQ(GetApplicationRegKey("CNString", "App"), "");

  r = Run({"RUNSQLBATCH"});
  EXPECT_NE(r.transcript.find("txtDescription: Invalid arguments for RUNSQLBATCH (RUNSQLBATCH)\\nFormat is "
                              "RunSQLBatch, FileName"),
            std::string::npos)
      << r.transcript;
  Write(Host("C:\\Cfg\\to.xml"), "<r/>");
  r = Run({"AppendXML,", "a.xml,", "C:\\Cfg\\to.xml,", "q,", "t,", "k"});
  EXPECT_NE(r.transcript.find("Invalid arguments for AppendXML (AppendXML, a.xml, C:\\Cfg\\to.xml, q, t, k)"),
            std::string::npos)
      << r.transcript;
  EXPECT_EQ(Read(Host("C:\\Cfg\\to.xml")), "<r/>");

  r = Run({"StopIIS"});
  EXPECT_NE(r.transcript.find("The action STOPIIS is not built into this Plinth yet."), std::string::npos);
  EXPECT_EQ(r.exit_code, 1);

  // An answer script anyone may read is refused before anything runs.
  const fs::path open = work / "open.txt";
  Write(open, "form frmError\n");
  ::chmod(open.c_str(), 0644);
  ::setenv("QEL_UI_ANSWERS", open.c_str(), 1);
  pm::LaunchOptions options;
  options.stderrFile = work / "stderr.txt";
  auto p = pm::Process::start(kProgram, {"CNString,", "App"}, options);
  ASSERT_TRUE(p);
  p->wait(pm::kInfinite);
  EXPECT_EQ(p->exitCode(), 1u);
  EXPECT_NE(Read(work / "stderr.txt").find("mode 0600"), std::string::npos);
}

TEST_F(PlinthTest, SqlLoginStoresTheTestedLoginThatTheDataTierReads) {
  platform::db::createSqlLogin(servers.string(), "vessikuser", "Pa55;word");
  Write(servers / "tessaly.db", "");
  Result r = Run({"SQLLogin,", "Tessaly,", "localhost,", "vessikuser"},
                 "form frmSetDBLogin\n type txtServer localhost\n type txtLogin vessikuser\n"
                 " type txtPassword wrong\n press cmdTest\n type txtPassword Pa55;word\n press cmdTest\n press cmdOk\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("Connection Failed!\\nAdditional Information: Login failed for user 'vessikuser'."),
            std::string::npos)
      << r.transcript;
  EXPECT_NE(r.transcript.find("box \"Connection Test\": Connected successfully! -> Ok"), std::string::npos);
  EXPECT_EQ(r.transcript.find("Pa55"), std::string::npos);
  const std::string stored = GetApplicationRegKey("CNString", "Tessaly");
  for (unsigned char c : stored) EXPECT_TRUE(c >= 1 && c <= 128 + 100) << int(c);  // UTF-8 of codes 1..128
  const std::string plain = DecryptionFunction(stored);
  EXPECT_EQ(plain, "Provider=SQLOLEDB;OLE DB Services = -2;Data Source=localhost;Initial Catalog=Tessaly;"
                   "User ID=vessikuser;Password=\"Pa55;word\";");
  platform::db::Connection cn;
  EXPECT_NO_THROW(cn.Open(plain));

  // CNSTRING with that working string shows nothing; a broken one opens the dialog filled from the command line.
  r = Run({"CNString,", "Tessaly,", "localhost,", "vessikuser"});
  EXPECT_EQ(r.transcript, "");
  EXPECT_EQ(r.exit_code, 0);
  platform::db::createSqlLogin(servers.string(), "vessikuser", "changed");
  r = Run({"CNString,", "Tessaly,", "localhost,", "vessikuser,", "typed"});
  EXPECT_NE(r.transcript.find("form frmSetDBLogin \"Set Database Login\"\n  txtServer: localhost\n"
                              "  txtLogin: vessikuser\n  txtPassword: ********\n"),
            std::string::npos)
      << r.transcript;
  EXPECT_EQ(r.transcript.find("typed"), std::string::npos);
}

TEST_F(PlinthTest, RunSqlBatchYesRunsTheRestNoStops) {
  platform::db::createSqlLogin(servers.string(), "sa", "admin");
  Write(servers / "tessaly.db", "");
  Write(Host("C:\\Cfg\\update.sql"),
        "use Tessaly\r\ngo\r\ncreate table t (n int)\r\nGO\r\ninsert into t values (1)\r\nGo\r\n"
        "insert into missing values (1)\r\ngo\r\ninsert into t values (2)\r\n");
  const std::string login = "form frmSQLAdminLogin\n type txtPassword admin\n press cmdContinue\n";
  Result r = Run({"RunSQLBatch,", "C:\\Cfg\\update.sql"}, login + "box yes\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(Count("t"), 2);
  EXPECT_NE(r.transcript.find("box \"Continue?\": An error occurred while executing the sql batch file, "
                              "C:\\Cfg\\update.sql\\nError: "),
            std::string::npos)
      << r.transcript;
  EXPECT_NE(r.transcript.find("-> Yes\n  closed frmRunSQLBatch (unloaded)"), std::string::npos) << r.transcript;

  Write(Host("C:\\Cfg\\more.sql"), "use Tessaly\r\ngo\r\ninsert into missing values (1)\r\ngo\r\ninsert into t values (3)");
  r = Run({"RunSQLBatch,", "C:\\Cfg\\more.sql"}, login + "box no\n");
  EXPECT_EQ(Count("t"), 2);
  EXPECT_NE(r.transcript.find("-> No\n  closed frmRunSQLBatch (unloaded)"), std::string::npos) << r.transcript;
  EXPECT_EQ(r.transcript.find("admin"), std::string::npos);

  // A missing file: the reader's error in the error dialog, the progress window closed.
  r = Run({"RunSQLBatch,", "C:\\Cfg\\nothere.sql"}, login);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("closed frmRunSQLBatch (unloaded)\nform frmError"), std::string::npos) << r.transcript;
  EXPECT_NE(r.transcript.find("File: C:\\Cfg\\nothere.sql"), std::string::npos) << r.transcript;
}

TEST_F(PlinthTest, AppendAndRemoveXmlByKey) {
  Write(Host("C:\\Cfg\\from.xml"),
        "<cfg><add key='A' v='1'/><add key=\"O'Neil\" v='2'/><add key='B' v='3'/></cfg>");
  Write(Host("C:\\Cfg\\to.xml"), "<configuration><appSettings><add key='B' v='old'/></appSettings></configuration>");
  ::chmod(Host("C:\\Cfg\\to.xml").c_str(), 0640);
  const std::vector<std::string> args = {"AppendXML,", "C:\\Cfg\\from.xml,", "C:\\Cfg\\to.xml,", "cfg/add,",
                                         "configuration/appSettings,", "@key,", "add{@key='@@'}"};
  Result r = Run(args);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  const std::string once = Read(Host("C:\\Cfg\\to.xml"));
  EXPECT_NE(once.find("key=\"A\""), std::string::npos) << once;
  EXPECT_NE(once.find("O'Neil"), std::string::npos) << once;
  EXPECT_NE(once.find("v=\"old\""), std::string::npos) << once;
  EXPECT_EQ(once.find("v=\"3\""), std::string::npos) << once;
  EXPECT_EQ((fs::status(Host("C:\\Cfg\\to.xml")).permissions() & fs::perms::all), fs::perms(0640));
  r = Run(args);
  EXPECT_EQ(Read(Host("C:\\Cfg\\to.xml")), once);

  std::vector<std::string> remove = args;
  remove[0] = "RemoveXML,";
  r = Run(remove);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  const std::string removed = Read(Host("C:\\Cfg\\to.xml"));
  EXPECT_EQ(removed.find("<add"), std::string::npos) << removed;

  // A missing target: silent, for both actions.
  std::vector<std::string> missing = args;
  missing[2] = "C:\\Cfg\\none.xml,";
  r = Run(missing);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.transcript, "");
  EXPECT_FALSE(fs::exists(Host("C:\\Cfg\\none.xml")));
}

// RUNSQLBATCH against PostgreSQL behind a SQL Server name: a client alias of the 32-bit registry view (Plinth's)
// leads the SQLOLEDB string of the administrator login to psqlODBC.
TEST_F(PlinthTest, PostgresRunSqlBatchThroughAClientAlias) {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  std::ifstream portFile(fs::path(tmp ? tmp : "/nonexistent") / "db-postgres" / "port");
  int port = 0;
  ASSERT_TRUE(portFile >> port) << "no PostgreSQL fixture";
  const std::string database = "plinth_" + std::to_string(::getpid());
  const std::string admin = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port) +
                            ";Database=postgres;UID=postgres;PWD=x;";
  {
    platform::db::Connection cn;
    cn.Open(admin);
    cn.Execute("drop database if exists " + database);
    cn.Execute("create database " + database);
  }
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo", 0,
                               pm::kKeyWow64_32Key | 0x3F, &key, nullptr),
            pm::kErrorSuccess);
  const std::string tag = "QEL-PG,127.0.0.1," + std::to_string(port) + "," + database;
  ASSERT_EQ(pm::RegSetValueEx(key, "PGSERVER", pm::RegType::Sz, reinterpret_cast<const uint8_t*>(tag.c_str()),
                              static_cast<uint32_t>(tag.size() + 1)),
            pm::kErrorSuccess);
  pm::RegCloseKey(key);

  Write(Host("C:\\Cfg\\pg.sql"), "create table t (n int)\r\nGO\r\ninsert into t values (1)\r\nGo\r\n"
                                    "insert into missing values (1)\r\ngo\r\ninsert into t values (2)\r\n");
  const std::string login =
      "form frmSQLAdminLogin\n type txtServer PGSERVER\n type txtLogin postgres\n type txtPassword pg-admin-pw\n press cmdContinue\n";
  Result r = Run({"RunSQLBatch,", "C:\\Cfg\\pg.sql"}, login + "box yes\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("relation \"missing\" does not exist"), std::string::npos) << r.transcript;
  auto count = [&] {
    platform::db::Connection cn;
    cn.Open("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port) + ";Database=" + database +
            ";UID=postgres;PWD=x;");
    return cn.Execute("select count(*) from t")->Fields(0).GetValue().toInteger();
  };
  EXPECT_EQ(count(), 2);
  Write(Host("C:\\Cfg\\pg2.sql"), "insert into t values (3)\r\ngo\r\nbad sql\r\ngo\r\ninsert into t values (4)");
  r = Run({"RunSQLBatch,", "C:\\Cfg\\pg2.sql"}, login + "box no\n");
  EXPECT_EQ(count(), 3);
  EXPECT_NE(r.transcript.find("-> No\n  closed frmRunSQLBatch (unloaded)"), std::string::npos) << r.transcript;
  platform::db::Connection cn;
  cn.Open(admin);
  cn.Execute("drop database if exists " + database + " with (force)");
}

}  // namespace
