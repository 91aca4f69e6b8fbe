// The error dialog frmError and modErr.ShowError: where every error that reaches a top-level handler of Plinth
// ends. The dialog shows number, source and description, copies a five-line report to the clipboard on request
// and lays its controls out again when its window is resized (in twips, as designed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "configinstaller/actions/plinth_form.h"
#include "platform/com/error.h"

namespace configinstaller {

// The controls frmError moves on a resize, in twips.
struct ErrorDialogLayout {
  int lblSourceLeft = 1092, lblSourceWidth = 6468;
  int txtDescriptionLeft = 1092, txtDescriptionTop = 1008, txtDescriptionWidth = 6435, txtDescriptionHeight = 1080;
  int cmdCopyLeft = 1092, cmdCopyTop = 2184, cmdCopyWidth = 2475;
  int cmdOkLeft = 5040, cmdOkTop = 2184, cmdOkWidth = 2475, cmdOkHeight = 300;
};

// Form_Resize's nine steps for a window of outer size W x H twips. A step that would set a negative width or
// height stops there: the earlier steps stay applied and the step's number (1 to 9) is returned; 0 when all
// nine were applied.
int ResizeErrorDialog(ErrorDialogLayout& layout, int W, int H);

// "Error in application: <folder>\<name>", "Version: <major>.<minor>", "Number: ", "Source: ", "Description: ",
// each line ended by CR LF.
std::string ErrorReportText(std::string_view programFolder, std::string_view programName, int major, int minor,
                            std::string_view number, std::string_view source, std::string_view description);

class frmError : public PlinthForm {
 public:
  explicit frmError(RunContext& context);
  // Fills the dialog and shows it modally; returns when it is closed.
  void HandleError(int32_t lNumber, std::string_view sSource, std::string_view sDescription);

  // The window's outer size changed (in pixels, from the model); runs Form_Resize.
  void Form_Resize();
  const ErrorDialogLayout& layout() const { return layout_; }

 private:
  void Form_Load();
  void cmdOk_Click();
  void cmdCopyToClipboard_Click();
  void ApplyLayout();

  ErrorDialogLayout layout_;
};

namespace modErr {
// Shows `error` in a new frmError and waits until it is closed. Failures of the dialog are raised to the
// caller with the source "*frmError.HandleError Line #: N".
void ShowError(RunContext& context, const platform::com::ComError& error);
}  // namespace modErr

}  // namespace configinstaller
