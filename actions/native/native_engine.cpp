#include "actions/native/native_engine.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "actions/native/native_host.h"
#include "actions/native/native_paths.h"
#include "actions/native/native_support.h"
#include "actions/native/native_texts.h"
#include "actions/native/native_uninstall.h"
#include "actions/native/registry_view.h"
#include "actions/native/undo_log.h"
#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/system_error_text.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box.h"
#include "platform/ui/timer.h"
#include "platform/ui/worker.h"

namespace actions {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

bool Is(std::string_view value, std::string_view word) { return pt::AnsiSameText(value, word); }

}  // namespace

// ---- Settings ----

bool NativeBool(std::string_view item) { return Is(item, "TRUE") || item == "-1"; }
bool IsNativeEngineOn() { return Is(nativeHost().GetVariable("NATIVE_ENGINE"), "TRUE"); }
bool IsDelayUntilApplyChanges() { return Is(nativeHost().GetVariable("DELAYUNTIL_APPLYCHANGES"), "TRUE"); }
bool IsNativeRollbackOn() { return !Is(nativeHost().GetVariable("NATIVE_ROLLBACK"), "FALSE"); }

void GetNativeOverwriteMode(bool& olderOnly, bool& never, bool& always, bool& prompt) {
  NativeHost& host = nativeHost();
  olderOnly = Is(host.GetVariable("NATIVE_OVERWRITE_OLDER"), "TRUE");
  const std::string mode = host.GetVariable("NATIVE_OVERWRITE");
  always = Is(mode, "ALWAYS");
  never = Is(mode, "NEVER");
  prompt = !always && !never;
}

void GetNativeErrorMode(bool& abort, bool& retry, bool& ignore, bool& prompt) {
  const std::string mode = nativeHost().GetVariable("NATIVE_ERROR");
  abort = Is(mode, "ABORT");
  retry = Is(mode, "RETRY");
  ignore = Is(mode, "IGNORE");
  prompt = !abort && !retry && !ignore;
}

NativeRunState& nativeRunState() {
  static NativeRunState* state = new NativeRunState;  // an abandoned engine thread may outlive main's statics
  return *state;
}

void ResetNativeRunStateForTesting() { nativeRunState() = NativeRunState{}; }

bool TakeNativeFailure() { return std::exchange(nativeRunState().unsettledFailure, false); }

// ---- The thread ----

TNativeThread::TNativeThread(std::string actionName, std::string actionRecord)
    : ActionName(std::move(actionName)), ActionRecord(std::move(actionRecord)) {}

std::string TNativeThread::Item(size_t index) const { return index < record_.size() ? record_[index] : std::string(); }

void TNativeThread::Log(std::string_view line) { nativeHost().WriteLog(line); }

void TNativeThread::Execute(platform::ui::WorkerContext* worker) {
  worker_ = worker;
  NativeHost& host = nativeHost();
  NativeRunState& run = nativeRunState();
  DelayedPass = false;
  CountsCopyBytes = false;
  auto exceptionEnds = [&](const std::exception& e) {
    run.result = -1;
    run.unsettledFailure = true;
    run.errorText = host.Text(texts::kGeneralSetupFailure);
    Log("        <NATIVE ERROR>");
    Log("          < " + std::string(e.what()) + " >");
    Log("        </NATIVE ERROR>");
  };
  if (ActionName == "UNINSTALL" || ActionName == "ROLLBACK") {
    const bool uninstall = ActionName == "UNINSTALL";
    run.stepsGivenUp = 0;
    Log("      <NATIVE " + ActionName + ">");
    try {
      run.result = ReplayEntries ? ReplayNativeUndo(*this, *ReplayEntries, false)
                                 : ProcessNativeUninstallLog(*this, uninstall);
    } catch (const std::exception& e) {
      exceptionEnds(e);
    }
    Log("      </NATIVE " + ActionName + ">");
    if (!uninstall) {
      // A rollback reports success in any case; its failure stays in the log and in the error text.
      if (run.result != 1 && run.errorText.empty()) run.errorText = host.Text(texts::kGeneralSetupFailure);
      run.result = 1;
      run.spoolDone.assign(run.spoolDone.size(), false);
    }
  } else if (ActionName == "DELAYEDINSTALL") {
    DelayedPass = true;
    Log("      <NATIVE DELAYEDINSTALL>");
    const std::string platformMode = host.PlatformMode();
    const int64_t passTotal = host.PassTotal();
    host.SetPassTotal(run.estimatedCost);
    const std::vector<std::string> spool = run.spool;
    run.spoolDone.resize(spool.size() / 4, false);
    bool failed = false, exception = false;
    for (size_t i = 0; i + 3 < spool.size() && !failed; i += 4) {
      if (run.spoolDone[i / 4]) continue;  // a successful pass ran it already
      ActionName = spool[i];
      ActionRecord = spool[i + 2];
      host.SetPlatformMode(spool[i + 3]);
      try {
        if (ExecuteAction(false))
          run.spoolDone[i / 4] = true;
        else
          failed = true;
      } catch (const std::exception& e) {
        exceptionEnds(e);
        exception = true;
        break;
      }
    }
    if (failed) {
      run.result = 0;
    } else {
      Log("      </NATIVE DELAYEDINSTALL>");
      if (!exception) run.result = 1;
    }
    host.SetPassTotal(passTotal);
    host.SetPlatformMode(platformMode);
  } else {
    Log("      <NATIVE INSTALL>");
    try {
      if (!ExecuteAction(false)) run.result = 0;
    } catch (const std::exception& e) {
      exceptionEnds(e);
    }
    Log("      </NATIVE INSTALL>");
  }
}

