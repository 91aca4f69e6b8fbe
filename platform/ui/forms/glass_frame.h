// A form's glass frame as the class library keeps it (GlassFrame.Enabled, the four margins, SheetOfGlass) and
// the geometry questions about it: whether the frame is extended into the client area, where its band lies,
// and whether a control touches it. Composition itself is the desktop's (the machine profile).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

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

// The system colours of a glass band painted without composition: the caption gradient of an active window
// (clGradientActiveCaption) and of an inactive one (clGradientInactiveCaption).
constexpr std::int64_t kGradientActiveCaption = -16777189;
constexpr std::int64_t kGradientInactiveCaption = -16777188;

// Without desktop composition a form that publishes WindowIsActive (the wizard's host form) paints its glass
// band itself on Windows Vista or later with themes (the client area outside the inner rectangle, all of it for
// a sheet of glass): the caption gradient colour of an active window while WindowIsActive is on, else of an
// inactive one. nullopt when it paints no band (another form, before Vista, themes off, composition on, the
// frame disabled).
std::optional<std::int64_t> PaintedGlassBandColour(const Component& form, bool vista, bool themes, bool composition);
// What a PNG button's background is erased with: the same caption gradient colour when composition is off on
// Vista or later with themes, the button's parent is its form, the button touches the band and the form
// publishes WindowIsActive; nullopt for the default erase.
std::optional<std::int64_t> PngButtonBandColour(const Component& button, bool vista, bool themes, bool composition);

}  // namespace platform::ui::forms
