// The install statements. In Windows Installer mode (the default) a statement marks itself reached and queues
// its run-time values as Windows Installer properties named after its command header ("A" + header, "P" +
// header + "_" + n), which "Apply Changes" writes into the package; with NATIVE_ENGINE "TRUE" it goes to the
// context's native engine, at once or spooled until "Apply Changes" (DELAYUNTIL_APPLYCHANGES "TRUE").
// "Delete Registry" and "Is MSI Setup Installed" act at once in both modes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/statement_handlers.h"

namespace engine {

class EngineContext;

// NATIVE_ENGINE / DELAYUNTIL_APPLYCHANGES equal "TRUE"; NATIVE_ROLLBACK is anything but "FALSE" (ignoring case).
bool IsNativeEngineOn();
bool IsDelayUntilApplyChanges();
bool IsNativeRollbackOn();

// Queues a Windows Installer property through the context's installer (both texts unchanged).
void AddMsiCommandLineProperty(EngineContext& context, std::string_view name, std::string_view value);
// Hands the running statement to the native engine (spooled when DELAYUNTIL_APPLYCHANGES is "TRUE"); the four
// file-bearing statements first need the installation source. A failure rolls back when NATIVE_ROLLBACK is on.
bool RunNativeAction(ScriptRun& run, std::string_view statement_name);
// The "DELAYEDINSTALL" pass over the spooled actions; rollback on failure as above.
bool RunDelayedNativeActions(EngineContext& context);
// Records what a native action or pass came to for the run's exit code: an error nobody settled is a failure,
// a pass that did not run to its end (or any cancel) a cancel.
void NoteNativeOutcome(EngineContext& context, bool done);
// Creates `path` and its missing parents, adding each folder it created (outermost first) to `created`.
// Throws EngineError "SCannotCreateDir" for an empty path.
bool ForceFolders(std::string_view path, std::vector<std::string>& created);

// The short|long file name a package gives a shortcut: the first six characters of the name trimmed, "~1|",
// the whole name.
std::string MsiShortcutName(std::string_view name);

// Registers the install statements, "Delete Registry" and "Is MSI Setup Installed".
void RegisterInstallStatements(StatementRegistry& registry);
// Registers "Apply Changes" and "Apply Patch" (apply_statements.cpp).
void RegisterApplyStatements(StatementRegistry& registry);

}  // namespace engine
