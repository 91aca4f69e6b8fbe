// The database installer (SQLINSTALLER): SQLInstaller brings the database that the install folder's
// DBUpdates.xml names up to the level of the release: the database and the ones it depends on must exist, linked
// servers and their remote logins are set up, an optional SQL text runs, and every SQLScript whose DBLevel is
// above the database's level (the largest LevelID of its DBLevel table, read again before each script) runs
// through the SQL batch runner. frmSQLInstaller is the progress window, frmLinkedServerLogin the remote-login
// dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "configinstaller/actions/plinth_form.h"
#include "configinstaller/actions/sql_batch.h"
#include "platform/xml/dom.h"

namespace platform::db {
class Connection;
}

namespace configinstaller {

// A name as a bracketed SQL Server identifier ("]" doubled).
std::string BracketName(std::string_view name);
// A text as the inside of an SQL string literal ("'" doubled).
std::string QuoteLiteralText(std::string_view text);

class SQLInstaller {
 public:
  using StatusHandler = std::function<void(int32_t lStep, int32_t lTotalSteps, const std::string& sMessage)>;

  explicit SQLInstaller(RunContext& context) : context_(context) {}

  // The parsed DBUpdates.xml of the application's install folder (registry value Path + "DBUpdates.xml").
  platform::xml::Document DatabaseUpdatesDoc(std::string_view sAppName);
  // The whole installation run with the administrator connection string.
  void UpdateDatabase(std::string_view sAppName, std::string_view sCNString);

  StatusHandler Status;

  // The steps on the installer's connection (public for the tests).
  bool DatabaseExists(const std::shared_ptr<platform::db::Connection>& cn, std::string_view database);
  int32_t CurrentDBLevel(const std::shared_ptr<platform::db::Connection>& cn, std::string_view database);
  bool LinkedServerExists(const std::shared_ptr<platform::db::Connection>& cn, std::string_view server);
  bool LinkedServerLoginExists(const std::shared_ptr<platform::db::Connection>& cn, std::string_view server, std::string_view login);
  bool CreateLinkedServer(const std::shared_ptr<platform::db::Connection>& cn, std::string_view server, std::string_view product,
                          std::string_view provider, std::string_view dataSource, std::string& sError);
  bool CreateLinkedServerLogin(const std::shared_ptr<platform::db::Connection>& cn, std::string_view server, std::string_view localLogin,
                               std::string_view remoteLogin, std::string_view remotePassword, std::string& sError);
  void ConfigureLinkedServer(const std::shared_ptr<platform::db::Connection>& cn, const platform::xml::Node& element,
                             std::string_view sAppName);

 private:
  int64_t MasterCompatibilityLevel(const std::shared_ptr<platform::db::Connection>& cn);
  void moSQLBatch_Status(int32_t lSQL, int32_t lTotalSQL, const std::string& sMsg);

  RunContext& context_;
  std::unique_ptr<SQLBatch> moSQLBatch;
  std::string msScriptText;
};

class frmSQLInstaller : public PlinthForm {
 public:
  explicit frmSQLInstaller(RunContext& context);
  // Runs the installation with this window as progress display, then unloads the window (also after an error).
  void InstallSQL(std::string_view sCN, std::string_view sAppName);

 private:
  void moSQLInstaller_Status(int32_t lStep, int32_t lTotalSteps, const std::string& sMessage);
  std::unique_ptr<SQLInstaller> moSQLInstaller;
};

class frmLinkedServerLogin : public PlinthForm {
 public:
  explicit frmLinkedServerLogin(RunContext& context);
  bool mbOk = false;

 private:
  void Form_Load() { mbOk = false; }
  void cmdOk_Click();
  void cmdCancel_Click() { Unload(); }
};

}  // namespace configinstaller
