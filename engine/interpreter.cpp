#include "engine/interpreter.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>

#include "engine/control_flow.h"
#include "engine/engine_errors.h"
#include "engine/engine_texts.h"
#include "engine/interpreter_texts.h"
#include "engine/statements/media_block.h"
#include "engine/process_exit.h"
#include "engine/system/file_utils.h"
#include "engine/system/progress_relay.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/root_file.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"
#include "platform/text/number_text.h"
#include "platform/ui/message_box.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr std::uint32_t kPumpIntervalMs = 314;
constexpr const char* kVariablesKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\";
constexpr std::uint32_t kWow64_64Key = 0x0100;
constexpr std::uint32_t kKeyAllAccess = 0xF003F;
// Exit codes of ends that report no code of their own (Windows Installer's numbers for the same ends).
constexpr int kExitStatementFailed = 11;
constexpr int kExitAlreadyRunning = 1618;
constexpr int kExitUserCancelled = kExitInstallCancelled;

void SetInit(std::string_view name, std::string_view value) {
  SetScriptVariable(name, value, texts::kReasonInitialization);
}

void SetInitKept(std::string_view name, std::string_view value) {
  if (!ScriptVariableExists(name)) SetInit(name, value);
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

// The user's short date and long time formats of English (United States): M/d/yyyy and h:mm:ss AM/PM.
std::string ShortDateText() {
  const std::tm tm = LocalNow();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d/%d/%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
  return buffer;
}

std::string LongTimeText() {
  const std::tm tm = LocalNow();
  const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d %s", hour12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
  return buffer;
}

void SetDateAndTime() {
  SetInit("DATE", ShortDateText());
  SetInit("TIME", LongTimeText());
}

// Before every statement: the texts are formatted again only when the second changes.
void RefreshDateAndTime(ScriptRun& run, std::int64_t now) {
  if (now != run.ClockSecond) {
    run.DateText = ShortDateText();
    run.TimeText = LongTimeText();
    run.ClockSecond = now;
  }
  SetInit("DATE", run.DateText);
  SetInit("TIME", run.TimeText);
}

std::string RegistryText(pm::HKEY root, std::string_view key, std::string_view name, std::uint32_t view) {
  return pm::readRegistryText(root, key, name, view).value_or("");
}

bool SingleInstance(EngineContext& context) {
  return pt::SameText(context.model.ExpandCompilerVariables(texts::kSingleInstanceVariable), "TRUE");
}

std::string LockFilePath(EngineContext& context) {
  return context.startup.temp_folder + context.script.revision_code + texts::kLockFileExtension;
}

// The single-instance lock file holds the owner's process id. One whose owner no longer runs was left behind by a
// run that crashed and is taken over.
bool TakeSingleInstanceLock(EngineContext& context) {
  const auto cannot = [&](int error) {
    return EngineError("The single-instance lock file " + LockFilePath(context) + " cannot be created: " +
                       pm::SysErrorMessage(pm::win32ErrorOfErrno(error)));
  };
  const auto host = pm::resolveWindowsPath(LockFilePath(context));
  if (!host) throw EngineError("The single-instance lock file " + LockFilePath(context) + " cannot be created");
  const std::string path = host->string();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = pm::openFileInRoot(*host, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      const std::string pid = std::to_string(::getpid());
      // A lock that cannot be written (a full disk) is a failure of this run, not a sign of another one.
      bool written = pm::writeAllBytes(fd, pid);
      int error = errno;
      if (::close(fd) != 0 && written) written = false, error = errno;
      if (!written) {
        ::unlink(path.c_str());
        throw cannot(error);
      }
      return true;
    }
    if (errno != EEXIST) throw cannot(errno);
    std::ifstream in(path);
    long owner = 0;
    in >> owner;
    const bool alive = owner > 0 && (::kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM);
    if (alive) return false;
    ::unlink(path.c_str());
  }
  return false;
}

