#include "configinstaller/actions/status_window.h"

#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/plinth_text.h"
#include "configinstaller/actions/plinth_forms.h"
#include "configinstaller/actions/run_context.h"

namespace configinstaller {

frmPlinth::frmPlinth(RunContext& context) : PlinthForm(context, forms::kFrmPlinth) {}

void frmPlinth::SetCaption(std::string_view sCaption) {
  int label = 100;
  Procedure("frmPlinth.SetCaption", label, [&] { PlinthForm::SetCaption(sCaption); });
}

void frmPlinth::SetStatusText(std::string_view sStatus) { SetText("lblStatus", sStatus, "Caption"); }

void frmPlinth::OnUnload() {
  // Events of a configurator that runs on reach no handler of this window any more.
  if (moMTSConfig) {
    moMTSConfig->Status = nullptr;
    moMTSConfig->PromptForLogin = nullptr;
    moMTSConfig->PromptForNTGroupOrUser = nullptr;
  }
  if (moIISConfig) moIISConfig->Status = nullptr;
  moMTSConfig.reset();
  moIISConfig.reset();
}

std::shared_ptr<IISConfigurator> frmPlinth::IISConfig() {
  if (!moIISConfig) {
    moIISConfig = std::make_shared<IISConfigurator>();
    moIISConfig->Status = [this](const std::string& s) { moMTSConfig_Status(s); };
  }
  return moIISConfig;
}

std::shared_ptr<MTSConfigurator2000> frmPlinth::MTSConfig() {
  if (!moMTSConfig) {
    moMTSConfig = std::make_shared<MTSConfigurator2000>();
    moMTSConfig->Status = [this](const std::string& s) { moMTSConfig_Status(s); };
    moMTSConfig->PromptForLogin = [this](std::string& l, std::string& p, const std::string& m) {
      moMTSConfig_PromptForLogin(l, p, m);
    };
    moMTSConfig->PromptForNTGroupOrUser = [this](std::string& g, const std::string& m) {
      moMTSConfig_PromptForNTGroupOrUser(g, m);
    };
  }
  return moMTSConfig;
}

void frmPlinth::moMTSConfig_Status(const std::string& sMsg) {
  try {
    modPlinth::SetStatus(context(), sMsg, "");
  } catch (...) {
    ShowCurrentError("moMTSConfig_Status", 100);
  }
}

void frmPlinth::moMTSConfig_PromptForLogin(std::string& sLogin, std::string& sPassword, const std::string& sMessage) {
  try {
    RunContext& c = context();
    // Asked once per run: later packages get the first answer.
    if (c.gsPackageLogin.empty()) {
      c.gsPackageLogin = sLogin;
      c.gsPackagePassword = sPassword;
      c.gsPromptMessage = sMessage;
      frmConfigureMTSPackage dialog(c);
      dialog.ShowModal();
    }
    sLogin = c.gsPackageLogin;
    sPassword = c.gsPackagePassword;
  } catch (...) {
    ShowCurrentError("moMTSConfig_PromptForLogin", 100);
  }
}

void frmPlinth::moMTSConfig_PromptForNTGroupOrUser(std::string& sGroupOrUserName, const std::string& sMessage) {
  try {
    RunContext& c = context();
    if (c.gsRoleGroupOrUser.empty()) {
      c.gsRoleGroupOrUser = sGroupOrUserName;
      c.gsPromptMessage = sMessage;
      frmConfigureMTSRole dialog(c);
      dialog.ShowModal();
    }
    sGroupOrUserName = c.gsRoleGroupOrUser;
  } catch (...) {
    ShowCurrentError("moMTSConfig_PromptForNTGroupOrUser", 100);
  }
}

frmConfigureMTSPackage::frmConfigureMTSPackage(RunContext& context)
    : PlinthForm(context, forms::kFrmConfigureMTSPackage) {
  BindHandlers({{"cmdOk_Click", [this] { cmdOk_Click(); }}});
  Form_Load();
}

void frmConfigureMTSPackage::Form_Load() {
  try {
    SetText("txtLogin", context().gsPackageLogin);
    SetText("txtPassword", context().gsPackagePassword);
    if (!context().gsPromptMessage.empty()) SetText("lblMessage", context().gsPromptMessage, "Caption");
  } catch (...) {
    ShowCurrentError("Form_Load", 100);
  }
}

void frmConfigureMTSPackage::cmdOk_Click() {
  auto& boxes = context().host.Boxes();
  const std::string password = GetText("txtPassword");
  if (GetText("txtPasswordConfirm") != password) {
    boxes.show("Passwords don't match.  Please re-enter.", "Confirm Password.",
               platform::ui::MB_OK | platform::ui::MB_ICONSTOP);
    return;
  }
  const std::string login = GetText("txtLogin");
  const size_t slash = login.find('\\');
  if (slash == std::string::npos || slash == 0) {
    boxes.show("The format for login should be Domain\\Login.  Please add the domain name!", "Invalid Login",
               platform::ui::MB_OK | platform::ui::MB_ICONSTOP);
    return;
  }
  const size_t second = login.find('\\', slash + 1);
  context().gsPackageLogin = UpperAscii(login.substr(0, slash)) + "\\" +
                             login.substr(slash + 1, second == std::string::npos ? std::string::npos : second - slash - 1);
  context().gsPackagePassword = password;
  SetText("txtPassword", "");
  SetText("txtPasswordConfirm", "");
  Unload();
}

frmConfigureMTSRole::frmConfigureMTSRole(RunContext& context) : PlinthForm(context, forms::kFrmConfigureMTSRole) {
  BindHandlers({{"cmdOk_Click", [this] { cmdOk_Click(); }}});
  Form_Load();
}

void frmConfigureMTSRole::Form_Load() {
  try {
    SetText("txtGroup", context().gsRoleGroupOrUser);
    if (!context().gsPromptMessage.empty()) SetText("lblMessage", context().gsPromptMessage, "Caption");
  } catch (...) {
    ShowCurrentError("Form_Load", 100);
  }
}

void frmConfigureMTSRole::cmdOk_Click() {
  context().gsRoleGroupOrUser = GetText("txtGroup");
  Unload();
}

RunContext::RunContext(FormHost& h) : host(h) {}
RunContext::~RunContext() = default;

namespace modPlinth {

void SetStatus(RunContext& context, std::string_view sStatus, std::string_view sCaption) {
  int label = 100;
  Procedure("modPlinth.SetStatus", label, [&] {
    frmPlinth& window = StatusWindow(context);
    label = 102;
    window.SetStatusText(sStatus);
    label = 104;
    if (!window.Visible()) {
      if (!sCaption.empty()) window.SetCaption(sCaption);
      label = 106;
      window.Show();
    } else {
      context.host.TextShown(window, "lblStatus", sStatus);
    }
    label = 108;
    context.host.DoEvents();
  });
}

frmPlinth& StatusWindow(RunContext& context) {
  // Only an unloaded window is replaced, and nothing of an unloaded window runs any more: its configurators'
  // events were cut off at the unload.
  if (!context.statusWindow || context.statusWindow->Unloaded())
    context.statusWindow = std::make_unique<frmPlinth>(context);
  return *context.statusWindow;
}

void CloseStatusWindow(RunContext& context) {
  if (!context.statusWindow) return;
  context.statusWindow->Unload();
  context.statusWindow.reset();
}

}  // namespace modPlinth

}  // namespace configinstaller
