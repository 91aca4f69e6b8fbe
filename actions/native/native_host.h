// What the native install engine needs of the script engine: its variable store, the run's engine-wide values,
// the engine log, the progress relay, the language texts, the prompts and the statement model (the action
// record of a statement). The engine never enters actions/ and actions/ never includes engine/, so the program
// (setup/) implements this interface over the engine and installs it with `setNativeHost`; tests put a double
// behind it. Texts are Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "actions/services/shortcut_pins.h"

namespace platform::ui {
class Dispatcher;
class Worker;
}

namespace actions {

// Answers of the five-button prompts (Yes, No, Cancel, No to All, Yes to All).
enum class PromptAnswer { Yes, No, Cancel, NoToAll, YesToAll };
enum class PromptKind { Error, Overwrite };

class NativeHost {
 public:
  virtual ~NativeHost() = default;

  // ---- Variable store (safe from any thread; each call takes the store's lock) ----
  virtual std::string GetVariable(std::string_view name) = 0;
  // Stores the value directly, without a reason and without the silent-mode rule (the workers' writes).
  virtual void WriteVariable(std::string_view name, std::string_view value) = 0;
  // SetScriptVariable with its reason text.
  virtual void SetVariable(std::string_view name, std::string_view value, std::string_view reason) = 0;

  // ---- Engine-wide values of the run ----
  virtual bool Silent() = 0;
  virtual std::string PlatformMode() = 0;  // "Win32", "x64", "ia64"
  virtual void SetPlatformMode(std::string_view mode) = 0;
  virtual int64_t PassTotal() = 0;
  virtual void SetPassTotal(int64_t total) = 0;
  // The file table of the setup data: (command header, "NEWHEADER"), then (relative source, second item)...
  virtual std::vector<std::string> FileTable() = 0;
  // The installation source folder (trailing backslash) and the setup's data file that must be in it.
  virtual std::string SourceFolder() = 0;
  virtual void SetSourceFolder(std::string_view folder) = 0;
  virtual std::string DataFileName() = 0;
  virtual int32_t MediaLayout() = 0;
  // The engine cache root (trailing backslash) for all users or the current user, and the revision code.
  virtual std::string EngineCacheFolder(bool allUsers) = 0;
  virtual std::string RevisionCode() = 0;
  // The undo log base in force (folder and file-name stem).
  virtual std::string NativeLogBase() = 0;

  // ---- Output ----
  virtual void WriteLog(std::string_view line) = 0;
  // SetThreadProgress: "$IGNORE$" keeps the text; position -1 keeps the numbers. Safe from the worker.
  virtual void SetThreadProgress(std::string_view text, int64_t position, int64_t max, int64_t min) = 0;
  // A language-file text by its English default.
  virtual std::string Text(std::string_view englishDefault) = 0;
  virtual std::string WizardCaption() = 0;

  // ---- User interface (main thread) ----
  // The five-button prompt with the error (Error) or confirmation (Overwrite) icon. Closing it is Cancel.
  virtual PromptAnswer AskFiveButtons(PromptKind kind, std::string_view text, std::string_view caption) = 0;
  // A plain message box (MB_* flags); the answer's ID*.
  virtual int ShowMessage(std::string_view text, std::string_view caption, unsigned flags) = 0;
  // The folder browser; false when the user closed it.
  virtual bool BrowseForFolder(std::string_view title, std::string& folder) = 0;
  // Brackets a modal box: the taskbar shows paused (in error) while it is up.
  virtual void SetTaskbarPaused(bool paused, bool error) = 0;
  // The main thread's dispatcher, which serves the engine thread's synchronized calls while the spooler waits.
  virtual platform::ui::Dispatcher& UiDispatcher() = 0;
  // One step of the wait for the engine thread; the engine's goes through the wizard's event loop. Default: the
  // dispatcher's step.
  virtual void WaitStep(const platform::ui::Worker* worker, bool silent);
  // Set while a run of the engine thread is waited for: the dialogs' timers then show its progress.
  virtual void SetProgressRelayActive(bool active) { (void)active; }

  // ---- Shortcut pins ----
  // The shortcut lists the "Create Shortcut" statements filled this run, and the pins the installed product made
  // (read back from the engine cache).
  virtual ShortcutPinLists ShortcutPins() = 0;

  // ---- Statement model ----
  // The action record of the statement at `line` (1-based) for `action` (comma text; empty for passes).
  virtual std::string BuildNativeAction(std::string_view action, int line) = 0;
};

// The host of this process; a throwing stand-in until the program installs one.
NativeHost& nativeHost();
void setNativeHost(NativeHost* host);

}  // namespace actions
