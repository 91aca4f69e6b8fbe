// Controls that size themselves to their caption while AutoSize is on, as the class library's labels do:
// TLabel, TStaticText, TRzCheckBox and TRzRadioButton. The caption is measured when the form is loaded and again
// whenever its text, font, word wrap, accelerator display, border or AutoSize changes (a translation, a "$NAME$"
// expansion, a bold font). A right-aligned control keeps its right edge. Glow labels size themselves with
// their glow margin (aero_controls.h).
#pragma once

#include "setup/controls/aero_controls.h"

namespace setup::controls {

// Sizes `control` to its caption when it is one of the classes above with AutoSize on and not aligned to an
// edge; nothing without a measure or when it cannot measure (no display).
void AdjustToCaption(Component& control, const CaptionMeasure& measure);

// Keeps every such control of the form sized from now on.
void AttachAutoSize(Component& form, CaptionMeasure measure);

}  // namespace setup::controls
