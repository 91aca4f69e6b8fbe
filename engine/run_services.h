// The parts of a run that other components provide: the structure check, the bootstrap and installer state,
// the language file and captions, the dialog engine and the plug-in runner. The interpreter calls them through
// these interfaces; EngineContext holds one of each, starting with the defaults below, and the program body (or a
// test) installs the real ones with EngineContext::Set*().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script_run.h"
#include "engine/system/progress_relay.h"

namespace engine {

class EngineContext;

// Checks a script's blocks, labels and variables before it runs.
class StructureCheck {
 public:
  virtual ~StructureCheck() = default;
  // -1 when the script passes, else the offending statement's 0-based index (or 2147483644 for a block that is
  // not closed); `message` receives the check's text. The interpreter ends the process with 314 on a failure.
  virtual int ValidateScript(EngineContext& context, const ScriptLists& lists, std::string& message) = 0;
};

// Engine cache, installer state and maintenance detection.
class EngineBootstrap {
 public:
  virtual ~EngineBootstrap() = default;
  // Default target root with a trailing backslash (TARGETDIR before the bootstrap).
  virtual std::string GetDefaultTargetRoot(EngineContext& context) = 0;
  // Whether the engine runs as an elevated administrator (ALLUSERS).
  virtual bool IsAdministrator(EngineContext& context) = 0;
  // The bootstrap proper: cache folder, state file, maintenance detection, its variables. Called by the
  // prologue and again whenever OVERRIDECACHE changes.
  virtual void Bootstrap(EngineContext& context) = 0;
  // A patch package lies beside the installer package: load the installed product's state (prologue step 10).
  virtual void LoadPatchedProductState(EngineContext& context) = 0;
  // Sets UNINSTALLLINK and ENGINECACHE again before each statement.
  virtual void RefreshCacheVariables(EngineContext& context) = 0;
  // The tail of a run: cache-source clean-up, hidden and compressed cache folder, installer state saved.
  virtual void SaveStateAtEnd(EngineContext& context) = 0;
};

// The language file, the engine messages and the wizard caption.
class LanguageService {
 public:
  virtual ~LanguageService() = default;
  // Reads a language file into the message table (start-up, from the archive library's appended data).
  virtual void LoadLanguageFile(EngineContext& context, const std::string& file_name) = 0;
  // The message whose English default is `english` in the loaded language (the default when none is loaded).
  virtual std::string Message(std::string_view english) = 0;
  // The caption of every message box and engine window.
  virtual std::string GetWizardCaption(EngineContext& context) = 0;
  // The language choice of the prologue (it sets CurrentLanguage). False when the user cancelled it.
  virtual bool ChooseLanguage(EngineContext& context) = 0;
  // LANGUAGE changed to `language` (not empty, not the loaded one): load its translations. Throws on failure.
  virtual void SwitchLanguage(EngineContext& context, const std::string& language) = 0;
};

// The wizard dialogs: preloading at start-up and freeing at the end of a run.
class DialogEngine {
 public:
  virtual ~DialogEngine() = default;
  // Prepares the engine for dialogs whose designs lie in `support_folder`.
  virtual void InitDialogEngine(EngineContext& context, const std::string& support_folder) = 0;
  // Creates or replaces the host form of the dialog `key` (the decimal 0-based statement index).
  virtual void LoadDialog(EngineContext& context, const std::string& key, const std::string& design_file) = 0;
  // Frees every host form.
  virtual void FreeDialogs(EngineContext& context) = 0;
  // Shows progress on the dialog now on screen (bars, texts, taskbar, display conditions). Nothing without one.
  virtual void ShowProgress(EngineContext& context, const ProgressValues& values) {
    (void)context;
    (void)values;
  }
};

// The wizard's notification-area side on its hidden main form: the icon `Tray`, the drawn-balloon component
// `TrayEx`, the Windows 7 taskbar timer `Win7Timer`, and the wizard window's trips into the notification area.
// The hidden form installs its own while it lives; without one (NoWizardTray) there is no icon and no window.
class WizardTray {
 public:
  virtual ~WizardTray() = default;
  // Tray.Visible; a shell that refuses raises the icon's error (its text is the system's).
  virtual void SetTrayVisible(bool visible) = 0;
  virtual void SetTrayHint(const std::string& hint) = 0;
  // Tray's BalloonHint, BalloonTitle, BalloonFlags (bfNone 0 .. bfError 3) and BalloonTimeout (ms), in that order.
  virtual void SetTrayBalloon(const std::string& title, const std::string& text, int balloon_flags,
                              int timeout_ms) = 0;
  virtual int TrayBalloonTimeout() const = 0;
  // Tray.ShowBalloon: whether the shell showed it.
  virtual bool ShowTrayBalloon() = 0;
  // TrayEx: InfoText, InfoTitle, InfoTimeout (ms), InfoFlags (niifError 0, niifInfo 1, niifNone 2, niifWarning 3),
  // then ShowBalloon.
  virtual void ShowTrayExBalloon(const std::string& title, const std::string& text, int timeout_ms,
                                 int info_flags) = 0;
  // Win7Timer: the interval, then enabled (its tick ends the taskbar's paused state).
  virtual void StartWin7Timer(std::uint32_t interval_ms) = 0;
  // The wizard window hidden into the notification area (HiddenToTray set), or shown, raised, restored and
  // activated again (HiddenToTray cleared).
  virtual void HideWizardToTray() = 0;
  virtual void RestoreWizardFromTray() = 0;
};

class NoWizardTray : public WizardTray {
 public:
  void SetTrayVisible(bool) override {}
  void SetTrayHint(const std::string&) override {}
  void SetTrayBalloon(const std::string&, const std::string&, int, int timeout_ms) override { timeout_ = timeout_ms; }
  int TrayBalloonTimeout() const override { return timeout_; }
  bool ShowTrayBalloon() override { return false; }
  void ShowTrayExBalloon(const std::string&, const std::string&, int, int) override {}
  void StartWin7Timer(std::uint32_t) override {}
  void HideWizardToTray() override {}
  void RestoreWizardFromTray() override {}

