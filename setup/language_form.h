// TSetLanguage at the start of a run: the language service's choice through the engine's form.
#pragma once

#include <memory>

#include "engine/variables/language_table.h"
#include "setup/forms/retry_forms.h"

namespace platform::ui {
class Dispatcher;
}

namespace setup {

// The form lists the languages, preselects the service's choice and hands back the one the user picked;
// Cancel ends the run.
engine::FileLanguageService::LanguageForm MakeLanguageForm(std::shared_ptr<EngineFormScreen> screen,
                                                          platform::ui::Dispatcher& dispatcher);

}  // namespace setup
