// The wizard's dialog display: the dialog engine with binding, display and the host form's handlers. It is the
// context's dialog engine in a setup program (engine::DialogEngine for preloading, engine::DialogDisplay for the
// dialog statements). Runs on the user-interface thread only.
//
// Silent mode shows nothing: binding does nothing and every modal display answers Next at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/statements/dialog_statements.h"
#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/dialog_engine.h"
#include "setup/dialogs/dialog_screen.h"
#include "setup/dialogs/host_form.h"

namespace setup {

namespace detail {
// Holds the host form's handlers so that they exist before the dialog engine is given them.
struct HostHolder {
  std::unique_ptr<HostForm> host;
};
}  // namespace detail

// Creates the screen when the first dialog is to be shown without silent mode; may return null (then the
// display is headless and a modal display answers Next).
using ScreenFactory = std::function<std::unique_ptr<DialogScreen>()>;

class WizardDialogs : private detail::HostHolder, public WizardDialogEngine, public engine::DialogDisplay {
 public:
  explicit WizardDialogs(ScreenFactory screens = {}, DialogServices services = {}, HostOptions options = {});
  ~WizardDialogs() override;

  // engine::DialogEngine: as the dialog engine's, and a replaced or freed form leaves the screen first.
  void InitDialogEngine(engine::EngineContext& context, const std::string& support_folder) override;
  void LoadDialog(engine::EngineContext& context, const std::string& key, const std::string& design_file) override;
  void FreeDialogs(engine::EngineContext& context) override;

  // engine::DialogDisplay.
  void BindDialog(engine::EngineContext& context, const std::string& key) override;
  void UnbindDialog(engine::EngineContext& context, const std::string& key) override;
  std::intptr_t ShowDialog(engine::EngineContext& context, const std::string& key, std::string& custom_result,
                           bool modal, bool run_progress) override;
  void HideDialog(engine::EngineContext& context, const std::string& key) override;
  // engine::DialogEngine: the progress display on the dialog now on screen and the wizard's taskbar button.
  void ShowProgress(engine::EngineContext& context, const engine::ProgressValues& values) override;

  // The handlers and the screen (created on first use; a headless one when the factory gives none).
  HostForm& Host() { return *host; }
  DialogScreen& Screen();
  bool HasScreen() const { return screen_ != nullptr; }
  // The context of the run (set by InitDialogEngine); null before.
  engine::EngineContext* Context() const { return context_; }
  // The setup language's translation lists as last loaded for the context's current language.
  const LanguageLists& Languages();

 private:
  void ShowStep(TPoolTemplate& form, bool was_visible);
  void ShowDialogWindow(TPoolTemplate& form);

  ScreenFactory screens_;
  engine::EngineContext* context_ = nullptr;
  std::unique_ptr<DialogScreen> screen_;
  LanguageLists languages_;
};

}  // namespace setup
