// The status window frmPlinth and modPlinth.SetStatus: the small window in which an action shows what it is
// doing. Made and shown by the first status text of a run; the entry unloads it at the end of every run.
#pragma once

#include <string_view>

#include <memory>

#include "configinstaller/actions/plinth_form.h"
#include "configinstaller/services/iis_configurator.h"
#include "configinstaller/services/mts_configurator.h"

namespace configinstaller {

class frmPlinth : public PlinthForm {
 public:
  explicit frmPlinth(RunContext& context);
  void SetCaption(std::string_view sCaption);
  void SetStatusText(std::string_view sStatus);
  // The COM+ configurator of the run, made on first use; its events show in this window and its prompts are
  // answered by the package identity and role dialogs. A caller holds the reference while the configurator
  // runs: the window may be closed meanwhile (its close arrives in the status text's message processing).
  std::shared_ptr<MTSConfigurator2000> MTSConfig();
  // The IIS configurator of the run, made on first use; its status texts show in this window.
  std::shared_ptr<IISConfigurator> IISConfig();

 private:
  // Form_Unload: the configurators stop reaching this window and are released; one that a caller still holds
  // runs on to the end of its call without a window.
  void OnUnload() override;
  void moMTSConfig_Status(const std::string& sMsg);
  void moMTSConfig_PromptForLogin(std::string& sLogin, std::string& sPassword, const std::string& sMessage);
  void moMTSConfig_PromptForNTGroupOrUser(std::string& sGroupOrUserName, const std::string& sMessage);

  std::shared_ptr<MTSConfigurator2000> moMTSConfig;
  std::shared_ptr<IISConfigurator> moIISConfig;
};

// The package identity dialog and the role dialog; they read and write the kept prompt answers.
class frmConfigureMTSPackage : public PlinthForm {
 public:
  explicit frmConfigureMTSPackage(RunContext& context);

 private:
  void Form_Load();
  void cmdOk_Click();
};

class frmConfigureMTSRole : public PlinthForm {
 public:
  explicit frmConfigureMTSRole(RunContext& context);

 private:
  void Form_Load();
  void cmdOk_Click();
};

namespace modPlinth {
// Shows the status window when it is not visible (the caption of that first call stays for the run), puts
// sStatus into its label and processes pending window messages.
void SetStatus(RunContext& context, std::string_view sStatus, std::string_view sCaption);
// The status window object, made (not shown) when there is none or the last one was unloaded.
frmPlinth& StatusWindow(RunContext& context);
// Unloads the status window; nothing happens when it was never made.
void CloseStatusWindow(RunContext& context);
}  // namespace modPlinth

}  // namespace configinstaller
