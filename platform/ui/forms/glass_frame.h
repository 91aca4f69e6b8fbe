// A form's glass frame as the class library keeps it (GlassFrame.Enabled, the four margins, SheetOfGlass) and
// the geometry questions about it: whether the frame is extended into the client area, where its band lies,
// and whether a control touches it. Composition itself is the desktop's (the machine profile).
#pragma once

#include <array>
#include <cstdint>

#include "platform/ui/forms/component.h"

namespace platform::ui::forms {

// The form whose design owns `control` (itself for a form); nullptr when none.
const Component* OwningForm(const Component& control);
// The frame is enabled and reaches into the client area (a sheet of glass, or a margin that is not 0).
bool GlassFrameExtended(const Component& form);
// The client rectangle inside the glass margins, {left, top, right, bottom}: what the band surrounds.
std::array<std::int64_t, 4> GlassInnerRect(const Component& form);
// The control touches the glass band: always on a sheet of glass, else unless both of its corners lie inside
// the client area shrunk by the margins.
bool TouchesGlassBand(const Component& control);
// Desktop composition and themes are on, the control's form has its frame extended and the control touches it.
bool IsOnGlass(const Component& control, bool themes, bool composition);

}  // namespace platform::ui::forms