void ReleaseSingleInstanceLock(EngineContext& context) {
  if (const auto host = pm::resolveWindowsPath(LockFilePath(context))) {
    std::ifstream in(host->string());
    long owner = 0;
    in >> owner;
    in.close();
    if (owner == ::getpid()) ::unlink(host->string().c_str());
  }
}

void RemoveResumeEntries(EngineContext& context) {
  const std::string& code = context.script.product_code;
  if (code.size() < 9) return;
  const std::string name = code.substr(1, 8);
  for (pm::HKEY root : {pm::HKEY_CURRENT_USER, pm::HKEY_LOCAL_MACHINE}) {
    for (const char* key : {kRunOnceKey, kRunKey}) {
      pm::HKEY handle = 0;
      if (pm::RegCreateKeyEx(root, key, 0, kKeyAllAccess, &handle, nullptr) != 0) continue;
      pm::RegDeleteValue(handle, name);
      pm::RegCloseKey(handle);
    }
  }
}

// The run lists of the install statements start empty in every run.
void ClearRunLists(EngineContext& context) {
  context.StatementActionStates.clear();
  context.ShortcutRenameList.clear();
  context.ProgIdRenameList.clear();
  context.ShortcutAppIdList.clear();
  context.ShortcutNoHighlightList.clear();
  context.ShortcutPinList.clear();
  context.NativeValueList.clear();
}

void PrimeCommandHeaders(EngineContext& context, const ScriptLists& lists) {
  context.model.SetPrimingPass(true);
  try {
    for (std::size_t i = 0; i < lists.size(); ++i) {
      const std::string header = context.model.GetCommandHeader(*lists.commands, i);
      if (header.empty()) continue;
      context.windows_installer().QueueMsiProperty("A" + header, texts::kFalse);
      AppendChangeLine(context, "A" + header);
      AppendChangeLine(context, texts::kFalse);
    }
  } catch (...) {
    context.model.SetPrimingPass(false);
    throw;
  }
  context.model.SetPrimingPass(false);
}

void SetReservedVariables() {
  TVariableManager& store = GlobalVariables();
  const std::string tick = std::to_string(GetTickCount());
  store.SetVariable("VOSK_thProgress", "0");
  store.SetVariable("VOSK_thMax", "100");
  store.SetVariable("VOSK_thMin", "0");
  store.SetVariable("VOSK_thProgressText", "");
  store.SetVariable("VOSK_thFinished", texts::kFalse);
  store.SetVariable("VOSK_thCancelled", texts::kFalse);
  store.SetVariable("VOSK_IsCancelled", texts::kFalse);
  store.SetVariable("VOSK_LastDelegateTick", tick);
  store.SetVariable("VOSK_LastActiveTick", tick);
}

bool GlassEnabled() {
  if (IsCompositionEnabled()) return true;
  const auto profile = pm::currentProfile();
  if (profile.composition) return false;
  return profile.themes && profile.os.platformId == 2 && profile.os.major >= 6;
}

