#include "setup/language_form.h"

#include "engine/engine_context.h"
#include "platform/ui/forms/timer_service.h"

namespace setup {

engine::FileLanguageService::LanguageForm MakeLanguageForm(std::shared_ptr<EngineFormScreen> screen,
                                                          platform::ui::Dispatcher& dispatcher) {
  return [screen, &dispatcher](engine::EngineContext& context, const std::vector<std::string>& languages,
                               std::size_t& chosen) {
    platform::ui::forms::DispatcherTimerService timers(dispatcher);
    EngineForm form(EngineFormKind::SetLanguage,
                    [&context](std::size_t n) { return context.language().Message(engine::DefaultMessage(n)); },
                    &timers);
    form.FormCreate();
    auto& combo = form.Control("LangCombo");
    combo.set_strings("Items", languages);
    combo.set_integer("ItemIndex", static_cast<std::int64_t>(chosen));
    if (screen->ShowModal(form) == kModalCancel) return false;
    const std::int64_t picked = combo.integer("ItemIndex");
    if (picked >= 0 && static_cast<std::size_t>(picked) < languages.size()) chosen = static_cast<std::size_t>(picked);
    return true;
  };
}

}  // namespace setup
