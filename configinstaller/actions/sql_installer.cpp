#include "configinstaller/actions/sql_installer.h"

#include "configinstaller/actions/ado_cn_string.h"
#include "configinstaller/actions/error_dialog.h"
#include "configinstaller/actions/file_helpers.h"
#include "configinstaller/actions/mod_plinth.h"
#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/plinth_forms.h"
#include "configinstaller/actions/registry_values.h"
#include "configinstaller/actions/run_context.h"
#include "dataobjects/shared/mod_xml.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/com/variant.h"

namespace configinstaller {

namespace {

using platform::com::ComError;
using ConnectionPtr = std::shared_ptr<platform::db::Connection>;
namespace ui = platform::ui;

std::string InstallFolder(std::string_view sAppName) {
  return modRegistry::GetApplicationRegKey(dataobjects::contract::kPath, sAppName);
}

std::string RemoteLoginFailure(std::string_view login, std::string_view error) {
  return "The attempt to create the remote login for " + std::string(login) +
         " failed.  The error message was: \r\n\r\n" + std::string(error) +
         "\r\n\r\nFix the problem and use the 'Install/Upgrade Database' menu option to configure it later.";
}

int64_t FirstInteger(platform::db::Recordset& rs, std::string_view field) {
  return rs.Fields(field).GetValue().toInteger();
}

}  // namespace

std::string BracketName(std::string_view name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

std::string QuoteLiteralText(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

platform::xml::Document SQLInstaller::DatabaseUpdatesDoc(std::string_view sAppName) {
  int label = 100;
  return Procedure("SQLInstaller.DatabaseUpdatesDoc", label, [&] {
    const std::string path = InstallFolder(sAppName) + "DBUpdates.xml";
    label = 102;
    if (!modFile::FileExists(path)) RaisePlinthError("The file, " + path + " was not found!");
    label = 104;
    return dataobjects::modXML::CreateXMLDocFromFile(path);
  });
}

bool SQLInstaller::DatabaseExists(const ConnectionPtr& cn, std::string_view database) {
  try {
    cn->Execute("use " + BracketName(database));
    return true;
  } catch (...) {
    return false;
  }
}

int64_t SQLInstaller::MasterCompatibilityLevel(const ConnectionPtr& cn) {
  auto rs = cn->Execute("exec sp_helpdb master");
  return FirstInteger(*rs, "compatibility_level");
}

int32_t SQLInstaller::CurrentDBLevel(const ConnectionPtr& cn, std::string_view database) {
  int label = 100;
  return Procedure("SQLInstaller.CurrentDBLevel", label, [&]() -> int32_t {
    if (!DatabaseExists(cn, database))
      RaisePlinthError("The database " + std::string(database) +
                       " does not exist.  Create this database first, then try again.");
    label = 102;
    const int64_t level = MasterCompatibilityLevel(cn);
    label = 104;
    const char* test = level > 80 ? "if exists(select * from sys.objects where name='DBLevel') select 1 else select 0"
                                  : "if exists(select * from sysobjects where name='DBLevel') select 1 else select 0";
    if (cn->Execute(test)->Fields(0).GetValue().toInteger() == 0) return -1;
    label = 106;
    auto rs = cn->Execute("select max(LevelID) from DBLevel");
    if (rs->Eof()) return -1;
    const platform::db::Value max = rs->Fields(0).GetValue();
    if (max.isNull())
      RaisePlinthError("Could not determine latest database level.  You will have to manually run the upgrade "
                       "database scripts.");
    return static_cast<int32_t>(max.toInteger());
  });
}

bool SQLInstaller::LinkedServerExists(const ConnectionPtr& cn, std::string_view server) {
  int label = 100;
  return Procedure("SQLInstaller.LinkedServerExists", label, [&] {
    auto rs = cn->Execute("select count(*) TOTAL from master.dbo.sysservers where srvname='" +
                          QuoteLiteralText(server) + "'");
    return FirstInteger(*rs, "TOTAL") > 0;
  });
}

bool SQLInstaller::LinkedServerLoginExists(const ConnectionPtr& cn, std::string_view server, std::string_view login) {
  int label = 100;
  return Procedure("SQLInstaller.LinkedServerLoginExists", label, [&] {
    const std::string s = QuoteLiteralText(server), l = QuoteLiteralText(login);
    std::string sql;
    if (MasterCompatibilityLevel(cn) > 80) {
      sql = "select count(*) TOTAL from sys.servers servers "
            "inner join sys.linked_logins remotelogins on servers.server_id = remotelogins.server_id "
            "inner join sys.server_principals logins on remotelogins.local_principal_id = logins.principal_id "
            "where servers.name = '" + s + "' and logins.name = '" + l + "'";
    } else {
      sql = "select count(*) TOTAL from master.dbo.sysservers servers "
            "inner join master.dbo.sysxlogins remotelogins on servers.srvid = remotelogins.srvid "
            "inner join master.dbo.syslogins logins on remotelogins.sid = logins.sid "
            "where srvname = '" + s + "' and logins.name = '" + l + "'";
    }
    label = 102;
    return FirstInteger(*cn->Execute(sql), "TOTAL") > 0;
  });
}

namespace {

// Runs a system procedure of the server with its arguments as bound text parameters; false with the error's
// description on failure.
bool RunSystemProcedure(const ConnectionPtr& cn, const char* procedure,
                        std::initializer_list<std::pair<const char*, std::string_view>> arguments, std::string& sError) {
  try {
    platform::db::Command cmd(cn, procedure, platform::db::adCmdStoredProc);
    for (const auto& [name, value] : arguments)
      cmd.GetParameters().Append(cmd.CreateParameter(name, platform::db::adVarWChar, platform::db::adParamInput,
                                                     static_cast<int64_t>(std::max<size_t>(value.size(), 1)),
                                                     platform::db::Value(std::string(value))));
    cmd.Execute(nullptr, platform::db::adExecuteNoRecords);
    return true;
  } catch (...) {
    sError = platform::com::currentError().description();
    return false;
  }
}

}  // namespace

bool SQLInstaller::CreateLinkedServer(const ConnectionPtr& cn, std::string_view server, std::string_view product,
                                      std::string_view provider, std::string_view dataSource, std::string& sError) {
  return RunSystemProcedure(cn, "sp_addlinkedserver",
                            {{"@server", server}, {"@srvproduct", product}, {"@provider", provider},
                             {"@datasrc", dataSource}},
                            sError);
}

bool SQLInstaller::CreateLinkedServerLogin(const ConnectionPtr& cn, std::string_view server,
                                           std::string_view localLogin, std::string_view remoteLogin,
                                           std::string_view remotePassword, std::string& sError) {
  return RunSystemProcedure(cn, "sp_addlinkedsrvlogin",
                            {{"@rmtsrvname", server}, {"@useself", "false"}, {"@locallogin", localLogin},
                             {"@rmtuser", remoteLogin}, {"@rmtpassword", remotePassword}},
                            sError);
}

void SQLInstaller::ConfigureLinkedServer(const ConnectionPtr& cn, const platform::xml::Node& element,
                                         std::string_view sAppName) {
  int label = 100;
  Procedure("SQLInstaller.ConfigureLinkedServer", label, [&] {
    using dataobjects::modXML::GetNodeValue;
    const std::string server = GetNodeValue(element, "@server");
    const std::string product = GetNodeValue(element, "@srvproduct");
    const std::string provider = GetNodeValue(element, "@provider");
    const std::string dataSource = GetNodeValue(element, "@datasrc");
    label = 102;
    const std::string adminLogin = ADOCNString().ParseValueFromCNString(cn->ConnectionString(), "User ID");
    label = 104;
    if (LinkedServerExists(cn, server)) return;
    label = 106;
    frmLinkedServerLogin dialog(context_);
    std::string prompt = GetNodeValue(element, "Prompt");
    std::erase(prompt, '\t');
    dialog.SetText("lblMessage", prompt, "Caption");
    dialog.SetText("txtLocalSQLLogin", modPlinth::GetCNStringValue(sAppName, "User ID"));
    if (server == "RCASDBOR" || server == "SIDPERS") {
      dialog.SetText("Label1", server + " Login:", "Caption");
      dialog.SetText("Label2", server + " Password:", "Caption");
    }
    label = 108;
    dialog.ShowModal();
    if (!dialog.mbOk) return;
    const std::string localLogin = dialog.GetText("txtLocalSQLLogin");
    const std::string remoteLogin = dialog.GetText("txtRemoteLogin");
    std::string remotePassword = dialog.GetText("txtRemotePassword");
    dialog.SetText("txtRemotePassword", "");
    label = 110;
    std::string error;
    auto& boxes = context_.host.Boxes();
    if (!LinkedServerExists(cn, server) && !CreateLinkedServer(cn, server, product, provider, dataSource, error)) {
      boxes.show("The attempt to create the linked server for " + server + " failed.  The error message was: \r\n\r\n" +
                     error + "\r\n\r\nFix the problem and use the 'Install/Upgrade Database' menu option to configure "
                             "it later.",
                 "Error Creating Linked Server", ui::MB_OK | ui::MB_ICONSTOP);
      return;
    }
    label = 112;
    if (!LinkedServerLoginExists(cn, server, adminLogin) &&
        !CreateLinkedServerLogin(cn, server, adminLogin, remoteLogin, remotePassword, error)) {
      boxes.show(RemoteLoginFailure(adminLogin, error), "Plinth", ui::MB_OK);
      return;
    }
    label = 114;
    if (!CreateLinkedServerLogin(cn, server, localLogin, remoteLogin, remotePassword, error))
      boxes.show(RemoteLoginFailure(localLogin, error), "Plinth", ui::MB_OK);
  });
}

void SQLInstaller::moSQLBatch_Status(int32_t lSQL, int32_t lTotalSQL, const std::string&) {
  try {
    if (Status) Status(lSQL, lTotalSQL, msScriptText);
  } catch (...) {
    ComError error = platform::com::currentError();
    platform::com::chainSource(error, "SQLInstaller.moSQLBatch_Status", platform::com::kBlankSeparator, "100");
    modErr::ShowError(context_, error);
  }
}

void SQLInstaller::UpdateDatabase(std::string_view sAppName, std::string_view sCNString) {
  int label = 100;
  Procedure("SQLInstaller.UpdateDatabase", label, [&] {
    using dataobjects::modXML::GetNodeValue;
    const platform::xml::Document doc = DatabaseUpdatesDoc(sAppName);
    label = 102;
    auto cn = std::make_shared<platform::db::Connection>();
    cn->CommandTimeout = 0;
    cn->Open(sCNString);
    label = 104;
    const std::string database = GetNodeValue(doc, "DatabaseUpdates/Database/@Name");
    if (database.empty()) RaisePlinthError("The entry <Database Name=\"XXX\"> was not found in DBUpdates.xml!");
    label = 106;
    auto& boxes = context_.host.Boxes();
    while (!DatabaseExists(cn, database)) {
      if (boxes.show("You must first create the database " + database +
                         ".  Create this database now, then hit Ok to continue.",
                     "Create Database", ui::MB_OKCANCEL) == ui::IDCANCEL)
        return;
    }
    label = 108;
    const platform::xml::NodeList servers = doc.selectNodes("DatabaseUpdates/LinkedServer");
    for (size_t i = 0; i < servers.length(); ++i) ConfigureLinkedServer(cn, servers.item(i), sAppName);
    label = 110;
    const platform::xml::NodeList dependents = doc.selectNodes("DatabaseUpdates/DependentDatabase");
    for (size_t i = 0; i < dependents.length(); ++i) {
      const std::string name = GetNodeValue(dependents.item(i), "@Name");
      if (!DatabaseExists(cn, name)) {
        boxes.show(GetNodeValue(dependents.item(i), "@Message"), name + " not found!", ui::MB_OK | ui::MB_ICONSTOP);
        return;
      }
    }
    label = 112;
    const std::string runSql = GetNodeValue(doc, "DatabaseUpdates/RunSQL");
    if (!runSql.empty()) cn->Execute(runSql);
    label = 114;
    CurrentDBLevel(cn, database);
    label = 116;
    moSQLBatch = std::make_unique<SQLBatch>(boxes);
    moSQLBatch->Status = [this](int32_t lSQL, int32_t lTotalSQL, const std::string& sMsg) {
      moSQLBatch_Status(lSQL, lTotalSQL, sMsg);
    };
    const std::string folder = InstallFolder(sAppName);
    label = 118;
    const platform::xml::NodeList scripts = doc.selectNodes("//SQLScript");
    for (size_t i = 0; i < scripts.length(); ++i) {
      const platform::xml::Node script = scripts.item(i);
      label = 120;
      const int32_t level = CurrentDBLevel(cn, database);
      label = 122;
      if (platform::com::CLng(platform::com::Variant(GetNodeValue(script, "@DBLevel"))) > level) {
        msScriptText = GetNodeValue(script, ".");
        label = 124;
        if (!moSQLBatch->ExecuteBatchFile(sCNString, folder + GetNodeValue(script, "@Name"), 0)) return;
      }
    }
  });
}

frmSQLInstaller::frmSQLInstaller(RunContext& context) : PlinthForm(context, forms::kFrmSQLInstaller) {}

void frmSQLInstaller::InstallSQL(std::string_view sCN, std::string_view sAppName) {
  int label = 100;
  try {
    moSQLInstaller = std::make_unique<SQLInstaller>(context());
    moSQLInstaller->Status = [this](int32_t lStep, int32_t lTotalSteps, const std::string& sMessage) {
      moSQLInstaller_Status(lStep, lTotalSteps, sMessage);
    };
    label = 102;
    moSQLInstaller->UpdateDatabase(sAppName, sCN);
    label = 104;
    Unload();
  } catch (...) {
    ComError e = platform::com::currentError();
    platform::com::chainSource(e, "frmSQLInstaller.InstallSQL", platform::com::kBlankSeparator, std::to_string(label));
    Unload();
    throw e;
  }
}

void frmSQLInstaller::moSQLInstaller_Status(int32_t lStep, int32_t lTotalSteps, const std::string& sMessage) {
  try {
    if (GetText("lblStatus", "Caption") != sMessage) {
      SetText("lblStatus", sMessage, "Caption");
      context().host.TextShown(*this, "lblStatus", sMessage);
    }
    auto& bar = Control("pbProgressBar");
    bar.set_integer("Min", 0);
    bar.set_integer("Max", lTotalSteps);
    bar.set_integer("Position", lStep);
    SetText("lblPercentComplete", std::to_string(lStep) + " of " + std::to_string(lTotalSteps), "Caption");
    context().host.DoEvents();
  } catch (...) {
    ShowCurrentError("moSQLInstaller_Status", 100);
    Unload();
  }
}

frmLinkedServerLogin::frmLinkedServerLogin(RunContext& context) : PlinthForm(context, forms::kFrmLinkedServerLogin) {
  BindHandlers({{"cmdOk_Click", [this] { cmdOk_Click(); }}, {"cmdCancel_Click", [this] { cmdCancel_Click(); }}});
  Form_Load();
}

void frmLinkedServerLogin::cmdOk_Click() {
  mbOk = true;
  Unload();
}

namespace modPlinth {

void RunSQLInstaller(RunContext& context, std::string_view sAppName) {
  int label = 100;
  Procedure("modPlinth.RunSQLInstaller", label, [&] {
    {
      frmSQLAdminLogin login(context);
      login.SetText("txtServer", GetCNStringValue(sAppName, "Data Source"));
      label = 102;
      login.ShowModal();
    }
    label = 104;
    if (context.gsAdminCNString.empty()) return;
    frmSQLInstaller window(context);
    window.Show();
    label = 106;
    window.InstallSQL(context.gsAdminCNString, sAppName);
  });
}

}  // namespace modPlinth

}  // namespace configinstaller