void SetPredefinedVariables(EngineContext& context) {
  const StartupInfo& s = context.startup;
  SetInit("VOSK_TIMEOUT", "10");
  SetInit("VOSK_COMPRESS_INSTALLER_CACHE", texts::kTrue);
  SetInit("VOSK_DISABLE_ROLLBACK", texts::kFalse);
  SetInit("VOSK_DISABLE_VISTA_RESTART_MANAGER", texts::kFalse);
  SetInitKept("NATIVE_ENGINE", texts::kFalse);
  SetInit("NATIVE_LOGGING", "");
  SetInit("NATIVE_ROLLBACK", texts::kTrue);
  SetInit("NATIVE_ERROR", "PROMPT");
  SetInit("NATIVE_OVERWRITE", "PROMPT");
  SetInit("NATIVE_OVERWRITE_OLDER", texts::kFalse);
  SetInit("NATIVE_PROGRESS", "0");
  SetInit("DELAYUNTIL_APPLYCHANGES", texts::kFalse);
  SetInit("IISHOST", "localhost");
  SetInitKept("OVERRIDECACHE", "");
  SetInit("VOSKLOGO", "");
  SetInit("SELECTED", "0");
  SetInit("WINDOWHANDLE", "0");
  SetInit("EXEFILE", ParamStrSafe(0));
  SetInit("EXEDIR", IncludeBackslash(ExtractFilePath(ParamStrSafe(0))));
  SetInit("PROGRESSTEXT", "");
  SetInit("PROGRESSMODE", "");
  SetInit("CUSTOM_TASKBAR_PROGRESS_ENABLED", texts::kFalse);
  SetInit("CUSTOM_TASKBAR_PROGRESS_PERCENT", "0");
  SetInit("CUSTOM_TASKBAR_PROGRESS_MAX", "100");
  SetInit("ABORT", texts::kFalse);
  SetInit("PROGRESS", "0");
  SetInit("LASTERROR", "");
  {
    // The registered owner and organisation, from the 64-bit view on 64-bit Windows.
    const std::uint32_t view = IsWow64() ? kWow64_64Key : 0;
    const std::string saved = context.PlatformText;
    if (IsWow64()) context.PlatformText = "x64";
    SetInit("USERNAME", RegistryText(pm::HKEY_LOCAL_MACHINE, kVariablesKey, "RegisteredOwner", view));
    SetInit("USERCOMPANY", RegistryText(pm::HKEY_LOCAL_MACHINE, kVariablesKey, "RegisteredOrganization", view));
    context.PlatformText = saved;
  }
  SetInit("COPYWEBLOCK", "");
  SetInit("REBOOTCOMPUTER", texts::kFalse);
  SetInit("RUNAPP", texts::kTrue);
  SetInit("WIZARD", "NEXT");
  SetInit("VERSION", context.script.version);
  SetInit("SILENT", BoolToScriptText(s.silent));
  SetInit("LOGGED", s.log_file);
  SetInit("CMDLINE", s.command_line_tail);
  SetInit("REBOOTNOW", "OK");
  const std::string sfx_path = s.self_extractor_path.empty() ? "" : IncludeBackslash(ExtractFilePath(s.self_extractor_path));
  SetInit("SFXPATH", sfx_path);
  SetInit("SFXFILE", ExtractFileName(s.self_extractor_path));
  const std::string gpo_path = s.group_policy_path.empty() ? "" : IncludeBackslash(ExtractFilePath(s.group_policy_path));
  SetInit("GPOPATH", gpo_path);
  SetInit("SETUPPATH", !gpo_path.empty() ? "$GPOPATH$" : !sfx_path.empty() ? "$SFXPATH$" : "$EXEDIR$");
  SetInit("COMPLETE", texts::kTrue);
  SetInit("NEWLINE", "\r\n");
  SetInit("MINIMUM", texts::kFalse);
  SetInit("PERSONALIZED", texts::kFalse);
  SetInit("MODIFY", texts::kTrue);
  SetInit("GLASS", texts::kTrue);
  SetInit("GLASS", BoolToScriptText(GlassEnabled()));
  SetInit("REPAIR", texts::kFalse);
  SetInit("REMOVE", texts::kFalse);
  SetInit("ROOTDIR", IncludeBackslash(ExtractFilePath(ParamStrSafe(0))));
  SetInit("TITLE", context.script.title);
  SetInit("COMPANY", context.script.publisher);
  SetInit("ADVERTISE", texts::kFalse);
  SetDateAndTime();
  SetInit("TEMPDIR", s.temp_folder);
  SetInit("ABORTONERROR", texts::kTrue);
  SetInit("ABORTEDONERROR", texts::kFalse);
  SetInit("SAVEDATA", texts::kFalse);
  SetInit("SUPPORTDIR", s.support_folder);
  SetInit("MSIFILE", context.MsiPath);
  SetInit("LANGUAGE", "");
}

void ApplyCommandLinePresets(EngineContext& context) {
  const auto& pairs = context.startup.command_line_variables;
  SetCommandLineVariables(pairs);  // the store keeps them from changes in silent mode
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const std::string name = pt::AnsiUpperCase(pairs[i]);
    if (ScriptVariableExists(name)) {
      UpdateScriptVariable(name, pairs[i + 1], texts::kReasonInjectOverride);
    } else {
      SetScriptVariable(name, pairs[i + 1], texts::kReasonInjectOverride);
    }
  }
}

