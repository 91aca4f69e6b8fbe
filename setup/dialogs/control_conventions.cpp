#include "setup/dialogs/control_conventions.h"

#include "platform/text/ansi_case.h"

namespace setup {

std::string BoundVariableName(const platform::ui::forms::Component& control) {
  return platform::text::AnsiUpperCase(control.hint());
}

bool IsInfoTextControl(const platform::ui::forms::Component& control) {
  return control.is("TStaticText") || control.is("TGlowLabel");
}

}  // namespace setup
