// The library registration statement "Register Library": a type library, a program server or a library
// server registered (or unregistered) at once, in both install modes, answering TRUE or FALSE.
#include <string>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"

namespace engine {
namespace {

void RunRegisterLibrary(ScriptRun& run, const Statement& statement) {
  const FsRedirectionScope redirection(run.context);
  const bool reg = ScriptTextToBool(run.Parameter(2));
  const std::string file = ExpandPathVariables(run.Parameter(1));
  const bool registered = RegisterLibrary(file, reg);
  StoreResult(run.Parameter(3), BoolToScriptText(registered), std::string(statement.command) + " Action");
}

}  // namespace

void RegisterRegistrationStatements(StatementRegistry& registry) {
  registry.Register("Register Library", RunRegisterLibrary);
}

}  // namespace engine