 private:
  int timeout_ = 3000;
};

// Runs statements whose command name is in the script's plug-in list.
class PluginRunner {
 public:
  virtual ~PluginRunner() = default;
  virtual void RunPluginCommand(ScriptRun& run, const Statement& statement) = 0;
};

// The defaults, in place until the components that own these services install theirs.

// Passes every script: blocks are not verified before the run, so a missing partner fails the run when a scan
// reaches the end of the list (error report, not exit code 314).
class NoStructureCheck : public StructureCheck {
 public:
  int ValidateScript(EngineContext& context, const ScriptLists& lists, std::string& message) override;
};

// No engine cache and no installer state: TARGETDIR from the program-files folder (administrator) or the user
// profile, ALLUSERS from the machine profile's elevation, PRODUCTCODE and REVISIONCODE from the script;
// nothing is loaded or saved.
class MinimalBootstrap : public EngineBootstrap {
 public:
  std::string GetDefaultTargetRoot(EngineContext& context) override;
  bool IsAdministrator(EngineContext& context) override;
  void Bootstrap(EngineContext& context) override;
  void LoadPatchedProductState(EngineContext& context) override;
  void RefreshCacheVariables(EngineContext& context) override;
  void SaveStateAtEnd(EngineContext& context) override;
};

// English only: messages are their English defaults, no language file is read, no choice is offered, and a
// switch of LANGUAGE fails (the interpreter then clears it). The caption is built from TITLE and VOSKLOGO.
class EnglishLanguage : public LanguageService {
 public:
  void LoadLanguageFile(EngineContext& context, const std::string& file_name) override;
  std::string Message(std::string_view english) override;
  std::string GetWizardCaption(EngineContext& context) override;
  bool ChooseLanguage(EngineContext& context) override;
  void SwitchLanguage(EngineContext& context, const std::string& language) override;
};

// Remembers which dialogs were preloaded; shows nothing ("Display Dialog" has its own handler family).
class DialogList : public DialogEngine {
 public:
  void InitDialogEngine(EngineContext& context, const std::string& support_folder) override;
  void LoadDialog(EngineContext& context, const std::string& key, const std::string& design_file) override;
  void FreeDialogs(EngineContext& context) override;
  const std::vector<std::pair<std::string, std::string>>& loaded() const { return loaded_; }

 private:
  std::string support_folder_;
  std::vector<std::pair<std::string, std::string>> loaded_;  // key, design file
};

// Fails the run with an error naming the plug-in command.
class NoPluginRunner : public PluginRunner {
 public:
  void RunPluginCommand(ScriptRun& run, const Statement& statement) override;
};

}  // namespace engine
