// The engine's own forms (setup/forms/retry_forms.h) on a display: each shown modally through the Qt peers of
// its design, the main thread's dispatcher served meanwhile so the form's timer runs. Without a display the
// headless screen answers.
#pragma once

#include <functional>
#include <memory>

#include "setup/forms/retry_forms.h"

class QWidget;

namespace platform::ui {
class Dispatcher;
}

namespace setup {

// The headless screen of a program: the forms' timers run on `dispatcher`; the UI answer script that
// QEL_UI_ANSWERS names (when set) answers the forms, with the transcript on standard error. Throws
// platform::ui::forms::AnswerScriptError for a script that cannot be read or is refused.
std::unique_ptr<HeadlessEngineFormScreen> MakeHeadlessEngineFormScreen(platform::ui::Dispatcher& dispatcher);

// Qt when a display is wanted at the moment a form is shown, else `headless` (by default one that lets the
// forms' own timers answer). On screen the retry forms are owned by the window `owner` names when they are
// shown (the wizard dialog on screen; none: no owner) and centred on it; the language form has no owner.
std::unique_ptr<EngineFormScreen> MakeEngineFormScreen(platform::ui::Dispatcher& dispatcher,
                                                       std::unique_ptr<EngineFormScreen> headless = nullptr,
                                                       std::function<QWidget*()> owner = {});

}  // namespace setup