bool TNativeThread::ExecuteAction(bool internal) {
  Log("        <" + ActionName + ">");
  record_ = pt::FromCommaText(ActionRecord);
  const bool savedNoProgress = NoProgress;
  NoProgress = internal;
  struct Restore {
    bool& target;
    bool value;
    ~Restore() { target = value; }
  } restore{NoProgress, savedNoProgress};
  bool ok = true;
  if (ActionName == "Write Registry")
    ok = DoWriteRegistry();
  else if (ActionName == "Install Files")
    ok = DoInstallFiles();
  else if (ActionName == "Create Folder")
    ok = DoCreateFolder();
  else if (ActionName == "Delete Files")
    ok = DoDeleteFiles();
  else if (ActionName == "Copy/Move Local Files")
    ok = DoCopyMoveLocalFiles();
  else if (ActionName == "Install Assembly")
    ok = DoInstallAssembly();
  else if (ActionName == "Install Service")
    ok = DoInstallService();
  else if (ActionName == "Control Service")
    ok = DoControlService();
  else if (ActionName == "Create Shortcut")
    ok = DoCreateShortcut();
  else if (ActionName == "Create File Type")
    ok = DoCreateFileType();
  else if (ActionName == "Install ODBC Driver")
    ok = DoInstallOdbcDriver();
  else if (ActionName == "Create ODBC DSN")
    ok = DoCreateOdbcDsn();
  else if (ActionName == "Set Environment")
    ok = DoSetEnvironment();
  else if (ActionName == "Edit INI File")
    ok = DoEditIniFile();
  if (!ok) return false;
  Log("        </" + ActionName + ">");
  return true;
}

bool TNativeThread::RunInternal(std::string_view action, const std::vector<std::string>& record) {
  const std::string savedName = ActionName, savedRecord = ActionRecord;
  const std::vector<std::string> savedItems = record_;
  ActionName = std::string(action);
  ActionRecord = pt::ToCommaText(record);
  bool ok = false;
  try {
    ok = ExecuteAction(true);
  } catch (...) {
    ActionName = savedName;
    ActionRecord = savedRecord;
    record_ = savedItems;
    throw;
  }
  ActionName = savedName;
  ActionRecord = savedRecord;
  record_ = savedItems;
  return ok;
}

bool TNativeThread::AddProgress(std::string_view text, int64_t bytes) {
  NativeHost& host = nativeHost();
  if (NoProgress) bytes = 0;
  const std::string current = host.GetVariable("NATIVE_PROGRESS");
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(current.data(), current.data() + current.size(), value);
  const int64_t p = (ec == std::errc() && ptr == current.data() + current.size() && !current.empty()) ? value + bytes
                                                                                                       : bytes;
  host.WriteVariable("NATIVE_PROGRESS", std::to_string(p));
  const int64_t total = host.PassTotal();
  host.SetThreadProgress(text, ActionName == "ROLLBACK" ? total - p : p, total, 1);
  return !terminated_;
}

void TNativeThread::SaveProgress() {
  NativeHost& host = nativeHost();
  host.WriteVariable("NATIVE_PROGRESS_BACKUP", host.GetVariable("NATIVE_PROGRESS"));
}

void TNativeThread::RestoreProgress() {
  NativeHost& host = nativeHost();
  host.WriteVariable("NATIVE_PROGRESS", host.GetVariable("NATIVE_PROGRESS_BACKUP"));
}

