// Whose font a control shows: its own, or (ParentFont) its parent's, as the class library passes a font down.
#pragma once

#include "platform/ui/forms/component.h"

namespace platform::ui::forms {

// The control whose Font.* properties `c` shows: `c` itself when it has no ParentFont property or it is False,
// else its parent's font source (a control without a parent shows its own).
const Component& FontSource(const Component& c);

// Gives `c` a font of its own, as the class library does when a ParentFont control's font is changed: the
// font it shows now (Name, Height, Size, Style, Color, Charset, Pitch of its font source) is copied into it and
// ParentFont becomes False. Nothing happens to a control that has its own font already.
void TakeOwnFont(Component& c);

}  // namespace platform::ui::forms
