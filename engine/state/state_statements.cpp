// The setup instance statements: "Set 64 Bit Mode" chooses the platform the product is installed for;
// "Save Feature Selections" writes the whole state
// (without the data folder) to a file; "Load Feature Selections" takes the component choices, folders and
// persisted variables of such a file for the components this script defines.
#include "engine/engine_context.h"
#include "engine/state/bootstrap.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"

namespace engine {

void RegisterStateStatements(StatementRegistry& registry) {
  // Each parameter compared with "TRUE" exactly; a later one wins, none leaves the mode as it is.
  registry.Register("Set 64 Bit Mode", [](ScriptRun& run, const Statement&) {
    if (run.Parameter(1) == "TRUE") run.context.PlatformText = "Win32";
    if (run.Parameter(2) == "TRUE") run.context.PlatformText = "ia64";
    if (run.Parameter(3) == "TRUE") run.context.PlatformText = "x64";
  });
  registry.Register("Save Feature Selections", [](ScriptRun& run, const Statement&) {
    FsRedirectionScope redirection(run.context);
    SaveRunState(run.context, ExpandScriptVariables(run.Parameter(1)), true, true);
  });
  registry.Register("Load Feature Selections", [](ScriptRun& run, const Statement&) {
    FsRedirectionScope redirection(run.context);
    const std::string path = ExpandScriptVariables(run.Parameter(1));
    if (FileExistsAnsi(path)) LoadRunState(run.context, path, true, false);
  });
}

}  // namespace engine
