#include "engine/interpreter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "engine/engine_errors.h"
#include "engine/interpreter_texts.h"
#include "engine/process_exit.h"
#include "engine/system/file_utils.h"
#include "engine/testing/script_fixture.h"
#include "platform/machine/drives.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace engine {
namespace {

using testing::InterpreterHarness;
using testing::Line;
using Trace = std::vector<std::string>;

Line T(std::string text) { return {"Trace", {text}}; }

class RecordingLog : public EngineLog {
 public:
  explicit RecordingLog(Trace& lines) : lines_(lines) {}
  void WriteLog(std::string_view line) override { lines_.emplace_back(line); }

 private:
  Trace& lines_;
};

TEST(Dispatch, CommentedUnknownAndNoEffectStatementsDoNothing) {
  InterpreterHarness h;
  h.Run({T("one"), {"Trace", {"commented"}, true}, {"messagebox", {"x"}}, {"No Such Statement", {}},
         {"Label", {"L"}}, {"Code Folding Region", {}}, {"Comment", {"c"}}, {"Ignore", {}}, T("two"),
         {"Trace", {"last, commented"}, true}});
  EXPECT_EQ(h.trace, (Trace{"one", "two"}));
  EXPECT_EQ(h.context.ExitCode, 0);
}

// The compiler refuses a statement whose record has another length, so every built-in name needs its count.
TEST(Dispatch, EveryBuiltinHasItsParameterCount) {
  for (auto name : BuiltinCommandNames())
    EXPECT_EQ(BuiltinParameterCount(name).has_value(), name != "Comment" && name != "Ignore") << name;
  EXPECT_EQ(BuiltinParameterCount("If"), 4);
  EXPECT_EQ(BuiltinParameterCount("Install Files"), 12);
  EXPECT_EQ(BuiltinParameterCount("Else"), 0);
  EXPECT_EQ(BuiltinParameterCount("set variable"), std::nullopt);  // names are exact
}

TEST(Dispatch, ABuiltinWithoutHandlerFailsTheRunNamingIt) {
  InterpreterHarness h;
  // An engine whose registry lacks the variable statements: "Set Variable" is built in but has no handler.
  const StatementHandler trace = *h.context.statements().Find("Trace");
  h.context.statements() = StatementRegistry{};
  h.context.statements().Register("Trace", trace);
  const std::string missing = "Set Variable";
  ASSERT_TRUE(IsBuiltinCommandName(missing));
  h.context.startup.silent = false;
  h.Run({T("before"), {missing, {"x"}}, T("after")});
  EXPECT_EQ(h.trace, (Trace{"before"}));
  EXPECT_EQ(h.context.ExitCode, 11);
  const auto boxes = h.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Runtime error in setup script:\r\rSource File: setup\rLine Number: 2\r\r" +
                               texts::FormatText(texts::kStatementNotAvailable, missing));
  EXPECT_EQ(boxes[0].flags, platform::ui::MB_ICONERROR);
}

TEST(Dispatch, SilentRunsShowNoErrorBox) {
  InterpreterHarness h;
  h.Run({{"GoTo Label", {"nowhere"}}});
  EXPECT_EQ(h.context.ExitCode, 11);
  EXPECT_TRUE(h.boxes().empty());
}

TEST(Dispatch, BoxesOfHandlersAreNeverShownInSilentMode) {
  for (bool silent : {true, false}) {
    InterpreterHarness h;
    h.context.startup.silent = silent;
    h.context.statements().Register("Ask", [&h](ScriptRun& run, const Statement&) {
      const int answer = run.context.message_boxes().show("Continue?", "Setup", platform::ui::MB_YESNO | platform::ui::MB_DEFBUTTON2);
      h.trace.push_back(std::to_string(answer));
    });
    h.Run({{"Ask", {}}});
    EXPECT_EQ(h.trace, (Trace{std::to_string(platform::ui::IDNO)}));
    EXPECT_EQ(h.boxes().size(), silent ? 0u : 1u);
  }
}

class RecordingPlugins : public PluginRunner {
 public:
  explicit RecordingPlugins(Trace& trace) : trace_(trace) {}
  void RunPluginCommand(ScriptRun& run, const Statement& statement) override {
    trace_.push_back("plug-in " + std::string(statement.command) + " " + run.Parameter(1));
  }

 private:
  Trace& trace_;
};

TEST(Dispatch, PluginListIsAskedFirstIgnoringCase) {
  InterpreterHarness h;
  h.context.script.plugin_commands = HashedStringList({"trace", "My Plugin"});
  h.context.SetPlugins(std::make_unique<RecordingPlugins>(h.trace));
  h.Run({T("a"), {"My Plugin", {"b"}}});
  EXPECT_EQ(h.trace, (Trace{"plug-in Trace a", "plug-in My Plugin b"}));
}

