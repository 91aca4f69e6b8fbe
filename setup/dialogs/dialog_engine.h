// The dialog engine: every wizard dialog of the setup script preloaded as a hidden host form, found by its
// key (the 0-based index of its "Display Dialog" statement as decimal text), and the engine-wide state that
// binding, display and progress share. Runs on the user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_services.h"
#include "engine/variables/string_hash_table.h"
#include "setup/dialogs/pool_template.h"

namespace platform::ui {
class Dispatcher;
}

namespace setup {

// The engine-wide hidden form with the shared non-visual components (image lists, feature menu, tray icons,
// watchdog and taskbar timers), supplied by the wizard's hidden main form.
class HiddenForm {
 public:
  virtual ~HiddenForm() = default;
  // A dialog was shown (the Windows 7 taskbar timer re-applies the button's state to the new window).
  virtual void DialogShown() {}
  // The notification-area icon is shown (a minimised wizard then goes into the notification area).
  virtual bool TrayVisible() const { return false; }
};

struct DialogServices {
  HostFormServices host;  // what every host form is created with
  // Creates the hidden form at initialisation; null: the engine runs without one.
  std::function<std::unique_ptr<HiddenForm>()> create_hidden_form;
};

class WizardDialogEngine : public engine::DialogEngine {
 public:
  explicit WizardDialogEngine(DialogServices services = {});
  ~WizardDialogEngine() override;

  // engine::DialogEngine: the start-up preloads through these; the context supplies the dispatcher whose
  // timers the host forms run on (unless the services name timers) and whose queue a reload drains.
  void InitDialogEngine(engine::EngineContext& context, const std::string& support_folder) override;
  void LoadDialog(engine::EngineContext& context, const std::string& key, const std::string& design_file) override;
  void FreeDialogs(engine::EngineContext& context) override;

  // The same without a context.
  void InitDialogEngine(const std::string& support_folder, platform::ui::Dispatcher* dispatcher = nullptr);
  // Creates the host form of `key` from `design_file` (a full Windows path) and its condition file
  // (design_file + ".qelf"), replacing the key's old form. Throws DialogLoadError; a failed reload keeps the
  // old form under the key, a failed first load leaves no entry.
  void LoadDialog(const std::string& key, const std::string& design_file);
  // Frees every host form, the list and the hidden form, and empties the translation table.
  void FreeDialogs();

  // The host form of a key (any case); null when the key was not loaded or the list was freed.
  TPoolTemplate* FindDialog(std::string_view key) const;
  std::string GetCurrentDialogKey() const { return CurrentDialogKey; }
  void ClearTranslations() { TranslationTable.Clear(); }
  bool Initialised() const { return dialog_list_.has_value(); }
  std::vector<std::string> Keys() const;  // upper-cased, in load order
  HiddenForm* ImageListPool() const { return hidden_form_.get(); }

  // Translation keys (dialog part, ".", control Name) to texts; case-insensitive. Lives as long as the engine.
  engine::TStringHashTable TranslationTable{false, 0, 2.0};
  std::string DialogFolder;      // support folder as given; folder of every support file a dialog shows
  std::string MetaRefreshBase;   // DialogFolder with a trailing backslash
  std::string CurrentDialogKey;  // key of the dialog now shown; empty when none
  bool CentreNextDialog = false;
  std::int32_t LastDialogLeft = 0, LastDialogTop = 0, LastDialogWidth = 0, LastDialogHeight = 0;
  TPoolTemplate* ShownDialog = nullptr;
  std::intptr_t ShownDialogHandle = 0, UnboundDialogHandle = 0;
  bool HiddenToTray = false;
  TPoolTemplate* PendingDialogForm = nullptr;

 private:
  struct Slot {
    std::string key;  // upper-cased
    std::unique_ptr<TPoolTemplate> form;
  };
  Slot* FindSlot(std::string_view key);
  void Forget(const TPoolTemplate* form);  // clears the engine's references to a form about to be freed

  DialogServices services_;
  std::unique_ptr<platform::ui::forms::TimerService> own_timers_;
  platform::ui::Dispatcher* dispatcher_ = nullptr;
  std::optional<std::vector<Slot>> dialog_list_;
  std::unique_ptr<HiddenForm> hidden_form_;
};

}  // namespace setup
