// The login actions and dialogs on the model, headless, against the SQLite stand-in.
#include "configinstaller/actions/login_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "configinstaller/actions/form_hosts.h"
#include "configinstaller/actions/mod_plinth.h"
#include "configinstaller/actions/registry_values.h"
#include "configinstaller/actions/run_context.h"
#include "configinstaller/actions/sql_batch.h"
#include "platform/db/server_locator.h"
#include "platform/db/sql_logins.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace configinstaller {
namespace {

using platform::ui::forms::AnswerScript;

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = (machine.root() / "sqlservers" / "local").string();
    std::filesystem::create_directories(folder);
    platform::db::createSqlLogin(folder, "app", "right");
  }
  // Runs an action with the script; the transcript is kept.
  void Run(const std::string& script, void (*action)(RunContext&), const std::string& server = "localhost",
           const std::string& login = "cmdline", const std::string& password = "") {
    host = std::make_unique<HeadlessHost>(AnswerScript::parse(script), &transcript);
    RunContext context(*host);
    context.gsAppName = "Tessaly";
    context.gsServer = server;
    context.gsLogin = login;
    context.gsPassword = password;
    context.gsDatabase = "Tessaly";
    action(context);
    errors = context.errorsShown;
  }
  std::string Stored() { return modCeasarEncryption::DecryptionFunction(modRegistry::GetApplicationRegKey("CNString", "Tessaly")); }

  platform::machine::TestMachine machine;
  std::string folder;
  std::ostringstream transcript;
  std::unique_ptr<HeadlessHost> host;
  int errors = 0;
};

constexpr const char* kStoredSql =
    "Provider=SQLOLEDB;OLE DB Services = -2;Data Source=localhost;Initial Catalog=Tessaly;User ID=app;Password=right;";

TEST_F(LoginTest, TestReportsAndOkStoresScrambledWithTheRunsDatabase) {
  Run("form frmSetDBLogin\n type txtServer localhost\n type txtLogin app\n type txtPassword wrong\n press cmdTest\n"
      " type txtPassword right\n press cmdTest\n press cmdOk\n",
      modPlinth::SQLLogin);
  const auto& boxes = host->recorder().shown();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "Connection Failed!\r\nAdditional Information: Login failed for user 'app'.\r\nIf you wish to continue "
            "with the install, hit ok, then reconfigure the database login after the installation.");
  EXPECT_EQ(boxes[0].flags, platform::ui::MB_OK | platform::ui::MB_ICONERROR);
  EXPECT_EQ(boxes[1].text, "Connected successfully!");
  EXPECT_EQ(boxes[1].caption, "Connection Test");
  EXPECT_EQ(Stored(), kStoredSql);
  EXPECT_NE(modRegistry::GetApplicationRegKey("CNString", "Tessaly"), kStoredSql);  // stored scrambled
  EXPECT_EQ(modPlinth::GetCNStringValue("Tessaly", "Data Source"), "localhost");
  // The password never reaches the transcript.
  EXPECT_EQ(transcript.str().find("right"), std::string::npos) << transcript.str();
  EXPECT_EQ(transcript.str().find("wrong"), std::string::npos);
}

TEST_F(LoginTest, SqlLoginFillsTheBoxesFromTheStoredString) {
  modRegistry::SetApplicationRegKey("CNString", modCeasarEncryption::EncryptionFunction(kStoredSql), "Tessaly");
  Run("", modPlinth::SQLLogin, "otherserver", "otherlogin");
  EXPECT_NE(transcript.str().find("txtServer: localhost\n  txtLogin: app\n  txtPassword: ********"), std::string::npos)
      << transcript.str();
  // With nothing stored all three boxes are empty, whatever the command line said.
  modRegistry::SetApplicationRegKey("CNString", "", "Tessaly");
  transcript.str("");
  Run("", modPlinth::SQLLogin, "otherserver", "otherlogin");
  EXPECT_EQ(transcript.str().find("txtServer:"), std::string::npos) << transcript.str();
  EXPECT_EQ(transcript.str().find("txtLogin:"), std::string::npos);
}

TEST_F(LoginTest, CnStringTestsTheStoredStringWithoutItsDatabase) {
  // Nothing stored: the dialog at once, filled from the command line.
  Run("", modPlinth::CNString);
  EXPECT_NE(transcript.str().find("form frmSetDBLogin"), std::string::npos);
  EXPECT_NE(transcript.str().find("txtLogin: cmdline"), std::string::npos);
  // A working string whose database does not exist yet: nothing shown, nothing written.
  const std::string noDb =
      "Provider=SQLOLEDB;OLE DB Services = -2;Data Source=localhost;Initial Catalog=NotYet;User ID=app;Password=right;";
  const std::string scrambled = modCeasarEncryption::EncryptionFunction(noDb);
  modRegistry::SetApplicationRegKey("CNString", scrambled, "Tessaly");
  transcript.str("");
  Run("", modPlinth::CNString);
  EXPECT_EQ(transcript.str(), "");
  EXPECT_EQ(modRegistry::GetApplicationRegKey("CNString", "Tessaly"), scrambled);
  // A failing one opens the dialog filled from the command line, not from the stored string.
  modRegistry::SetApplicationRegKey("CNString",
                                    modCeasarEncryption::EncryptionFunction(
                                        "Provider=SQLOLEDB;Data Source=localhost;User ID=app;Password=bad;"),
                                    "Tessaly");
  Run("", modPlinth::CNString);
  EXPECT_NE(transcript.str().find("txtLogin: cmdline"), std::string::npos);
  // A plain Oracle string lacks "Provider=" once unscrambled: the dialog without a test.
  modRegistry::SetApplicationRegKey("CNString", "Provider=MSDAORA;Data Source=orcl;", "Tessaly");
  transcript.str("");
  Run("", modPlinth::CNString);
  EXPECT_NE(transcript.str().find("form frmSetDBLogin"), std::string::npos);
}

