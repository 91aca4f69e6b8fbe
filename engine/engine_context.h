// The engine-wide values of a setup run and the services it calls. One EngineContext lives for the process;
// the program body fills its start-up values, the interpreter resets the run values in each prologue, and
// statement handlers reach it as run.context.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/component_model.h"
#include "engine/hashed_string_list.h"
#include "engine/iis_service.h"
#include "engine/registration_services.h"
#include "engine/machine_administration.h"
#include "engine/run_services.h"
#include "engine/script_run.h"
#include "engine/statement_handlers.h"
#include "engine/statement_model.h"
#include "engine/system_services.h"

namespace platform::ui {
class MessageBoxService;
class Dispatcher;
class Worker;
}  // namespace platform::ui

namespace engine {

class WatchdogTimers;

// What the program body found at start-up (command line, folders) and read from the setup script.
struct StartupInfo {
  std::string program_path;        // full Windows path of the running program
  std::string program_folder;      // its folder with a trailing backslash
  std::string base_name;           // program file name without extension
  std::string temp_folder;         // TEMPDIR, trailing backslash
  std::string support_folder;      // SUPPORTDIR, trailing backslash
  std::string data_folder;         // DATADIR (current value)
  std::string data_folder_start;   // DATADIR at start-up
  std::string command_line_tail;   // CMDLINE
  bool silent = false;             // the silent switches
  bool quiet_start = false;        // "update" / "updatesetup"
  std::string log_file;            // "/l="
  std::string group_policy_path;   // "/g="
  std::string self_extractor_path; // "/m="
  std::string setup_source_folder; // "/p="
  std::vector<std::string> command_line_variables;  // upper-cased name, value, ...
};

// Values of the setup script the engine keeps besides the statement lists.
struct ScriptInfo {
  // build_product_code: the product code the setup was built with, kept at the start of the run; a file of
  // that name marks a folder that holds the setup's data.
  std::string product_code, build_product_code, revision_code, patched_revision_code;
  std::string title, publisher, version;
  std::string contact, support_url, update_url, comments;  // the uninstall entry's Contact, HelpLink, ...
  std::int32_t media_layout = 1;
  bool language_choice = false;
  std::string build_language;
  std::vector<std::string> source_references;  // "<script path>*<0-based line>" per statement
  HashedStringList plugin_commands;
  std::vector<std::string> file_table;         // header, "NEWHEADER", then (media path, target sub-folder) pairs
  std::vector<std::string> web_media;          // pairs: block name, stored (scrambled) value
  std::vector<std::string> media_files;        // triples: block, path inside the block, folder below DATADIR
  std::uint32_t code_page = 1252;              // the setup data's code page
  std::int64_t total_install_size = 0;         // bytes of the installable files (the native passes' total)
};

// A no-op log for runs without "/l=".
class NullEngineLog : public EngineLog {
 public:
  void WriteLog(std::string_view) override {}
};

// Outcomes of a run's installation, worst last. A run whose script sets no exit code exits with 1602 after a
// cancel and 1603 after a failure or a rollback, as Windows Installer programs do.
enum class InstallOutcome { Done, Cancelled, Failed };
inline constexpr int kExitInstallCancelled = 1602;
inline constexpr int kExitInstallFailed = 1603;

class EngineContext {
 public:
  EngineContext();
  ~EngineContext();
  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;

  StartupInfo startup;
  ScriptInfo script;
  StatementModel model;  // command headers, compiler variables, translations

  // Engine-wide values of the interpreter.
  HashedStringList LabelIndex;          // upper-cased label, decimal 0-based index, ...
  std::vector<std::string> LoopStack;   // "While" / "Repeat" entries, top last
  std::intptr_t WizardWindowHandle = 0;
  bool KeepNoState = false;
  bool StateSaveFlag = false;
  std::string LastOverrideCache;
  std::string CurrentLanguage;
  std::string LoadedLanguage = "ZILCH";
  std::vector<std::string> ChangeList;  // AppendChangeLine
  std::string MsiPath;
  std::string PlatformText = "Win32";
  std::string WizardTitle;              // TITLE as the caption uses it
  bool OwnLogo = false;                 // VOSKLOGO "TRUE": captions show the title alone
  int ExitCode = 0;                     // the process exit code (the script's, or the run's failure's)
  bool ExitCodeSetByScript = false;     // "Terminate with Exit Code" chose it, even 0
  // What the run's installation came to, for the exit code of a run whose script sets none: InstallOutcome is
  // the last "Apply Changes" or "Apply Patch" outcome raised by every failure since; OutcomeSinceApply the
  // failures since that statement (a later Apply statement's success does not hide them).
  InstallOutcome RunInstallOutcome = InstallOutcome::Done;
  InstallOutcome OutcomeSinceApply = InstallOutcome::Done;
  void NoteInstallOutcome(InstallOutcome outcome) {
    RunInstallOutcome = std::max(RunInstallOutcome, outcome);
    OutcomeSinceApply = std::max(OutcomeSinceApply, outcome);
  }
  void SetApplyOutcome(InstallOutcome outcome) {
    RunInstallOutcome = std::max(outcome, OutcomeSinceApply);
    OutcomeSinceApply = InstallOutcome::Done;
  }
  ScriptRun* CurrentRun = nullptr;      // the running ExecuteScript's record, null between runs
  bool OwnsInstanceLock = false;        // this run created the single-instance lock file
  bool CallbackEnded = false;           // the run callback answered false
  // Set while a statement waits for a worker: the dialogs' one-second timers then refresh the progress display.
  bool ProgressRelayActive = false;

