// The registration statements, all acting at once in both install modes: "Register Library" (a type library, a
// program server or a library server, answering TRUE or FALSE) and "Create Games Explorer" / "Delete Games
// Explorer" (the game recorded for the current user or, with ALLUSERS true, for all users).
#include <string>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/platform_mode.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

void RunRegisterLibrary(ScriptRun& run, const Statement& statement) {
  const FsRedirectionScope redirection(run.context);
  const PlatformRegistryViewScope view(run.context);
  const bool reg = ScriptTextToBool(run.Parameter(2));
  const std::string file = ExpandPathVariables(run.Parameter(1));
  const bool registered = RegisterLibrary(file, reg);
  StoreResult(run.Parameter(3), BoolToScriptText(registered), std::string(statement.command) + " Action");
}

// Both first write the Game Explorer library into the support folder (once per run); results are not used.
void RunCreateGamesExplorer(ScriptRun& run, const Statement&) {
  const FsRedirectionScope redirection(run.context);
  RegistrationServices& services = run.context.registration();
  services.ExtractGameUXHelper(ExpandPathVariables("$SUPPORTDIR$"));
  const int32_t scope = platform::text::AnsiSameText(GetScriptVariable("ALLUSERS"), "TRUE") ? 3 : 2;
  services.GameExplorerInstall(ExpandPathVariables(run.Parameter(1)), ExpandPathVariables(run.Parameter(2)), scope);
}

void RunDeleteGamesExplorer(ScriptRun& run, const Statement&) {
  const FsRedirectionScope redirection(run.context);
  RegistrationServices& services = run.context.registration();
  services.ExtractGameUXHelper(ExpandPathVariables("$SUPPORTDIR$"));
  services.GameExplorerUninstall(ExpandPathVariables(run.Parameter(1)));
}

}  // namespace

void RegisterRegistrationStatements(StatementRegistry& registry) {
  registry.Register("Register Library", RunRegisterLibrary);
  registry.Register("Create Games Explorer", RunCreateGamesExplorer);
  registry.Register("Delete Games Explorer", RunDeleteGamesExplorer);
}

}  // namespace engine
