#include "engine/structure_check.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/engine_texts.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/expression_evaluator.h"
#include "engine/variables/script_variables.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

namespace pt = platform::text;

// The predefined variables the check starts from, in order, with their values.
constexpr std::pair<std::string_view, std::string_view> kPredefined[] = {
    {"VOSK_TIMEOUT", "FALSE"}, {"GPOPATH", "FALSE"}, {"SETUPPATH", "FALSE"}, {"NATIVE_ENGINE", "FALSE"},
    {"NATIVE_OLDLOG", ""}, {"NATIVE_LOGGING", ""}, {"NATIVE_ROLLBACK", "TRUE"}, {"NATIVE_ERROR", "PROMPT"},
    {"NATIVE_OVERWRITE", "PROMPT"}, {"NATIVE_OVERWRITE_OLDER", "FALSE"}, {"NATIVE_PROGRESS", "0"},
    {"DELAYUNTIL_APPLYCHANGES", "FALSE"}, {"VOSK_COMPRESSCACHE", ""}, {"VOSK_DISABLEROLLBACK", ""},
    {"VOSK_DISABLEVISTARESTARTMANAGER", ""}, {"IISHOST", ""}, {"OVERRIDECACHE", ""}, {"VOSKLOGO", ""},
    {"TIME", ""}, {"DATE", ""}, {"NEWINSTANCE", ""}, {"SELECTED", ""}, {"WINDOWHANDLE", ""}, {"EXEDIR", ""},
    {"EXEFILE", ""}, {"UNINSTALLLINK", ""}, {"ENGINECACHE", ""}, {"COPYWEBLOCK", ""}, {"ABORT", ""},
    {"SILENT", ""}, {"LOGGED", ""}, {"CMDLINE", ""}, {"REBOOTNOW", ""}, {"SFXPATH", ""}, {"SFXFILE", ""},
    {"LASTERROR", ""}, {"PROGRESSMODE", ""}, {"CUSTOM_TASKBAR_PROGRESS_ENABLED", ""},
    {"CUSTOM_TASKBAR_PROGRESS_PERCENT", ""}, {"CUSTOM_TASKBAR_PROGRESS_MAX", ""}, {"PROGRESSTEXT", ""},
    {"PROGRESS", ""}, {"USERNAME", ""}, {"USERCOMPANY", ""}, {"REBOOTCOMPUTER", ""}, {"RUNAPP", ""},
    {"WIZARD", ""}, {"VERSION", ""}, {"TARGETDIR", ""}, {"STARTMENU", ""}, {"ADVERTISE", ""}, {"ALLUSERS", ""},
    {"COMPLETE", ""}, {"MINIMUM", ""}, {"PERSONALIZED", ""}, {"GLASS", ""}, {"MODIFY", ""}, {"REPAIR", ""},
    {"REMOVE", ""}, {"DATADIR", ""}, {"PRODUCTCODE", ""}, {"REVISIONCODE", ""}, {"ROOTDIR", ""},
    {"MAINTENANCE", ""}, {"NEWLINE", ""}, {"NEEDSUPGRADE", ""}, {"RECOMMENDEDUPGRADE", ""}, {"TITLE", ""},
    {"COMPANY", ""}, {"TEMPDIR", ""}, {"SUPPORTDIR", ""}, {"MSIFILE", ""}, {"LANGUAGE", ""},
    {"ABORTONERROR", ""}, {"ABORTEDONERROR", ""}, {"SAVEDATA", ""},
};
static_assert(std::size(kPredefined) == 76);

// Commands whose parameter `p` names a result variable that must be given; declared after the test.
struct ResultRule {
  std::string_view command;
  int parameter;
};
constexpr ResultRule kResultRules[] = {
    {"Get Folder Location", 1}, {"Get INI File Settings", 1}, {"Get XML File Settings", 1},
    {"Check File Version", 1}, {"Get System Settings", 1}, {"Get OS or SP Level", 1}, {"Read Registry", 1},
    {"Check Registry", 1}, {"Does File/Folder Exist", 1}, {"Localization Variable", 1}, {"Get Temporary File", 1},
    {"Get IIS Property", 1}, {"Get IIS Site List", 1}, {"Check Disk Space", 1}, {"IIS Anonymous User", 1},
    {"Is MSI Setup Installed", 2}, {"Get File Version", 2}, {"Get Environment", 2}, {"Get IIS Site Index", 2},
    {"Check Process", 2}, {"Get Component State", 2}, {"Get Component Space", 2}, {"Check Service", 3},
    {"Find All Files", 4},
};

