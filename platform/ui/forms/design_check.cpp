#include "platform/ui/forms/design_check.h"

#include "platform/ui/forms/control_classes.h"
#include "platform/ui/forms/form_loader.h"

namespace platform::ui::forms {

std::string dialog_class_for(std::string_view unregistered) {
  // The host registers one class of each kind, often a library's variant of the standard one: the check box
  // and the radio button are Raize's (TRzCheckBox), so the kind is the name without its leading T.
  if (unregistered.size() < 2 || unregistered.front() != 'T') return {};
  const std::string_view kind = unregistered.substr(1);
  for (const std::string& name : dialog_host_classes()) {
    if (name.size() > kind.size() && std::string_view(name).ends_with(kind)) return name;
  }
  return {};
}

std::vector<std::string> check_dialog_design(const FormObject& root) {
  LoadOptions options;
  options.allowed_classes = &dialog_host_classes();
  try {
    return load_form(root, options).warnings;
  } catch (const UnknownClassError& e) {
    const std::string instead = dialog_class_for(e.class_name());
    return {std::string(e.what()) + ": the wizard has no class " + e.class_name() +
            (instead.empty() ? std::string(" (platform/ui/forms/README.md lists the classes it has)")
                             : "; use " + instead)};
  }
}

}  // namespace platform::ui::forms
