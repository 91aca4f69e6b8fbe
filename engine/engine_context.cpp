#include "engine/engine_context.h"

#include "engine/system/system_helpers.h"
#include "engine/system/worker_protocol.h"
#include "engine/variables/script_variables.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box.h"

namespace engine {
namespace {

// Passes boxes on to the installed service unless the run is silent.
class SilentGuard : public platform::ui::MessageBoxService {
 public:
  explicit SilentGuard(std::unique_ptr<platform::ui::MessageBoxService>& inner) : inner_(inner) {}
  int show(std::string_view text, std::string_view caption, unsigned flags) override {
    if (IsSilentMode()) return platform::ui::MessageBoxDefaultAnswer(flags);
    return inner_->show(text, caption, flags);
  }
  int showOwned(std::intptr_t owner, std::string_view text, std::string_view caption, unsigned flags) override {
    if (IsSilentMode()) return platform::ui::MessageBoxDefaultAnswer(flags);
    return inner_->showOwned(owner, text, caption, flags);
  }

 private:
  std::unique_ptr<platform::ui::MessageBoxService>& inner_;
};

}  // namespace

EngineContext::EngineContext()
    : structure_check_(std::make_unique<NoStructureCheck>()),
      bootstrap_(std::make_unique<MinimalBootstrap>()),
      language_(std::make_unique<EnglishLanguage>()),
      dialogs_(std::make_unique<DialogList>()),
      plugins_(std::make_unique<NoPluginRunner>()),
      windows_installer_(std::make_unique<NoWindowsInstaller>()),
      native_engine_(std::make_unique<NoNativeEngine>()),
      message_boxes_(std::make_unique<platform::ui::RecordingMessageBoxService>()),
      silent_guard_(std::make_unique<SilentGuard>(message_boxes_)),
      log_(std::make_unique<NullEngineLog>()) {
  RegisterBuiltinStatements(statements_);
  SetTaskbarWindowSource([this] { return WizardWindowHandle; });
  components.translate = [this](std::string_view english) { return language_->Message(english); };
}

EngineContext::~EngineContext() {
  // The dialogs (with a hidden form that lends its timers as the watchdogs) go first, while the services and the
  // dispatcher they use still exist; the timers go before the dispatcher.
  dialogs_.reset();
  watchdogs_.reset();
  SetTaskbarWindowSource(nullptr);
}

platform::ui::Dispatcher& EngineContext::ui_dispatcher() {
  if (dispatcher_ != nullptr) return *dispatcher_;
  if (!own_dispatcher_) own_dispatcher_ = std::make_unique<platform::ui::Dispatcher>();
  return *own_dispatcher_;
}

WatchdogTimers& EngineContext::watchdogs() {
  if (!watchdogs_) watchdogs_ = MakeDispatcherWatchdogs(ui_dispatcher());
  return *watchdogs_;
}

void EngineContext::SetWatchdogs(std::unique_ptr<WatchdogTimers> w) { watchdogs_ = std::move(w); }

void EngineContext::SetWizardTray(std::unique_ptr<WizardTray> t) {
  wizard_tray_ = t ? std::move(t) : std::make_unique<NoWizardTray>();
}

void EngineContext::WaitForWorkerStep(const platform::ui::Worker* worker, bool silent) {
  if (pump_.wait) return pump_.wait(worker, silent);
  ui_dispatcher().waitForWorkerStep(worker, silent);
}

void EngineContext::SetMessageBoxes(std::unique_ptr<platform::ui::MessageBoxService> m) {
  message_boxes_ = std::move(m);
}

int EngineContext::ShowMessage(std::string_view text, unsigned flags, int silent_answer) {
  if (IsSilentMode()) return silent_answer;
  return platform::ui::ShowAnsiMessageBox(*message_boxes_, text, language_->GetWizardCaption(*this), flags);
}

bool EngineContext::PumpOne() {
  if (pump_.one) return pump_.one();
  return dispatcher_ != nullptr && dispatcher_->pumpOne();
}

void EngineContext::PumpAll() {
  if (pump_.all) pump_.all();
  else if (dispatcher_ != nullptr) dispatcher_->pumpAll();
}

}  // namespace engine
