// The native install engine: its settings (script variables), its run state, the engine thread `TNativeThread`
// that runs one action or a pass on a platform/ui worker, and the spooler `NativeSpooler` that the interpreter
// calls for every install statement when NATIVE_ENGINE is "TRUE". The engine reaches the script engine only
// through the native host (native_host.h). README.md describes the passes, the log lines and the rules.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/native/undo_log.h"
#include "platform/machine/windows_path.h"

namespace platform::ui {
class Dispatcher;
class WorkerContext;
}  // namespace platform::ui

namespace actions {

// ---- Settings ----

bool IsNativeEngineOn();
bool IsDelayUntilApplyChanges();
bool IsNativeRollbackOn();
void GetNativeOverwriteMode(bool& olderOnly, bool& never, bool& always, bool& prompt);
void GetNativeErrorMode(bool& abort, bool& retry, bool& ignore, bool& prompt);
// Items of records and parameters: "TRUE" in any case, or "-1".
bool NativeBool(std::string_view item);

// ---- Run state (one native thread at a time) ----

struct NativeRunState {
  int result = 0;              // NativeResult: 1 completed, 0 failed or cancelled, -1 exception
  std::string errorText;       // NativeErrorText
  bool rebootNeeded = false;   // NativeRebootNeeded
  // An error nobody settled since the engine last asked (TakeNativeFailure): a step aborted by the rule or by
  // the prompt's Cancel, a rule "RETRY" that gave up, an exception that ended a pass, or a silent run's error
  // that no one could answer and that was passed over. An error the rule "IGNORE" or the user's "No" passed
  // over was settled.
  bool unsettledFailure = false;
  // Steps of the last UNINSTALL or ROLLBACK pass that failed and were given up (ignored, or out of retries):
  // what they should have undone is still on the machine.
  int stepsGivenUp = 0;
  bool busy = false;
  // The spool list (action, line, record, platform mode per entry) and the estimated cost of what it holds.
  std::vector<std::string> spool;
  int64_t estimatedCost = 0;
  // Entries of the spool list that a DELAYEDINSTALL pass already ran to their end (index of the action name).
  std::vector<bool> spoolDone;
};
NativeRunState& nativeRunState();
void ResetNativeRunStateForTesting();
// Whether an unsettled error happened since the last call; clears it.
bool TakeNativeFailure();

// The engine cannot run more than this many attempts of one failing step under the rule "RETRY"; then the step
// counts as aborted.
inline constexpr int kMaxNativeRetries = 100;

class TNativeThread {
 public:
  TNativeThread(std::string actionName, std::string actionRecord);

  // Runs the pass named by ActionName on the calling thread; `worker` (may be null in tests) serves the prompts.
  void Execute(platform::ui::WorkerContext* worker);
  bool ExecuteAction(bool internal);
  bool AddProgress(std::string_view text, int64_t bytes);
  void SaveProgress();
  void RestoreProgress();
  // The progress routine of a copy or move: kProgressContinue or kProgressCancel.
  uint32_t NativeCopyProgress(uint64_t transferred);
  bool ProcessError(std::string_view message, bool& retry, uint32_t errorCode);
  // Tells every top-level window of the machine that the environment changed (WM_SETTINGCHANGE with
  // "Environment", without waiting), so running programs that listen can read it again.
  void BroadcastEnvironmentChange();
  bool ProcessOverwrite(std::string_view source, std::string_view target, bool& overwrite);
  bool WriteRegistryString(uintptr_t root, std::string_view key, std::string_view name, std::string_view value,
                           bool permanent);
  bool WriteRegistryInteger(uintptr_t root, std::string_view key, std::string_view name, int32_t value,
                            bool permanent);

  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  std::string ActionName;
  std::string ActionRecord;
  bool DelayedPass = false;
  bool CountsCopyBytes = false;
  bool NoProgress = false;
  // A ROLLBACK over these entries instead of the logs (a killed run's journal).
  std::optional<std::vector<NativeUndoEntry>> ReplayEntries;