// OVERRIDECACHE names a new engine cache: create it to prove it usable, bootstrap again, remove what the test made.
void ApplyCacheOverride(EngineContext& context) {
  const std::string value = GetScriptVariable("OVERRIDECACHE");
  if (value.empty() || value == context.LastOverrideCache) return;
  const std::string folder = IncludeBackslash(value);
  std::vector<std::string> created;
  if (ForceDirectoriesAnsi(folder, &created)) {
    UpdateScriptVariable("OVERRIDECACHE", folder, texts::kReasonInjectOverride);
    context.bootstrap().Bootstrap(context);
    context.LastOverrideCache = folder;
    for (auto it = created.rbegin(); it != created.rend(); ++it) pm::RemoveDirectory(*it);
  } else {
    UpdateScriptVariable("OVERRIDECACHE", "", texts::kReasonFailedCacheOverride);
    context.LastOverrideCache.clear();
  }
}

void MirrorVariables(EngineContext& context) {
  const std::string logged = GetScriptVariable("LOGGED");
  if (logged != context.startup.log_file) {
    context.startup.log_file = logged;
    if (context.log_path_sink) context.log_path_sink(logged);
  }
  SetSilentMode(ScriptTextToBool(GetScriptVariable("SILENT")));
  context.WizardTitle = GetScriptVariable("TITLE");
  context.OwnLogo = pt::SameText(GetScriptVariable("VOSKLOGO"), texts::kTrue);
}

void SwitchLanguage(EngineContext& context) {
  context.CurrentLanguage = GetScriptVariable("LANGUAGE");
  if (!context.CurrentLanguage.empty() && context.CurrentLanguage != context.LoadedLanguage) {
    context.LoadedLanguage = context.CurrentLanguage;
    try {
      context.language().SwitchLanguage(context, context.CurrentLanguage);
    } catch (const std::exception&) {
      context.CurrentLanguage.clear();
    }
  }
  SetInit("LANGUAGE", context.CurrentLanguage);
}

// While a dialog stays on screen, PROGRESSTEXT and PROGRESS are echoed to it through the progress variables.
void EchoProgress(ScriptRun& run) {
  EngineContext& context = run.context;
  if (context.WizardWindowHandle == 0) return;
  const std::string text = GetScriptVariable("PROGRESSTEXT");
  const std::int64_t position = pt::StrToInt64Def(GetScriptVariable("PROGRESS"), 0);
  if (text == run.LastProgressText && position == run.LastProgress) return;
  run.LastProgressText = text;
  run.LastProgress = position;
  SetThreadProgress(text, position, 100, 0);
  if (!IsSilentMode()) context.PumpOne();
}

void Dispatch(ScriptRun& run) {
  EngineContext& context = run.context;
  const Statement statement = run.Current();
  if (context.script.plugin_commands.IndexOf(run.CurrentCommand) != HashedStringList::npos) {
    if (!AcquireStatementMedia(run, std::string(statement.folder))) {
      run.EndRequested = true;
      return;
    }
    context.plugins().RunPluginCommand(run, statement);
    return;
  }
  if (const StatementHandler* handler = context.statements().Find(run.CurrentCommand)) {
    (*handler)(run, statement);
    return;
  }
  if (IsBuiltinCommandName(run.CurrentCommand) && !IsNoEffectCommandName(run.CurrentCommand))
    throw EngineError(texts::FormatText(texts::kStatementNotAvailable, run.CurrentCommand));
}

