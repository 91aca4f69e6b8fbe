#include "engine/variables/script_variables.h"

#include <atomic>
#include <mutex>

#include "engine/engine_texts.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"
#include "platform/text/string_utils.h"

namespace engine {
namespace {

// Engine-wide state of the variable functions. Never destroyed: a worker abandoned at the end of a run may
// still write a variable while the process exits.
struct VariableState {
  TVariableManager store{/*case_sensitive=*/false, /*lock_reads=*/true};
  std::atomic<bool> silent{false};
  std::mutex command_line_lock;
  std::vector<std::string> command_line;  // guarded by command_line_lock
};

VariableState& State() {
  static VariableState* const state = new VariableState;
  return *state;
}

bool IsSelfReference(std::string_view name, std::string_view value) {
  return value.size() == name.size() + 2 && value.front() == '$' && value.back() == '$' &&
         platform::text::AnsiSameText(value.substr(1, name.size()), name);
}

bool IsCommandLineName(std::string_view name) {
  VariableState& s = State();
  std::lock_guard<std::mutex> l(s.command_line_lock);
  for (std::size_t i = 0; i < s.command_line.size(); i += 2) {
    if (platform::text::AnsiSameText(s.command_line[i], name)) return true;
  }
  return false;
}

std::string ReferencedOrPlainName(std::string_view text) {
  std::string name = GetReferencedVariableName(text);
  return name.empty() ? std::string(text) : name;
}

}  // namespace

TVariableManager& GlobalVariables() { return State().store; }

void SetSilentMode(bool silent) { State().silent = silent; }
bool IsSilentMode() { return State().silent; }

void SetCommandLineVariables(std::vector<std::string> names_and_values) {
  VariableState& s = State();
  std::lock_guard<std::mutex> l(s.command_line_lock);
  s.command_line = std::move(names_and_values);
}

std::string GetScriptVariable(std::string_view name) { return GlobalVariables().GetVariable(name); }

void SetScriptVariable(std::string_view name, std::string_view value, std::string_view reason) {
  if (name.empty()) return;
  if (IsSelfReference(name, value)) value = {};
  // The statement loop refreshes several variables before each statement, mostly with the value they hold:
  // such a write changes nothing and is skipped.
  if (GlobalVariables().Holds(name, value)) return;
  if (GlobalVariables().Exists(name)) {
    UpdateScriptVariable(name, value, reason);
  } else {
    GlobalVariables().SetVariable(name, value);
  }
}

void UpdateScriptVariable(std::string_view name, std::string_view value, std::string_view reason) {
  if (GlobalVariables().Holds(name, IsSelfReference(name, value) ? std::string_view() : value)) return;
  std::string upper;
  if (IsSilentMode()) {
    upper = platform::text::AnsiUpperCase(name);
    name = upper;
    if (reason != texts::kReasonInjectOverride && IsCommandLineName(name)) return;
  }
  if (!GlobalVariables().Exists(name)) {
    SetScriptVariable(name, value, reason);
    return;
  }
  GlobalVariables().WriteVariable(name, IsSelfReference(name, value) ? std::string_view() : value);
}

bool ScriptVariableExists(std::string_view name) { return GlobalVariables().Exists(name); }

std::string ExpandScriptVariables(std::string_view text) { return GlobalVariables().ExpandVariables(text); }

std::string ExpandScriptVariablesQuoted(std::string_view text) { return GlobalVariables().ExpandVariablesQuoted(text); }

std::string CollapseDoubledBackslashes(std::string_view path) {
  const bool network = path.starts_with("\\\\");
  std::string collapsed = platform::text::StringReplace(path, "\\\\", "\\", true);
  if (network) collapsed.insert(0, 1, '\\');
  return collapsed;
}

std::string ExpandPathVariables(std::string_view path) { return CollapseDoubledBackslashes(ExpandScriptVariables(path)); }

void ClearScriptVariables() { GlobalVariables().Clear(); }

std::string GetReferencedVariableName(std::string_view text) {
  if (text.starts_with('$')) text.remove_prefix(1);
  const std::size_t first = text.find('$');
  if (text.empty() || first == text.size() - 1) {
    if (!text.empty()) text.remove_suffix(1);
    return std::string(text);
  }
  return {};
}

bool IsVariableReferenceDefined(std::string_view text, bool literal_allowed) {
  const std::string name = GetReferencedVariableName(text);
  if (!name.empty()) return ScriptVariableExists(name);
  return literal_allowed ? true : ScriptVariableExists(text);
}

std::string GetVariableValueOrMissing(std::string_view name_or_reference) {
  const std::string name = ReferencedOrPlainName(name_or_reference);
  if (!ScriptVariableExists(name)) return texts::kMissingValue;
  return ExpandScriptVariables(GetScriptVariable(name));
}

std::string GetExpandedVariable(std::string_view name_or_reference) {
  const std::string name = ReferencedOrPlainName(name_or_reference);
  return ScriptVariableExists(name) ? ExpandScriptVariables(GetScriptVariable(name)) : std::string();
}

std::string SaveVariablesToCommaText() {
  std::vector<std::string> list;
  GlobalVariables().GetVariables(list);
  return platform::text::ToCommaText(list);
}

void LoadVariablesFromCommaText(std::string_view text) {
  const std::vector<std::string> items = platform::text::FromCommaText(text);
  TVariableManager& store = GlobalVariables();
  // One write lock over the whole replacement, so no reader sees a half-loaded store.
  store.Lock(true);
  try {
    store.Clear();
    for (std::size_t k = 0; k + 1 < items.size(); k += 2) store.SetVariable(items[k], items[k + 1]);
  } catch (...) {
    store.Unlock(true);
    throw;
  }
  store.Unlock(true);
}

std::string DecodeNewlineToken(std::string_view text) {
  return platform::text::StringReplace(text, texts::kNewlineToken, "\r\n", true, platform::text::CaseMode::IgnoreAnsi);
}

std::string EncodeNewlineToken(std::string_view text) {
  return platform::text::StringReplace(text, "\r\n", texts::kNewlineToken, true);
}

std::string BoolToScriptText(bool value) { return value ? texts::kTrue : texts::kFalse; }

bool ScriptTextToBool(std::string_view text) {
  return platform::text::AnsiSameText(text, texts::kTrue) || text == "-1";
}

}  // namespace engine
