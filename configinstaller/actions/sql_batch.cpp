#include "configinstaller/actions/sql_batch.h"

#include "configinstaller/actions/ado_cn_string.h"
#include "configinstaller/actions/error_dialog.h"
#include "configinstaller/actions/file_helpers.h"
#include "configinstaller/actions/mod_plinth.h"
#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/plinth_text.h"
#include "configinstaller/actions/plinth_forms.h"
#include "configinstaller/actions/run_context.h"
#include "dataobjects/shared/mod_file.h"
#include "platform/db/connection.h"

namespace configinstaller {

namespace {

using platform::com::ComError;

bool IsGo(std::string_view text, size_t at) {
  return at + 2 <= text.size() && (text[at] == 'g' || text[at] == 'G') && (text[at + 1] == 'o' || text[at + 1] == 'O');
}

}  // namespace

std::vector<std::string_view> SplitSQLBatches(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0, at = 0;
  for (;;) {
    size_t crlf = text.find("\r\n", at);
    if (crlf == std::string_view::npos) break;
    if (IsGo(text, crlf + 2) && text.compare(crlf + 4, 2, "\r\n") == 0) {
      pieces.push_back(text.substr(start, crlf - start));
      start = at = crlf + 6;
    } else {
      at = crlf + 2;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string_view TrimBatch(std::string_view piece) {
  size_t b = piece.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = piece.find_last_not_of(' ');
  return piece.substr(b, e - b + 1);
}

bool SQLBatch::ExecuteBatchFile(std::string_view sCNString, std::string_view sFileName, int32_t lCommandTimeout) {
  int label = 100;
  return Procedure("SQLBatch.ExecuteBatchFile", label, [&] {
    RaiseStatus(1, 1, "Parsing batch file...");
    label = 102;
    const std::string text = dataobjects::modFile::ReadTextFile(sFileName, true);
    label = 104;
    const std::vector<std::string_view> pieces = SplitSQLBatches(text);
    label = 106;
    platform::db::Connection cn;
    cn.CommandTimeout = lCommandTimeout;
    cn.Open(sCNString);
    label = 108;
    const int32_t last = static_cast<int32_t>(pieces.size()) - 1;
    const std::string name = modFile::ParseFileName(sFileName);
    for (int32_t i = 0; i <= last; ++i) {
      const std::string_view batch = TrimBatch(pieces[static_cast<size_t>(i)]);
      if (batch.empty()) continue;
      // Two steps per piece; after a failed step that the user lets go on, the next step follows.
      for (int step = 0; step < 2; ++step) {
        try {
          if (step == 0) {
            RaiseStatus(i, last,
                        "Running SQL Batch " + name + ": " + std::to_string(i) + " of " + std::to_string(last) + "...");
          } else {
            cn.Execute(batch);
          }
        } catch (...) {
          const ComError e = platform::com::currentError();
          const std::string message = "An error occurred while executing the sql batch file, " +
                                      std::string(sFileName) + "\r\nError: " + e.description() + "\r\nSQL: \r\n" +
                                      std::string(batch) + "\r\n\r\nDo you want to continue?";
          if (boxes_.show(message, "Continue?", platform::ui::MB_YESNO) != platform::ui::IDYES) {
            cn.Close();
            return false;
          }
        }
      }
    }
    return true;
  });
}

frmRunSQLBatch::frmRunSQLBatch(RunContext& context) : PlinthForm(context, forms::kFrmRunSQLBatch) {}

void frmRunSQLBatch::RunBatch(std::string_view sCN, std::string_view sFile) {
  int label = 100;
  try {
    moSQLBatch = std::make_unique<SQLBatch>(context().host.Boxes());
    moSQLBatch->Status = [this](int32_t lSQL, int32_t lTotalSQL, const std::string& sMsg) {
      moSQLBatch_Status(lSQL, lTotalSQL, sMsg);
    };
    label = 102;
    moSQLBatch->ExecuteBatchFile(sCN, sFile, 0);
    label = 104;
    Unload();
  } catch (...) {
    ComError e = platform::com::currentError();
    platform::com::chainSource(e, "frmRunSQLBatch.RunBatch", platform::com::kBlankSeparator, std::to_string(label));
    Unload();
    throw e;
  }
}

void frmRunSQLBatch::moSQLBatch_Status(int32_t lSQL, int32_t lTotalSQL, const std::string& sMsg) {
  try {
    SetText("lblStatus", sMsg, "Caption");
    auto& bar = Control("pbProgressBar");
    bar.set_integer("Min", 0);
    bar.set_integer("Max", lTotalSQL);
    bar.set_integer("Position", lSQL);
    SetText("lblPercentComplete", std::to_string(lSQL) + " of " + std::to_string(lTotalSQL), "Caption");
    context().host.DoEvents();
  } catch (...) {
    ShowCurrentError("moSQLBatch_Status", 100);
  }
}

frmSQLAdminLogin::frmSQLAdminLogin(RunContext& context) : PlinthForm(context, forms::kFrmSQLAdminLogin) {
  BindHandlers({{"optAuthenticationTypeNT_Click", [this] { optAuthenticationTypeNT_Click(); }},
                {"optAuthenticationTypeSQL_Click", [this] { optAuthenticationTypeSQL_Click(); }},
                {"cmdContinue_Click", [this] { cmdContinue_Click(); }},
                {"cmdCancel_Click", [this] { cmdCancel_Click(); }}});
  Form_Load();
}

void frmSQLAdminLogin::Form_Load() {
  try {
    if (UpperAscii(modSys::SysGetUserName()) == "SYSTEM") Control("optAuthenticationTypeNT").set_boolean("Enabled", false);
  } catch (...) {
    ShowCurrentError("Form_Load", 100);
  }
}

void frmSQLAdminLogin::optAuthenticationTypeNT_Click() {
  Control("txtLogin").set_boolean("Enabled", false);
  Control("txtPassword").set_boolean("Enabled", false);
}

void frmSQLAdminLogin::optAuthenticationTypeSQL_Click() {
  Control("txtLogin").set_boolean("Enabled", true);
  Control("txtPassword").set_boolean("Enabled", true);
}

void frmSQLAdminLogin::cmdContinue_Click() {
  ADOCNString cn;
  cn.ConnectionType = ADOCNString::kSqlServer;
  cn.Server = GetText("txtServer");
  if (Control("optAuthenticationTypeNT").boolean("Checked")) {
    cn.AuthenticationType = ADOCNString::kIntegrated;
  } else {
    cn.AuthenticationType = 0;
    cn.LoginID = GetText("txtLogin");
    cn.Password = GetText("txtPassword");
  }
  const std::string text = cn.ConnectionString();
  platform::db::Connection test;
  test.Open(text);
  test.Close();
  context().gsAdminCNString = text;
  Unload();
}

void frmSQLAdminLogin::cmdCancel_Click() {
  if (context().host.Boxes().show("Are you sure you want to cancel this SQL Batch?", "Confirm Cancel",
                                  platform::ui::MB_YESNO) == platform::ui::IDYES)
    Unload();
}

namespace modPlinth {

void RunSQLBatch(RunContext& context, std::string_view sFileName) {
  int label = 100;
  Procedure("modPlinth.RunSQLBatch", label, [&] {
    {
      frmSQLAdminLogin login(context);
      login.ShowModal();
    }
    label = 102;
    if (context.gsAdminCNString.empty()) return;
    frmRunSQLBatch window(context);
    window.Show();
    label = 104;
    window.RunBatch(context.gsAdminCNString, sFileName);
  });
}

}  // namespace modPlinth

}  // namespace configinstaller
