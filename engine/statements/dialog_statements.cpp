#include "engine/statements/dialog_statements.h"

#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/variables/script_variables.h"
#include "platform/text/ansi_case.h"

namespace engine {

namespace {

constexpr char kDisplayDialog[] = "Display Dialog";
constexpr char kHideDialog[] = "Hide Dialog";
constexpr char kWebMediaBlock[] = "Web Media Block";
constexpr char kWindowHandleVariable[] = "WINDOWHANDLE";
constexpr char kCancelledVariable[] = "VOSK_IsCancelled";
constexpr char kReasonShowDesign[] = "ShowDesign";
// A key that names no dialog: hiding it hides only the dialog now shown.
constexpr char kNoDialogKey[] = "temp";
constexpr char kNotModal[] = "NOTMODAL";
constexpr char kNoDisplay[] =
    "The wizard dialogs cannot be shown: this setup program runs without a dialog display";

// The text a result variable receives; false for results the display does not produce.
bool ResultText(std::intptr_t result, const std::string& custom, std::string& text) {
  switch (result) {
    case 0: text = kNotModal; return true;
    case kDialogCancel: text = "CANCEL"; return true;
    case kDialogNext: text = "NEXT"; return true;
    case kDialogBack: text = "BACK"; return true;
    case kDialogCustom: text = platform::text::AnsiUpperCase(custom); return true;
    default: return false;
  }
}

void StoreResult(const std::string& name, const std::string& value, const std::string& reason) {
  if (!ScriptVariableExists(name)) SetScriptVariable(platform::text::AnsiUpperCase(name), "", reason);
  UpdateScriptVariable(name, value, reason);
}

void PublishWindowHandle(EngineContext& context, std::intptr_t handle, const char* reason) {
  context.WizardWindowHandle = handle;
  SetScriptVariable(kWindowHandleVariable, std::to_string(handle), reason);
}

// Without a display a silent run still walks its dialogs: every display answers Next.
DialogDisplay& RequireDisplay(EngineContext& context) {
  DialogDisplay* display = FindDialogDisplay(context);
  if (!display) throw EngineError(kNoDisplay);
  return *display;
}

void RunDisplayDialog(ScriptRun& run, const Statement& statement) {
  EngineContext& context = run.context;
  const std::string condition = run.Parameter(4);
  if (!condition.empty()) {
    std::string name = GetReferencedVariableName(condition);
    if (name.empty()) name = condition;
    const bool shown = ScriptTextToBool(GetScriptVariable(name)) != ScriptTextToBool(run.Parameter(6));
    if (!shown) return;
  }
  const std::string key = std::to_string(run.Pointer - 1);
  run.DialogKey = key;

  DialogDisplay* display = FindDialogDisplay(context);
  if (!display && !IsSilentMode()) RequireDisplay(context);

  if (!run.BoundDialogKey.empty()) {
    if (display) display->UnbindDialog(context, run.BoundDialogKey);
    run.BoundDialogKey.clear();
  }
  if (display) display->BindDialog(context, key);

  auto show = [&](bool modal) -> std::intptr_t {
    if (display) return display->ShowDialog(context, key, run.CustomResult, modal, false);
    UpdateScriptVariable(kCancelledVariable, BoolToScriptText(false), kReasonShowDesign);
    run.CustomResult.clear();
    return kDialogNext;
  };

  std::intptr_t result;
  if (run.WizardActive) {
    result = show(true);
    run.BoundDialogKey = key;
  } else {
    const bool modal = ScriptTextToBool(run.Parameter(3));
    result = show(modal);
    if (!modal) {
      // A silent display opens no window, so there is no handle to publish.
      PublishWindowHandle(context, IsSilentMode() ? 0 : result, kDisplayDialog);
      result = 0;
    } else {
      PublishWindowHandle(context, 0, kDisplayDialog);
      run.BoundDialogKey = key;
    }
  }

  const std::string variable = run.Parameter(2);
  std::string text;
  if (!variable.empty() && ResultText(result, run.CustomResult, text))
    StoreResult(variable, text, std::string(statement.command) + " Action");

  if (run.WizardActive) {
    if (result == kDialogNext) run.WizardStep = 1;
    else if (result == kDialogBack) run.WizardStep = -1;
    else if (result == kDialogCancel) run.WizardStep = 0;
  }
}

void RunHideDialog(ScriptRun& run, const Statement&) {
  EngineContext& context = run.context;
  if (DialogDisplay* display = FindDialogDisplay(context)) display->HideDialog(context, kNoDialogKey);
  if (!run.DialogKey.empty()) {
    run.BoundDialogKey = run.DialogKey;
    run.DialogKey.clear();
  }
  PublishWindowHandle(context, 0, kHideDialog);
}

// The stored value of a block among the setup data's pairs (names compared ignoring case; values never).
std::string StoredMediaValue(const std::vector<std::string>& pairs, const std::string& block) {
  const std::string key = platform::text::AnsiUpperCase(block);
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
    if (platform::text::AnsiUpperCase(pairs[i]) == key) return pairs[i + 1];
  return {};
}

// Sets the current block parameters of the following acquisitions: the mirror list (one address a line), the
// archive path and the block's password. Nothing is downloaded here.
void RunWebMediaBlock(ScriptRun& run, const Statement&) {
  EngineContext& context = run.context;
  const std::string name = run.Parameter(1);
  const std::string mirrors = DecodeNewlineToken(ExpandScriptVariables(run.Parameter(2)));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= mirrors.size()) {
    std::size_t end = mirrors.find_first_of("\r\n", start);
    if (end == std::string::npos) end = mirrors.size();
    if (end > start) lines.push_back(mirrors.substr(start, end - start));
    start = end + 1;
  }
  std::string stored = StoredMediaValue(context.script.web_media, name);
  if (stored.empty()) stored = StoredMediaValue(context.script.web_media, "offline");
  std::string password = context.web_media().DescrambleMediaValue(stored);
  run.WebMediaList = HashedStringList(std::move(lines));
  std::string data = GetScriptVariable("DATADIR");
  if (!data.empty() && data.back() != '\\') data += '\\';
  run.WebMediaArchive = data + name + ".7zip";
  run.WebMediaPassword = std::move(password);
}

}  // namespace

DialogDisplay* FindDialogDisplay(EngineContext& context) {
  return dynamic_cast<DialogDisplay*>(&context.dialogs());
}

void RegisterDialogStatements(StatementRegistry& registry) {
  registry.Register(kDisplayDialog, RunDisplayDialog);
  registry.Register(kHideDialog, RunHideDialog);
  registry.Register(kWebMediaBlock, RunWebMediaBlock);
}

}  // namespace engine