TEST_F(LoginTest, CnStringOracleTestsThePlainStoredStringAndStoresPlain) {
  // A scrambled SQL Server string is tested as stored, fails, and the Oracle dialog opens.
  modRegistry::SetApplicationRegKey("CNString", modCeasarEncryption::EncryptionFunction(kStoredSql), "Tessaly");
  Run("form frmSetOracleDBlogin\n type txtServer orcl\n type txtLogin scott\n type txtPassword tiger\n press cmdOk\n",
      modPlinth::CNStringOracle);
  EXPECT_NE(transcript.str().find("form frmSetOracleDBlogin \"Oracle DB Login\""), std::string::npos);
  EXPECT_EQ(modRegistry::GetApplicationRegKey("CNString", "Tessaly"),
            "Provider=MSDAORA;Data Source=orcl;User ID=scott;Password=tiger;");
}

TEST_F(LoginTest, OkWithAnEmptyLoginStoresNoCredentialsAndCloseBoxStoresNothing) {
  Run("form frmSetDBLogin\n type txtLogin \n press cmdOk\n", modPlinth::CNString);
  EXPECT_EQ(Stored(), "Provider=SQLOLEDB;OLE DB Services = -2;Data Source=localhost;Initial Catalog=Tessaly;");
  modRegistry::SetApplicationRegKey("CNString", "", "Tessaly");
  Run("form frmSetDBLogin\n type txtLogin app\n", modPlinth::CNString);
  EXPECT_EQ(modRegistry::GetApplicationRegKey("CNString", "Tessaly"), "");
  EXPECT_NE(transcript.str().find("closed frmSetDBLogin (close box)"), std::string::npos);
}

TEST_F(LoginTest, AdministratorLoginRetriesCancelsAndRunsTheBatch) {
  std::filesystem::create_directories(*platform::machine::resolveWindowsPath("C:\\S"));
  std::ofstream(*platform::machine::resolveWindowsPath("C:\\S\\a.sql"), std::ios::binary)
      << "create table a (n int)\r\ngo\r\ninsert into a values (1)";
  // A wrong password: the error dialog, the login stays for another try; then Continue runs the file.
  host = std::make_unique<HeadlessHost>(
      AnswerScript::parse("form frmSQLAdminLogin\n type txtLogin app\n type txtPassword bad\n press cmdContinue\n"
                          " type txtPassword right\n press cmdContinue\n"),
      &transcript);
  {
    RunContext context(*host);
    modPlinth::RunSQLBatch(context, "C:\\S\\a.sql");
    EXPECT_EQ(context.errorsShown, 1);
    EXPECT_EQ(context.gsAdminCNString,
              "Provider=SQLOLEDB;OLE DB Services = -2;Data Source=localhost;Initial Catalog=;User ID=app;Password=right;");
  }
  const std::string t = transcript.str();
  EXPECT_NE(t.find("txtDescription: Login failed for user 'app'."), std::string::npos) << t;
  EXPECT_NE(t.find("form frmRunSQLBatch"), std::string::npos);
  EXPECT_NE(t.find("closed frmRunSQLBatch (unloaded)"), std::string::npos);
  EXPECT_EQ(t.find("right"), std::string::npos);

  // Cancel, No: the dialog stays; Cancel, Yes: nothing runs.
  transcript.str("");
  host = std::make_unique<HeadlessHost>(
      AnswerScript::parse("form frmSQLAdminLogin\n press cmdCancel\n press cmdCancel\n box no\n box yes\n"), &transcript);
  {
    RunContext context(*host);
    modPlinth::RunSQLBatch(context, "C:\\S\\a.sql");
    EXPECT_EQ(context.gsAdminCNString, "");
  }
  ASSERT_EQ(host->recorder().shown().size(), 2u);
  EXPECT_EQ(host->recorder().shown()[0].text, "Are you sure you want to cancel this SQL Batch?");
  EXPECT_EQ(host->recorder().shown()[0].caption, "Confirm Cancel");
  EXPECT_EQ(transcript.str().find("frmRunSQLBatch"), std::string::npos);
}

TEST_F(LoginTest, SystemAccountCannotChooseIntegratedSecurity) {
  platform::machine::Profile p;
  p.userName = "system";
  platform::machine::TestMachine systemMachine(p);
  host = std::make_unique<HeadlessHost>(AnswerScript(), nullptr);
  RunContext context(*host);
  frmSQLAdminLogin login(context);
  EXPECT_FALSE(login.Control("optAuthenticationTypeNT").boolean("Enabled"));
  EXPECT_TRUE(login.Control("optAuthenticationTypeSQL").boolean("Checked"));
  EXPECT_THROW(platform::ui::forms::ApplyAnswerStep(
                   login.form(), {platform::ui::forms::AnswerStep::Kind::Check, "optAuthenticationTypeNT", "", 1}),
               platform::ui::forms::AnswerScriptError);
}

}  // namespace
}  // namespace configinstaller
