// The real Plinth program: dispatch and each action, headless with answer scripts, in private machine roots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "configinstaller/actions/registry_values.h"
#include "platform/com/catalog.h"
#include "platform/com/catalog_admin.h"
#include "platform/com/class_registry.h"
#include "platform/db/connection.h"
#include "platform/iis/adsi.h"
#include "platform/db/recordset.h"
#include "platform/db/sql_logins.h"
#include "platform/machine/process.h"
#include "platform/machine/registry.h"
#include "platform/machine/services.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/webplatform/user_store.h"

namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
using configinstaller::modCeasarEncryption::DecryptionFunction;
using configinstaller::modRegistry::GetApplicationRegKey;

struct Result {
  int exit_code = -1;
  std::string transcript;
  std::string output;  // standard output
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

  // Starts Plinth with one raw command line, as cmd.exe, a shortcut or "Run Program" do.
  Result RunLine(const std::string& line) {
    ::unsetenv("QEL_UI_ANSWERS");
    return Finish([&](const pm::LaunchOptions& options) { return pm::Process::startCommandLine(line, options); });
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
    return Finish([&](const pm::LaunchOptions& options) { return pm::Process::start(kProgram, args, options); });
  }

  // Starts Plinth with its standard output and error in files and waits for it.
  template <class Start>
  Result Finish(Start&& start) {
    pm::LaunchOptions options;
    options.stdoutFile = work / "stdout.txt";
    options.stderrFile = work / "stderr.txt";
    auto process = start(options);
    Result r;
    if (!process) return r;
    process->wait(pm::kInfinite);
    r.exit_code = static_cast<int>(process->exitCode());
    r.transcript = Read(work / "stderr.txt");
    r.output = Read(work / "stdout.txt");
    return r;
  }

  int64_t Count(const std::string& table) {
    platform::db::Connection cn;
    cn.Open("Provider=SQLOLEDB;Data Source=localhost;Initial Catalog=Tessaly;Integrated Security=SSPI;");
    return cn.Execute("select count(*) from " + table)->Fields(0).GetValue().toInteger();
  }

  // A fresh PostgreSQL database of the fixture's server named by the client alias PGSERVER; empty admin string
  // when there is no server. admin is the direct string to the server's postgres database.
  std::string PostgresBehindAlias(const std::string& prefix, int& port, std::string& admin) {
    const char* tmp = std::getenv("QEL_TEST_TMP");
    std::ifstream portFile(fs::path(tmp ? tmp : "/nonexistent") / "db-postgres" / "port");
    if (!(portFile >> port)) return {};
    const std::string database = prefix + std::to_string(::getpid());
    admin = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(port) +
            ";Database=postgres;UID=postgres;PWD=x;";
    platform::db::Connection cn;
    cn.Open(admin);
    cn.Execute("drop database if exists " + database);
    cn.Execute("create database " + database);
    pm::HKEY key = 0;
    pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo", 0,
                       pm::kKeyWow64_32Key | 0x3F, &key, nullptr);
    const std::string tag = "QEL-PG,127.0.0.1," + std::to_string(port) + "," + database;
    pm::RegSetValueEx(key, "PGSERVER", pm::RegType::Sz, reinterpret_cast<const uint8_t*>(tag.c_str()),
                      static_cast<uint32_t>(tag.size() + 1));
    pm::RegCloseKey(key);
    return database;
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

