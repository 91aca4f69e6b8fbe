#include "engine/statements/install_statements.h"

#include <exception>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/interpreter.h"
#include "engine/state/bootstrap.h"
#include "engine/statements/media_block.h"
#include "engine/system/file_utils.h"
#include "engine/system/platform_mode.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/registry.h"
#include "platform/text/ansi_case.h"
#include "platform/text/number_text.h"
#include "platform/text/string_utils.h"
#include "platform/ui/message_box.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr char kTrue[] = "TRUE";
constexpr char kFalse[] = "FALSE";
constexpr char kCannotCreateDir[] = "SCannotCreateDir";
constexpr char kReasonProductState[] = "MsiQueryProductState";
constexpr int kWebMediaLayout = 2;
constexpr std::uint32_t kKeyReadWrite = 0x2001F;  // KEY_READ | KEY_WRITE

bool VariableIs(std::string_view name, std::string_view word) {
  return pt::AnsiSameText(GetScriptVariable(name), word);
}

bool IsFileBearing(std::string_view command) {
  return command == "Install Files" || command == "Install Assembly" || command == "Install Service" ||
         command == "Install ODBC Driver";
}

// The value a statement queues: variables expanded, then expanded again as a path (doubled "\" collapsed).
std::string Value(std::string_view raw) { return ExpandPathVariables(ExpandScriptVariables(raw)); }

// A translatable parameter: its translation `t` while LANGUAGE is set, then expanded.
std::string Localized(ScriptRun& run, std::string_view raw, std::size_t t) {
  std::string text(raw);
  if (!GetScriptVariable("LANGUAGE").empty())
    text = run.context.model.LocalizeParameterValue(text, run.Parameter(0), t);
  return ExpandScriptVariables(text);
}

std::string Header(ScriptRun& run, const Statement& statement) {
  return run.context.model.GetCommandHeader(*run.lists.commands, statement.index);
}

void Queue(EngineContext& context, const std::string& name, const std::string& value) {
  AddMsiCommandLineProperty(context, name, value);
  AppendChangeLine(context, name);
  AppendChangeLine(context, value);
}

// Windows Installer mode, steps 3 and 4 of every install statement: its action state and "A" + header.
void MarkReached(ScriptRun& run, const Statement& statement, const std::string& header) {
  auto& states = run.context.StatementActionStates;
  if (statement.index < states.size()) states[statement.index] = kTrue;
  // Natively only the file-bearing statements have a header; the others have no property to set.
  if (!header.empty()) Queue(run.context, "A" + header, kTrue);
}

// The run-time values in ascending property number: P<header>_1, _2, ... (an empty text is a value too).
void QueueValues(EngineContext& context, const std::string& header, const std::vector<std::string>& values) {
  for (std::size_t n = 0; n < values.size(); ++n)
    Queue(context, "P" + header + "_" + std::to_string(n + 1), values[n]);
}

// The web media block of a file-bearing statement. False: the run ends.
bool AcquireWebMediaBlock(ScriptRun& run, const Statement& statement) {
  return AcquireStatementMedia(run, std::string(statement.folder));
}

// What the table gives each statement: its queued values (Windows Installer mode), its native value list.
struct Prepared {
  std::vector<std::string> queued;
  std::vector<std::string> native_values;
  bool native_list = false;  // the statement clears and fills NativeValueList
};

// The common road of the table's statements once their values are prepared.
void Dispatch(ScriptRun& run, const Statement& statement, Prepared prepared) {
  EngineContext& context = run.context;
  const bool file_bearing = IsFileBearing(statement.command);
  if (!IsNativeEngineOn()) {
    const std::string header = Header(run, statement);
    MarkReached(run, statement, header);
    if (file_bearing && !AcquireWebMediaBlock(run, statement)) {
      run.EndRequested = true;
      return;
    }
    QueueValues(context, header, prepared.queued);
    return;
  }
  if (prepared.native_list) context.NativeValueList = std::move(prepared.native_values);
  if (file_bearing && !AcquireWebMediaBlock(run, statement)) {
    run.EndRequested = true;
    return;
  }
  if (!RunNativeAction(run, statement.command)) run.EndRequested = true;
}

