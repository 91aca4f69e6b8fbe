#include "configinstaller/actions/admin_user.h"

#include "configinstaller/actions/file_helpers.h"
#include "configinstaller/actions/mod_plinth.h"
#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/plinth_forms.h"
#include "configinstaller/actions/plinth_text.h"
#include "configinstaller/actions/registry_values.h"
#include "configinstaller/actions/run_context.h"
#include "dataobjects/shared/registry_contract.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"

namespace configinstaller {

namespace {

// The web platform's user database: the stored connection string of "UserServices", unscrambled.
std::shared_ptr<platform::db::Connection> OpenUserDatabase() {
  auto cn = std::make_shared<platform::db::Connection>();
  cn->Open(modCeasarEncryption::DecryptionFunction(
      modRegistry::GetApplicationRegKey(dataobjects::contract::kCnString, "UserServices")));
  return cn;
}

}  // namespace

frmCreateAdminUser::frmCreateAdminUser(RunContext& context) : PlinthForm(context, forms::kFrmCreateAdminUser) {
  BindHandlers({{"cmdCreateAdminAccount_Click", [this] { cmdCreateAdminAccount_Click(); }},
                {"cmdCancel_Click", [this] { cmdCancel_Click(); }}});
  Form_Load();
}

void frmCreateAdminUser::Form_Load() {
  try {
    std::string login = modSys::SysGetUserName();
    if (UpperAscii(login) == "SYSTEM") login = "Administrator";
    SetText("txtLogin", login);
    mbCancel = true;
  } catch (...) {
    ShowCurrentError("Form_Load", 100);
  }
}

void frmCreateAdminUser::cmdCreateAdminAccount_Click() {
  mbCancel = false;
  Unload();
}

void frmCreateAdminUser::cmdCancel_Click() {
  mbCancel = true;
  Unload();
}

namespace modPlinth {

void CheckAdminUser(RunContext& context) {
  int label = 100;
  Procedure("modPlinth.CheckAdminUser", label, [&] {
    const std::string query =
        "select count(*) COUNT_ADMIN from vessik.dbo.rudo_user rudo_user "
        "inner join vessik.dbo.rudo_user_role rudo_user_role on rudo_user.user_id = rudo_user_role.user_id "
        "where role = 'Admin' and Application = 'RUDOWeb' and user_password is null";
    label = 102;
    auto cn = OpenUserDatabase();
    auto rs = cn->Execute(query);
    label = 104;
    const int64_t admins = rs->Fields("COUNT_ADMIN").GetValue().toInteger();
    cn->Close();
    if (admins == 0) CreateAdminUser(context, "");
  });
}

void CreateAdminUser(RunContext& context, std::string_view sLogin) {
  int label = 100;
  Procedure("modPlinth.CreateAdminUser", label, [&] {
    frmCreateAdminUser dialog(context);
    try {
      if (!sLogin.empty()) dialog.SetText("txtLogin", sLogin);
      label = 102;
      dialog.ShowModal();
      if (!dialog.mbCancel) {
        label = 104;
        auto cn = OpenUserDatabase();
        label = 106;
        // The login travels as the procedure's bound parameter, exactly as typed.
        platform::db::Command cmd(cn, "vessikwebservices.dbo.usp_CreateAdminUser", platform::db::adCmdStoredProc);
        const std::string login = dialog.GetText("txtLogin");
        cmd.GetParameters().Append(cmd.CreateParameter("@Login", platform::db::adVarWChar, platform::db::adParamInput,
                                                       static_cast<int64_t>(std::max<size_t>(login.size(), 1)),
                                                       platform::db::Value(login)));
        cmd.Execute(nullptr, platform::db::adExecuteNoRecords);
        cn->Close();
      }
      label = 108;
      dialog.Unload();
    } catch (...) {
      dialog.Unload();
      throw;
    }
  });
}

}  // namespace modPlinth

}  // namespace configinstaller