  // Run lists of the install statements, emptied at the start of each run; "Apply Changes", the product
  // registration and the installer adapters read them.
  std::vector<std::string> StatementActionStates;    // one line per statement: "SKIP", "FALSE" or "TRUE"
  std::vector<std::string> ShortcutRenameList;       // triples: "P" + header + "_1", short|long name, description
  std::vector<std::string> ProgIdRenameList;         // triples: old ProgId, new ProgId, description
  std::vector<std::string> ShortcutAppIdList;        // pairs: shortcut file, application user model ID
  std::vector<std::string> ShortcutNoHighlightList;  // shortcut files
  std::vector<std::string> ShortcutPinList;          // "<shortcut file>|<pin letters>|<target>"
  // Values a statement hands to the native engine with its record (cleared and refilled per statement).
  std::vector<std::string> NativeValueList;
  std::string PreviousSourceFolder;    // folder of the installed product's setup, or "/p="; trailing backslash
  // The instance change of "Transform Instance": asked for, the package rewritten, and the rewritten package.
  // Reset at the start of every run.
  bool TransformPending = false;
  bool TransformDone = false;
  std::string TransformedPackagePath;

  // The component model: every list but the sizes is emptied at the start of each run; the sizes are seeded
  // from the setup script once. Its unit words come from the language service.
  ComponentModel components;
  // Told when the script changes LOGGED (the log file path).
  std::function<void(const std::string&)> log_path_sink;

  // Services. The defaults are in place from construction; Set* replaces one.
  StructureCheck& structure_check() { return *structure_check_; }
  EngineBootstrap& bootstrap() { return *bootstrap_; }
  LanguageService& language() { return *language_; }
  DialogEngine& dialogs() { return *dialogs_; }
  PluginRunner& plugins() { return *plugins_; }
  // The Windows Installer (property queue, product state, package runs) and the native install engine.
  // Defaults: NoWindowsInstaller / NoNativeEngine, which fail an installation naming the missing service.
  WindowsInstaller& windows_installer() { return *windows_installer_; }
  NativeEngine& native_engine() { return *native_engine_; }
  // The web-media road (default NoWebMedia).
  WebMedia& web_media() { return *web_media_; }
  // The web server's sites and folders (default NoIisService: a machine without IIS).
  IisService& iis() { return *iis_; }
  // The carried cache tools and the Game Explorer library (default NoRegistrationServices: none carried).
  RegistrationServices& registration() { return *registration_; }
  // Accounts, shares, access lists, restore points and scheduled tasks (default NoMachineAdministration).
  MachineAdministration& administration() { return *administration_; }
  // Every box goes through here: in silent mode a box is not shown and answers its default button at once.
  platform::ui::MessageBoxService& message_boxes() { return *silent_guard_; }
  EngineLog& log() { return *log_; }
  StatementRegistry& statements() { return statements_; }
  // Null until the program body installs one; the loop then pumps it every 314 ms.
  platform::ui::Dispatcher* dispatcher() { return dispatcher_; }
  // The installed dispatcher, or one of the context's own (created on first use, on the calling thread) for runs
  // without a program body; workers run on it.
  platform::ui::Dispatcher& ui_dispatcher();
  // The watchdog timers of the workers (the wizard's hidden main form installs its own; the default keeps timers
  // of its own on ui_dispatcher()).
  WatchdogTimers& watchdogs();
  void SetWatchdogs(std::unique_ptr<WatchdogTimers> w);
  // The wizard's tray icons and window on its hidden form (default NoWizardTray; the form installs its own).
  WizardTray& wizard_tray() { return *wizard_tray_; }
  void SetWizardTray(std::unique_ptr<WizardTray> t);
  // How the statement loop serves the user interface between statements. `one` handles one pending event
  // without waiting (true when something ran); `all` handles what is pending now. An unset member falls back
  // to the dispatcher's pumpOne / pumpAll (nothing without a dispatcher). A screen with its own event loop
  // (Qt) replaces both so that windows shown while statements run keep repainting.
  // `wait` is one step of a wait for a worker (see WaitForThreadStep); unset: the dispatcher's.
  struct UiPump {
    std::function<bool()> one;
    std::function<void()> all;
    std::function<void(const platform::ui::Worker*, bool silent)> wait;
  };
  void SetUiPump(UiPump pump) { pump_ = std::move(pump); }
  bool PumpOne();
  void PumpAll();
  void WaitForWorkerStep(const platform::ui::Worker* worker, bool silent);

