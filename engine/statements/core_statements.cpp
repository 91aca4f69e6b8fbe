// Statements without effect: comments, ignored lines, labels (they act through the label index) and folding
// regions of the script editor.
#include "engine/statement_handlers.h"

namespace engine {

void RegisterCoreStatements(StatementRegistry& registry) {
  const StatementHandler nothing = [](ScriptRun&, const Statement&) {};
  for (const char* name : {"Comment", "Ignore", "Label", "Code Folding Region"}) registry.Register(name, nothing);
}

}  // namespace engine
