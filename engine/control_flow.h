// Control flow of the flat statement list: the condition test, the If state machine and its skip scans, the
// loops with their partner search, the wizard loop and GoTo Label. Handlers are registered by
// RegisterControlFlowStatements (statement_handlers.h); the loop calls RunControlFlowScans at the top of a turn.
#pragma once

#include <string_view>

#include "engine/script_run.h"

namespace engine {

// The condition of the current If / Else If / While / Until statement (parameters 1 to 4).
bool TestCondition(ScriptRun& run);
// One comparison of the condition test: operator code `op` ("0" .. "6") on two expanded values.
bool CompareOperands(std::string_view op, std::string_view left, std::string_view right);

// Moves run.Pointer to the partner of the current loop statement (chosen from run.CurrentCommand).
void SeekMatchingLoopStatement(ScriptRun& run, bool backward, bool nested);

// The scans at the top of a loop turn: skip to Else / End while those flags are set, and the wizard steps.
// Returns true when a wizard step put the pointer on the statement to dispatch (no fetch then).
bool RunControlFlowScans(ScriptRun& run);

}  // namespace engine
