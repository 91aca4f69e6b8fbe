// The interpreter: runs a compiled setup script statement by statement on the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/engine_context.h"
#include "engine/script_run.h"

namespace engine {

// Asked before each statement with its number (from 1); false ends the run.
using RunCallback = std::function<bool(std::ptrdiff_t statement_number)>;

// The run and its tail (cache clean-up, installer state). Exceptions of the prologue before the statement loop
// reach the caller after the tail; a failed structure check throws ProcessExit(314).
void RunScript(EngineContext& context, const ScriptLists& lists, const RunCallback& callback,
               const std::string& msi_path);
// The run: prologue, statement loop, ExitScript.
void ExecuteScript(EngineContext& context, const ScriptLists& lists, const RunCallback& callback,
                   const std::string& msi_path);
// The close of a run: lock file, open text file, dialogs, run lists.
void ExitScript(EngineContext& context);
// Appends a line (CR LF encoded as "$NEWLINE$") to the change list.
void AppendChangeLine(EngineContext& context, std::string_view text);
// The setup media (EXEDIR) were on a removable drive and are gone.
bool IsSetupMediaRemoved(EngineContext& context);

// The text of the error box of a failing statement.
std::string RuntimeErrorText(EngineContext& context, std::size_t statement_index, std::string_view message);

}  // namespace engine