TEST(Dispatch, PluginCommandsFailClearlyWithoutARunner) {
  InterpreterHarness h;
  h.context.startup.silent = false;
  h.context.script.plugin_commands = HashedStringList({"My Plugin"});
  h.Run({{"My Plugin", {"b"}}});
  ASSERT_EQ(h.boxes().size(), 1u);
  EXPECT_NE(h.boxes()[0].text.find("\"My Plugin\""), std::string::npos);
}

TEST(Prologue, PredefinedVariablesAndPresets) {
  InterpreterHarness h;
  SetProgramArguments({"C:\\Setup\\setup.exe"});
  h.context.script.title = "Demo";
  h.context.startup.support_folder = "C:\\Windows\\Temp\\qel1\\";
  h.context.startup.command_line_variables = {"TITLE", "Preset", "EXTRA", "x"};
  h.Run({T("$EXEDIR$|$SETUPPATH$|$TEMPDIR$|$SUPPORTDIR$|$MSIFILE$"), T("$TITLE$ $EXTRA$ $STARTMENU$"),
         T("$ALLUSERS$ $SILENT$ $VOSK_thMax$ $NATIVE_ENGINE$ $WIZARD$")});
  EXPECT_EQ(h.trace, (Trace{"C:\\Setup\\|C:\\Setup\\|C:\\Windows\\Temp\\|C:\\Windows\\Temp\\qel1\\|"
                            "C:\\Windows\\Temp\\setup.msi",
                            "Preset x Demo", "TRUE TRUE 100 FALSE NEXT"}));
}

TEST(Prologue, SilentPresetsCannotBeChangedByTheScript) {
  for (bool silent : {true, false}) {
    InterpreterHarness h;
    h.context.startup.silent = silent;
    h.context.startup.command_line_variables = {"COUNT", "5"};
    h.Run({{"Inc", {"COUNT"}}, T("$COUNT$")});
    EXPECT_EQ(h.trace, (Trace{silent ? "5" : "6"}));
  }
}

TEST(Loop, ScriptCanSwitchSilentMode) {
  InterpreterHarness h;
  h.context.startup.silent = true;
  h.Run({{"Set", {"SILENT", "FALSE"}}, {"GoTo Label", {"nowhere"}}});
  EXPECT_EQ(h.boxes().size(), 1u);
}

TEST(Loop, LanguageWithoutTranslationsIsClearedAndOverrideCacheChecked) {
  InterpreterHarness h;
  h.Run({{"Set", {"LANGUAGE", "German"}}, T("[$LANGUAGE$]"), {"Set", {"OVERRIDECACHE", "Q:\\No\\Drive"}},
         T("[$OVERRIDECACHE$]"), {"Set", {"OVERRIDECACHE", "C:\\Cache\\New"}}, T("[$OVERRIDECACHE$]")});
  EXPECT_EQ(h.trace, (Trace{"[]", "[]", "[C:\\Cache\\New\\]"}));
  // The folders made to test the cache are removed again.
  EXPECT_FALSE(DirectoryExistsAnsi("C:\\Cache"));
}

// The refreshes before a statement are skipped while nothing writes to the store: a write from another thread
// during a statement that writes nothing itself still reaches the next statement.
TEST(Loop, AWriteFromAnotherThreadReachesTheNextStatement) {
  InterpreterHarness h;
  h.context.statements().Register("Probe", [&h](ScriptRun& run, const Statement&) {
    h.trace.push_back(run.context.WizardTitle + " " + GetScriptVariable("ABORT") + " " +
                      (IsSilentMode() ? "silent" : "shown"));
  });
  h.context.statements().Register("Background", [](ScriptRun&, const Statement&) {
    std::thread([] {
      SetScriptVariable("TITLE", "Other", "Test");
      SetScriptVariable("VOSK_IsCancelled", "TRUE", "Test");
      SetScriptVariable("SILENT", "TRUE", "Test");
    }).join();
  });
  h.Run({{"Set", {"SILENT", "FALSE"}}, {"Set", {"TITLE", "First"}}, {"Probe", {}}, {"Probe", {}}, {"Background", {}},
         {"Probe", {}}});
  EXPECT_EQ(h.trace, (Trace{"First FALSE shown", "First FALSE shown", "Other TRUE silent"}));
}

TEST(Loop, ProgressIsEchoedWhileADialogStaysOnScreen) {
  InterpreterHarness h;
  h.context.statements().Register("Show", [](ScriptRun& run, const Statement&) { run.context.WizardWindowHandle = 7; });
  h.Run({{"Set", {"PROGRESSTEXT", "Copying"}}, {"Set", {"PROGRESS", "40"}}, T("$VOSK_thProgress$"), {"Show", {}},
         T("$VOSK_thProgressText$ $VOSK_thProgress$ $VOSK_thMin$-$VOSK_thMax$"), {"Set", {"PROGRESS", "half"}},
         T("$VOSK_thProgress$")});
  EXPECT_EQ(h.trace, (Trace{"0", "Copying 40 0-100", "0"}));  // a PROGRESS that is no number reads as 0
  EXPECT_EQ(h.context.ExitCode, 0);
}

