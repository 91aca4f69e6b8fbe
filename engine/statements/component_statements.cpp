// The component statements: define, delete, show or hide a component, lock or unlock the user's choice, select
// it, ask whether it is selected, set or read its size, and read the free or total space of a drive. They act on
// the run's component model (engine/component_model.h); none fails visibly on a missing component or a bad value.
#include <cstdint>
#include <string>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/platform_mode.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/text/number_text.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

std::string ReasonOf(const Statement& statement) { return std::string(statement.command) + " Action"; }

// Parameter 1: the component name, the statement's first translatable text.
std::string NameParameter(ScriptRun& run, const Statement& statement) {
  return ExpandScriptVariables(LocalizedParameter(run, statement, run.Parameter(1), 1));
}

// Boolean parameters are taken as written: only "TRUE" (any case) or "-1" are true.
bool RawBool(ScriptRun& run, std::size_t k) { return ScriptTextToBool(run.Parameter(k)); }

void DefineComponentStatement(ScriptRun& run, const Statement& statement) {
  ComponentModel& model = run.context.components;
  const std::string name = NameParameter(run, statement);
  const std::string description = ExpandScriptVariables(LocalizedParameter(run, statement, run.Parameter(3), 2));
  if (!GetScriptVariable("LANGUAGE").empty()) {
    // The translated name finds the size recorded under the untranslated one (the first pair of a name wins).
    const std::int64_t size = model.GetComponentSize(ExpandScriptVariables(run.Parameter(1)));
    if (size != 0) {
      model.ComponentSizes.push_back(name);
      model.ComponentSizes.push_back(std::to_string(size));
    }
  }
  model.DefineComponent(name, description, RawBool(run, 2));
}

void GetComponentStateStatement(ScriptRun& run, const Statement& statement) {
  const std::string variable = run.Parameter(2);
  if (variable.empty()) return;
  StoreResult(variable, BoolToScriptText(run.context.components.IsComponentSelected(NameParameter(run, statement))),
              ReasonOf(statement));
}

void SetComponentSpaceStatement(ScriptRun& run, const Statement& statement) {
  const std::string name = NameParameter(run, statement);
  const auto size = pt::TryStrToInt64(ExpandScriptVariables(run.Parameter(2)));
  if (size) run.context.components.SetComponentSpace(name, *size);
}

void GetComponentSpaceStatement(ScriptRun& run, const Statement& statement) {
  const std::string variable = run.Parameter(2);
  if (variable.empty()) return;
  const ComponentModel& model = run.context.components;
  const std::string name = NameParameter(run, statement);
  const std::int64_t bytes = name.empty() ? model.GetRequiredDiskSpace() : model.GetComponentSize(name);
  StoreResult(variable, std::to_string(bytes), ReasonOf(statement));
}

// Free bytes for the caller (or the total bytes) of the volume that holds the folder; 0 when the path does not
// lead to an existing folder of a drive.
void CheckDiskSpaceStatement(ScriptRun& run, const Statement& statement) {
  const FsRedirectionScope redirection(run.context);
  const std::string written = run.Parameter(1);
  const std::string referenced = GetReferencedVariableName(written);
  const std::string variable = referenced.empty() ? written : referenced;
  std::uint64_t free_bytes = 0, total = 0, total_free = 0;
  if (!pm::GetDiskFreeSpaceEx(ExpandPathVariables(run.Parameter(2)), &free_bytes, &total, &total_free))
    free_bytes = total = 0;
  StoreResult(variable, std::to_string(RawBool(run, 3) ? free_bytes : total), ReasonOf(statement));
}

}  // namespace

void RegisterComponentStatements(StatementRegistry& registry) {
  registry.Register("Define Component", DefineComponentStatement);
  registry.Register("Delete Component", [](ScriptRun& run, const Statement& statement) {
    run.context.components.DeleteComponent(NameParameter(run, statement));
  });
  registry.Register("Set Component Visibility", [](ScriptRun& run, const Statement& statement) {
    run.context.components.SetComponentVisibility(NameParameter(run, statement), RawBool(run, 2));
  });
  registry.Register("Set Component Choice", [](ScriptRun& run, const Statement& statement) {
    run.context.components.SetComponentChoice(NameParameter(run, statement), RawBool(run, 2));
  });
  // The lock binds the user, not the script: a locked component changes too.
  registry.Register("Set Component State", [](ScriptRun& run, const Statement& statement) {
    run.context.components.SetComponentSelected(NameParameter(run, statement), RawBool(run, 2));
  });
  registry.Register("Get Component State", GetComponentStateStatement);
  registry.Register("Set Component Space", SetComponentSpaceStatement);
  registry.Register("Get Component Space", GetComponentSpaceStatement);
  registry.Register("Check Disk Space", CheckDiskSpaceStatement);
}

}  // namespace engine
