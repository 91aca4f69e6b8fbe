#include "engine/plugins/plugin_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/engine_context.h"
#include "engine/system/file_utils.h"
#include "engine/system/worker_protocol.h"
#include "engine/testing/install_doubles.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_box.h"
#include "platform/ui/taskbar_list.h"
#include "platform/ui/window_handles.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kSample = fs::path(QEL_BIN_DIR) / "sample_plugin.so";

// How a crashing plug-in ends its host: the signal, or under the sanitizers their report and exit code.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kCrashReason = "the plug-in host ended with exit code";
#else
constexpr const char* kCrashReason = "signal 11";
#endif

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The host against the sample library: one row per behaviour.
TEST(RunPluginLibrary, TheHostAgainstTheSampleLibrary) {
  platform::machine::TestMachine machine;
  const fs::path counter = machine.root() / "calls.txt";
  struct Case {
    std::string parameter;
    std::int32_t length;        // -1: a failed call
    const char* output_has;     // part of the result text
    const char* error_has;      // part of the reason given
  };
  const Case cases[] = {
      {"edit A B", 0, "\"B\",\"set by plug-in\"", ""},
      {"fail", -1, "", ""},
      {"crash", -1, "", kCrashReason},
      {"badlength", -1, "", "length -7"},
      {"count " + counter.string(), -1, "", ""},
      {"missing-verb", -1, "", ""},
  };
  for (const Case& c : cases) {
    plugins::PluginCall call{kSample, 5, "\"A\",\"1\",\"KEEP\",\"x y\"", c.parameter};
    std::vector<int> positions;
    const auto r = plugins::RunPluginLibrary(plugins::PluginHostProgram(), call, [&](std::int32_t p, const std::string&) {
      positions.push_back(p);
      return true;
    });
    if (c.length == -1) {
      EXPECT_EQ(r.length, -1) << c.parameter;
      EXPECT_EQ(r.output, "") << c.parameter;
    } else {
      EXPECT_EQ(r.length, static_cast<std::int32_t>(r.output.size())) << c.parameter;
      EXPECT_NE(r.output.find(c.output_has), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("\"A\""), std::string::npos) << r.output;
      EXPECT_NE(r.output.find("\"KEEP\",\"x y\""), std::string::npos) << r.output;
      EXPECT_EQ(positions, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    }
    EXPECT_NE(r.error.find(c.error_has), std::string::npos) << c.parameter << ": " << r.error;
  }
  EXPECT_EQ(Read(counter), "first\n");  // -1: no second call

  plugins::PluginCall missing{machine.root() / "none.so", 0, "", "edit A B"};
  const auto r = plugins::RunPluginLibrary(plugins::PluginHostProgram(), missing, {});
  EXPECT_EQ(r.length, -1);
  EXPECT_NE(r.error.find("none.so"), std::string::npos) << r.error;
}

TEST(PluginPaths, ParameterTwoStaysBelowItsFolder) {
  struct Case {
    const char* relative;
    bool contained;
  };
  const Case cases[] = {{"plugins\\tool.dll", true}, {"tool.dll", true},         {"..\\tool.dll", false},
                        {"a\\..\\..\\t.dll", false},  {"\\Windows\\t.dll", false}, {"C:\\t.dll", false},
                        {"\\\\server\\s\\t.dll", false}, {"a/../../t.dll", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(plugins::IsContainedRelativePath(c.relative), c.contained) << c.relative;
}

class PluginCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    SetSilentMode(false);
    auto recorder = std::make_unique<platform::ui::RecordingMessageBoxService>();
    boxes = recorder.get();
    context.SetMessageBoxes(std::move(recorder));
    context.startup.support_folder = "C:\\Support\\";
    context.startup.data_folder = "C:\\Media\\";
    for (const char* f : {"C:\\Support\\", "C:\\Media\\plugins\\"})
      fs::create_directories(*platform::machine::resolveWindowsPath(f));
    fs::copy_file(kSample, *platform::machine::resolveWindowsPath("C:\\Support\\sample.dll"));
    fs::copy_file(kSample, *platform::machine::resolveWindowsPath("C:\\Media\\plugins\\sample.dll"));
    Set("A", "1");
    Set("KEEP", "kept");
  }
  void TearDown() override { SetSilentMode(false); }
  static void Set(std::string_view n, std::string_view v) { SetScriptVariable(n, v, "test"); }
  static std::string Get(std::string_view n) { return GetScriptVariable(n); }
  static bool Exists(std::string_view n) { return ScriptVariableExists(n); }

  void Run(std::string parameter, std::string library, std::string folder = "") {
    testing::ScriptFixture script({testing::Line{"Sample", {parameter, library}, false, folder}});
    const ScriptLists lists = script.lists();
    run_ = std::make_unique<ScriptRun>(context, lists);
    run_->Pointer = 1;
    run_->CurrentCommand = "Sample";
    runner.RunPluginCommand(*run_, run_->Current());
  }

  platform::machine::TestMachine machine;
  EngineContext context;
  testing::InstallDoubles doubles{context};
  platform::ui::RecordingMessageBoxService* boxes = nullptr;
  PluginCommandRunner runner;
  std::unique_ptr<ScriptRun> run_;
};

TEST_F(PluginCommand, TheLibraryReplacesTheVariables) {
  Run("edit A B", "sample.dll");
  EXPECT_FALSE(Exists("A"));
  EXPECT_EQ(Get("B"), "set by plug-in");
  EXPECT_EQ(Get("KEEP"), "kept");
  EXPECT_FALSE(context.ProgressRelayActive);
  // From the data folder with a folder entry.
  Set("A", "again");
  Run("edit KEEP C", "sample.dll", "plugins\\");
  EXPECT_EQ(Get("A"), "again");
  EXPECT_FALSE(Exists("KEEP"));
  EXPECT_EQ(Get("C"), "set by plug-in");
  EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(PluginCommand, FailedCallsLeaveTheVariablesAsTheyWere) {
  for (const char* parameter : {"fail", "crash", "badlength"}) {
    Run(parameter, "sample.dll");
    EXPECT_EQ(Get("A"), "1") << parameter;
    EXPECT_EQ(Get("KEEP"), "kept") << parameter;
    EXPECT_FALSE(Exists("B")) << parameter;
  }
  EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(PluginCommand, AMissingOrEscapingLibraryIsSkippedWithABox) {
  Run("edit A B", "none.dll");
  ASSERT_EQ(boxes->shown().size(), 1u);
  EXPECT_TRUE(boxes->shown()[0].text.ends_with("\r\rAction skipped")) << boxes->shown()[0].text;
  EXPECT_EQ(boxes->shown()[0].flags, platform::ui::MB_OK | platform::ui::MB_ICONERROR);
  // Out of the data folder: refused like a missing file, though the file exists.
  Run("edit A B", "..\\Support\\sample.dll", "plugins\\");
  EXPECT_EQ(boxes->shown().size(), 2u);
  // A link inside the folder that leads out of it.
  fs::create_symlink(*platform::machine::resolveWindowsPath("C:\\Support\\sample.dll"),
                     *platform::machine::resolveWindowsPath("C:\\Media\\plugins\\link.dll"));
  Run("edit A B", "link.dll", "plugins\\");
  EXPECT_EQ(boxes->shown().size(), 3u);
  EXPECT_EQ(Get("A"), "1");
  SetSilentMode(true);
  Run("edit A B", "none.dll");
  EXPECT_EQ(boxes->shown().size(), 3u);  // none when silent
}

// A missing library of a web-media setup: the block was fetched, so the box says it at once, over the wizard's
// window, with the taskbar in the error state meanwhile; nobody is asked for the setup sources. Other layouts ask.
TEST_F(PluginCommand, AMissingLibraryOfAWebMediaSetupIsSkippedWithoutAskingForTheSources) {
  const std::intptr_t wizard = platform::ui::CreateWindowHandle();
  context.WizardWindowHandle = wizard;
  platform::ui::setTaskbarList(nullptr);
  int asked = 0;
  SetFolderPicker([&asked](std::string_view, std::string_view, std::string&) { return ++asked, false; });
  for (const int layout : {2, 1}) {
    SCOPED_TRACE(layout);
    context.script.media_layout = layout;
    const std::size_t before = boxes->shown().size();
    auto& taskbar = static_cast<platform::ui::RecordingTaskbarList&>(platform::ui::taskbarList());
    taskbar.clear();
    Run("edit A B", "none.dll", "plugins\\");
    ASSERT_EQ(boxes->shown().size(), before + 1);
    EXPECT_EQ(boxes->shown().back().owner, wizard);
    EXPECT_EQ(asked, layout == 2 ? 0 : 1);
    // The box's error state, and the button back afterwards.
    const std::vector<std::string> calls = taskbar.calls();
    const std::string error = " " + std::to_string(platform::ui::kTaskbarError);
    auto inError = [&error](const std::string& call) { return call.ends_with(error); };
    EXPECT_NE(std::find_if(calls.begin(), calls.end(), inError), calls.end()) << ::testing::PrintToString(calls);
    ASSERT_FALSE(calls.empty());
    EXPECT_FALSE(inError(calls.back()));
    EXPECT_EQ(Get("A"), "1");
  }
  SetFolderPicker(nullptr);
  platform::ui::DestroyWindowHandle(wizard);
}

TEST_F(PluginCommand, ACancelDuringTheCallSurvivesTheCopyBack) {
  Set("ABORTONERROR", "FALSE");
  Set("VOSK_IsCancelled", "FALSE");
  // The cancel is confirmed while the library reports; the callback then answers stop.
  context.ui_dispatcher().post([] { Set("VOSK_IsCancelled", "TRUE"); });
  Run("report", "sample.dll");
  ASSERT_EQ(boxes->shown().size(), 1u);
  EXPECT_EQ(boxes->shown()[0].text, "Setup cancelled");
  EXPECT_EQ(Get("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(Get("VOSK_IsCancelled"), "TRUE");  // the library's copy said FALSE
  EXPECT_EQ(Get("KEEP"), "kept");
  EXPECT_FALSE(run_->EndRequested);
}

TEST_F(PluginCommand, AHungLibraryIsEndedByItsWatchdogWithItsHost) {
  Set("ABORTONERROR", "FALSE");
  context.watchdogs().SetInterval("plugTimer", 200);
  context.ui_dispatcher().post([] { Set("VOSK_IsCancelled", "TRUE"); });
  const auto started = std::chrono::steady_clock::now();
  Run("hang", "sample.dll");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(Get("A"), "1");
  EXPECT_EQ(Get("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(boxes->shown().size(), 1u);
}

TEST_F(PluginCommand, SilentTheWaitEndsWhenTheHostEnds) {
  Set("ABORTONERROR", "FALSE");
  Set("SILENT", "TRUE");
  SetSilentMode(true);
  Set("VOSK_IsCancelled", "TRUE");  // a cancel from the script: the library hears stop at its first report
  Run("report", "sample.dll");
  EXPECT_TRUE(boxes->shown().empty());
  EXPECT_EQ(Get("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(Get("KEEP"), "kept");
}

TEST_F(PluginCommand, AbortOnErrorEndsTheRunAfterACancel) {
  Set("ABORTONERROR", "TRUE");
  context.ui_dispatcher().post([] { Set("VOSK_IsCancelled", "TRUE"); });
  Run("report", "sample.dll");
  EXPECT_TRUE(run_->EndRequested);
  EXPECT_EQ(doubles.native->calls, (std::vector<std::string>{"rollback changes"}));
}

}  // namespace
}  // namespace engine