  r = RunLine(std::string("\"") + kProgram + "\" cnstring ,App");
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

// The exit code tells the caller whether the action failed: an error the user recovered from (the login
// dialog's error for a mistyped password, then the right one) leaves it 0; an error that ends the run, 1.
TEST_F(PlinthTest, ExitCodeIsZeroAfterARecoveredErrorAndOneAfterAFailedAction) {
  platform::db::createSqlLogin(servers.string(), "sa", "admin");
  Write(servers / "tessaly.db", "");
  Write(Host("C:\\Cfg\\one.sql"), "use Tessaly\r\ngo\r\ncreate table t (n int)\r\ngo\r\ninsert into t values (1)\r\n");
  Result r = Run({"RunSQLBatch,", "C:\\Cfg\\one.sql"},
                 "form frmSQLAdminLogin\n type txtPassword typo\n press cmdContinue\n type txtPassword admin\n"
                 " press cmdContinue\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("txtDescription: Login failed for user 'sa'."), std::string::npos) << r.transcript;
  EXPECT_EQ(Count("t"), 1);

  // The login cancelled is no error either; a batch file that is not there is.
  r = Run({"RunSQLBatch,", "C:\\Cfg\\one.sql"}, "form frmSQLAdminLogin\n press cmdCancel\n box yes\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  r = Run({"RunSQLBatch,", "C:\\Cfg\\none.sql"}, "form frmSQLAdminLogin\n type txtPassword admin\n press cmdContinue\n");
  EXPECT_EQ(r.exit_code, 1) << r.transcript;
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

// The error dialog's report names the program by its Windows folder.
TEST_F(PlinthTest, TheClipboardReportNamesTheProgramsWindowsFolder) {
  Result r = Run({"nosuch"}, "form frmError\n press cmdCopyToClipboard\n press cmdOk\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("Error in application: C:\\Program Files\\Plinth\\Plinth\\n"), std::string::npos)
      << r.transcript;
}

// Plinth reads its command line as it was written: quotes in a query and runs of blanks arrive as they stand.
TEST_F(PlinthTest, TheRawCommandLineKeepsQuotesAndBlanks) {
  Write(Host("C:\\Cfg\\from.xml"), "<cfg><add key='A' v='1'/></cfg>");
  Write(Host("C:\\Cfg\\to.xml"), "<configuration><appSettings/></configuration>");
  const std::string line = std::string("\"") + kProgram +
                           "\" AppendXML, C:\\Cfg\\from.xml, C:\\Cfg\\to.xml, cfg/add, configuration/appSettings, @key, "
                           "add{@key=\"@@\"}";
  Result r = RunLine(line);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  const std::string once = Read(Host("C:\\Cfg\\to.xml"));
  EXPECT_NE(once.find("key=\"A\""), std::string::npos) << once;
  r = RunLine(line);  // the key query finds the element: nothing is added twice
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(Read(Host("C:\\Cfg\\to.xml")), once);

  r = RunLine(std::string("\"") + kProgram + "\"  nosuch,  a   \"b\"");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("txtDescription: Invalid arguments: nosuch,  a   \"b\"\n"), std::string::npos) << r.transcript;
}

// SQLINSTALLER with the install folder's DBUpdates.xml of the SQLite dialect, a linked server and a dependent
// database: the levels in order, a rerun that runs nothing, a missing database that asks first.
TEST_F(PlinthTest, SqlInstallerBuildsTheDatabaseLevelByLevel) {
  platform::db::createSqlLogin(servers.string(), "sa", "admin");
  const fs::path install = Host("C:\\Program Files\\Tessaly");
  fs::create_directories(install);
  for (const auto& f : fs::directory_iterator(fs::path(QEL_SOURCE_DIR) / "dataobjects/sql/sqlite/install"))
    fs::copy_file(f.path(), install / f.path().filename(), fs::copy_options::overwrite_existing);
  std::string updates = Read(install / "DBUpdates.xml");
  updates.replace(updates.find("  <Scripts>"), 0,
                  "  <LinkedServer server=\"SIDPERS\" srvproduct=\"\" provider=\"MSDAORA\" datasrc=\"SIDP\">"
                  "<Prompt>\tThe SIDPERS\tlogin.</Prompt></LinkedServer>\n"
                  "  <DependentDatabase Name=\"vessikwebservices\" Message=\"Install the web services first.\"/>\n");
  Write(install / "DBUpdates.xml", updates);
  configinstaller::modRegistry::SetApplicationRegKey("Path", "C:\\Program Files\\Tessaly\\", "Tessaly");
  configinstaller::modRegistry::SetApplicationRegKey(
      "CNString",
      configinstaller::modCeasarEncryption::EncryptionFunction(
          "Provider=SQLOLEDB;Data Source=localhost;Initial Catalog=Tessaly;User ID=vessikuser;Password=pw;"),
      "Tessaly");
  const std::string login = "form frmSQLAdminLogin\n type txtPassword admin\n press cmdContinue\n";

  // No database yet: the question; Cancel ends without error and makes nothing.
  Result r = Run({"SQLInstaller,", "Tessaly"}, login + "box cancel\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("box \"Create Database\": You must first create the database Tessaly.  Create this "
                              "database now, then hit Ok to continue. -> Cancel"),
            std::string::npos)
      << r.transcript;
  EXPECT_FALSE(fs::exists(servers / "tessaly.db"));

  // The dependent database is missing: its message ends the run after the linked server, before any script.
  Write(servers / "tessaly.db", "");
  const std::string linked =
      "form frmLinkedServerLogin\n type txtRemoteLogin sid_reader\n type txtRemotePassword remote-secret\n press cmdOk\n";
  r = Run({"SQLInstaller,", "Tessaly"}, login + linked);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("lblMessage: The SIDPERSlogin.\n  lblLocalSQLLogin: SQL Server Login used by Applications:\n  txtLocalSQLLogin: vessikuser\n"), std::string::npos)
      << r.transcript;
  EXPECT_NE(r.transcript.find("box \"vessikwebservices not found!\": Install the web services first."),
            std::string::npos)
      << r.transcript;
  EXPECT_EQ(r.transcript.find("remote-secret"), std::string::npos);
  EXPECT_EQ(r.transcript.find("admin"), std::string::npos);
  {
    platform::db::Connection master;
    master.Open("Provider=SQLOLEDB;Data Source=localhost;Integrated Security=SSPI;");
    auto rs = master.Execute("select local_login, remote_login from qel_linked_logins order by local_login");
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Fields(0).GetValue().toText(), "sa");
    EXPECT_EQ(rs->Fields(1).GetValue().toText(), "sid_reader");
    rs->MoveNext();
    EXPECT_EQ(rs->Fields(0).GetValue().toText(), "vessikuser");
    EXPECT_EQ(master.Execute("select count(*) from qel_linked_servers where name = 'SIDPERS' and provider = "
                             "'MSDAORA' and datasrc = 'SIDP'")->Fields(0).GetValue().toInteger(), 1);
    // The remote password is kept nowhere in the server folder.
    for (const auto& f : fs::directory_iterator(servers))
      EXPECT_EQ(Read(f.path()).find("remote-secret"), std::string::npos) << f.path();
  }
  EXPECT_EQ(Count("sqlite_master where name = 'DBLevel'"), 0);

  // With the dependent database: the three levels run in order; the linked server stays as it is (no dialog).
  Write(servers / "vessikwebservices.db", "");
  r = Run({"SQLInstaller,", "Tessaly"}, login);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(r.transcript.find("frmLinkedServerLogin"), std::string::npos) << r.transcript;
  const size_t one = r.transcript.find("frmSQLInstaller.lblStatus: Creating the tables...");
  const size_t two = r.transcript.find("frmSQLInstaller.lblStatus: Adding the reference rows...");
  const size_t three = r.transcript.find("frmSQLInstaller.lblStatus: Adding the write procedures...");
  const size_t four = r.transcript.find("frmSQLInstaller.lblStatus: Adding the indexes of the unit reads...");
  const size_t five = r.transcript.find("frmSQLInstaller.lblStatus: Adding the indexes of the import batches...");
  EXPECT_TRUE(one != std::string::npos && two != std::string::npos && three != std::string::npos &&
              four != std::string::npos && five != std::string::npos && one < two && two < three && three < four &&
              four < five)
      << r.transcript;
  EXPECT_EQ(Count("DBLevel"), 5);
  EXPECT_EQ(Count("DBLevel where LevelID = 5"), 1);
  EXPECT_EQ(Count("ATRRSStatuses"), 11);
  EXPECT_EQ(Count("Soldiers"), 0);

  // A rerun runs no script.
  r = Run({"SQLInstaller,", "Tessaly"}, login);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(r.transcript.find("Creating the tables"), std::string::npos) << r.transcript;
  EXPECT_EQ(Count("DBLevel"), 5);

  // A database of level 3 made before the unit reads' indexes: the rerun runs levels 4 and 5, which add them
  // (level 5 finds its indexes there already and leaves them).
  {
    platform::db::Connection cn;
    cn.Open("Provider=SQLOLEDB;Data Source=localhost;Initial Catalog=Tessaly;Integrated Security=SSPI;");
    cn.Execute("drop index Units_ParentUPC");
    cn.Execute("drop index NonMOSQ_UPC");
    cn.Execute("delete from DBLevel where LevelID >= 4");
  }
  EXPECT_EQ(Count("sqlite_master where type = 'index' and name in ('Units_ParentUPC', 'NonMOSQ_UPC')"), 0);
  r = Run({"SQLInstaller,", "Tessaly"}, login);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(r.transcript.find("Adding the write procedures"), std::string::npos) << r.transcript;
  EXPECT_NE(r.transcript.find("Adding the indexes of the unit reads..."), std::string::npos) << r.transcript;
  EXPECT_NE(r.transcript.find("Adding the indexes of the import batches..."), std::string::npos) << r.transcript;
  EXPECT_EQ(Count("sqlite_master where type = 'index' and name in ('Units_ParentUPC', 'NonMOSQ_UPC')"), 2);
  EXPECT_EQ(Count("DBLevel"), 5);

  // A database of level 4 holding imported rows, made before the batch indexes: the rerun runs level 5 alone; it
  // indexes every ATRRS table on ImportBatchID and keeps the rows.
  const std::string batchIndexes = "sqlite_master where type = 'index' and name like 'ATRRS%\\_ImportBatchID' escape '\\'";
  EXPECT_EQ(Count(batchIndexes), 11);
  {
    platform::db::Connection cn;
    cn.Open("Provider=SQLOLEDB;Data Source=localhost;Initial Catalog=Tessaly;Integrated Security=SSPI;");
    auto rs = cn.Execute("select name from " + batchIndexes);
    std::vector<std::string> names;
    for (; !rs->Eof(); rs->MoveNext()) names.push_back(rs->Fields(0).GetValue().toText());
    for (const std::string& name : names) cn.Execute("drop index " + name);
    cn.Execute("insert into ImportBatches (ImportBatchID, DestinationTable, StartedAt) values (7, 'ATRRSWaits', '2026-01-02')");
    cn.Execute("insert into ATRRSWaits (ImportBatchID, SSN) values (7, '900000001')");
    cn.Execute("delete from DBLevel where LevelID = 5");
  }
  EXPECT_EQ(Count(batchIndexes), 0);
  r = Run({"SQLInstaller,", "Tessaly"}, login);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(r.transcript.find("Adding the indexes of the unit reads..."), std::string::npos) << r.transcript;
  EXPECT_NE(r.transcript.find("Adding the indexes of the import batches..."), std::string::npos) << r.transcript;
  EXPECT_EQ(Count(batchIndexes), 11);
  EXPECT_EQ(Count("ATRRSWaits where ImportBatchID = 7 and SSN = '900000001'"), 1);
  EXPECT_EQ(Count("DBLevel"), 5);

  // The order 3, 1, 2 on a database at level 0: script 3 records level 3, so 1 and 2 are skipped.
  fs::remove(servers / "tessaly.db");
  fs::remove(servers / "tessaly.db-wal");
  fs::remove(servers / "tessaly.db-shm");
  Write(servers / "tessaly.db", "");
  Write(install / "L0.sql", "use Tessaly\r\ngo\r\ncreate table DBLevel (LevelID int)\r\ngo\r\n"
                            "insert into DBLevel values (0)");
  Write(install / "L1.sql", "use Tessaly\r\ngo\r\ncreate table One (n int)\r\ngo\r\ninsert into DBLevel values (1)");
  Write(install / "L2.sql", "use Tessaly\r\ngo\r\ncreate table Two (n int)\r\ngo\r\ninsert into DBLevel values (2)");
  Write(install / "L3.sql", "use Tessaly\r\ngo\r\ncreate table Three (n int)\r\ngo\r\ninsert into DBLevel values (3)");
  Write(install / "DBUpdates.xml",
        "<DatabaseUpdates><Database Name='Tessaly'/><RunSQL>create table if not exists Ran (n int)</RunSQL>"
        "<SQLScript DBLevel='0' Name='L0.sql'>zero</SQLScript>"
        "<a><SQLScript DBLevel='3' Name='L3.sql'>three</SQLScript></a><SQLScript DBLevel='1' Name='L1.sql'>one"
        "</SQLScript><SQLScript DBLevel='2' Name='L2.sql'>two</SQLScript></DatabaseUpdates>");
  r = Run({"SQLInstaller,", "Tessaly"}, login);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(Count("Three"), 0);
  EXPECT_EQ(Count("sqlite_master where name in ('One', 'Two')"), 0);
  EXPECT_EQ(Count("Ran"), 0);  // RunSQL ran in the update database
  EXPECT_EQ(Count("DBLevel"), 2);

  // An empty level table, a missing file and a level that is not a number stop the run in the error dialog.
  Count("DBLevel");
  {
    platform::db::Connection cn;
    cn.Open("Provider=SQLOLEDB;Data Source=localhost;Initial Catalog=Tessaly;Integrated Security=SSPI;");
    cn.Execute("delete from DBLevel");
  }
  r = Run({"SQLInstaller,", "Tessaly"}, login);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("Could not determine latest database level.  You will have to manually run the "
                              "upgrade database scripts."),
            std::string::npos)
      << r.transcript;
  Write(install / "DBUpdates.xml", "<DatabaseUpdates><Database Name='Tessaly'/><SQLScript DBLevel='x' Name='L1.sql'/>"
                                   "</DatabaseUpdates>");
  {
    platform::db::Connection cn;
    cn.Open("Provider=SQLOLEDB;Data Source=localhost;Initial Catalog=Tessaly;Integrated Security=SSPI;");
    cn.Execute("drop table DBLevel");
  }
  r = Run({"SQLInstaller,", "Tessaly"}, login);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("Type mismatch"), std::string::npos) << r.transcript;
  Write(install / "DBUpdates.xml", "<Other><Database Name='Tessaly'/></Other>");
  r = Run({"SQLInstaller,", "Tessaly"}, login);
  EXPECT_NE(r.transcript.find("The entry <Database Name=\"XXX\"> was not found in DBUpdates.xml!"), std::string::npos)
      << r.transcript;
  fs::remove(install / "DBUpdates.xml");
  r = Run({"SQLInstaller,", "Tessaly"}, login);
  EXPECT_NE(r.transcript.find("The file, C:\\Program Files\\Tessaly\\DBUpdates.xml was not found!"), std::string::npos)
      << r.transcript;
}