TEST(Loop, RemovedSetupMediaEndTheProcessAfterCleaningUp) {
  InterpreterHarness h;
  auto table = platform::machine::DriveTable::load(h.machine.root());
  ASSERT_TRUE(table.set({'E', platform::machine::DriveType::Removable, "drives/E", "Media", 1}));
  platform::machine::currentFileNamespace()->setDrives(table);
  SetProgramArguments({"E:\\Setup\\setup.exe"});  // E:\Setup does not exist: the media are gone
  h.context.startup.support_folder = "C:\\Windows\\Temp\\qel9\\";
  ForceDirectoriesAnsi(h.context.startup.support_folder + "sub");
  Trace lines;
  h.context.SetLog(std::make_unique<RecordingLog>(lines));
  h.context.ExitCode = 5;
  try {
    h.Run({T("x")});
    FAIL() << "no ProcessExit";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code(), 5);
  }
  EXPECT_FALSE(DirectoryExistsAnsi(h.context.startup.support_folder));
  const Trace tail(lines.end() - 8, lines.end());
  EXPECT_EQ(tail, (Trace{"  </RunScript>", "  <Free>", "  </Free>", "  <CachedSupportDir>", "  </CachedSupportDir>",
                         "  <RemovableMediaPrematureEject>", "  </RemovableMediaPrematureEject>", "</Quillon>"}));
  SetProgramArguments({});
}

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.context.model = StatementModel({}, {"SINGLEINSTANCE", "TRUE"});
    h.context.script.revision_code = "{REV}";
    ForceDirectoriesAnsi("C:\\Windows\\Temp");
    lock = *platform::machine::resolveWindowsPath("C:\\Windows\\Temp\\{REV}.qel");
    h.context.statements().Register("Check Lock", [this](ScriptRun&, const Statement&) {
      h.trace.push_back(std::filesystem::exists(lock) ? "locked" : "unlocked");
    });
  }
  void WriteLock(long pid) { std::ofstream(lock) << pid; }

  InterpreterHarness h;
  std::filesystem::path lock;
};

TEST_F(LockTest, TheRunHoldsTheLockAndRemovesIt) {
  h.Run({{"Check Lock", {}}});
  EXPECT_EQ(h.trace, (Trace{"locked"}));
  EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST_F(LockTest, ALiveOwnerKeepsASecondRunOut) {
  WriteLock(::getppid());
  h.Run({{"Check Lock", {}}});
  EXPECT_TRUE(h.trace.empty());
  EXPECT_EQ(h.context.ExitCode, 1618);
  EXPECT_TRUE(std::filesystem::exists(lock));
}

TEST_F(LockTest, AStaleLockIsTakenOver) {
  WriteLock(0x3FFFFFFF);
  h.Run({{"Check Lock", {}}});
  EXPECT_EQ(h.trace, (Trace{"locked"}));
  EXPECT_FALSE(std::filesystem::exists(lock));
}

// A lock that cannot be written because the disk is full is an error that says so, not "already running".
TEST_F(LockTest, AFullDiskIsReportedAsSuchNotAsASecondRun) {
  platform::machine::SmallDisk disk(h.machine.root() / "drives" / "C", 1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  disk.fill(0);
  try {
    h.Run({{"Check Lock", {}}});
    ADD_FAILURE() << "the run went on";
  } catch (const EngineError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The single-instance lock file C:\\Windows\\Temp\\{REV}.qel cannot be created: There is not enough "
              "space on the disk.");
  }
  EXPECT_TRUE(h.trace.empty());
  EXPECT_NE(h.context.ExitCode, 1618);
  EXPECT_FALSE(std::filesystem::exists(lock));
}

class FailingCheck : public StructureCheck {
 public:
  int ValidateScript(EngineContext&, const ScriptLists&, std::string& message) override {
    message = "Too many END statements";
    return 2147483644;
  }
};

TEST(Prologue, AFailedStructureCheckEndsTheProcessWith314) {
  InterpreterHarness h;
  h.context.SetStructureCheck(std::make_unique<FailingCheck>());
  try {
    h.Run({T("never")});
    FAIL() << "no ProcessExit";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.code(), 314);
  }
  EXPECT_TRUE(h.trace.empty());
}

TEST(Log, TheRunWritesItsTagsInOrder) {
  InterpreterHarness h;
  Trace lines;
  h.context.SetLog(std::make_unique<RecordingLog>(lines));
  h.Run({T("x")});
  EXPECT_EQ(lines, (Trace{"    <Variables>", "    </Variables>", "    <CompileScript>", "    </CompileScript>",
                          "    <BootStrap>", "    </BootStrap>", "    <vosk>", "    </vosk>", "    <ExitScript>",
                          "    </ExitScript>"}));
}

}  // namespace
}  // namespace engine
