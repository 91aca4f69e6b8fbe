// "Apply Changes" and "Apply Patch": make sure the setup's data can be reached, run the Windows Installer (the
// package or patch beside the engine) or the native engine's passes, write the outcome into the result
// variable and, after a successful "Apply Changes", register or remove the product.
#include <string>

#include "engine/engine_context.h"
#include "engine/statements/media_block.h"
#include "engine/interpreter.h"
#include "engine/state/bootstrap.h"
#include "engine/state/product_registration.h"
#include "engine/state/setup_sources.h"
#include "engine/state/state_texts.h"
#include "engine/statement_handlers.h"
#include "engine/statements/install_statements.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/file_utils.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/language_table.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/shell_folders.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"
#include "platform/ui/message_box.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr char kApplyChanges[] = "Apply Changes";
constexpr char kApplyPatch[] = "Apply Patch";
constexpr char kSetupCancelled[] = "Setup cancelled";
constexpr char kGeneralFailure[] = "General setup failure";
constexpr char kRemovalIncomplete[] =
    "Not every change of the product could be removed; run the removal again to finish it";
constexpr char kReasonForeignLog[] = "Native Foreign Log Processor";
constexpr const char* kNativeModes[] = {"NATIVE_ERROR", "NATIVE_OVERWRITE", "NATIVE_OVERWRITE_OLDER"};
constexpr int kWebMediaLayout = 2;
constexpr int kPatchMediaLayout = 3;

std::string Reason(const Statement& statement) { return std::string(statement.command) + " Action"; }

bool Flag(std::string_view name) { return ScriptTextToBool(GetScriptVariable(name)); }

// A result variable written as "$NAME$" names NAME; any other text is the name itself.
std::string ResultName(const std::string& parameter) {
  std::string name = GetReferencedVariableName(parameter);
  return name.empty() ? parameter : name;
}

void StoreApplyResult(const std::string& parameter, std::string_view value, const std::string& reason) {
  if (!parameter.empty()) StoreResult(ResultName(parameter), value, reason);
}

std::string ResultText(int result) {
  switch (result) {
    case kInstallFailed: return "ERROR";
    case kInstallCancelled: return "CANCEL";
    case kInstallDoneReboot: return "REBOOT";
    default: return "COMPLETE";
  }
}

// The source check. False: the sources were not found (the result is CANCEL) and the statement ends.
bool CheckSources(ScriptRun& run, const Statement& statement, bool patch, bool install,
                  const std::string& result_parameter) {
  EngineContext& context = run.context;
  const std::string& marker = context.script.build_product_code;
  const int layout = context.script.media_layout;
  context.PreviousSourceFolder = UninstallEntryFolder();
  if (!context.startup.setup_source_folder.empty())
    context.PreviousSourceFolder = IncludeBackslash(context.startup.setup_source_folder);
  const std::string data_folder = GetScriptVariable("DATADIR");
  auto marked = [&marker](const std::string& folder) {
    return !folder.empty() && !marker.empty() && FileExistsAnsi(IncludeBackslash(folder) + marker);
  };
  if (layout == kPatchMediaLayout && !marked(context.PreviousSourceFolder) && marked(data_folder))
    context.PreviousSourceFolder = data_folder;
  if (marked(layout == kPatchMediaLayout ? context.PreviousSourceFolder : data_folder)) return true;
  const bool search = (Flag("MAINTENANCE") || patch) && layout != kWebMediaLayout && (patch || install);
  if (!search) return true;

  std::string chosen;
  if (BrowseForSetupSources(context, marker, chosen)) {
    SetDataFolder(context, chosen, kApplyChanges + std::string(" Action"));
    return true;
  }
  UpdateScriptVariable("LASTERROR", context.language().Message(kSourcesNotFoundText), std::string(kApplyChanges) + " Action");
  StoreApplyResult(result_parameter, "CANCEL", Reason(statement));
  return false;
}