 private:
  // The five actions of registry, files and folders.
  bool DoWriteRegistry();
  bool DoInstallFiles();
  bool DoCreateFolder();
  bool DoDeleteFiles();
  bool DoCopyMoveLocalFiles();
  // The actions of services, shortcuts, file types, ODBC, environment, INI files and assemblies.
  bool DoInstallAssembly();
  bool DoInstallService();
  bool DoControlService();
  bool DoCreateShortcut();
  bool DoCreateFileType();
  bool DoInstallOdbcDriver();
  bool DoCreateOdbcDsn();
  bool DoSetEnvironment();
  bool DoEditIniFile();
  // The end of a step with error processing: a failed step's undo entries (since `undoMark`) go; an aborted one
  // ends the action (false); a step that succeeded logs "        < line >".
  bool EndStep(bool aborted, bool failed, size_t undoMark, const std::string& line);
  // The (relative source, second item) pairs of a header's block in the file table.
  std::vector<std::pair<std::string, std::string>> FileBlock(const std::string& header);
  // Places one file straight into `destFolder` (count 0, overwrite rule, in-use handling, missing folder, copy);
  // with `logUndo` its "Create File" entry. `copied` says whether it was copied, `kept` that the rule kept the
  // existing file. False when the action must end.
  bool PlaceDirect(const std::string& source, const std::string& destFolder, const std::string& dest, bool logUndo,
                   bool& copied, bool& kept);
  // Runs a nested action with its own name and record; the caller's come back afterwards.
  bool RunInternal(std::string_view action, const std::vector<std::string>& record);
  bool CreateFolderInternal(std::string_view folder);
  // One step with error processing: runs `step` (0 or an error code) until it succeeds, the rule or the user
  // stops retrying, or the retries run out (then the step is aborted). True when the action must end (abort).
  bool StepWithErrorProcessing(const std::function<uint32_t()>& step, const std::string& description, bool& failed);
  // The same with the prompt's message made from the failing code.
  bool StepWithErrorProcessing(const std::function<uint32_t()>& step, const std::function<std::string(uint32_t)>& message,
                               const std::string& description, bool& failed);
  // The file placement procedure: overwrite rule, in-use handling, target folder. `copyTarget` receives where
  // the copy goes; false in `proceed` means the rule kept the existing file. Returns false when the action ends.
  bool PlaceFileBegin(const std::string& source, const std::string& destFolder, const std::string& dest,
                      std::string& copyTarget, bool& proceed, bool keepReplaced);
  // The copy loop with error processing. Returns false on abort; `copied` tells whether the copy succeeded.
  bool CopyWithErrorProcessing(const std::string& source, const std::string& copyTarget, bool move,
                               bool& copied);
  // Keeps a file a copy is about to replace in the engine cache and logs its restore (rollback only); with
  // `keepReplaced` false (a permanent file) nothing is kept.
  void KeepReplacedFile(const std::string& dest);
  // The undo of a registry write, logged before it: the value goes (with the keys the write makes), and on a
  // rollback the value it replaces comes back.
  void LogRegistryWriteUndo(uintptr_t root, const std::string& key, const std::string& name);
  std::string Item(size_t index) const;
  bool ItemBool(size_t index) const { return NativeBool(Item(index)); }
  void Log(std::string_view line);

  std::vector<std::string> record_;
  // The look PlaceFileBegin took at a target that was not there (in a folder that was): the copy that follows
  // at once uses it instead of looking again. Taken by the next copy, whichever target it has.
  std::optional<std::pair<std::string, platform::machine::ResolvedPath>> missingTarget_;
  // While Install Files runs: the folders it had to make, each with the upper-cased names of its entries (listed
  // once, right after it was made, then kept up to date by this step's own copies and folders). A target in such a
  // folder whose name is not among them is looked at in its exact spelling only. Entries another program makes
  // there meanwhile in another spelling are not seen: no program knows of a folder made a moment ago.
  struct MadeFolder {
    platform::machine::ResolvedPath folder;
    std::set<std::string> names;
  };
  std::map<std::string, MadeFolder> madeFolders_;  // by the folder's upper-cased path, with a trailing backslash
  bool keepMadeFolders_ = false;
  void NoteMadeFolder(const std::string& folder);
  void NoteNewEntry(const std::string& path);
  std::atomic<bool> terminated_{false};
  platform::ui::WorkerContext* worker_ = nullptr;
  uint64_t copyLast_ = 0;
  uint64_t copyIncrement_ = 0;
};

// ---- The spooler ----

// Runs or spools one action, or runs a pass ("DELAYEDINSTALL", "UNINSTALL", "ROLLBACK"). "PIN" and "UNPIN" run
// the pin pass at once on the calling (UI) thread: the host's application identities and not-new marks are set,
// then "PIN" pins this run's requested shortcuts and "UNPIN" unpins the ones the previous installation pinned.
// False only when a run was cancelled while ABORTONERROR is TRUE.
bool NativeSpooler(std::string_view action, int line, bool spool);
void RollbackNativeChanges();
// At start-up: when a run of this product was killed, the changes its journal names are rolled back (a
// "ROLLBACK" pass over them) and the journal goes. With NATIVE_ROLLBACK "FALSE" its entries join the logs
// instead. Returns the number of entries the journal held (0: there was no killed run).
size_t RollbackKilledNativeRun();

}  // namespace actions
