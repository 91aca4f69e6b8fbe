#include "setup/dialogs/dialog_engine.h"

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"
#include "platform/ui/dispatcher.h"
#include "setup/dialogs/dialog_files.h"
#include "setup/dialogs/dialog_texts.h"

namespace setup {

namespace texts = dialog_texts;

WizardDialogEngine::WizardDialogEngine(DialogServices services) : services_(std::move(services)) {}

WizardDialogEngine::~WizardDialogEngine() {
  // Forms go before the timer service they run on.
  dialog_list_.reset();
  hidden_form_.reset();
}

void WizardDialogEngine::InitDialogEngine(engine::EngineContext& context, const std::string& support_folder) {
  InitDialogEngine(support_folder, context.dispatcher());
}

void WizardDialogEngine::LoadDialog(engine::EngineContext&, const std::string& key, const std::string& design_file) {
  LoadDialog(key, design_file);
}

void WizardDialogEngine::FreeDialogs(engine::EngineContext&) { FreeDialogs(); }

void WizardDialogEngine::InitDialogEngine(const std::string& support_folder, platform::ui::Dispatcher* dispatcher) {
  // No main form is shown automatically here: host forms stay hidden until the display shows one.
  dispatcher_ = dispatcher;
  if (!services_.host.timers && dispatcher && !own_timers_) {
    own_timers_ = std::make_unique<platform::ui::forms::DispatcherTimerService>(*dispatcher);
    services_.host.timers = own_timers_.get();
  }
  DialogFolder = support_folder;
  MetaRefreshBase = engine::IncludeBackslash(support_folder);
  CentreNextDialog = true;
  if (dialog_list_) FreeDialogs();
  hidden_form_ = services_.create_hidden_form ? services_.create_hidden_form() : nullptr;
  dialog_list_.emplace();
  CurrentDialogKey.clear();
  engine::UpdateScriptVariable(texts::kCancelledVariable, engine::BoolToScriptText(false), texts::kReasonShowDesign);
}

WizardDialogEngine::Slot* WizardDialogEngine::FindSlot(std::string_view key) {
  if (!dialog_list_) return nullptr;
  const std::string upper = platform::text::AnsiUpperCase(key);
  for (Slot& slot : *dialog_list_)
    if (platform::text::AnsiSameText(slot.key, upper)) return &slot;
  return nullptr;
}

TPoolTemplate* WizardDialogEngine::FindDialog(std::string_view key) const {
  Slot* slot = const_cast<WizardDialogEngine*>(this)->FindSlot(key);
  return slot ? slot->form.get() : nullptr;
}

std::vector<std::string> WizardDialogEngine::Keys() const {
  std::vector<std::string> keys;
  if (dialog_list_)
    for (const Slot& slot : *dialog_list_) keys.push_back(slot.key);
  return keys;
}

void WizardDialogEngine::Forget(const TPoolTemplate* form) {
  if (ShownDialog == form) ShownDialog = nullptr;
  if (PendingDialogForm == form) PendingDialogForm = nullptr;
}

void WizardDialogEngine::LoadDialog(const std::string& key, const std::string& design_file) {
  if (!dialog_list_) throw engine::EngineError("The dialog engine is not initialised (dialog " + key + ")");
  ScopedWorkingFolder folder(engine::ExtractFilePath(design_file));
  Slot* slot = FindSlot(key);
  if (slot && slot->form) {
    // The old window disappears before the new form is created; no close events run.
    slot->form->SetWindowVisible(false);
    if (dispatcher_) dispatcher_->pumpAll();
  }
  std::unique_ptr<TPoolTemplate> form = TPoolTemplate::CreateFromDesign(design_file, services_.host);
  form->ConditionText = platform::text::ToCommaText(ReadStringListFile(design_file + texts::kConditionFileSuffix));
  form->Handle();  // the window exists, hidden, from load time on

  slot = FindSlot(key);  // the queue drained above may have run engine code
  if (slot) {
    Forget(slot->form.get());
    slot->form = std::move(form);
  } else {
    dialog_list_->push_back({platform::text::AnsiUpperCase(key), std::move(form)});
  }
}

void WizardDialogEngine::FreeDialogs() {
  if (dialog_list_) {
    for (Slot& slot : *dialog_list_) {
      Forget(slot.form.get());
      slot.form.reset();
    }
    dialog_list_.reset();
  }
  hidden_form_.reset();
  ClearTranslations();
}

}  // namespace setup
