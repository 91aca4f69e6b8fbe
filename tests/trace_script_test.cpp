// A script in the source form, compiled with qelc, read back by the setup program's reader and run by the
// interpreter: the trace shows the control flow. Trace, Set and Inc are statements of the test harness.
#include <gtest/gtest.h>

#include "engine/testing/script_fixture.h"
#include "setup/compiled_script.h"
#include "tools/qelc/qel_compiler.h"

namespace scenarios {
namespace {

constexpr char kTraceScript[] = R"([setup]
title = Trace
[script]
Trace(start)
- Trace(commented out)
If(A, 0, 1, FALSE)
  Trace(A)
Else If(B, 0, 1, FALSE)
  Trace(B)
  If(C, 0, 1, FALSE)
    Trace(never)
  End
Else
  Trace(else)
End
While(I, 2, 2, TRUE)
  Inc(I)
  If(I, 0, 2, FALSE)
    Continue
  End
  Trace(while $I$)
Wend
Repeat
  Inc(R)
  If(R, 0, 3, FALSE)
    Break
  End
  Trace(repeat $R$)
Until(R, 2, 9, FALSE)
GoTo Label(Skip)
Trace(skipped)
:Skip
- End
Trace(end)
)";

TEST(TraceScript, CompiledScriptRunsItsControlFlow) {
  qelc::CompileOptions options;
  options.source_name = "C:\\Source\\trace.qel";
  options.known_commands = {"Trace", "Set", "Inc"};  // the harness's statements
  setup::CompiledScript script = setup::ParseCompiledScript(qelc::CompileToPayload(kTraceScript, options));
  engine::testing::InterpreterHarness h;
  h.context.startup.command_line_variables = {"B", "1"};
  const engine::ParameterListContainer parameters{&script.parameters};
  const engine::ScriptLists lists{&script.commands, &script.keys, &script.comment_flags, &script.folders, parameters};
  EXPECT_EQ(h.Run(lists, script.source_references), 0);
  EXPECT_EQ(h.trace, (std::vector<std::string>{"start", "B", "while 1", "while 3", "repeat 1", "repeat 2", "end"}));
}

}  // namespace
}  // namespace scenarios