uint32_t TNativeThread::NativeCopyProgress(uint64_t transferred) {
  uint64_t increment = 0;
  if (DelayedPass || CountsCopyBytes) {
    increment = transferred >= copyLast_ ? transferred - copyLast_ : 0;
    copyLast_ = transferred;
    copyIncrement_ = increment;
  }
  // A call that moves nothing (the copy's start, or a copy whose bytes are not counted) leaves the progress as
  // the step's own AddProgress put it; only a cancel is looked at.
  if (increment == 0) return terminated_ ? pm::kProgressCancel : pm::kProgressContinue;
  return AddProgress("$IGNORE$", static_cast<int64_t>(increment)) ? pm::kProgressContinue : pm::kProgressCancel;
}

bool TNativeThread::ProcessError(std::string_view message, bool& retry, uint32_t errorCode) {
  NativeHost& host = nativeHost();
  retry = false;
  if (errorCode == 0) return false;
  Log("        <NATIVE ERROR>");
  Log("          < " + std::string(message) + " >");
  Log("        </NATIVE ERROR>");
  bool abort = false, retryRule = false, ignore = false, prompt = false;
  GetNativeErrorMode(abort, retryRule, ignore, prompt);
  if (retryRule) {
    retry = true;
    return false;
  }
  if (ignore) return false;
  if (abort) {
    nativeRunState().unsettledFailure = true;
    host.SetVariable("VOSK_IsCancelled", "TRUE", texts::kReasonErrorProcessor);
    return true;
  }
  if (host.Silent()) {
    // Nobody can answer: the step is passed over, and the run is not what the script asked for.
    nativeRunState().unsettledFailure = true;
    return false;
  }
  const std::string text = std::string(message) + "\r\n\r\n" + host.Text(texts::kTryAgain);
  PromptAnswer answer = PromptAnswer::Cancel;
  auto ask = [&] {
    host.SetTaskbarPaused(true, true);
    answer = host.AskFiveButtons(PromptKind::Error, text, host.Text(texts::kErrorCaption));
    host.SetTaskbarPaused(false, true);
  };
  if (!worker_ || !worker_->synchronize(ask)) {
    if (worker_) answer = PromptAnswer::Cancel;  // abandoned: nobody answers any more
    else ask();
  }
  retry = answer == PromptAnswer::Yes || answer == PromptAnswer::YesToAll;
  abort = answer == PromptAnswer::Cancel;
  if (answer == PromptAnswer::NoToAll || answer == PromptAnswer::YesToAll)
    host.SetVariable("NATIVE_ERROR", retry ? "RETRY" : "IGNORE", texts::kReasonErrorProcessor);
  if (abort) {
    nativeRunState().unsettledFailure = true;
    host.SetVariable("VOSK_IsCancelled", "TRUE", texts::kReasonErrorProcessor);
  }
  return abort;
}

bool TNativeThread::ProcessOverwrite(std::string_view source, std::string_view target, bool& overwrite) {
  NativeHost& host = nativeHost();
  overwrite = true;
  if (!FileExists(target)) return false;
  bool older = false, never = false, always = false, prompt = false;
  GetNativeOverwriteMode(older, never, always, prompt);
  if (never) {
    overwrite = false;
    return false;
  }
  if (always && older) return false;
  std::string sourceVersion, targetVersion, sourceDate, targetDate;
  const bool newer = CompareFileVersions(source, target, sourceVersion, targetVersion, sourceDate, targetDate);
  if (always && newer) return false;
  if (!newer && !older) {
    overwrite = false;
    return false;
  }
  const std::string text = std::string(target) + "\r\n\r\n" + host.Text("Old file version: ") + targetVersion +
                           "\r\n" + host.Text("Old file date: ") + targetDate + "\r\n\r\n" +
                           host.Text("New file version: ") + sourceVersion + "\r\n" + host.Text("New file date: ") +
                           sourceDate;
  if (host.Silent()) {
    // Nobody can answer a silent run: decide as the rule ALWAYS with the same OLDER setting would (here the
    // source is newer, or OLDER is on: replace), and say so in the log.
    Log("        < replaced without asking (silent run): " + std::string(target) + " >");
    return false;
  }
  const std::string question = text + "\r\n\r\n" + host.Text(texts::kOverwriteQuestion);
  PromptAnswer answer = PromptAnswer::Cancel;
  auto ask = [&] {
    host.SetTaskbarPaused(true, false);
    answer = host.AskFiveButtons(PromptKind::Overwrite, question, host.Text(texts::kOverwriteCaption));
    host.SetTaskbarPaused(false, false);
  };
  if (!worker_ || !worker_->synchronize(ask)) {
    if (worker_) answer = PromptAnswer::Cancel;
    else ask();
  }
  overwrite = answer == PromptAnswer::Yes || answer == PromptAnswer::YesToAll;
  const bool cancel = answer == PromptAnswer::Cancel;
  if (answer == PromptAnswer::NoToAll || answer == PromptAnswer::YesToAll)
    host.SetVariable("NATIVE_OVERWRITE", overwrite ? "ALWAYS" : "NEVER", texts::kReasonOverwriteProcessor);
  if (cancel) host.SetVariable("VOSK_IsCancelled", "TRUE", texts::kReasonErrorProcessor);
  return cancel;
}