void RunWriteRegistry(ScriptRun& run, const Statement& statement) {
  EngineContext& context = run.context;
  if (IsNativeEngineOn()) {
    if (!RunNativeAction(run, statement.command)) run.EndRequested = true;
    return;
  }
  // A parameter without "$" is not queued: the package holds the value the script wrote.
  const std::string header = Header(run, statement);
  MarkReached(run, statement, header);
  for (std::size_t p = 3; p <= 5; ++p) {
    const std::string raw = run.Parameter(p);
    if (raw.find('$') == std::string::npos) continue;
    Queue(context, "P" + header + "_" + std::to_string(p - 2), Value(raw));
  }
}

void RunCreateFileType(ScriptRun& run, const Statement& statement) {
  Prepared p;
  p.queued = {ExpandPathVariables(Localized(run, run.Parameter(1), 1)), Value(run.Parameter(2)),
              ExpandPathVariables(Localized(run, run.Parameter(3), 2)), Value(run.Parameter(4)),
              Value(run.Parameter(5))};
  // Filled in both modes; in Windows Installer mode nobody reads it.
  run.context.NativeValueList = p.queued;
  Dispatch(run, statement, std::move(p));
}

void RunAdvertisedFileType(ScriptRun& run, const Statement& statement) {
  EngineContext& context = run.context;
  const std::string name = Localized(run, run.Parameter(1), 1);
  const std::string description = Localized(run, run.Parameter(3), 2);
  const std::string header = Header(run, statement);
  context.ProgIdRenameList.push_back(run.Parameter(1));
  context.ProgIdRenameList.push_back(name);
  context.ProgIdRenameList.push_back(description);
  // The native engine has no form of it: the package's ProgId rows are renamed in both modes.
  MarkReached(run, statement, header);
}

void RunShortcut(ScriptRun& run, const Statement& statement) {
  EngineContext& context = run.context;
  context.NativeValueList.clear();
  const std::string name = Localized(run, run.Parameter(2), 1);
  const std::string description = Localized(run, run.Parameter(4), 2);
  std::string icon, no_highlight, native_first, app_id, icon_index, pins;
  SplitAtSeparator(run.Parameter(7), icon, no_highlight, "|");
  SplitAtSeparator(run.Parameter(8), native_first, app_id, "|");
  SplitAtSeparator(run.Parameter(9), icon_index, pins, "|");
  if (no_highlight.empty()) no_highlight = kFalse;
  const std::string shortcut_file =
      ExpandPathVariables(ExpandScriptVariables(run.Parameter(3)) + "\\" + name + ".lnk");
  if (!app_id.empty() && IsWindows7OrLater()) {
    context.ShortcutAppIdList.push_back(shortcut_file);
    context.ShortcutAppIdList.push_back(app_id);
  }
  if (ScriptTextToBool(no_highlight) && IsWindows7OrLater()) context.ShortcutNoHighlightList.push_back(shortcut_file);
  if (!pins.empty())
    context.ShortcutPinList.push_back(shortcut_file + "|" + pins + "|" + Value(run.Parameter(1)));
  context.NativeValueList.push_back(name);
  context.NativeValueList.push_back(description);

  const bool native = IsNativeEngineOn();
  std::string header;
  if (!native) {
    header = Header(run, statement);
    context.ShortcutRenameList.push_back("P" + header + "_1");
    context.ShortcutRenameList.push_back(MsiShortcutName(name));
    context.ShortcutRenameList.push_back(description);
    MarkReached(run, statement, header);
  }
  std::vector<std::string> values;
  for (std::size_t p : {3, 1, 5, 6}) values.push_back(Value(run.Parameter(p)));
  if (!native) {
    QueueValues(context, header, values);
    return;
  }
  for (auto& value : values) context.NativeValueList.push_back(std::move(value));
  if (!RunNativeAction(run, statement.command)) run.EndRequested = true;
}

