// Test helper: a script written as statements in code, run through the interpreter in a private machine root
// with a "Trace" statement that records its first parameter (expanded).
#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/interpreter.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/ui/message_box.h"

namespace engine::testing {

struct Line {
  std::string command;
  std::vector<std::string> parameters;
  bool commented = false;
  std::string folder = std::string();  // the statement's folder entry
};

// Owns the statement lists of a script.
class ScriptFixture {
 public:
  explicit ScriptFixture(const std::vector<Line>& lines) {
    std::vector<std::string> params;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      char key[64];
      std::snprintf(key, sizeof key, "{00000000-0000-0000-0000-%012zX}", i + 1);
      commands_.Add(lines[i].command);
      keys_.Add(key);
      flags_.Add(lines[i].commented ? "C" : "");
      folders_.Add(lines[i].folder);
      refs_.push_back("C:\\src\\setup.qel*" + std::to_string(i));
      if (!lines[i].parameters.empty()) {
        params.push_back(key);
        params.insert(params.end(), lines[i].parameters.begin(), lines[i].parameters.end());
      }
    }
    parameters_ = HashedStringList(params);
    container_ = {&parameters_};
  }

  ScriptLists lists() const { return ScriptLists{&commands_, &keys_, &flags_, &folders_, container_}; }
  const std::vector<std::string>& source_references() const { return refs_; }

 private:
  HashedStringList commands_, keys_, flags_, folders_, parameters_;
  ParameterListContainer container_;
  std::vector<std::string> refs_;
};

// Runs one statement through the handler `registry` has for `command`, as the loop would dispatch it.
inline void RunStatement(EngineContext& context, const StatementRegistry& registry, const std::string& command,
                         std::vector<std::string> parameters) {
  ScriptFixture script({Line{command, std::move(parameters)}});
  const ScriptLists lists = script.lists();
  ScriptRun run(context, lists);
  run.Pointer = 1;
  run.CurrentCommand = command;
  const StatementHandler* handler = registry.Find(command);
  if (!handler) throw std::runtime_error("no handler for " + command);
  (*handler)(run, run.Current());
}

// A context in a private machine root, silent unless told otherwise, with Trace and Inc statements:
// Trace(text) records the expanded text; Set(NAME, value) sets a variable; Inc(NAME) adds 1 to a number.
class InterpreterHarness {
 public:
  InterpreterHarness() {
    auto boxes = std::make_unique<platform::ui::RecordingMessageBoxService>();
    boxes_ = boxes.get();
    context.SetMessageBoxes(std::move(boxes));
    context.startup.silent = true;
    context.startup.temp_folder = "C:\\Windows\\Temp\\";
    context.statements().Register("Trace", [this](ScriptRun& run, const Statement&) {
      // A run away loop fails the test instead of hanging it.
      if (trace.size() > 1000) throw std::runtime_error("trace overflow");
      trace.push_back(ExpandScriptVariables(run.Parameter(1)));
    });
    context.statements().Register("Set", [](ScriptRun& run, const Statement&) {
      SetScriptVariable(run.Parameter(1), run.Parameter(2), "Test");
    });
    context.statements().Register("Inc", [](ScriptRun& run, const Statement&) {
      const std::string name = run.Parameter(1);
      const std::string value = GetScriptVariable(name);
      SetScriptVariable(name, std::to_string((value.empty() ? 0 : std::stoi(value)) + 1), "Test");
    });
  }

  // Runs the script; returns the exit code the run left.
  int Run(const std::vector<Line>& lines) {
    ScriptFixture script(lines);
    return Run(script.lists(), script.source_references());
  }
  int Run(const ScriptLists& lists, const std::vector<std::string>& source_references) {
    context.script.source_references = source_references;
    SetSilentMode(context.startup.silent);
    RunScript(context, lists, nullptr, "C:\\Windows\\Temp\\setup.msi");
    return context.ExitCode;
  }

  std::vector<platform::ui::RecordingMessageBoxService::Shown> boxes() const { return boxes_->shown(); }

  platform::machine::TestMachine machine;
  EngineContext context;
  std::vector<std::string> trace;

 private:
  platform::ui::RecordingMessageBoxService* boxes_;
};

}  // namespace engine::testing
