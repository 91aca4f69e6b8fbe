// The engine's native install engine over actions/native: the spooler, the installation source, rollback,
// the run state and the undo logs, with the script engine behind actions' native host (variables, log, progress,
// language texts, prompts, the action records built from the statement model). Installed into the run's
// context by the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/system_services.h"

namespace setup {

std::unique_ptr<engine::NativeEngine> MakeNativeEngine();

// The action record of the statement at `line` (1-based; the running statement of context.CurrentRun) for the
// native engine: the preset items the statement left in context.NativeValueList, then the statement's own.
std::string BuildNativeAction(engine::EngineContext& context, std::string_view action, std::size_t line);

}  // namespace setup
