// The structure check a script passes before it runs: blocks and their closing statements, labels and jumps,
// the variables statements write and read, required parameters, and Wizard Loops that hold only dialogs.
// It also resets the script variables to the predefined set, fills the label index with the upper-cased label
// names and writes one install-action state per statement.
#pragma once

#include <string>
#include <vector>

#include "engine/run_services.h"
#include "engine/script_run.h"

namespace engine {

// Result of a script that passes.
inline constexpr int kScriptPassed = -1;
// Result when a block is not closed, or closed once too often, over the whole script.
inline constexpr int kBlockCountMismatch = 2147483644;

namespace texts {
inline constexpr char kScriptCompiled[] = "Script compiled successfully";
inline constexpr char kLabelNested[] = "LABEL statements cannot be nested inside loops/conditionals";
inline constexpr char kInsufficientEnd[] = "Insufficient END statements";
inline constexpr char kTooManyEnd[] = "Too many END statements";
inline constexpr char kLabelRedefined[] = "LABEL re-defined: ";
inline constexpr char kWebMediaName[] = "Web Media Block name must be a legal file name";
inline constexpr char kWebMediaUrl[] = "Web Media Block must have at least one download URL";
inline constexpr char kVariableRequired[] = "Variable required";
inline constexpr char kDeleteMode[] = "At least one delete mode must be selected";
inline constexpr char kTargetFolderRequired[] =
    "A target folder must be specified for files that are being installed.\rThe value $TARGETDIR$ represents the "
    "destination folder chosen by the user.";
inline constexpr char kVariableNotDefined[] = "Variable not defined: ";
inline constexpr char kExpressionSyntax[] =
    "Syntax error in expression. Please review the help topic \"Evaluate Expression\" for the correct syntax.";
inline constexpr char kStructureLabelUndefined[] = "LABEL undefined: ";
inline constexpr char kDialogNameMissing[] = "Dialog name not specified";
inline constexpr char kWizardLoopContent[] = "Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP";
inline constexpr char kIfOutsideScope[] = "IF conditional closed outside of LOOP scope";
inline constexpr char kOutsideLoopScope[] = " not allowed outside of LOOP scope";
inline constexpr char kWhileOutsideScope[] = "WHILE loop closed outside of CONDITIONAL or REPEAT loop scope";
inline constexpr char kRepeatOutsideScope[] = "REPEAT loop closed outside of CONDITIONAL or WHILE loop scope";
inline constexpr char kInsufficientWend[] = "Insufficient WEND statements";
inline constexpr char kTooManyWend[] = "Too many WEND statements";
inline constexpr char kInsufficientUntil[] = "Insufficient UNTIL statements";
inline constexpr char kTooManyUntil[] = "Too many UNTIL statements";
inline constexpr char kReasonCompilation[] = "Compilation";
inline constexpr char kPersistMarker[] = "$VOSK$VOSK$";
inline constexpr char kActionSkip[] = "SKIP";
}  // namespace texts

// Checks the script. Returns kScriptPassed, the 0-based index of the offending statement, or
// kBlockCountMismatch; `message` receives the text. `label_index` receives the upper-cased label names and
// `action_states` one line per statement ("SKIP", or "FALSE" for an install statement).
// An exception raised while a statement is checked (a conversion error, for example) propagates; `checking`, when
// given, then holds the 0-based index of that statement.
int CompileScript(const ScriptLists& lists, std::vector<std::string>& label_index,
                  std::vector<std::string>& action_states, std::string& message, std::size_t* checking = nullptr);

// The check as the interpreter calls it: labels go to context.LabelIndex, the action states are kept here.
class ScriptStructureCheck : public StructureCheck {
 public:
  int ValidateScript(EngineContext& context, const ScriptLists& lists, std::string& message) override;
  const std::vector<std::string>& StatementActionStates() const { return action_states_; }

 private:
  std::vector<std::string> action_states_;
};

}  // namespace engine