// Statements whose queued values are plain parameters (the table's "P_n = k").
StatementHandler Plain(std::vector<std::size_t> parameters) {
  return [parameters](ScriptRun& run, const Statement& statement) {
    Prepared p;
    for (std::size_t k : parameters) p.queued.push_back(Value(run.Parameter(k)));
    Dispatch(run, statement, std::move(p));
  };
}

// "Install Files", "Install Assembly", "Install ODBC Driver": one queued folder; natively the header goes first.
StatementHandler FileBearing(std::size_t folder_parameter) {
  return [folder_parameter](ScriptRun& run, const Statement& statement) {
    Prepared p;
    p.queued = {Value(run.Parameter(folder_parameter))};
    if (IsNativeEngineOn()) p.native_values = {Header(run, statement)};
    p.native_list = true;
    Dispatch(run, statement, std::move(p));
  };
}

void RunControlService(ScriptRun& run, const Statement& statement) {
  Prepared p;
  const std::string service = Localized(run, run.Parameter(1), 1);
  p.queued = {ExpandPathVariables(service), Value(run.Parameter(2))};
  p.native_values = {service};
  p.native_list = true;
  Dispatch(run, statement, std::move(p));
}

void RunInstallService(ScriptRun& run, const Statement& statement) {
  Prepared p;
  const std::string name = Localized(run, run.Parameter(4), 1);
  const std::string display = Localized(run, run.Parameter(5), 2);
  const std::string description = Localized(run, run.Parameter(6), 3);
  const std::string t4 = Localized(run, run.Parameter(9), 4);
  // The dependencies are "~"-separated in the script; the service manager wants them NUL-separated.
  const std::string depends =
      pt::StringReplace(Localized(run, run.Parameter(10), 5), "~", "$NULL$", true, pt::CaseMode::IgnoreAnsi);
  p.queued = {Value(run.Parameter(2)),    ExpandPathVariables(name),  ExpandPathVariables(display),
              ExpandPathVariables(t4),    ExpandPathVariables(depends), Value(run.Parameter(13)),
              Value(run.Parameter(14)),   Value(run.Parameter(15)),   ExpandPathVariables(description)};
  if (IsNativeEngineOn()) p.native_values = {Header(run, statement), name, display, description, t4, depends};
  p.native_list = true;
  Dispatch(run, statement, std::move(p));
}

pm::HKEY DeleteRegistryRoot(std::string_view code) {
  switch (pt::StrToInt(code)) {
    case 0: return pm::HKEY_CLASSES_ROOT;
    case 2: return pm::HKEY_LOCAL_MACHINE;
    case 3: return pm::HKEY_USERS;
    case 4: return pm::HKEY_CURRENT_CONFIG;
    default: return pm::HKEY_CURRENT_USER;
  }
}

// The key with everything below it, in the current registry view.
void DeleteKeyWithSubKeys(pm::HKEY root, std::string_view key, std::uint32_t view) {
  pm::HKEY handle = 0;
  if (pm::RegOpenKeyEx(root, key, 0, kKeyReadWrite | view, &handle) != 0) return;
  pm::RegDeleteTree(handle, "");
  pm::RegCloseKey(handle);
  pm::RegDeleteKeyEx(root, key, view);
}

void RunDeleteRegistry(ScriptRun& run, const Statement&) {
  const PlatformRegistryViewScope platform_view(run.context);
  const std::uint32_t view = pm::registryViewFlag();
  const pm::HKEY root = DeleteRegistryRoot(run.Parameter(1));
  const std::string key = ExpandPathVariables(run.Parameter(2));
  // A key or value that does not exist is no error.
  if (ScriptTextToBool(run.Parameter(4))) {
    if (IsWow64() && run.context.PlatformText != "Win32")
      DeleteRegKey64(root, key);  // as the 64-bit call does: a key that still has sub-keys stays
    else
      DeleteKeyWithSubKeys(root, key, view);
    return;
  }
  pm::HKEY handle = 0;
  if (pm::RegOpenKeyEx(root, key, 0, kKeyReadWrite | view, &handle) != 0) return;
  pm::RegDeleteValue(handle, ExpandPathVariables(run.Parameter(3)));
  pm::RegCloseKey(handle);
}

