// Setting a published property by name as the class library's own setter does it: besides the new value, the
// events that setter raises (a check box's Checked clicks it, an edit's Text changes it). Plain `Component::set`
// raises none; the property interface of a designer (display conditions, for one) goes through here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/forms/component.h"

namespace platform::ui::forms {

// The events the class's setter of `property` raises when the value changes from `before` to `after` (texts
// as the model gives them), in order; none when the value stayed.
//   TCheckBox, TRzCheckBox: Checked or State -> OnClick
//   TRadioButton, TRzRadioButton: Checked becoming True -> OnClick (clearing one raises nothing)
//   TEdit, TMaskEdit: Text -> OnChange; TMemo, TRichEdit: Lines -> OnChange
//   TTrackBar: Position -> OnChange; TDirectoryListBox: Directory -> OnChange; TDriveComboBox: Drive -> OnChange
std::vector<std::string> SetterEvents(const Component& c, std::string_view property, const std::string& before,
                                      const std::string& after);

// Sets the property from text (Component::set: PropertyError for an unknown property or a text it refuses,
// nothing changed then) and raises SetterEvents for the change.
void SetAsSetter(Component& c, std::string_view property, std::string_view text);

}  // namespace platform::ui::forms
