// The status window frmPlinth and modPlinth.SetStatus: the small window in which an action shows what it is
// doing. Made and shown by the first status text of a run; the entry unloads it at the end of every run.
#pragma once

#include <string_view>

#include "configinstaller/actions/plinth_form.h"

namespace configinstaller {

class frmPlinth : public PlinthForm {
 public:
  explicit frmPlinth(RunContext& context);
  void SetCaption(std::string_view sCaption);
  void SetStatusText(std::string_view sStatus);

 private:
  void OnUnload() override;  // Form_Unload: releases the configurators (none are held yet)
};

namespace modPlinth {
// Shows the status window when it is not visible (the caption of that first call stays for the run), puts
// sStatus into its label and processes pending window messages.
void SetStatus(RunContext& context, std::string_view sStatus, std::string_view sCaption);
// Unloads the status window; nothing happens when it was never made.
void CloseStatusWindow(RunContext& context);
}  // namespace modPlinth

}  // namespace configinstaller
