#include "engine/control_flow.h"

#include <string>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/interpreter_texts.h"
#include "engine/statement_handlers.h"
#include "engine/variables/script_variables.h"
#include "engine/version_compare.h"
#include "platform/text/ansi_case.h"
#include "platform/text/number_text.h"
#include "platform/text/string_utils.h"
#include "platform/ui/dispatcher.h"

namespace engine {
namespace {

constexpr int kPumpEveryStatements = 313;

// Statement n (from 1) or a clear error when a scan runs off the list.
const std::string& CommandAt(const ScriptRun& run, std::ptrdiff_t n, std::string_view wanted,
                             std::string_view from) {
  if (n < 1 || static_cast<std::size_t>(n) > run.lists.size())
    throw EngineError(texts::FormatText(texts::kNoMatchingStatement, wanted, from));
  return (*run.lists.commands)[static_cast<std::size_t>(n - 1)];
}

bool Commented(const ScriptRun& run, std::ptrdiff_t n) { return run.lists.IsCommented(static_cast<std::size_t>(n - 1)); }

bool IsIfOpener(std::string_view name) { return name == "If" || name == "Wizard Loop"; }

void PopLoop(ScriptRun& run) {
  if (!run.context.LoopStack.empty()) run.context.LoopStack.pop_back();
}

const std::string& LoopTop(ScriptRun& run) {
  if (run.context.LoopStack.empty())
    throw EngineError(texts::FormatText(texts::kLoopStackEmpty, run.CurrentCommand, ""));
  return run.context.LoopStack.back();
}

void ProcessMessages(ScriptRun& run) {
  if (auto* dispatcher = run.context.dispatcher(); dispatcher != nullptr && !IsSilentMode()) dispatcher->pumpAll();
}

// The partner search: from the current statement, step by `step` until `target`, skipping nested loops.
void SeekPartner(ScriptRun& run, const std::string& target, int step, int adjust) {
  const std::string from = run.CurrentCommand;
  int counted = 0;
  for (;;) {
    run.Pointer += step;
    run.CurrentCommand = CommandAt(run, run.Pointer, target, from);
    if (Commented(run, run.Pointer)) continue;
    if (run.CurrentCommand == target) {
      run.Pointer += adjust - 1;
      run.CurrentCommand = CommandAt(run, run.Pointer < 1 ? 1 : run.Pointer, target, from);
      return;
    }
    if (step > 0 && (run.CurrentCommand == "Repeat" || run.CurrentCommand == "While")) {
      SeekMatchingLoopStatement(run, false, true);
      run.Pointer += 1;
      run.CurrentCommand = CommandAt(run, run.Pointer, target, from);
    } else if (step < 0 && (run.CurrentCommand == "Wend" || run.CurrentCommand == "Until")) {
      SeekMatchingLoopStatement(run, true, false);
      run.Pointer += 1;
      run.CurrentCommand = CommandAt(run, run.Pointer, target, from);
    }
    if (++counted == kPumpEveryStatements) {
      ProcessMessages(run);
      counted = 0;
    }
  }
}

// Moves forwards to the first counting "End" (the wizard loop's own).
void SeekWizardEnd(ScriptRun& run) {
  for (;;) {
    run.Pointer += 1;
    const std::string& name = CommandAt(run, run.Pointer, "End", "Wizard Loop");
    if (!Commented(run, run.Pointer) && name == "End") return;
  }
}

void EndWizard(ScriptRun& run) {
  run.WizardActive = false;
  run.Pointer -= 1;
}

void SkipToElse(ScriptRun& run) {
  int depth = 0;
  for (;;) {
    run.Pointer += 1;
    const std::string& name = CommandAt(run, run.Pointer, "End", "If");
    const bool counts = !Commented(run, run.Pointer) && name != "Ignore";
    bool opened = false;
    if (counts && IsIfOpener(name)) {
      ++depth;
      opened = true;
    } else if (counts && name == "End") {
      --depth;
      opened = depth >= 0;
    }
    if (counts && !opened && depth <= 0 && (name == "Else" || name == "Else If" || name == "End")) {
      run.SkipToElse = false;
      if (name == "Else If") {
        run.Pointer -= 1;
        run.TestElseIf = true;
      } else if (name == "End") {
        run.Pointer -= 1;
      }
      return;
    }
  }
}

void SkipToEnd(ScriptRun& run) {
  int depth = 0;
  for (;;) {
    run.Pointer += 1;
    const std::string& name = CommandAt(run, run.Pointer, "End", "Else");
    if (Commented(run, run.Pointer) || name == "Ignore") continue;
    if (IsIfOpener(name)) {
      ++depth;
    } else if (name == "End") {
      --depth;
      if (depth < 0) {
        run.SkipToEnd = false;
        run.Pointer -= 1;
        return;
      }
    }
  }
}

// Returns true when the pointer stands on a Display Dialog to dispatch.
bool WizardScan(ScriptRun& run) {
  if (run.WizardStep == 0) {
    SeekWizardEnd(run);
    EndWizard(run);
    return false;
  }
  for (;;) {
    run.Pointer += run.WizardStep;
    const std::string& name = CommandAt(run, run.Pointer, "End", "Wizard Loop");
    if (Commented(run, run.Pointer) || name == "Ignore") continue;
    if (name == "Display Dialog") {
      run.CurrentCommand = name;
      return true;
    }
    if (name == "End") {
      EndWizard(run);
      return false;
    }
    if (name == "Wizard Loop") {
      SeekWizardEnd(run);
      EndWizard(run);
      return false;
    }
  }
}

void RunIf(ScriptRun& run) {
  run.TestElseIf = false;
  if (!TestCondition(run)) run.SkipToElse = true;
}

void RunWhile(ScriptRun& run) {
  if (TestCondition(run)) {
    run.context.LoopStack.push_back("While");
  } else {
    SeekMatchingLoopStatement(run, false, false);
  }
}

void RunUntil(ScriptRun& run) {
  const bool done = TestCondition(run);
  PopLoop(run);
  if (!done) SeekMatchingLoopStatement(run, true, false);
}

// Continue restarts the innermost loop's body at its first statement; the loop's condition is not tested on
// the way, and the loop keeps its one entry on the loop stack.
void RunContinue(ScriptRun& run) { SeekMatchingLoopStatement(run, false, false); }

void RunGoTo(ScriptRun& run) {
  const std::string label = platform::text::AnsiUpperCase(run.Parameter(1));
  const auto& index = run.context.LabelIndex;
  // Names stand at even positions; the numbers between them are never taken for a name.
  for (std::size_t i = 0; i + 1 < index.size(); i += 2) {
    if (platform::text::AnsiSameText(index[i], label)) {
      run.Pointer = platform::text::StrToInt(index[i + 1]);
      run.SkipToElse = run.SkipToEnd = run.TestElseIf = run.WizardActive = false;
      return;
    }
  }
  throw EngineError(std::string(texts::kLabelUndefined) + run.Parameter(1));
}

}  // namespace

bool CompareOperands(std::string_view op, std::string_view left, std::string_view right) {
  using platform::text::CaseMode;
  if (op == "6") return IsVersionGreater(left, right);
  const auto l = platform::text::TryStrToInt(left);
  const auto r = platform::text::TryStrToInt(right);
  if (l && r) {
    if (op == "0" || op == "1" || op == "3" || op == "4") return *l == *r;
    if (op == "2") return *l > *r;
    return false;
  }
  if (op == "0") return left == right;
  if (op == "1") return left.find(right) != std::string_view::npos;
  if (op == "2") return left.compare(right) > 0;
  if (op == "3") return platform::text::Find(left, right, 0, CaseMode::IgnoreAnsi) != std::string::npos;
  if (op == "4") return platform::text::SameText(left, right);
  return false;
}

bool TestCondition(ScriptRun& run) {
  const Statement statement = run.Current();
  std::string left = run.Parameter(1);
  const std::string op = run.Parameter(2);
  std::string right = run.Parameter(3);
  const std::string negate = run.Parameter(4);
  if (!run.context.CurrentLanguage.empty()) {
    left = run.context.model.LocalizeParameterValue(left, statement.key, 1);
    right = run.context.model.LocalizeParameterValue(right, statement.key, 2);
  }
  bool result;
  if (op == "5") {
    result = ScriptVariableExists(left);
  } else {
    std::string name = GetReferencedVariableName(left);
    if (name.empty()) name = left;
    result = CompareOperands(op, ExpandScriptVariables(GetScriptVariable(name)), ExpandScriptVariables(right));
  }
  return result != ScriptTextToBool(negate);
}

void SeekMatchingLoopStatement(ScriptRun& run, bool backward, bool nested) {
  const std::string current = run.CurrentCommand;
  if (current == "Break") {
    SeekPartner(run, LoopTop(run) == "While" ? "Wend" : "Until", +1, 1);
  } else if (current == "Continue") {
    SeekPartner(run, LoopTop(run) == "While" ? "While" : "Repeat", -1, 1);
  } else if (current == "While") {
    if (!backward) SeekPartner(run, "Wend", +1, nested ? 0 : 1);
  } else if (current == "Until") {
    if (backward) SeekPartner(run, "Repeat", -1, 0);
  } else if (current == "Wend") {
    SeekPartner(run, "While", -1, 0);
  } else if (current == "Repeat") {
    if (!backward) SeekPartner(run, "Until", +1, nested ? 0 : 1);
  }
}

bool RunControlFlowScans(ScriptRun& run) {
  if (run.SkipToElse) SkipToElse(run);
  if (run.SkipToEnd) SkipToEnd(run);
  if (run.WizardActive) return WizardScan(run);
  return false;
}

void RegisterControlFlowStatements(StatementRegistry& registry) {
  registry.Register("If", [](ScriptRun& run, const Statement&) { RunIf(run); });
  registry.Register("Else If", [](ScriptRun& run, const Statement&) {
    if (run.TestElseIf) {
      RunIf(run);
    } else {
      run.SkipToEnd = true;
    }
  });
  registry.Register("Else", [](ScriptRun& run, const Statement&) { run.SkipToEnd = true; });
  registry.Register("End", [](ScriptRun&, const Statement&) {});
  registry.Register("While", [](ScriptRun& run, const Statement&) { RunWhile(run); });
  registry.Register("Until", [](ScriptRun& run, const Statement&) { RunUntil(run); });
  registry.Register("Wend", [](ScriptRun& run, const Statement&) {
    SeekMatchingLoopStatement(run, false, false);
    PopLoop(run);
  });
  registry.Register("Repeat", [](ScriptRun& run, const Statement&) {
    run.context.LoopStack.push_back("Repeat");
    SeekMatchingLoopStatement(run, true, false);
  });
  registry.Register("Break", [](ScriptRun& run, const Statement&) {
    SeekMatchingLoopStatement(run, false, false);
    PopLoop(run);
  });
  registry.Register("Continue", [](ScriptRun& run, const Statement&) { RunContinue(run); });
  registry.Register("Wizard Loop", [](ScriptRun& run, const Statement&) {
    run.WizardActive = true;
    run.WizardStep = 1;
  });
  registry.Register("GoTo Label", [](ScriptRun& run, const Statement&) { RunGoTo(run); });
}

}  // namespace engine
