#include "tools/qelc/script_check.h"

#include <vector>

#include "engine/structure_check.h"
#include "engine/system/system_helpers.h"

namespace qelc {
namespace {

// The statement that opened the innermost block left open, for a count mismatch that the engine reports for the
// whole script ("Insufficient END statements"): -1 when every block closes.
int UnclosedBlockOpener(const setup::CompiledScript& script, const std::string& closer) {
  std::vector<std::pair<std::string, int>> open;  // the closer each open block waits for, and its opener
  for (std::size_t i = 0; i < script.commands.size(); ++i) {
    if (i < script.comment_flags.size() && script.comment_flags[i] == "C") continue;
    const std::string& c = script.commands[i];
    if (c == "If" || c == "Wizard Loop") open.push_back({"End", static_cast<int>(i)});
    else if (c == "While") open.push_back({"Wend", static_cast<int>(i)});
    else if (c == "Repeat") open.push_back({"Until", static_cast<int>(i)});
    else if ((c == "End" || c == "Wend" || c == "Until") && !open.empty() && open.back().first == c) open.pop_back();
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (it->first == closer) return it->second;
  return -1;
}

}  // namespace

std::string CheckScriptStructure(const setup::CompiledScript& script, const std::string& source_name) {
  const engine::ParameterListContainer parameters{&script.parameters};
  const engine::ScriptLists lists{&script.commands, &script.keys, &script.comment_flags, &script.folders,
                                  parameters};
  std::vector<std::string> labels, states;
  std::string message;
  std::size_t checking = script.source_references.size();
  int result;
  try {
    result = engine::CompileScript(lists, labels, states, message, &checking);
  } catch (const std::exception& error) {
    // The engine ends such a run through its error report; here it is the statement's fault.
    result = static_cast<int>(checking);
    message = error.what();
  }
  if (result == engine::kScriptPassed) return {};
  const auto index = static_cast<std::size_t>(result);
  if (result < 0 || index >= script.source_references.size()) {
    // A block left open is counted over the whole script: name the statement that opened it.
    const std::pair<const char*, const char*> counts[] = {{engine::texts::kInsufficientEnd, "End"},
                                                          {engine::texts::kInsufficientWend, "Wend"},
                                                          {engine::texts::kInsufficientUntil, "Until"}};
    for (const auto& [text, closer] : counts) {
      if (message != text) continue;
      const int opener = UnclosedBlockOpener(script, closer);
      if (opener < 0 || static_cast<std::size_t>(opener) >= script.source_references.size()) break;
      const int line = engine::GetSourceLineNumber(script.source_references[opener]);
      return source_name + ":" + std::to_string(line + 1) + ": " + message + " (the " + script.commands[opener] +
             " here has no " + closer + ")";
    }
    return source_name + ": " + message;
  }
  const int line = engine::GetSourceLineNumber(script.source_references[index]);
  return source_name + ":" + std::to_string(line + 1) + ": " + message;
}

}  // namespace qelc
