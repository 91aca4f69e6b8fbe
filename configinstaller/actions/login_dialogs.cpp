#include "configinstaller/actions/login_dialogs.h"

#include <memory>

#include "configinstaller/actions/ado_cn_string.h"
#include "configinstaller/actions/mod_plinth.h"
#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/plinth_text.h"
#include "configinstaller/actions/plinth_forms.h"
#include "configinstaller/actions/registry_values.h"
#include "configinstaller/actions/run_context.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/db/connection.h"

namespace configinstaller {

namespace {

using platform::ui::MB_ICONERROR;
using platform::ui::MB_OK;


// The stored string without its "Initial Catalog" parts, each remaining part followed by ";".
std::string WithoutInitialCatalog(std::string_view stored) {
  std::string test;
  for (const auto& part : SplitConnectionStringParts(stored))
    if (UpperAscii(part).find("INITIAL CATALOG") == std::string::npos) test += part + ";";
  return test;
}

}  // namespace

void ShowConnectionTest(RunContext& context, const std::string& cnString) {
  std::string error;
  if (modPlinth::TestConnection(cnString, error)) {
    context.host.Boxes().show("Connected successfully!", "Connection Test", MB_OK);
  } else {
    context.host.Boxes().show("Connection Failed!\r\nAdditional Information: " + error +
                                  "\r\nIf you wish to continue with the install, hit ok, then reconfigure the "
                                  "database login after the installation.",
                              "Connection Test", MB_OK | MB_ICONERROR);
  }
}

frmSetDBLogin::frmSetDBLogin(RunContext& context) : PlinthForm(context, forms::kFrmSetDBLogin) {
  BindHandlers({{"cmdTest_Click", [this] { cmdTest_Click(); }}, {"cmdOk_Click", [this] { cmdOk_Click(); }}});
  Form_Load();
}

void frmSetDBLogin::Form_Load() {
  try {
    SetText("txtServer", context().gsServer);
    SetText("txtLogin", context().gsLogin);
    SetText("txtPassword", context().gsPassword);
  } catch (...) {
    ShowCurrentError("Form_Load", 100);
  }
}

std::string frmSetDBLogin::CNString(bool bIncludeDatabase) const {
  int label = 100;
  return Procedure("frmSetDBLogin.CNString", label, [&] {
    ADOCNString cn;
    cn.AuthenticationType = 0;
    cn.ConnectionType = ADOCNString::kSqlServer;
    if (bIncludeDatabase) cn.Database = context().gsDatabase;
    cn.LoginID = GetText("txtLogin");
    cn.Password = GetText("txtPassword");
    cn.Server = GetText("txtServer");
    return cn.ConnectionString();
  });
}

void frmSetDBLogin::cmdTest_Click() { ShowConnectionTest(context(), CNString(false)); }

void frmSetDBLogin::cmdOk_Click() {
  int label = 100;
  Procedure("frmSetDBLogin.cmdOk_Click", label, [&] {
    modRegistry::SetApplicationRegKey(dataobjects::contract::kCnString,
                                      modCeasarEncryption::EncryptionFunction(CNString(true)), context().gsAppName);
    label = 102;
    Unload();
  });
}

frmSetOracleDBlogin::frmSetOracleDBlogin(RunContext& context) : PlinthForm(context, forms::kFrmSetOracleDBlogin) {
  BindHandlers({{"cmdTest_Click", [this] { cmdTest_Click(); }}, {"cmdOk_Click", [this] { cmdOk_Click(); }}});
  Form_Load();
}

void frmSetOracleDBlogin::Form_Load() {
  try {
    SetText("txtServer", context().gsServer);
    SetText("txtLogin", context().gsLogin);
    SetText("txtPassword", context().gsPassword);
  } catch (...) {
    ShowCurrentError("Form_Load", 100);
  }
}

std::string frmSetOracleDBlogin::CNString(bool) const {
  int label = 100;
  return Procedure("frmSetOracleDBlogin.CNString", label, [&] {
    ADOCNString cn;
    cn.ConnectionType = ADOCNString::kOracle;
    cn.LoginID = GetText("txtLogin");
    cn.Password = GetText("txtPassword");
    cn.Server = GetText("txtServer");
    return cn.ConnectionString();
  });
}

void frmSetOracleDBlogin::cmdTest_Click() { ShowConnectionTest(context(), CNString(false)); }

void frmSetOracleDBlogin::cmdOk_Click() {
  int label = 100;
  Procedure("frmSetOracleDBlogin.cmdOk_Click", label, [&] {
    modRegistry::SetApplicationRegKey(dataobjects::contract::kCnString, CNString(true), context().gsAppName);
    label = 102;
    Unload();
  });
}

namespace modPlinth {

bool TestConnection(std::string_view sCNString, std::string& sError) {
  try {
    platform::db::Connection cn;
    cn.Open(sCNString);
    cn.Close();
    return true;
  } catch (...) {
    sError = platform::com::currentError().description();
    return false;
  }
}

std::string GetCNStringValue(std::string_view sAppName, std::string_view sValueType) {
  int label = 100;
  return Procedure("modPlinth.GetCNStringValue", label, [&] {
    const std::string stored = modRegistry::GetApplicationRegKey(dataobjects::contract::kCnString, sAppName);
    label = 102;
    const std::string plain = modCeasarEncryption::DecryptionFunction(stored);
    label = 104;
    return ADOCNString().ParseValueFromCNString(plain, sValueType, sAppName);
  });
}

void SQLLogin(RunContext& context) {
  int label = 100;
  Procedure("modPlinth.SQLLogin", label, [&] {
    auto dialog = std::make_unique<frmSetDBLogin>(context);
    label = 102;
    dialog->SetText("txtLogin", GetCNStringValue(context.gsAppName, "User ID"));
    dialog->SetText("txtPassword", GetCNStringValue(context.gsAppName, "Password"));
    dialog->SetText("txtServer", GetCNStringValue(context.gsAppName, "Data Source"));
    label = 104;
    dialog->ShowModal();
  });
}

void CNString(RunContext& context) {
  int label = 100;
  Procedure("modPlinth.CNString", label, [&] {
    const std::string stored = modCeasarEncryption::DecryptionFunction(
        modRegistry::GetApplicationRegKey(dataobjects::contract::kCnString, context.gsAppName));
    label = 102;
    if (!stored.empty() && UpperAscii(stored).find("PROVIDER=") != std::string::npos) {
      std::string error;
      if (TestConnection(WithoutInitialCatalog(stored), error)) return;
    }
    label = 104;
    frmSetDBLogin dialog(context);
    dialog.ShowModal();
  });
}

void CNStringOracle(RunContext& context) {
  int label = 100;
  Procedure("modPlinth.CNStringOracle", label, [&] {
    const std::string stored =
        modRegistry::GetApplicationRegKey(dataobjects::contract::kCnString, context.gsAppName);
    label = 102;
    if (!stored.empty()) {
      std::string error;
      if (TestConnection(WithoutInitialCatalog(stored), error)) return;
    }
    label = 104;
    frmSetOracleDBlogin dialog(context);
    dialog.ShowModal();
  });
}

}  // namespace modPlinth

}  // namespace configinstaller