  void SetStructureCheck(std::unique_ptr<StructureCheck> s) { structure_check_ = std::move(s); }
  void SetBootstrap(std::unique_ptr<EngineBootstrap> b) { bootstrap_ = std::move(b); }
  void SetLanguage(std::unique_ptr<LanguageService> l) { language_ = std::move(l); }
  void SetDialogs(std::unique_ptr<DialogEngine> d) { dialogs_ = std::move(d); }
  void SetPlugins(std::unique_ptr<PluginRunner> p) { plugins_ = std::move(p); }
  void SetWindowsInstaller(std::unique_ptr<WindowsInstaller> w) { windows_installer_ = std::move(w); }
  void SetNativeEngine(std::unique_ptr<NativeEngine> n) { native_engine_ = std::move(n); }
  void SetWebMedia(std::unique_ptr<WebMedia> w) { web_media_ = std::move(w); }
  void SetIis(std::unique_ptr<IisService> i) { iis_ = std::move(i); }
  void SetRegistration(std::unique_ptr<RegistrationServices> r) { registration_ = std::move(r); }
  void SetAdministration(std::unique_ptr<MachineAdministration> a) { administration_ = std::move(a); }
  void SetMessageBoxes(std::unique_ptr<platform::ui::MessageBoxService> m);
  void SetLog(std::unique_ptr<EngineLog> log) { log_ = std::move(log); }
  void SetDispatcher(platform::ui::Dispatcher* dispatcher) { dispatcher_ = dispatcher; }
  // The size of a program image without what is appended to it ("Run Light Mode Setup"); null until the program
  // installs it, and then no light setup can be built.
  AppendedData* appended_data() { return appended_data_.get(); }
  void SetAppendedData(std::unique_ptr<AppendedData> a) { appended_data_ = std::move(a); }

  // Shorthands.
  void WriteLog(std::string_view line) { log_->WriteLog(line); }
  // Shows a box (Windows-1252 text, the wizard caption) unless the run is silent; then answers `silent_answer`.
  int ShowMessage(std::string_view text, unsigned flags, int silent_answer);

 private:
  std::unique_ptr<StructureCheck> structure_check_;
  std::unique_ptr<EngineBootstrap> bootstrap_;
  std::unique_ptr<LanguageService> language_;
  std::unique_ptr<DialogEngine> dialogs_;
  std::unique_ptr<PluginRunner> plugins_;
  std::unique_ptr<WindowsInstaller> windows_installer_;
  std::unique_ptr<NativeEngine> native_engine_;
  std::unique_ptr<WebMedia> web_media_ = std::make_unique<NoWebMedia>();
  std::unique_ptr<IisService> iis_ = std::make_unique<NoIisService>();
  std::unique_ptr<RegistrationServices> registration_ = std::make_unique<NoRegistrationServices>();
  std::unique_ptr<MachineAdministration> administration_ = std::make_unique<NoMachineAdministration>();
  std::unique_ptr<platform::ui::MessageBoxService> message_boxes_;
  std::unique_ptr<platform::ui::MessageBoxService> silent_guard_;
  std::unique_ptr<EngineLog> log_;
  StatementRegistry statements_;
  platform::ui::Dispatcher* dispatcher_ = nullptr;
  std::unique_ptr<AppendedData> appended_data_;
  std::unique_ptr<platform::ui::Dispatcher> own_dispatcher_;
  std::unique_ptr<WatchdogTimers> watchdogs_;
  std::unique_ptr<WizardTray> wizard_tray_ = std::make_unique<NoWizardTray>();
  UiPump pump_;
};

}  // namespace engine