void RunIsMsiSetupInstalled(ScriptRun& run, const Statement& statement) {
  const std::string variable = run.Parameter(2);
  if (!ScriptVariableExists(variable))
    SetScriptVariable(pt::AnsiUpperCase(variable), "", std::string(statement.command) + " Action");
  const bool installed =
      QueryProductState(run.context, ExpandScriptVariables(run.Parameter(1))) == kProductInstalled;
  UpdateScriptVariable(variable, BoolToScriptText(installed), kReasonProductState);
}

}  // namespace

bool IsNativeEngineOn() { return VariableIs("NATIVE_ENGINE", kTrue); }
bool IsDelayUntilApplyChanges() { return VariableIs("DELAYUNTIL_APPLYCHANGES", kTrue); }
bool IsNativeRollbackOn() { return !VariableIs("NATIVE_ROLLBACK", kFalse); }

void AddMsiCommandLineProperty(EngineContext& context, std::string_view name, std::string_view value) {
  context.windows_installer().QueueMsiProperty(name, value);
}

bool RunNativeAction(ScriptRun& run, std::string_view statement_name) {
  EngineContext& context = run.context;
  NativeEngine& native = context.native_engine();
  const bool spool = IsDelayUntilApplyChanges();
  if (!spool && IsFileBearing(statement_name) && !native.AcquireNativeSource(context)) {
    context.NoteInstallOutcome(InstallOutcome::Cancelled);  // the sources were not found
    return false;
  }
  const bool done = native.NativeSpooler(context, statement_name, static_cast<std::size_t>(run.Pointer), spool);
  if (!done && IsNativeRollbackOn()) native.NativeSpooler(context, "ROLLBACK", 0, false);
  NoteNativeOutcome(context, done);
  return done;
}

void NoteNativeOutcome(EngineContext& context, bool done) {
  if (context.native_engine().TakeNativeFailure()) context.NoteInstallOutcome(InstallOutcome::Failed);
  else if (!done || VariableIs("VOSK_IsCancelled", kTrue)) context.NoteInstallOutcome(InstallOutcome::Cancelled);
}

bool RunDelayedNativeActions(EngineContext& context) {
  NativeEngine& native = context.native_engine();
  const bool done = native.NativeSpooler(context, "DELAYEDINSTALL", 0, false);
  if (!done && IsNativeRollbackOn()) native.NativeSpooler(context, "ROLLBACK", 0, false);
  return done;
}

bool ForceFolders(std::string_view path, std::vector<std::string>& created) {
  if (path.empty()) throw EngineError(kCannotCreateDir);
  return ForceDirectoriesAnsi(path, &created);
}

std::string MsiShortcutName(std::string_view name) {
  return pt::Trim(name.substr(0, 6)) + "~1|" + std::string(name);
}

void RegisterInstallStatements(StatementRegistry& registry) {
  registry.Register("Write Registry", RunWriteRegistry);
  registry.Register("Create File Type", RunCreateFileType);
  registry.Register("Advertised File Type", RunAdvertisedFileType);
  registry.Register("Create Folder", Plain({1}));
  registry.Register("Create Shortcut", RunShortcut);
  registry.Register("Advertised Shortcut", RunShortcut);
  registry.Register("Copy/Move Local Files", Plain({1, 3}));
  registry.Register("Delete Files", Plain({1}));
  registry.Register("Edit INI File", Plain({1, 4, 5, 6}));
  // Queued with file-system redirection off for the engine.
  registry.Register("Set Environment", [plain = Plain({2})](ScriptRun& run, const Statement& statement) {
    const FsRedirectionScope redirection(run.context);
    plain(run, statement);
  });
  registry.Register("Install Files", FileBearing(3));
  registry.Register("Install Assembly", FileBearing(3));
  registry.Register("Control Service", RunControlService);
  registry.Register("Create ODBC DSN", Plain({}));
  registry.Register("Install ODBC Driver", FileBearing(4));
  registry.Register("Install Service", RunInstallService);
  registry.Register("Delete Registry", RunDeleteRegistry);
  registry.Register("Is MSI Setup Installed", RunIsMsiSetupInstalled);
}

}  // namespace engine
