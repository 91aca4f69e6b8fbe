// The one list of statement families this build has. A family lands by adding its registration call here.
#include "engine/statement_handlers.h"
#include "engine/statements/dialog_statements.h"
#include "engine/statements/install_statements.h"

namespace engine {

void RegisterBuiltinStatements(StatementRegistry& registry) {
  RegisterCoreStatements(registry);
  RegisterControlFlowStatements(registry);
  RegisterVariableStatements(registry);
  RegisterProgramStatements(registry);
  RegisterMessageStatements(registry);
  RegisterFileStatements(registry);
  RegisterStateStatements(registry);
  RegisterComponentStatements(registry);
  RegisterDialogStatements(registry);
  RegisterInstallStatements(registry);
  RegisterApplyStatements(registry);
  RegisterRegistrationStatements(registry);
  RegisterSystemQueryStatements(registry);
  RegisterIisStatements(registry);
  RegisterXmlStatements(registry);
  RegisterAdministrationStatements(registry);
  RegisterDotNetStatements(registry);
  RegisterArchiveStatements(registry);
}

}  // namespace engine