// The block "OFFLINE\" of a web-media setup. False: the run ends.
bool AcquireOfflineBlock(ScriptRun& run) { return AcquireStatementMedia(run, "OFFLINE\\"); }

WindowsInstallerRun InstallerRun(EngineContext& context, bool patch, std::string package, std::string design,
                                 bool install, bool advertise) {
  WindowsInstallerRun r;
  r.is_patch = patch;
  r.package_path = std::move(package);
  r.progress_design_file = std::move(design);
  r.variables = SaveVariablesToCommaText();
  r.change_list = pt::ToCommaText(context.ChangeList);
  r.product_code = context.script.product_code;
  r.install = install;
  r.advertise = advertise;
  r.install_location = ExpandPathVariables(GetScriptVariable("TARGETDIR"));
  return r;
}

// A native pass: its result when it ran to its end; a cancel gives 0, any other failure -1.
int NativePassResult(NativeEngine& native, bool done) {
  if (done) return native.NativeResult();
  return Flag("VOSK_IsCancelled") ? kInstallCancelled : kInstallFailed;
}

// The removal of a product whose undo logs NATIVE_LOGGING names (a log another setup keeps): after success
// only the four log files go, then their folder when that is NATIVE_OLDLOG's folder and nothing else is left.
void ProcessForeignLog(int result, const std::string (&modes)[3]) {
  if (result == kInstallDone || result == kInstallDoneReboot) {
    const std::string log = GetScriptVariable("NATIVE_LOGGING");
    for (const char* suffix : texts::kNativeLogSuffixes) pm::DeleteFile(log + suffix);
    const std::string folder = ExtractFilePath(log);
    if (!folder.empty() && pt::AnsiSameText(folder, ExtractFilePath(GetScriptVariable("NATIVE_OLDLOG"))))
      pm::RemoveDirectory(ExcludeBackslash(folder));
  }
  for (int i = 0; i < 3; ++i) UpdateScriptVariable(kNativeModes[i], modes[i], kReasonForeignLog);
}