void ReportError(ScriptRun& run, const std::exception& error) {
  EngineContext& context = run.context;
  const std::size_t index = run.Pointer >= 1 ? static_cast<std::size_t>(run.Pointer - 1) : 0;
  const std::string text = RuntimeErrorText(context, index, error.what());
  std::string line = text;
  for (auto& c : line)
    if (c == '\r') c = ' ';
  context.WriteLog(line);
  // A silent run shows no box: the reason of its exit code goes to standard error.
  if (IsSilentMode()) std::fprintf(stderr, "qelstub: %s\n", pt::AnsiToUtf8(line).c_str());
  if (!IsSilentMode()) {
    SetTaskbarProgressState(true, true, false);
    platform::ui::ShowAnsiMessageBox(context.message_boxes(), text, context.language().GetWizardCaption(context),
                                     platform::ui::MB_ICONERROR | platform::ui::MB_OK);
    SetTaskbarProgressState(false, false, false);
  }
  if (context.ExitCode == 0) context.ExitCode = kExitStatementFailed;
}

// The exit code of a run whose script set none: what its installation came to.
void SettleExitCode(EngineContext& context) {
  if (context.native_engine().TakeNativeFailure()) context.NoteInstallOutcome(InstallOutcome::Failed);
  if (context.ExitCodeSetByScript || context.ExitCode != 0) return;
  if (context.RunInstallOutcome == InstallOutcome::Failed) context.ExitCode = kExitInstallFailed;
  else if (context.RunInstallOutcome == InstallOutcome::Cancelled) context.ExitCode = kExitInstallCancelled;
}

// The end after the setup media were removed: save the state, remove the support folder, end the process.
[[noreturn]] void EndAfterMediaRemoved(EngineContext& context) {
  if (!context.KeepNoState) context.bootstrap().SaveStateAtEnd(context);
  context.WriteLog(texts::kLogRunScriptClose);
  context.WriteLog(texts::kLogFreeOpen);
  context.WriteLog(texts::kLogFreeClose);
  context.WriteLog(texts::kLogCachedSupportDirOpen);
  if (!context.startup.support_folder.empty() && DirectoryExistsAnsi(context.startup.support_folder))
    RemoveFolderTree(context.startup.support_folder);
  context.WriteLog(texts::kLogCachedSupportDirClose);
  context.WriteLog(texts::kLogMediaEjectOpen);
  context.WriteLog(texts::kLogMediaEjectClose);
  context.WriteLog(texts::kLogQuillonClose);
  SettleExitCode(context);
  throw ProcessExit(context.ExitCode);
}

void NormalEnd(EngineContext& context) {
  context.WriteLog(texts::kLogVoskClose);
  context.WriteLog(texts::kLogExitScriptOpen);
  ExitScript(context);
  context.WriteLog(texts::kLogExitScriptClose);
  if (IsSetupMediaRemoved(context)) EndAfterMediaRemoved(context);
}

