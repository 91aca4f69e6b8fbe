// The statement-handler registry: built-in command names -> handlers. The statement loop looks a command name
// up here (exactly, with case) after the plug-in list; each statement family registers its handlers in one
// function, called from RegisterBuiltinStatements (engine/statements/statement_families.cpp).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/script_run.h"

namespace engine {

// Runs one statement. It reads its parameters with run.Parameter(k), may move run.Pointer and change any run
// field, may set run.EndRequested to end the run normally, and throws (EngineError or any std::exception) to
// end it through the error report.
using StatementHandler = std::function<void(ScriptRun& run, const Statement& statement)>;

class StatementRegistry {
 public:
  // Adds or replaces the handler of an exact command name.
  void Register(std::string name, StatementHandler handler);
  // The handler of an exact (case-sensitive) command name, or nullptr.
  const StatementHandler* Find(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != nullptr; }

 private:
  std::unordered_map<std::string, StatementHandler> handlers_;
};

// Every built-in command name the engine knows, in the engine's comparison order.
std::span<const std::string_view> BuiltinCommandNames();
// True when the exact name is a built-in command name.
bool IsBuiltinCommandName(std::string_view name);
// The number of parameters a statement of the built-in command stores (its parameter record's length; 0: no
// record). nullopt for a name that is not built in and for "Comment" and "Ignore", whose records vary.
std::optional<int> BuiltinParameterCount(std::string_view name);
// Names that have no effect when run: "Label", "Code Folding Region" (and any unknown name).
bool IsNoEffectCommandName(std::string_view name);

// The families. Each registers the handlers of its statements; the list of calls is RegisterBuiltinStatements.
void RegisterCoreStatements(StatementRegistry& registry);         // Comment, Ignore, Label, Code Folding Region
void RegisterControlFlowStatements(StatementRegistry& registry);  // If ... End, loops, Wizard Loop, GoTo Label
void RegisterVariableStatements(StatementRegistry& registry);     // Set Variable, Parse String, Mathematics, ...
void RegisterProgramStatements(StatementRegistry& registry);      // Run Program, Run Program As, ...
void RegisterMessageStatements(StatementRegistry& registry);      // MessageBox, Terminate ..., Reboot ...
void RegisterFileStatements(StatementRegistry& registry);         // Find All Files, text files, folders, ...
void RegisterStateStatements(StatementRegistry& registry);        // 64 Bit Mode, Transform Instance, selections
void RegisterComponentStatements(StatementRegistry& registry);    // Define Component ... Check Disk Space
void RegisterRegistrationStatements(StatementRegistry& registry);  // Register Library, Games Explorer
void RegisterSystemQueryStatements(StatementRegistry& registry);  // Read / Check Registry, OS level, settings
void RegisterIisStatements(StatementRegistry& registry);          // the ten IIS statements
void RegisterXmlStatements(StatementRegistry& registry);          // Get XML File Settings, Edit XML File
// Users, groups, shares, access lists, processes, services, restore points, scheduled tasks
void RegisterAdministrationStatements(StatementRegistry& registry);
void RegisterDotNetStatements(StatementRegistry& registry);       // native images, installer classes, assemblies
void RegisterArchiveStatements(StatementRegistry& registry);       // Extract 7Zip Archive

// Registers every family built so far.
void RegisterBuiltinStatements(StatementRegistry& registry);

}  // namespace engine
