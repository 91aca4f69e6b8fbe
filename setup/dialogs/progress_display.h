// The progress display: the values of the progress relay shown on a host form (bars and gauges, progress
// texts, the captions and click handlers re-attached), and on the wizard window's taskbar button.
#pragma once

#include <cstdint>

#include "engine/system/progress_relay.h"
#include "setup/dialogs/pool_template.h"

namespace engine {
class EngineContext;
}

namespace setup {

class WizardDialogs;

// The control rows over every component of `form` but the form designer, then its display conditions.
void ShowFormProgress(WizardDialogs& dialogs, TPoolTemplate& form, const engine::ProgressValues& values);
// The taskbar button of `window` (Windows 7 or later): PROGRESSMODE "MARQUEE" indeterminate, else normal with
// the value (CUSTOM_TASKBAR_PROGRESS_* when enabled); then "ERROR" or "PAUSE".
void ShowTaskbarProgress(std::intptr_t window, const engine::ProgressValues& values);
// Windows Vista or later, the form's glass frame enabled, and desktop composition on (with
// `ignore_composition`: visual themes on instead).
bool IsGlassAvailable(const platform::ui::forms::Component& form, bool ignore_composition);
// A Tag 1 bar's figures: above 2^31-1 each is divided by 1024.
struct BarFigures {
  std::int64_t max, min, position;
};
BarFigures ScaledBarFigures(const engine::ProgressValues& values);

}  // namespace setup