namespace {

const char* RootDigit(uintptr_t root) {
  switch (root) {
    case pm::HKEY_CLASSES_ROOT: return "0";
    case pm::HKEY_CURRENT_USER: return "1";
    case pm::HKEY_LOCAL_MACHINE: return "2";
    case pm::HKEY_USERS: return "3";
    default: return "";
  }
}

}  // namespace

bool TNativeThread::WriteRegistryString(uintptr_t root, std::string_view key, std::string_view name,
                                        std::string_view value, bool permanent) {
  return RunInternal("Write Registry", {permanent ? "TRUE" : "FALSE", RootDigit(root), std::string(key),
                                        std::string(name), std::string(value), "STRING"});
}

bool TNativeThread::WriteRegistryInteger(uintptr_t root, std::string_view key, std::string_view name, int32_t value,
                                         bool permanent) {
  return RunInternal("Write Registry", {permanent ? "TRUE" : "FALSE", RootDigit(root), std::string(key),
                                        std::string(name), std::to_string(value), "INTEGER"});
}

// ---- The spooler ----

namespace {

int64_t SpoolCost(std::string_view action) {
  struct Row {
    const char* action;
    int64_t cost;
  };
  static const Row rows[] = {{"Write Registry", 512},     {"Control Service", 2097152}, {"Create Shortcut", 10240},
                             {"Create File Type", 5120},  {"Create Folder", 1024},      {"Delete Files", 102400},
                             {"Set Environment", 1024},   {"Edit INI File", 10240},     {"Create ODBC DSN", 5120}};
  for (const Row& r : rows)
    if (action == r.action) return r.cost;
  return 0;
}

std::shared_ptr<TNativeThread> gCurrentThread;
std::unique_ptr<platform::ui::Worker> gCurrentWorker;

bool RunNativeThread(std::shared_ptr<TNativeThread> thread);

}  // namespace

bool NativeSpooler(std::string_view action, int line, bool spool) {
  NativeHost& host = nativeHost();
  NativeRunState& run = nativeRunState();
  if (action == "PIN" || action == "UNPIN") {
    // On the UI thread: the shell's pin verbs run here, and pending events run between the verbs.
    const ShortcutPinLists lists = host.ShortcutPins();
    const bool pin = action == "PIN";
    ApplyShortcutPins(lists, pin ? lists.requested : lists.recorded, pin,
                      [&host](const std::string& verb, int position, int minimum, int maximum) {
                        host.SetThreadProgress(verb, position, maximum, minimum);
                        if (host.UiDispatcher().isMainThread()) host.UiDispatcher().pumpAll();
                      });
    return true;
  }
  run.errorText.clear();
  const bool isPass = action == "DELAYEDINSTALL" || action == "UNINSTALL" || action == "ROLLBACK";
  const std::string record = isPass ? std::string() : host.BuildNativeAction(action, line);
  if (spool) {
    run.spool.push_back(std::string(action));
    run.spool.push_back(std::to_string(line));
    run.spool.push_back(record);
    run.spool.push_back(host.PlatformMode());
    run.spoolDone.resize(run.spool.size() / 4, false);
    run.estimatedCost += SpoolCost(action);
    if (action == "Copy/Move Local Files") {
      void* old = nullptr;
      const bool off = pm::Wow64DisableWow64FsRedirection(&old);
      auto items = pt::FromCommaText(record);
      items.resize(std::max<size_t>(items.size(), 6));
      for (const auto& file : FindAllFiles(IncludeBackslash(items[0]) + items[1], NativeBool(items[4]), false))
        run.estimatedCost += GetFileSize64(file);
      if (off) pm::Wow64RevertWow64FsRedirection(old);
    }
    return true;
  }
  return RunNativeThread(std::make_shared<TNativeThread>(std::string(action), record));
}

