// The engine's own forms (setup/forms/retry_forms.h) on a display: each shown modally through the Qt peers of
// its design, the main thread's dispatcher served meanwhile so the form's timer runs. Without a display the
// headless screen answers.
#pragma once

#include <memory>

#include "setup/forms/retry_forms.h"

namespace platform::ui {
class Dispatcher;
}

namespace setup {

// Qt when a display is wanted at the moment a form is shown, else `headless` (by default one that lets the
// forms' own timers answer).
std::unique_ptr<EngineFormScreen> MakeEngineFormScreen(platform::ui::Dispatcher& dispatcher,
                                                       std::unique_ptr<EngineFormScreen> headless = nullptr);

}  // namespace setup
