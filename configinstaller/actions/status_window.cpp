#include "configinstaller/actions/status_window.h"

#include "configinstaller/actions/plinth_error.h"
#include "configinstaller/actions/plinth_forms.h"
#include "configinstaller/actions/run_context.h"

namespace configinstaller {

frmPlinth::frmPlinth(RunContext& context) : PlinthForm(context, forms::kFrmPlinth) {}

void frmPlinth::SetCaption(std::string_view sCaption) {
  int label = 100;
  Procedure("frmPlinth.SetCaption", label, [&] { PlinthForm::SetCaption(sCaption); });
}

void frmPlinth::SetStatusText(std::string_view sStatus) { SetText("lblStatus", sStatus, "Caption"); }

void frmPlinth::OnUnload() {}

RunContext::RunContext(FormHost& h) : host(h) {}
RunContext::~RunContext() = default;

namespace modPlinth {

void SetStatus(RunContext& context, std::string_view sStatus, std::string_view sCaption) {
  int label = 100;
  Procedure("modPlinth.SetStatus", label, [&] {
    if (!context.statusWindow || context.statusWindow->Unloaded())
      context.statusWindow = std::make_unique<frmPlinth>(context);
    frmPlinth& window = *context.statusWindow;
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

void CloseStatusWindow(RunContext& context) {
  if (!context.statusWindow) return;
  context.statusWindow->Unload();
  context.statusWindow.reset();
}

}  // namespace modPlinth

}  // namespace configinstaller