namespace {

// Runs one thread (an action or a pass) on a worker and waits for it, serving its prompts; the watchdog and
// the cancel as NativeSpooler describes them.
bool RunNativeThread(std::shared_ptr<TNativeThread> thread) {
  NativeHost& host = nativeHost();
  NativeRunState& run = nativeRunState();
  const std::string action = thread->ActionName;
  bool restoreCancel = false;
  if (action == "ROLLBACK" && Is(host.GetVariable("VOSK_IsCancelled"), "TRUE")) {
    host.SetVariable("VOSK_IsCancelled", "FALSE", texts::kReasonSpooler);
    restoreCancel = true;
  }
  platform::ui::Dispatcher& dispatcher = host.UiDispatcher();
  gCurrentThread = thread;
  gCurrentWorker = std::make_unique<platform::ui::Worker>(dispatcher);
  platform::ui::Worker& worker = *gCurrentWorker;
  run.busy = true;
  host.SetProgressRelayActive(true);
  worker.start([thread](platform::ui::WorkerContext& context) { thread->Execute(&context); });

  // The watchdog: after a cancel, a thread that stops reporting for five seconds is abandoned.
  platform::ui::Timer watchdog(dispatcher);
  watchdog.setEnabled(false);
  watchdog.setInterval(5000);
  watchdog.setOnTimer([&] {
    const std::string tick = host.GetVariable("VOSK_LastDelegateTick");
    if (tick != host.GetVariable("VOSK_LastActiveTick")) {
      host.WriteVariable("VOSK_LastActiveTick", tick);
      return;
    }
    worker.abandon();
    run.result = 0;
  });
  const bool silent = host.Silent();
  while (!worker.finished()) {
    host.WaitStep(&worker, silent);
    if (Is(host.GetVariable("VOSK_IsCancelled"), "TRUE") && !thread->Terminated()) {
      host.WriteVariable("VOSK_LastActiveTick", host.GetVariable("VOSK_LastDelegateTick"));
      thread->Terminate();
      watchdog.setEnabled(true);
    }
  }
  watchdog.setEnabled(false);
  bool result = true;
  if (Is(host.GetVariable("VOSK_IsCancelled"), "TRUE")) {
    if (!Is(host.GetVariable("ABORTEDONERROR"), "TRUE") && action != "ROLLBACK" && !silent) {
      host.SetTaskbarPaused(true, true);
      host.ShowMessage(host.Text(texts::kSetupCancelled), host.WizardCaption(),
                       platform::ui::MB_OK | platform::ui::MB_ICONERROR);
      host.SetTaskbarPaused(false, true);
    }
    if (Is(host.GetVariable("ABORTONERROR"), "TRUE"))
      result = false;
    else
      host.SetVariable("ABORTEDONERROR", "TRUE", texts::kReasonCancelAtNative);
  }
  if (restoreCancel) host.SetVariable("VOSK_IsCancelled", "TRUE", texts::kReasonSpooler);
  host.SetProgressRelayActive(false);
  run.busy = false;
  return result;
}

}  // namespace

void RollbackNativeChanges() {
  if (IsNativeEngineOn() && IsNativeRollbackOn()) NativeSpooler("ROLLBACK", 0, false);
}

size_t RollbackKilledNativeRun() {
  NativeHost& host = nativeHost();
  const std::string base = host.NativeLogBase();
  NativeJournal journal = ReadDeadNativeJournal(base);
  if (journal.owner == 0) return 0;
  if (MendNativeLogs(base))
    host.WriteLog("      < the undo logs of the killed run were cut back to the entries all four files hold >");
  // The killed run's own setting decides, not this run's (whose script has not run yet).
  if (!journal.rollback) {
    if (!journal.entries.empty()) AppendEntriesToNativeLogs(base, journal.entries);
    RemoveNativeJournal(base);
    return journal.entries.size();
  }
  host.WriteLog("      < a run of this product (process " + std::to_string(journal.owner) +
                ") ended without finishing: its " + std::to_string(journal.entries.size()) +
                " changes are rolled back >");
  auto thread = std::make_shared<TNativeThread>("ROLLBACK", "");
  thread->ReplayEntries = std::move(journal.entries);
  RunNativeThread(thread);
  RemoveNativeJournal(base);
  // A killed first installation leaves its log folder holding nothing but what the rollback took away.
  const std::string folder = ExcludeBackslash(ExtractFilePath(base));
  if (IsFolderEmpty(folder)) pm::RemoveDirectory(folder);
  return thread->ReplayEntries->size();
}

void NativeHost::WaitStep(const platform::ui::Worker* worker, bool silent) {
  UiDispatcher().waitForWorkerStep(worker, silent);
}

}  // namespace actions
