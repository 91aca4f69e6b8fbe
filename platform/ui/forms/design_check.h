// What the dialog host would refuse or skip in a wizard design, for the tools that build setups (dfm tobinary,
// dialog_model): a class it does not register, with the class to use where it has one of that kind, and
// properties that the design's classes do not have or values of the wrong kind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/forms/form_object.h"

namespace platform::ui::forms {

// The problems of a design, each a line naming its component; empty when the dialog host takes it as it is.
std::vector<std::string> check_dialog_design(const FormObject& root);

// The class of the dialog host that stands for an unregistered one ("TCheckBox": "TRzCheckBox"), or "".
std::string dialog_class_for(std::string_view unregistered);

}  // namespace platform::ui::forms
