#include "engine/engine_context.h"

#include "engine/variables/script_variables.h"
#include "platform/ui/message_box.h"

namespace engine {

EngineContext::EngineContext()
    : structure_check_(std::make_unique<NoStructureCheck>()),
      bootstrap_(std::make_unique<MinimalBootstrap>()),
      language_(std::make_unique<EnglishLanguage>()),
      dialogs_(std::make_unique<DialogList>()),
      plugins_(std::make_unique<NoPluginRunner>()),
      message_boxes_(std::make_unique<platform::ui::RecordingMessageBoxService>()),
      log_(std::make_unique<NullEngineLog>()) {
  RegisterBuiltinStatements(statements_);
}

EngineContext::~EngineContext() = default;

void EngineContext::SetMessageBoxes(std::unique_ptr<platform::ui::MessageBoxService> m) {
  message_boxes_ = std::move(m);
}

int EngineContext::ShowMessage(std::string_view text, unsigned flags, int silent_answer) {
  if (IsSilentMode()) return silent_answer;
  return platform::ui::ShowAnsiMessageBox(*message_boxes_, text, language_->GetWizardCaption(*this), flags);
}

}  // namespace engine