// SQLINSTALLER on PostgreSQL behind a SQL Server name: the alias's database is the server, "Tessaly" a schema of
// it; the server at compatibility level 80 takes the old catalog queries.
TEST_F(PlinthTest, PostgresSqlInstallerThroughAClientAlias) {
  int port = 0;
  std::string admin;
  const std::string database = PostgresBehindAlias("plinth_inst_", port, admin);
  ASSERT_FALSE(database.empty()) << "no PostgreSQL fixture";
  const fs::path install = Host("C:\\Program Files\\Tessaly");
  fs::create_directories(install);
  for (const auto& f : fs::directory_iterator(fs::path(QEL_SOURCE_DIR) / "dataobjects/sql/postgresql/install"))
    fs::copy_file(f.path(), install / f.path().filename(), fs::copy_options::overwrite_existing);
  std::string updates = Read(install / "DBUpdates.xml");
  updates.replace(updates.find("  <Scripts>"), 0,
                  "  <LinkedServer server=\"RCASDBOR\" srvproduct=\"Oracle\" provider=\"MSDAORA\" datasrc=\"RC\">"
                  "<Prompt>RCAS</Prompt></LinkedServer>\n");
  Write(install / "DBUpdates.xml", updates);
  configinstaller::modRegistry::SetApplicationRegKey("Path", "C:\\Program Files\\Tessaly\\", "Tessaly");
  configinstaller::modRegistry::SetApplicationRegKey(
      "CNString",
      configinstaller::modCeasarEncryption::EncryptionFunction(
          "Provider=SQLOLEDB;Data Source=PGSERVER;Initial Catalog=Tessaly;User ID=O'Hara;Password=pw;"),
      "Tessaly");
  const std::string sqlServer = "Provider=SQLOLEDB;Data Source=PGSERVER;User ID=postgres;Password=x;";
  const std::string login = "form frmSQLAdminLogin\n type txtServer PGSERVER\n type txtLogin postgres\n"
                            " type txtPassword pg-admin-pw\n press cmdContinue\n";

  Result r = Run({"SQLInstaller,", "Tessaly"}, login + "box cancel\n");
  EXPECT_NE(r.transcript.find("box \"Create Database\": You must first create the database Tessaly."),
            std::string::npos)
      << r.transcript;
  {
    platform::db::Connection cn;
    cn.Open(sqlServer);
    cn.Execute("create database Tessaly");
    cn.Execute("alter database master set compatibility_level = 80");
    EXPECT_EQ(cn.Execute("exec sp_helpdb master")->Fields("compatibility_level").GetValue().toInteger(), 80);
  }
  r = Run({"SQLInstaller,", "Tessaly"},
          login + "form frmLinkedServerLogin\n type txtRemoteLogin rc\n type txtRemotePassword rc-secret\n press cmdOk\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("txtLocalSQLLogin: O'Hara\n  type txtRemoteLogin rc"), std::string::npos) << r.transcript;
  EXPECT_EQ(r.transcript.find("rc-secret"), std::string::npos);
  EXPECT_EQ(r.transcript.find("pg-admin-pw"), std::string::npos);
  EXPECT_NE(r.transcript.find("frmSQLInstaller.lblStatus: Adding the write procedures..."), std::string::npos)
      << r.transcript;
  platform::db::Connection cn;
  cn.Open("Provider=SQLOLEDB;Data Source=PGSERVER;Initial Catalog=Tessaly;User ID=postgres;Password=x;");
  EXPECT_EQ(cn.Execute("select max(LevelID) from DBLevel")->Fields(0).GetValue().toInteger(), 5);
  EXPECT_EQ(cn.Execute("select count(*) from pg_indexes where indexname in ('Units_ParentUPC', 'NonMOSQ_UPC')")
                ->Fields(0).GetValue().toInteger(),
            2);
  EXPECT_EQ(cn.Execute("select count(*) from pg_indexes where indexname like 'ATRRS%\\_ImportBatchID' and "
                       "indexdef like '%(\"ImportBatchID\")'")
                ->Fields(0).GetValue().toInteger(),
            11);
  EXPECT_EQ(cn.Execute("select count(*) from \"ATRRSStatuses\"")->Fields(0).GetValue().toInteger(), 11);
  EXPECT_EQ(cn.Execute("select count(*) from pg_proc where proname = 'usp_importbatchesins'")->Fields(0).GetValue().toInteger(), 1);
  {
    platform::db::Connection server;  // no catalog: a three-part name reaches the schema
    server.Open(sqlServer);
    EXPECT_EQ(server.Execute("select count(*) from Tessaly.dbo.\"ATRRSStatuses\"")->Fields(0).GetValue().toInteger(), 11);
  }
  auto logins = cn.Execute("select local_login, remote_login from qel_master.linked_logins order by local_login");
  ASSERT_EQ(logins->RecordCount(), 2);
  EXPECT_EQ(logins->Fields(0).GetValue().toText(), "o'hara");
  logins->MoveNext();
  EXPECT_EQ(logins->Fields(0).GetValue().toText(), "postgres");
  EXPECT_EQ(cn.Execute("select count(*) from qel_master.linked_servers where name = 'RCASDBOR' and datasrc = 'RC'")
                ->Fields(0).GetValue().toInteger(), 1);
  // A rerun runs nothing.
  r = Run({"SQLInstaller,", "Tessaly"}, login);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(r.transcript.find("Creating the tables"), std::string::npos) << r.transcript;
  cn.Close();
  platform::db::Connection drop;
  drop.Open(admin);
  drop.Execute("drop database if exists " + database + " with (force)");
}

// CHECKADMINUSER and CREATEADMINUSER over the web platform's user database (SQLite stand-in).
TEST_F(PlinthTest, AdminUserActionsMakeTheFirstNetworkAdministrator) {
  const std::string cs = "Provider=SQLOLEDB;Data Source=(local);Initial Catalog=vessik;";
  platform::webplatform::UserStore::createDatabases(cs);
  configinstaller::modRegistry::SetApplicationRegKey(
      "CNString", configinstaller::modCeasarEncryption::EncryptionFunction(cs), "UserServices");
  platform::webplatform::UserStore store(cs);
  store.addUser("boss", std::string_view("pw"), "");
  store.addRole("boss", "RUDOWeb", "Admin");  // an administrator with a password does not count

  // The close box: nothing is created.
  Result r = Run({"CheckAdminUser"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("form frmCreateAdminUser \"Create Admin User\"\n  txtLogin: "), std::string::npos)
      << r.transcript;
  EXPECT_NE(r.transcript.find("closed frmCreateAdminUser (close box: unanswered, QEL_UI_ANSWERS has no answer for it)"),
            std::string::npos)
      << r.transcript;
  EXPECT_EQ(store.users().size(), 1u);

  // Create: the login exactly as typed (a quote, blanks), a network login with role Admin of RUDOWeb.
  const std::string login = "CORP\\O'Brien  Jr";
  r = Run({"CheckAdminUser"}, "form frmCreateAdminUser\n type txtLogin " + login + "\n press cmdCreateAdminAccount\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  auto user = store.findUser(login);
  ASSERT_TRUE(user) << r.transcript;
  EXPECT_EQ(user->login, login);
  const auto roles = store.rolesOf(user->id);
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(roles[0], std::make_pair(std::string("RUDOWeb"), std::string("Admin")));

  // Now an administrator without a password exists: nothing is shown.
  r = Run({"CheckAdminUser"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.transcript, "");
  // CREATEADMINUSER always asks; an existing login (a user of the platform with a password) gets the role
  // and stays one user; Cancel sends nothing.
  r = Run({"CreateAdminUser"}, "form frmCreateAdminUser\n type txtLogin BOSS\n press cmdCreateAdminAccount\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(store.users().size(), 2u);
  r = Run({"CreateAdminUser"}, "form frmCreateAdminUser\n type txtLogin other\n press cmdCancel\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(store.findUser("other"));
  // A connection string that does not open: the database layer's error in the error dialog.
  configinstaller::modRegistry::SetApplicationRegKey(
      "CNString", configinstaller::modCeasarEncryption::EncryptionFunction("Provider=SQLOLEDB;Data Source=nosuch;"),
      "UserServices");
  r = Run({"CheckAdminUser"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("lblSource: *modPlinth.CheckAdminUser"), std::string::npos) << r.transcript;
}

// CREATEADMINUSER on PostgreSQL behind a SQL Server name: the web platform's two databases are schemas of the
// alias's database, so vessikwebservices' procedure reaches vessik's tables.
TEST_F(PlinthTest, PostgresAdminUserThroughAClientAlias) {
  int port = 0;
  std::string admin;
  const std::string database = PostgresBehindAlias("plinth_admin_", port, admin);
  ASSERT_FALSE(database.empty()) << "no PostgreSQL fixture";
  const std::string cs = "Provider=SQLOLEDB;Data Source=PGSERVER;Initial Catalog=vessik;Integrated Security=SSPI;";
  platform::webplatform::UserStore::createDatabases(cs);
  configinstaller::modRegistry::SetApplicationRegKey(
      "CNString", configinstaller::modCeasarEncryption::EncryptionFunction(cs), "UserServices");
  const std::string login = "CORP\\O'Brien";
  Result r = Run({"CheckAdminUser"}, "form frmCreateAdminUser\n type txtLogin " + login + "\n press cmdCreateAdminAccount\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  {
    platform::webplatform::UserStore store(cs);
    auto user = store.findUser(login);
    ASSERT_TRUE(user) << r.transcript;
    EXPECT_EQ(user->login, login);
    ASSERT_EQ(store.rolesOf(user->id).size(), 1u);
    EXPECT_EQ(store.rolesOf(user->id)[0], std::make_pair(std::string("RUDOWeb"), std::string("Admin")));
  }
  // The administrator exists now: the next check shows nothing; a second Create adds no second user.
  r = Run({"CheckAdminUser"});
  EXPECT_EQ(r.transcript, "");
  r = Run({"CreateAdminUser"}, "form frmCreateAdminUser\n type txtLogin corp\\o'brien\n press cmdCreateAdminAccount\n");
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(platform::webplatform::UserStore(cs).users().size(), 1u);  // the same login, folded
  platform::db::Connection drop;
  drop.Open(admin);
  drop.Execute("drop database if exists " + database + " with (force)");
}

// CONFIGUREMTS and REMOVEMTS on the COM+ administration catalog with the data and business object servers.
TEST_F(PlinthTest, ConfigureMtsBuildsTheApplicationsAndRemoveMtsOnlyTheListedComponents) {
  namespace pc = platform::com;
  ASSERT_EQ(pc::registerServerLibrary(std::string(QEL_BIN_DIR) + "/Tessaly_DO.so"), 0);
  ASSERT_EQ(pc::registerServerLibrary(std::string(QEL_BIN_DIR) + "/Tessaly_BO.so"), 0);
  fs::create_directories(Host("C:\\Program Files\\Tessaly"));
  configinstaller::modRegistry::SetApplicationRegKey("Path", "C:\\Program Files\\Tessaly\\", "Tessaly");
  const std::string package =
      "<Package Name='Tessaly DO' DeleteIfExists='false'><Description>Data objects</Description>"
      "<Activation Type='Server'/><Security><EnableAuthentication>true</EnableAuthentication></Security>"
      "<Identity Type='Prompt' Default='corp\\svc'><PromptMessage>Account of the data objects</PromptMessage></Identity>"
      "<Shutdown Type='Idle' Minutes='2.5'/>"
      "<Roles><Role Name='Users'><User Default='CORP\\Web' Type='PROMPT'><Message>Group of the web users</Message>"
      "</User></Role></Roles><Components>"
      "<Component Name='Tessaly_DO.TessalyDO' Transactions='Supported'/>"
      "<Component Name='Tessaly_DO.TessalyDOTx' Transactions='requiresnew' ComponentTransactionTimeout='60'>"
      "<Role Name='Users'/></Component></Components></Package>";
  Write(Host("C:\\Program Files\\Tessaly\\AppConfiguration.xml"),
        "<Application><MTS>" + package +
            "<Package Name='Tessaly BO'><Identity Type='PROMPT'/><Shutdown Type='LeaveRunning' Minutes='x'/>"
            "<Components><Component Name='Tessaly_BO.TessalyBOTx' Transactions='Required'/></Components></Package>"
            "</MTS></Application>");
  const std::string answers =
      "form frmConfigureMTSPackage\n type txtLogin corp\\svc\n type txtPassword s3cret-pw\n"
      " type txtPasswordConfirm S3cret-pw\n press cmdOk\n type txtPasswordConfirm s3cret-pw\n press cmdOk\n"
      "form frmConfigureMTSRole\n type txtGroup CORP\\TessalyUsers\n press cmdOk\n";
  Result r = Run({"ConfigureMTS,", "Tessaly"}, answers);
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("box \"Confirm Password.\": Passwords don't match.  Please re-enter."), std::string::npos)
      << r.transcript;
  EXPECT_NE(r.transcript.find("lblMessage: Account of the data objects\n"), std::string::npos) << r.transcript;
  EXPECT_NE(r.transcript.find("txtLogin: corp\\svc\n"), std::string::npos) << r.transcript;
  // One identity form for both packages.
  EXPECT_EQ(r.transcript.find("form frmConfigureMTSPackage"), r.transcript.rfind("form frmConfigureMTSPackage"));
  EXPECT_NE(r.transcript.find("frmPlinth.lblStatus: Configuring package Tessaly BO"), std::string::npos) << r.transcript;
  EXPECT_EQ(r.transcript.find("s3cret"), std::string::npos);

  auto catalog = pc::adminCatalog();
  auto apps = catalog->GetCollection("Applications");
  apps->Populate();
  ASSERT_EQ(apps->Count(), 2);
  std::map<std::string, pc::ComPtr<pc::ICatalogObject>> byName;
  for (int i = 0; i < apps->Count(); ++i) byName[pc::CStr(apps->Item(i)->Name())] = apps->Item(i);
  auto dataApp = byName["Tessaly DO"], boApp = byName["Tessaly BO"];
  ASSERT_TRUE(dataApp && boApp);
  EXPECT_EQ(pc::CStr(dataApp->Value("Identity")), "CORP\\svc");
  EXPECT_EQ(pc::CStr(boApp->Value("Identity")), "CORP\\svc");
  EXPECT_EQ(pc::CLng(dataApp->Value("ShutdownAfter")), 2);
  EXPECT_TRUE(boApp->Value("ShutdownAfter").isEmpty());
  EXPECT_TRUE(pc::CBool(boApp->Value("RunForever")));
  EXPECT_TRUE(pc::CBool(dataApp->Value("ApplicationAccessChecksEnabled")));
  EXPECT_TRUE(dataApp->Value("Password").isEmpty());  // never in the registry
  EXPECT_EQ(pc::catalog::applicationPassword(pc::CStr(dataApp->Key())).value_or(""), "s3cret-pw");
  struct stat st{};
  ASSERT_EQ(::stat((machine.root() / "secrets" / "complus" / pc::CStr(dataApp->Key())).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& f : fs::recursive_directory_iterator(machine.root()))
    if (f.is_regular_file() && f.path().string().find("secrets") == std::string::npos && f.path() != work / "answers.txt") {
      EXPECT_EQ(Read(f.path()).find("s3cret-pw"), std::string::npos) << f.path();
    }

  auto roles = apps->GetCollection("Roles", dataApp->Key());
  roles->Populate();
  ASSERT_EQ(roles->Count(), 1);
  auto members = roles->GetCollection("UsersInRole", roles->Item(0)->Key());
  members->Populate();
  ASSERT_EQ(members->Count(), 1);
  EXPECT_EQ(pc::CStr(members->Item(0)->Name()), "CORP\\TessalyUsers");
  auto components = apps->GetCollection("Components", dataApp->Key());
  components->Populate();
  ASSERT_EQ(components->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    auto c = components->Item(i);
    const bool tx = pc::CStr(c->Name()) == "Tessaly_DO.TessalyDOTx";
    EXPECT_EQ(pc::CLng(c->Value("Transaction")), tx ? 4 : 2) << pc::CStr(c->Name());
    EXPECT_TRUE(pc::CBool(c->Value("ComponentAccessChecksEnabled")));
    if (tx) {
      EXPECT_EQ(pc::CStr(c->Value("ComponentTransactionTimeout")), "60");
      auto granted = components->GetCollection("RolesForComponent", c->Key());
      granted->Populate();
      ASSERT_EQ(granted->Count(), 1);
      EXPECT_EQ(pc::CStr(granted->Item(0)->Name()), "Users");
    }
  }

  // REMOVEMTS takes only the listed component; roles, members and the other component stay.
  Write(Host("C:\\Program Files\\Tessaly\\AppConfiguration.xml"),
        "<Application><MTS><Package Name='Tessaly DO'><Components><Component Name='tessaly_do.tessalydotx'/>"
        "<Component Name='Nothing.There'/></Components></Package></MTS></Application>");
  r = Run({"RemoveMTS,", "Tessaly"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("Removing component tessaly_do.tessalydotx..."), std::string::npos) << r.transcript;
  components->Populate();
  ASSERT_EQ(components->Count(), 1);
  EXPECT_EQ(pc::CStr(components->Item(0)->Name()), "Tessaly_DO.TessalyDO");
  members->Populate();
  EXPECT_EQ(members->Count(), 1);

  // A component that does not import stops the package with the import's error.
  Write(Host("C:\\Program Files\\Tessaly\\AppConfiguration.xml"),
        "<Application><MTS><Package Name='Tessaly DO'><Components><Component Name='No.Such'/></Components>"
        "</Package></MTS></Application>");
  r = Run({"ConfigureMTS,", "Tessaly"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("The class No.Such is not registered."), std::string::npos) << r.transcript;
  // No configuration file: the caption, nothing else.
  fs::remove(Host("C:\\Program Files\\Tessaly\\AppConfiguration.xml"));
  r = Run({"ConfigureMTS,", "Tessaly"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
}

// STARTIIS and STOPIIS through the batch file, the machine's cmd.exe and net.exe: the two web services are
// processes of svchost.exe, started in dependency order and stopped with their dependants.
TEST_F(PlinthTest, StartAndStopIisRunTheServicesThroughNet) {
  namespace svc = platform::machine::services;
  // Plinth's own programs see the 32-bit system folder; the service manager starts services from the native one.
  for (const char* folder : {"C:\\Windows\\System32", "C:\\Windows\\Sysnative"}) {
    const fs::path system32 = Host(folder);
    fs::create_directories(system32);
    for (const char* program : {"cmd", "net", "svchost"})
      fs::copy_file(std::string(QEL_BIN_DIR) + "/" + program, system32 / (std::string(program) + ".exe"),
                    fs::copy_options::overwrite_existing);
  }
  svc::define({"IISADMIN", "IIS Admin Service", "%SystemRoot%\\system32\\svchost.exe -k iissvcs IISADMIN", {}});
  svc::define({"W3SVC", "World Wide Web Publishing Service", "%SystemRoot%\\system32\\svchost.exe -k iissvcs W3SVC",
               {"IISADMIN"}});
  auto isRunning = [](const char* name) { return svc::running(*svc::find(name)); };

  // Stopped already: both commands run, no message, exit 0.
  Result r = Run({"StopIIS"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(r.transcript.find("box "), std::string::npos) << r.transcript;
  // The batch runs hidden: neither its lines nor net's messages reach Plinth's own output.
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.transcript.find("net "), std::string::npos) << r.transcript;
  r = Run({"StartIIS"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("form frmPlinth \"Starting Services\""), std::string::npos) << r.transcript;
  EXPECT_TRUE(isRunning("W3SVC"));
  EXPECT_TRUE(isRunning("IIS Admin Service"));
  EXPECT_FALSE(fs::exists(Host("C:\\InstallTempCommand.bat")));
  // Stopping the admin service alone takes the web service with it.
  EXPECT_EQ(svc::stop("IISADMIN"), 0u);
  EXPECT_FALSE(isRunning("W3SVC"));
  EXPECT_EQ(svc::start("W3SVC"), 0u);  // starts IISADMIN first
  EXPECT_TRUE(isRunning("IISADMIN"));
  r = Run({"StopIIS"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_FALSE(isRunning("W3SVC"));
  EXPECT_FALSE(isRunning("IISADMIN"));
  EXPECT_FALSE(fs::exists(Host("C:\\InstallTempCommand.bat")));

  // A batch file that cannot be written (a folder stands at its name): the file error with its name and text.
  fs::create_directory(Host("C:\\InstallTempCommand.bat"));
  r = Run({"StopIIS"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("lblSource: *modFile.WriteTextFile Line #: 102"), std::string::npos) << r.transcript;
  EXPECT_NE(r.transcript.find("txtDescription: Permission denied\\nFile Name: C:\\InstallTempCommand.bat\\nText: "
                              "net stop \"World Wide Web Publishing Service\"\\nExit\n"),
            std::string::npos)
      << r.transcript;
  fs::remove(Host("C:\\InstallTempCommand.bat"));

  // A link planted at the batch file's name is replaced, never written through.
  const fs::path outside = work / "outside.txt";
  Write(outside, "keep");
  fs::create_symlink(outside, Host("C:\\InstallTempCommand.bat"));
  r = Run({"StopIIS"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(Read(outside), "keep");
}

// CONFIGUREIIS and REMOVEIIS on the machine's metabase: virtual directories below ROOT, made anew on every run.
TEST_F(PlinthTest, ConfigureIisWritesVirtualDirectoriesAndRemoveIisDeletesThem) {
  namespace iis = platform::iis;
  fs::create_directories(Host("C:\\Program Files\\Tessaly\\Web"));
  configinstaller::modRegistry::SetApplicationRegKey("Path", "C:\\Program Files\\Tessaly\\", "Tessaly");
  const std::string sites =
      "<Application><IIS><Site Name='Tessaly'><ServerNumber>0</ServerNumber><LocalPath Type='prompt'/>"
      "<Options><Read/><LogAccess/></Options><ExecutePermissions Type='Script'/>"
      "<DefaultDocuments Enabled='true'><DefaultDocument Name='default.asp'/><DefaultDocument/>"
      "<DefaultDocument Name='index.htm'/></DefaultDocuments>"
      "<DirectorySecurity><AuthenticationMethods><NT/><Anonymous/></AuthenticationMethods>"
      "<SecureCommunications Required='TRUE'/></DirectorySecurity>"
      "<Application Name='Tessaly App' RunInSeparateMemorySpace='True'/>"
      "<AspMaxRequestEntityAllowed>1048576</AspMaxRequestEntityAllowed></Site>"
      "<Site Name='TessalyDocs'><LocalPath>C:\\Docs</LocalPath><ExecutePermissions Type='Scripts'/>"
      "<DirectorySecurity><AuthenticationMethods/></DirectorySecurity><AspBufferingOn/></Site></IIS>"
      "<Other><Site Name='NotMine'/></Other></Application>";
  Write(Host("C:\\Program Files\\Tessaly\\AppConfiguration.xml"), sites);
  Result r = Run({"ConfigureIIS,", "Tessaly"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("frmPlinth.lblStatus: Configuring TessalyDocs web site..."), std::string::npos)
      << r.transcript;
  auto text = [](const std::shared_ptr<iis::AdsObject>& o, const char* name) { return iis::valueText(o->get(name)); };
  auto app = iis::AdsObject::bind("IIS://LocalHost/W3SVC/1/ROOT/Tessaly");
  EXPECT_EQ(app->className(), "IIsWebVirtualDir");
  EXPECT_EQ(text(app, "Path"), "C:\\Program Files\\Tessaly\\Web");
  EXPECT_EQ(text(app, "AccessRead"), "True");
  EXPECT_EQ(text(app, "AccessWrite"), "False");
  EXPECT_EQ(text(app, "DontLog"), "False");
  EXPECT_EQ(text(app, "AccessFlags"), "513");
  EXPECT_EQ(text(app, "DirBrowseFlags"), std::to_string(static_cast<int32_t>(0x40000000)));
  EXPECT_EQ(text(app, "DefaultDoc"), "default.asp,index.htm");
  EXPECT_EQ(text(app, "AuthFlags"), "5");
  EXPECT_EQ(text(app, "AccessSSLFlags"), "8");
  EXPECT_EQ(text(app, "AppIsolated"), "1");
  EXPECT_EQ(text(app, "AppFriendlyName"), "Tessaly App");
  EXPECT_EQ(text(app, "AspMaxRequestEntityAllowed"), "1048576");
  EXPECT_EQ(text(app, "AspBufferingOn"), "True");
  auto docs = iis::AdsObject::bind("IIS://LocalHost/W3SVC/1/ROOT/TessalyDocs");
  EXPECT_EQ(text(docs, "Path"), "C:\\Docs");
  EXPECT_EQ(text(docs, "AuthFlags"), "0");  // an empty AuthenticationMethods, kept as written
  EXPECT_THROW(docs->get("AppIsolated"), platform::com::ComError);
  EXPECT_THROW(iis::AdsObject::bind("IIS://LocalHost/W3SVC/1/ROOT/NotMine"), platform::com::ComError);

  // Again: made anew, nothing of a changed setting survives.
  app->put("AccessWrite", platform::com::Variant(true));
  app->setInfo();
  r = Run({"ConfigureIIS,", "Tessaly"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(text(iis::AdsObject::bind("IIS://LocalHost/W3SVC/1/ROOT/Tessaly"), "AccessWrite"), "False");

  // UseLDAPAuthentication "1" reads AppConfiguration_ZUZ.xml.
  configinstaller::modRegistry::SetApplicationRegKey("UseLDAPAuthentication", "1", "VessikWebServices");
  Write(Host("C:\\Program Files\\Tessaly\\AppConfiguration_ZUZ.xml"),
        "<Application><IIS><Site Name='TessalyZuz'><LocalPath>C:\\Z</LocalPath></Site></IIS></Application>");
  r = Run({"ConfigureIIS,", "Tessaly"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_EQ(text(iis::AdsObject::bind("IIS://LocalHost/W3SVC/1/ROOT/TessalyZuz"), "Path"), "C:\\Z");
  configinstaller::modRegistry::SetApplicationRegKey("UseLDAPAuthentication", "0", "VessikWebServices");

  // REMOVEIIS: gone, the application with it; a second removal only says so.
  r = Run({"RemoveIIS,", "Tessaly"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_THROW(iis::AdsObject::bind("IIS://LocalHost/W3SVC/1/ROOT/Tessaly"), platform::com::ComError);
  EXPECT_THROW(iis::AdsObject::bind("IIS://LocalHost/W3SVC/1/ROOT/TessalyDocs"), platform::com::ComError);
  r = Run({"RemoveIIS,", "Tessaly"});
  EXPECT_EQ(r.exit_code, 0) << r.transcript;
  EXPECT_NE(r.transcript.find("Removing site Tessaly..."), std::string::npos) << r.transcript;

  // A server number that does not convert, and a server that does not exist: errors, nothing made.
  Write(Host("C:\\Program Files\\Tessaly\\AppConfiguration.xml"),
        "<Application><IIS><Site Name='Bad'><ServerNumber>x</ServerNumber></Site></IIS></Application>");
  r = Run({"ConfigureIIS,", "Tessaly"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("Type mismatch"), std::string::npos) << r.transcript;
  Write(Host("C:\\Program Files\\Tessaly\\AppConfiguration.xml"),
        "<Application><IIS><Site Name='Bad'><ServerNumber>7</ServerNumber></Site></IIS></Application>");
  r = Run({"ConfigureIIS,", "Tessaly"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.transcript.find("lblSource: *IISConfigurator.GetWebServer"), std::string::npos) << r.transcript;
}

// RUNSQLBATCH against PostgreSQL behind a SQL Server name: a client alias of the 32-bit registry view (Plinth's)
// leads the SQLOLEDB string of the administrator login to psqlODBC.
TEST_F(PlinthTest, PostgresRunSqlBatchThroughAClientAlias) {
  int port = 0;
  std::string admin;
  const std::string database = PostgresBehindAlias("plinth_", port, admin);
  ASSERT_FALSE(database.empty()) << "no PostgreSQL fixture";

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