// Prologue steps 1 to 8. Returns false when the run must not start (single-instance lock held).
bool Prologue(ScriptRun& run, const std::string& msi_path) {
  EngineContext& context = run.context;
  const ScriptLists& lists = run.lists;
  context.LoopStack.clear();
  context.MsiPath = msi_path;
  context.WriteLog(texts::kLogVariablesOpen);
  context.LastOverrideCache.clear();
  context.KeepNoState = false;
  context.StateSaveFlag = false;
  context.PlatformText = "Win32";
  context.TransformPending = context.TransformDone = false;
  context.TransformedPackagePath.clear();
  context.ChangeList.clear();
  context.RunInstallOutcome = context.OutcomeSinceApply = InstallOutcome::Done;
  ClearRunLists(context);
  context.script.build_product_code = context.script.product_code;
  context.WizardTitle = context.script.title;
  ResetTaskbarState();
  context.WriteLog(texts::kLogVariablesClose);

  context.WriteLog(texts::kLogCompileScriptOpen);
  std::string message;
  if (context.structure_check().ValidateScript(context, lists, message) != -1) throw ProcessExit(314);
  context.WriteLog(texts::kLogCompileScriptClose);

  ClearScriptVariables();
  context.components.ClearComponents();
  SetReservedVariables();
  // The default target root: the root the bootstrap gives a first installation, product title included, so a
  // maintenance run without a state file (a run killed before it saved one) does not install into the root.
  SetScriptVariable("TARGETDIR",
                    IncludeBackslash(context.bootstrap().GetDefaultTargetRoot(context)) + context.script.title + "\\",
                    texts::kReasonPreInitialization);
  SetScriptVariable("STARTMENU", context.script.title, texts::kReasonPreInitialization);
  SetScriptVariable("ALLUSERS", BoolToScriptText(context.bootstrap().IsAdministrator(context)),
                    texts::kReasonPreInitialization);

  context.WriteLog(texts::kLogBootStrapOpen);
  context.bootstrap().Bootstrap(context);
  context.WriteLog(texts::kLogBootStrapClose);
  context.native_engine().RollbackKilledRun(context);
  context.startup.program_folder = IncludeBackslash(context.startup.program_folder);

  run.SkipToElse = run.SkipToEnd = run.TestElseIf = run.WizardActive = false;
  run.WizardStep = 0;
  context.WizardWindowHandle = 0;
  context.LabelIndex.Clear();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if ((*lists.commands)[i] != "Label") continue;
    context.LabelIndex.Add(pt::AnsiUpperCase(GetCommandParameter(lists.parameters, ScriptLists::Entry(lists.keys, i), 1)));
    context.LabelIndex.Add(std::to_string(i));
  }

  context.OwnsInstanceLock = false;
  if (SingleInstance(context)) {
    if (!TakeSingleInstanceLock(context)) {
      context.WriteLog(texts::FormatText(texts::kSetupAlreadyRunning, LockFilePath(context)));
      if (context.ExitCode == 0) context.ExitCode = kExitAlreadyRunning;
      return false;
    }
    context.OwnsInstanceLock = true;
  }
  return true;
}

// Prologue steps 9 to 15; exceptions here go to the error report. False when the language choice was cancelled.
bool PrologueVariables(ScriptRun& run) {
  EngineContext& context = run.context;
  context.components.DefineComponent(texts::kPredefinedComponent, "", true);
  SetPredefinedVariables(context);
  const std::string msp = context.MsiPath.size() > 4
                              ? context.MsiPath.substr(0, context.MsiPath.size() - 4) + ".msp"
                              : std::string();
  if (!msp.empty() && FileExistsAnsi(msp)) context.bootstrap().LoadPatchedProductState(context);
  try {
    RemoveResumeEntries(context);
  } catch (const std::exception&) {
  }
  PrimeCommandHeaders(context, run.lists);

  context.CurrentLanguage.clear();
  context.LoadedLanguage = "ZILCH";
  SetInit("LANGUAGE", "");
  if (!context.language().ChooseLanguage(context)) {
    if (context.ExitCode == 0) context.ExitCode = kExitUserCancelled;
    return false;
  }
  SetInit("LANGUAGE", context.CurrentLanguage);

  ApplyCommandLinePresets(context);
  run.LastPump = GetTickCount();
  return true;
}

void StatementLoop(ScriptRun& run, const RunCallback& callback) {
  EngineContext& context = run.context;
  const TVariableManager& store = GlobalVariables();
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(run.lists.size());
  while (run.Pointer < count) {
    if (GetTickCount() - run.LastPump > kPumpIntervalMs) {
      context.PumpAll();
      run.LastPump = GetTickCount();
    }
    // The refreshes read and write only the store and the engine's mirrors of it: after one that wrote
    // nothing, they are due again only once something writes to the store or the clock's second moves on.
    const std::uint64_t before_refresh = store.Generation();
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    if (before_refresh != run.RefreshedGeneration || now != run.ClockSecond) {
      MirrorVariables(context);
      ApplyCacheOverride(context);
      RefreshDateAndTime(run, now);
      SwitchLanguage(context);
      run.RefreshedGeneration = store.Generation() == before_refresh ? before_refresh : ScriptRun::kUnsettled;
    }
    context.bootstrap().RefreshCacheVariables(context);

    const bool positioned = RunControlFlowScans(run);
    if (!positioned) {
      do {
        if (run.Pointer >= count) return;
        run.Pointer += 1;
        run.CurrentCommand = (*run.lists.commands)[static_cast<std::size_t>(run.Pointer - 1)];
      } while ((run.lists.IsCommented(static_cast<std::size_t>(run.Pointer - 1)) || run.CurrentCommand == "Ignore") &&
               run.Pointer < count);
    }
    if (run.Pointer > count) return;
    if (run.lists.IsCommented(static_cast<std::size_t>(run.Pointer - 1))) continue;

    if (const std::uint64_t before_abort = store.Generation(); before_abort != run.AbortGeneration) {
      UpdateScriptVariable("ABORT", BoolToScriptText(ScriptTextToBool(GetScriptVariable("VOSK_IsCancelled"))),
                           texts::kReasonCancelState);
      run.AbortGeneration = store.Generation() == before_abort ? before_abort : ScriptRun::kUnsettled;
    }
    EchoProgress(run);
    if (callback && !callback(run.Pointer)) {
      run.EndRequested = true;
      context.CallbackEnded = true;
      return;
    }
    Dispatch(run);
    if (run.EndRequested) return;
  }
}

}  // namespace

