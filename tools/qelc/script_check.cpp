#include "tools/qelc/script_check.h"

#include <vector>

#include "engine/structure_check.h"
#include "engine/system/system_helpers.h"

namespace qelc {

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
  if (result < 0 || index >= script.source_references.size()) return source_name + ": " + message;
  const int line = engine::GetSourceLineNumber(script.source_references[index]);
  return source_name + ":" + std::to_string(line + 1) + ": " + message;
}

}  // namespace qelc
