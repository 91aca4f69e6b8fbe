// The engine-wide script variables: the one global store and the functions through which all engine code
// reads, writes and expands variables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/variables/variable_manager.h"

namespace engine {

// The global store: case-insensitive, reads locked. Created on first use and never destroyed, so late writes
// of abandoned workers during process exit stay safe.
TVariableManager& GlobalVariables();

// Silent mode as the interpreter read it from SILENT before the current statement.
void SetSilentMode(bool silent);
bool IsSilentMode();
// The command line's NAME=VALUE arguments as upper-cased name, value, name, value ...
void SetCommandLineVariables(std::vector<std::string> names_and_values);

// The value when defined, else empty.
std::string GetScriptVariable(std::string_view name);
// Writes a variable; a value that is exactly "$<name>$" (any case) is stored as empty text. Goes through
// UpdateScriptVariable when the variable exists.
void SetScriptVariable(std::string_view name, std::string_view value, std::string_view reason);
// Like SetScriptVariable, but in silent mode a variable given on the command line keeps its value unless
// the reason is "Inject Override Command Line".
void UpdateScriptVariable(std::string_view name, std::string_view value, std::string_view reason);
bool ScriptVariableExists(std::string_view name);
std::string ExpandScriptVariables(std::string_view text);
std::string ExpandScriptVariablesQuoted(std::string_view text);
// Turns every pair of backslashes into one, left to right without overlap (three give two, four give two), and
// keeps a leading "\\" of a network path.
std::string CollapseDoubledBackslashes(std::string_view path);
// Expands, then collapses doubled backslashes as above.
std::string ExpandPathVariables(std::string_view path);
void ClearScriptVariables();

// NAME for a text that is exactly "$NAME$", else empty text ("$A$B$", "NAME" and "$$" give empty text).
std::string GetReferencedVariableName(std::string_view text);
// With `literal_allowed`, any text that is not a reference counts as defined; without, the whole text is
// taken as a variable name.
bool IsVariableReferenceDefined(std::string_view text, bool literal_allowed);

// The expanded value of a variable named plainly or as "$NAME$"; "$VOSKNX$" or empty text when undefined.
std::string GetVariableValueOrMissing(std::string_view name_or_reference);
std::string GetExpandedVariable(std::string_view name_or_reference);

// All variables as one comma text (name, value, ...) and back; loading replaces every variable.
std::string SaveVariablesToCommaText();
void LoadVariablesFromCommaText(std::string_view text);

// "$NEWLINE$" (any case) <-> CR LF; a lone CR or LF is left alone by the encoding.
std::string DecodeNewlineToken(std::string_view text);
std::string EncodeNewlineToken(std::string_view text);
// "TRUE" / "FALSE"; reading: "TRUE" in any case or exactly "-1" is true.
std::string BoolToScriptText(bool value);
bool ScriptTextToBool(std::string_view text);

}  // namespace engine