void AppendChangeLine(EngineContext& context, std::string_view text) {
  context.ChangeList.push_back(EncodeNewlineToken(text));
}

bool IsSetupMediaRemoved(EngineContext& context) {
  const std::string exe_dir = GetScriptVariable("EXEDIR");
  if (exe_dir.size() < 2) return false;
  const std::string root = DriveRootOf(exe_dir);
  if (root.empty()) return false;
  (void)context;
  return pm::GetDriveType(root) != 3 && !DirectoryExistsAnsi(exe_dir);
}

std::string RuntimeErrorText(EngineContext& context, std::size_t statement_index, std::string_view message) {
  const auto& refs = context.script.source_references;
  const std::string ref = statement_index < refs.size() ? refs[statement_index] : std::string();
  return context.language().Message(texts::kRuntimeErrorInScript) + "\r\r" + texts::kSourceFile +
         GetSourceFileName(ref) + "\r" + texts::kLineNumber + std::to_string(GetSourceLineNumber(ref) + 1) +
         "\r\r" + std::string(message);
}

void ExitScript(EngineContext& context) {
  if (SingleInstance(context) && context.OwnsInstanceLock) {
    ReleaseSingleInstanceLock(context);
    context.OwnsInstanceLock = false;
  }
  if (ScriptRun* run = context.CurrentRun) {
    run->OpenTextFile.reset();
    run->OpenTextFileName.clear();
    run->WebMediaList.Clear();
  }
  try {
    context.wizard_tray().SetTrayVisible(false);
  } catch (const std::exception&) {
  }
  try {
    context.dialogs().FreeDialogs(context);
  } catch (const std::exception&) {
  }
  context.ChangeList.clear();
}

void ExecuteScript(EngineContext& context, const ScriptLists& lists, const RunCallback& callback,
                   const std::string& msi_path) {
  ScriptRun run(context, lists);
  context.CurrentRun = &run;
  context.CallbackEnded = false;
  struct Reset {
    EngineContext& context;
    ~Reset() { context.CurrentRun = nullptr; }
  } reset{context};

  if (!Prologue(run, msi_path)) return;
  context.WriteLog(texts::kLogVoskOpen);
  try {
    if (!PrologueVariables(run)) {
      ExitScript(context);
      return;
    }
    StatementLoop(run, callback);
  } catch (const ProcessExit&) {
    throw;
  } catch (const std::exception& error) {
    ReportError(run, error);
    ExitScript(context);
    return;
  }
  if (context.CallbackEnded) {
    ExitScript(context);
    return;
  }
  NormalEnd(context);
}

void RunScript(EngineContext& context, const ScriptLists& lists, const RunCallback& callback,
               const std::string& msi_path) {
  try {
    ExecuteScript(context, lists, callback, msi_path);
  } catch (const ProcessExit&) {
    throw;
  } catch (...) {
    context.bootstrap().SaveStateAtEnd(context);
    throw;
  }
  context.bootstrap().SaveStateAtEnd(context);
  SettleExitCode(context);
}

}  // namespace engine
