#include "platform/ui/forms/property_setter.h"

#include "platform/text/ansi_case.h"

namespace platform::ui::forms {

std::vector<std::string> SetterEvents(const Component& c, std::string_view property, const std::string& before,
                                      const std::string& after) {
  if (before == after) return {};
  auto named = [&](const char* name) { return platform::text::AnsiSameText(property, name); };
  if (c.is("TCheckBox") || c.is("TRzCheckBox")) {
    if (named("Checked") || named("State")) return {"OnClick"};
  } else if (c.is("TRadioButton") || c.is("TRzRadioButton")) {
    if (named("Checked") && after == "True") return {"OnClick"};
  } else if (c.is("TEdit") || c.is("TMaskEdit")) {
    if (named("Text")) return {"OnChange"};
  } else if (c.is("TMemo") || c.is("TRichEdit")) {
    if (named("Lines")) return {"OnChange"};
  } else if (c.is("TTrackBar")) {
    if (named("Position")) return {"OnChange"};
  } else if (c.is("TDirectoryListBox")) {
    if (named("Directory")) return {"OnChange"};
  } else if (c.is("TDriveComboBox")) {
    if (named("Drive")) return {"OnChange"};
  }
  return {};
}

void SetAsSetter(Component& c, std::string_view property, std::string_view text) {
  const std::string before = c.get(property).value_or("");
  c.set(property, text);
  const std::string after = c.get(property).value_or("");
  for (const std::string& event : SetterEvents(c, property, before, after)) c.fire(event);
}

}  // namespace platform::ui::forms