// Commands that declare parameter `p` only when it is given.
constexpr ResultRule kOptionalResultRules[] = {
    {"Extract 7Zip Archive", 3}, {"Run Light Mode Setup", 2}, {"Apply Changes", 2}, {"Terminate Process", 2},
    {"Register Library", 3}, {"Apply Patch", 1}, {"MessageBox", 5}, {"Run Program", 5}, {"Run Program As", 8},
};

constexpr std::string_view kInstallCommands[] = {
    "Copy/Move Local Files", "Create Folder", "Create Shortcut", "Advertised Shortcut", "Edit INI File",
    "Install Assembly", "Set Environment", "Install Service", "Install ODBC Driver", "Create ODBC DSN",
    "Control Service", "Write Registry", "Create File Type", "Advertised File Type",
};

// Commands whose p1 names a variable that must exist: a bare name for the first three, for "Replace String"
// also a reference "$NAME$".
constexpr std::string_view kBareVariableCommands[] = {"Convert Path", "Convert Case", "Extract Path"};
constexpr std::string_view kConditionCommands[] = {"If", "Else If", "While", "Until"};

template <typename List>
bool Contains(const List& list, std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

struct Failure {
  int result;
  std::string message;
};

void Declare(std::string_view name) { SetScriptVariable(pt::AnsiUpperCase(name), "", texts::kReasonCompilation); }

class Checker {
 public:
  Checker(const ScriptLists& lists, std::vector<std::string>& labels, std::vector<std::string>& states,
          std::size_t* checking)
      : lists_(lists), labels_(labels), states_(states), checking_(checking) {}

  void Run() {
    Prepare();
    BlockStructure();
    Totals();
    Labels();
    EarlyDeclarations();
    StatementChecks();
    WizardLoops();
  }

 private:
  std::string Command(std::size_t i) const { return ScriptLists::Entry(lists_.commands, i); }

  // Parameter k of statement i; a record cut short at the end of the store reads as empty text.
  std::string Param(std::size_t i, std::size_t k) const {
    try {
      return GetCommandParameter(lists_.parameters, ScriptLists::Entry(lists_.keys, i), k);
    } catch (const EStringListError&) {
      return {};
    }
  }

  [[noreturn]] void Fail(int result, std::string message) const { throw Failure{result, std::move(message)}; }
  [[noreturn]] void FailAt(std::size_t i, std::string message) const { Fail(static_cast<int>(i), std::move(message)); }

  void Prepare() {
    labels_.clear();
    states_.clear();
    ClearScriptVariables();
    for (const auto& [name, value] : kPredefined) SetScriptVariable(name, value, texts::kReasonCompilation);
  }

  // Pops the depths recorded when the block was opened; a closing statement without an open block of its kind
  // is a surplus one.
  static bool Pop(std::vector<std::pair<int, int>>& stack, std::pair<int, int>& top) {
    if (stack.empty()) return false;
    top = stack.back();
    stack.pop_back();
    return true;
  }

  void BlockStructure() {
    bool wizard_loop = false;
    // A Wizard Loop whose End has not come yet (the flag above stays set after that End until the next If).
    bool wizard_loop_open = false;
    // The first If opened inside an open Wizard Loop: it takes the loop's End for its own, so the loop's End
    // then looks surplus although the counts balance; the If is the statement at fault.
    std::optional<std::size_t> if_in_wizard_loop;
    int depth = 0, if_depth = 0, while_depth = 0, repeat_depth = 0;
    std::vector<std::pair<int, int>> if_stack, while_stack, repeat_stack;
    for (std::size_t i = 0; i < lists_.size(); ++i) {
      if (lists_.IsCommented(i)) continue;
      const std::string command = Command(i);
      std::pair<int, int> top;
      if (command == "If") {
        ++opened_;
        ++depth;
        if (wizard_loop_open && !if_in_wizard_loop) if_in_wizard_loop = i;
        wizard_loop = false;
        ++if_depth;
        if_stack.emplace_back(while_depth, repeat_depth);
      } else if (command == "Wizard Loop") {
        ++opened_;
        ++depth;
        wizard_loop = true;
        wizard_loop_open = true;
      } else if (command == "End") {
        ++ends_;
        --depth;
        if (wizard_loop) {
          wizard_loop_open = false;
          continue;
        }
        --if_depth;
        if (!Pop(if_stack, top)) {
          if (if_in_wizard_loop) FailAt(*if_in_wizard_loop, texts::kWizardLoopContent);
          Fail(kBlockCountMismatch, texts::kTooManyEnd);
        }
        if (top != std::make_pair(while_depth, repeat_depth)) FailAt(i, texts::kIfOutsideScope);
      } else if (command == "Break" || command == "Continue") {
        if (repeats_ == untils_ && whiles_ == wends_) FailAt(i, command + texts::kOutsideLoopScope);
      } else if (command == "While") {
        ++whiles_;
        ++depth;
        ++while_depth;
        while_stack.emplace_back(if_depth, repeat_depth);
      } else if (command == "Wend") {
        ++wends_;
        --depth;
        --while_depth;
        if (!Pop(while_stack, top)) Fail(kBlockCountMismatch, texts::kTooManyWend);
        if (top != std::make_pair(if_depth, repeat_depth)) FailAt(i, texts::kWhileOutsideScope);
      } else if (command == "Repeat") {
        ++repeats_;
        ++depth;
        ++repeat_depth;
        repeat_stack.emplace_back(if_depth, while_depth);
      } else if (command == "Until") {
        ++untils_;
        --depth;
        --repeat_depth;
        if (!Pop(repeat_stack, top)) Fail(kBlockCountMismatch, texts::kTooManyUntil);
        if (top != std::make_pair(if_depth, while_depth)) FailAt(i, texts::kRepeatOutsideScope);
      } else if (command == "Label") {
        if (depth != 0) FailAt(i, texts::kLabelNested);
      }
    }
  }

  void Totals() const {
    if (opened_ > ends_) Fail(kBlockCountMismatch, texts::kInsufficientEnd);
    if (opened_ < ends_) Fail(kBlockCountMismatch, texts::kTooManyEnd);
    if (whiles_ > wends_) Fail(kBlockCountMismatch, texts::kInsufficientWend);
    if (whiles_ < wends_) Fail(kBlockCountMismatch, texts::kTooManyWend);
    if (repeats_ > untils_) Fail(kBlockCountMismatch, texts::kInsufficientUntil);
    if (repeats_ < untils_) Fail(kBlockCountMismatch, texts::kTooManyUntil);
  }

  void Labels() {
    for (std::size_t i = 0; i < lists_.size(); ++i) {
      if (Command(i) != "Label") continue;
      const std::string label = Param(i, 1);
      const std::string upper = pt::AnsiUpperCase(label);
      if (Contains(labels_, upper)) FailAt(i, texts::kLabelRedefined + label);
      labels_.push_back(upper);
    }
  }

  void EarlyDeclarations() {
    for (std::size_t i = 0; i < lists_.size(); ++i) {
      if (Command(i) != "Set Variable") continue;
      const std::string target = Param(i, 1);
      const auto marker = target.find(texts::kPersistMarker);
      if (marker == std::string::npos) continue;
      const std::string name = target.substr(0, marker);
      if (target.substr(marker + std::string_view(texts::kPersistMarker).size()) == "TRUE" &&
          !ScriptVariableExists(name))
        Declare(name);
    }
  }

  void Require(std::size_t i, std::size_t k) const {
    if (Param(i, k).empty()) FailAt(i, texts::kVariableRequired);
  }

  void DeclareGiven(std::size_t i, std::size_t k) const {
    const std::string name = Param(i, k);
    if (!name.empty()) Declare(name);
  }

  void StatementChecks() {
    for (std::size_t i = 0; i < lists_.size(); ++i) {
      states_.push_back(texts::kActionSkip);
      if (lists_.IsCommented(i)) continue;
      if (checking_ != nullptr) *checking_ = i;
      CheckStatement(i);
    }
  }

  void CheckStatement(std::size_t i) {
    const std::string command = Command(i);
    for (const auto& rule : kResultRules) {
      if (rule.command != command) continue;
      Require(i, rule.parameter);
      Declare(Param(i, rule.parameter));
      return;
    }
    for (const auto& rule : kOptionalResultRules) {
      if (rule.command != command) continue;
      DeclareGiven(i, rule.parameter);
      return;
    }
    if (command == "Web Media Block") {
      const std::string name = Param(i, 1);
      if (!name.empty() && Param(i, 2).empty()) FailAt(i, texts::kWebMediaUrl);
      if (!IsValidFileName(name)) FailAt(i, texts::kWebMediaName);
    } else if (command == "Mathematics") {
      const std::string operation = Param(i, 3);
      if (operation != "13" && operation != "14") Require(i, 4);
      DeclareGiven(i, 4);
    } else if (command == "Read from Text File") {
      Require(i, 2);
      Declare(Param(i, 2));
      DeclareGiven(i, 3);
    } else if (command == "Parse String") {
      if (Param(i, 3).empty() && Param(i, 4).empty()) FailAt(i, texts::kVariableRequired);
      DeclareGiven(i, 3);
      DeclareGiven(i, 4);
    } else if (command == "Evaluate Expression") {
      Require(i, 2);
      if (!CheckExpressionSyntax(Param(i, 1))) FailAt(i, texts::kExpressionSyntax);
      Declare(Param(i, 2));
    } else if (command == "Set Variable") {
      std::string target = Param(i, 1);
      const auto marker = target.find(texts::kPersistMarker);
      if (marker != std::string::npos) target.erase(marker);
      if (target.empty()) FailAt(i, texts::kVariableRequired);
      Declare(target);
    } else if (command == "System Restore") {
      if (ScriptTextToBool(Param(i, 1))) {
        Require(i, 3);
        Declare(Param(i, 3));
      }
    } else if (command == "Display Dialog") {
      if (Param(i, 1).empty()) FailAt(i, texts::kDialogNameMissing);
      const std::string variable = Param(i, 4);
      if (!variable.empty() && !IsVariableReferenceDefined(variable, false))
        FailAt(i, texts::kVariableNotDefined + variable);
      DeclareGiven(i, 2);
    } else if (Contains(kBareVariableCommands, command)) {
      const std::string variable = Param(i, 1);
      if (!ScriptVariableExists(variable)) FailAt(i, texts::kVariableNotDefined + variable);
    } else if (command == "Replace String") {
      const std::string variable = Param(i, 1);
      if (!IsVariableReferenceDefined(variable, false)) FailAt(i, texts::kVariableNotDefined + variable);
    } else if (command == "GoTo Label") {
      const std::string label = Param(i, 1);
      if (!Contains(labels_, pt::AnsiUpperCase(label))) FailAt(i, texts::kStructureLabelUndefined + label);
    } else if (Contains(kConditionCommands, command)) {
      Require(i, 1);
      if (Param(i, 2) == "5") return;
      const std::string left = Param(i, 1), right = Param(i, 3);
      const bool left_ok = IsVariableReferenceDefined(left, false);
      const bool right_ok = IsVariableReferenceDefined(right, true);
      if (!right_ok) FailAt(i, texts::kVariableNotDefined + right);
      if (!left_ok) FailAt(i, texts::kVariableNotDefined + left);
    } else if (command == "Delete Files") {
      if (!ScriptTextToBool(Param(i, 3)) && !ScriptTextToBool(Param(i, 4))) FailAt(i, texts::kDeleteMode);
      states_.back() = texts::kFalse;
    } else if (command == "Install Files") {
      if (Param(i, 3).empty()) FailAt(i, texts::kTargetFolderRequired);
      states_.back() = texts::kFalse;
    } else if (Contains(kInstallCommands, command)) {
      states_.back() = texts::kFalse;
    }
  }

  void WizardLoops() const {
    bool inside = false;
    for (std::size_t i = 0; i < lists_.size(); ++i) {
      if (lists_.IsCommented(i)) continue;
      const std::string command = Command(i);
      if (command == "Wizard Loop") {
        inside = true;
      } else if (command == "End" && inside) {
        inside = false;
      } else if (inside && command != "Display Dialog" && command != "Comment" && command != "Ignore") {
        FailAt(i, texts::kWizardLoopContent);
      }
    }
  }

  const ScriptLists& lists_;
  std::vector<std::string>& labels_;
  std::vector<std::string>& states_;
  std::size_t* checking_;
  int opened_ = 0, ends_ = 0, whiles_ = 0, wends_ = 0, repeats_ = 0, untils_ = 0;
};

}  // namespace

int CompileScript(const ScriptLists& lists, std::vector<std::string>& label_index,
                  std::vector<std::string>& action_states, std::string& message, std::size_t* checking) {
  try {
    Checker(lists, label_index, action_states, checking).Run();
  } catch (const Failure& failure) {
    message = failure.message;
    return failure.result;
  }
  message = texts::kScriptCompiled;
  return kScriptPassed;
}

int ScriptStructureCheck::ValidateScript(EngineContext& context, const ScriptLists& lists, std::string& message) {
  std::vector<std::string> labels;
  const int result = CompileScript(lists, labels, action_states_, message);
  context.LabelIndex = HashedStringList(std::move(labels));
  context.StatementActionStates = action_states_;
  return result;
}

}  // namespace engine