void RunApply(ScriptRun& run, const Statement& statement) {
  EngineContext& context = run.context;
  const bool patch = statement.command == kApplyPatch;
  const std::string result_parameter = run.Parameter(patch ? 1 : 2);
  const bool install = !patch && ScriptTextToBool(run.Parameter(3));
  const bool uninstall = !patch && ScriptTextToBool(run.Parameter(4));
  const bool native = IsNativeEngineOn();
  NativeEngine& native_engine = context.native_engine();
  WindowsInstaller& installer = context.windows_installer();
  int result = kInstallCancelled;
  std::string error;

  if (native) {
    if (patch) {
      StoreApplyResult(result_parameter, "ERROR", Reason(statement));
      context.SetApplyOutcome(InstallOutcome::Failed);
      return;
    }
    result = kInstallDone;
  }
  if (!(native && !IsDelayUntilApplyChanges()) && !CheckSources(run, statement, patch, install, result_parameter)) {
    context.SetApplyOutcome(InstallOutcome::Cancelled);
    return;
  }
  if (context.script.media_layout == kWebMediaLayout && !native && !AcquireOfflineBlock(run)) {
    run.EndRequested = true;
    return;
  }
  if (!native) {
    const std::string& temp = context.startup.temp_folder;
    installer.QueueMsiProperty("MSINTEMP", temp);
    AppendChangeLine(context, "MSINTEMP");
    AppendChangeLine(context, temp);
  }

  bool foreign_log = false;
  bool removal_incomplete = false;
  if (patch) {
    context.PreviousSourceFolder = GetScriptVariable("DATADIR");
    const std::string package = ExtractFilePath(context.MsiPath) + ExtractFileNameNoExt(context.MsiPath) + ".msp";
    result = installer.RunWindowsInstaller(context, InstallerRun(context, true, package, "", false, false), error);
  } else {
    if (!context.CurrentLanguage.empty()) {
      AddMsiCommandLineProperty(context, "ProductLanguage", LanguageNameToLCID(context.CurrentLanguage));
      if (!native) {
        installer.RenameMsiShortcuts(context.MsiPath, context.ShortcutRenameList);
        installer.RenameMsiProgIds(context.MsiPath, context.ProgIdRenameList);
      }
    }
    if (!native) {
      const WindowsInstallerRun r = InstallerRun(context, false, context.MsiPath,
                                                 context.model.GetDialogDesignFile(run.Parameter(1)), install,
                                                 !install && !uninstall);
      result = installer.RunWindowsInstaller(context, r, error);
    } else {
      const std::string logging = GetScriptVariable("NATIVE_LOGGING");
      foreign_log = uninstall && !logging.empty() && !pt::AnsiSameText(logging, "FALSE");
      if (!foreign_log) native_engine.NativeSpooler(context, "UNPIN", 0, false);
      if (uninstall) {
        result = NativePassResult(native_engine, native_engine.NativeSpooler(context, "UNINSTALL", 0, false));
      } else if (install && IsDelayUntilApplyChanges()) {
        result = NativePassResult(native_engine, RunDelayedNativeActions(context));
      }
      error = native_engine.NativeErrorText();
      if (error.empty() && result == kInstallCancelled) error = context.language().Message(kSetupCancelled);
      if (error.empty() && result == kInstallFailed) error = context.language().Message(kGeneralFailure);
      if (result == kInstallDone && native_engine.NativeRebootNeeded()) result = kInstallDoneReboot;
      // A removal that had to give up steps keeps its result for the script, but not the product's registration:
      // the Uninstall entry, the engine cache and the undo logs stay for a removal run again to finish the job.
      removal_incomplete = uninstall && (result == kInstallDone || result == kInstallDoneReboot) &&
                           native_engine.NativeStepsGivenUp() > 0;
      if (removal_incomplete && error.empty()) error = context.language().Message(kRemovalIncomplete);
    }
  }

  // The exit code's view of it: an error the native engine met that nobody settled fails the installation even
  // where the result stays COMPLETE (a silent run passes such a step over).
  InstallOutcome outcome = result == kInstallFailed      ? InstallOutcome::Failed
                           : result == kInstallCancelled ? InstallOutcome::Cancelled
                                                         : InstallOutcome::Done;
  if (native && native_engine.TakeNativeFailure()) outcome = InstallOutcome::Failed;
  if (removal_incomplete) outcome = InstallOutcome::Failed;
  context.SetApplyOutcome(outcome);
  if (!error.empty()) UpdateScriptVariable("LASTERROR", error, Reason(statement));
  std::string modes[3];
  for (int i = 0; i < 3; ++i) modes[i] = GetScriptVariable(kNativeModes[i]);
  StoreApplyResult(result_parameter, ResultText(result), Reason(statement));
  if (result == kInstallDoneReboot) UpdateScriptVariable("REBOOTCOMPUTER", "TRUE", Reason(statement));
  if (removal_incomplete) {
    context.WriteLog("      < " + std::to_string(native_engine.NativeStepsGivenUp()) +
                     " removal steps failed: the product stays registered >");
    context.KeepNoState = true;  // the cache keeps the state of the installation
    if (foreign_log) {
      for (int i = 0; i < 3; ++i) UpdateScriptVariable(kNativeModes[i], modes[i], kReasonForeignLog);
    }
    return;
  }
  if (native && foreign_log) {
    ProcessForeignLog(result, modes);
    return;
  }
  if (!patch && (result == kInstallDone || result == kInstallDoneReboot))
    UpdateProductRegistration(context, install, uninstall);
}

}  // namespace

void RegisterApplyStatements(StatementRegistry& registry) {
  registry.Register(kApplyChanges, RunApply);
  registry.Register(kApplyPatch, RunApply);
}

}  // namespace engine
