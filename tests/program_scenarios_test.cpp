// The real qelstub starting programs, reading and writing files and ending runs, in private machine roots.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/machine/registry.h"
#include "platform/machine/restart.h"
#include "platform/machine/shell_folders.h"
#include "platform/ui/testing/private_display.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

// The report child of platform/machine (testing/launch_child.cpp) at C:\Tools\child.exe.
class ProgramScenario : public SetupScenario {
 protected:
  void SetUp() override {
    SetupScenario::SetUp();
    fs::create_directories(Host("C:\\Tools"));
    fs::create_directories(Host("C:\\Out"));
    fs::copy_file(std::string(QEL_BIN_DIR) + "/platform_machine_launch_child", Host("C:\\Tools\\child.exe"));
    BuildResources({{"readme.txt", "hello"}});
  }
  // The parameters that make the child report into C:\Out\<name>.txt, written for a .qel quoted value.
  std::string Report(const std::string& name, int code = 0) const {
    return "report \"\"" + (Host("C:\\Out") / (name + ".txt")).string() + "\"\" " + std::to_string(code);
  }
  std::map<std::string, std::string> ReadReport(const std::string& name) const {
    std::map<std::string, std::string> values;
    std::ifstream in(Host("C:\\Out") / (name + ".txt"));
    std::string line;
    while (std::getline(in, line)) values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return values;
  }
  static std::string Script(const std::string& statements) {
    return "[setup]\ntitle = Programs\nproduct-code = {12345678-ABCD-4000-8000-000000000017}\n[script]\n" +
           statements;
  }
};

TEST_F(ProgramScenario, RunProgramGivesTheExitCodeAndOpensDocumentsByAssociation) {
  // .txt opens with the child, which reports the document it was given.
  const std::string open = "\"C:\\Tools\\child.exe\" report \"" + (Host("C:\\Out") / "txt.txt").string() +
                           "\" 42 0 \"%1\"";
  for (auto [key, value] : {std::pair<std::string, std::string>{".txt", "txtfile"},
                            {"txtfile\\shell\\open\\command", open}}) {
    pm::HKEY k = 0;
    ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_CLASSES_ROOT, key, 0, pm::kKeyAllAccess, &k), 0);
    pm::RegSetValueEx(k, "", pm::RegType::Sz, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                      static_cast<std::uint32_t>(value.size() + 1));
    pm::RegCloseKey(k);
  }
  std::ofstream(Host("C:\\Out\\notes.txt")) << "notes";

  BuildSetup(Script("Run Program(\"C:\\Tools\\child.exe\", TRUE, \"" + Report("hidden", 3) + "\", TRUE, first)\n"
                    "Run Program(\"C:\\Tools\\child.exe\", FALSE, \"" + Report("late", 0) + " 1500\", FALSE, late)\n"
                    "Run Program(\"C:\\Out\\notes.txt\", FALSE, \"\", TRUE, doc)\n"
                    "Run Program(\"C:\\Tools\\none.exe\", FALSE, \"\", TRUE, none)\n"
                    "Write to Text File(\"C:\\Out\\codes.txt\", \"$FIRST$ $LATE$ $DOC$ $NONE$\", FALSE)\n"
                    "Terminate with Exit Code($FIRST$)\n"));
  EXPECT_EQ(Run({"/s"}).exit_code, 3);
  EXPECT_EQ(ReadReport("hidden")["show"], "0");
  std::ifstream codes(Host("C:\\Out\\codes.txt"));
  std::string line;
  std::getline(codes, line);
  EXPECT_EQ(line, "3 259 42 -1\r");
  EXPECT_EQ(ReadReport("txt")["arg"], "C:\\Out\\notes.txt");
}

TEST_F(ProgramScenario, RunProgramAsTheDesktopUserCannotWriteMachineKeys) {
  BuildSetup(Script("Run Program As(\"C:\\Tools\\child.exe\", \"\", \"" + Report("uac", 0) +
                    "\", 1, \"$VOSK_UAC$\", secret, \"\", RC, TRUE, \"\")\nTerminate with Exit Code($RC$)\n"));
  EXPECT_EQ(Run({"/s"}).exit_code, 0);
  auto report = ReadReport("uac");
  EXPECT_EQ(report["elevated"], "0");
  EXPECT_EQ(report["integrity"], "0x2000");
  EXPECT_EQ(report["hklm"], "5");
}

// Our Qt program started by the setup on a private display: its first window takes the start-up state the
// statement asked for, the second one shows normally.
TEST_F(ProgramScenario, TheStartedProgramsFirstWindowTakesTheStartUpState) {
  platform::ui::testing::PrivateDisplay display;
  if (!display.ready()) GTEST_SKIP() << "Xvfb could not be started";
  fs::copy_file(std::string(QEL_BIN_DIR) + "/platform_ui_qt_startup_window_child", Host("C:\\Tools\\window.exe"));
  auto reportOf = [this](const std::string& name) {
    return "\"\"" + (Host("C:\\Out") / (name + ".txt")).string() + "\"\"";
  };
  BuildSetup(Script("Run Program(\"C:\\Tools\\window.exe\", TRUE, \"" + reportOf("hidden") + "\", TRUE, HIDDEN)\n"
                    "Run Program As(\"C:\\Tools\\window.exe\", \"\", \"" + reportOf("maximized") +
                    "\", 2, \"\", \"\", \"\", MAXIMIZED, TRUE, \"\")\n"
                    "Write to Text File(\"C:\\Out\\codes.txt\", \"$HIDDEN$ $MAXIMIZED$\", FALSE)\n"));
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  std::ifstream codes(Host("C:\\Out\\codes.txt"));
  std::string line;
  std::getline(codes, line);
  EXPECT_EQ(line, "0 0\r");

  auto hidden = ReadReport("hidden");
  EXPECT_EQ(hidden["startup"], "0");
  EXPECT_EQ(hidden["first.mapped"], "0");  // never put on the display
  EXPECT_EQ(hidden["second.mapped"], "1");
  EXPECT_EQ(hidden["again.mapped"], "1");  // hidden and shown again by the program, it appears
  auto maximized = ReadReport("maximized");
  EXPECT_EQ(maximized["startup"], "3");
  EXPECT_EQ(maximized["first.mapped"], "1");
  EXPECT_EQ(maximized["first.state"], "maximized");
  EXPECT_EQ(maximized["first.net_wm_state"], "_NET_WM_STATE_MAXIMIZED_HORZ _NET_WM_STATE_MAXIMIZED_VERT");
  EXPECT_EQ(maximized["second.state"], "normal");  // the first window only
  EXPECT_EQ(maximized["second.net_wm_state"], "");
}

TEST_F(ProgramScenario, RebootAndResumeRunsTheSetupOnceAtTheRestart) {
  // The first run marks itself and asks for the restart; the resumed run finds the mark and notes it.
  BuildSetup(Script("Read from Text File(\"C:\\Out\\mark.txt\", MARK, \"\")\n"
                    "If(MARK, 0, first, FALSE)\n"
                    "  Write to Text File(\"C:\\Out\\runs.txt\", resumed, FALSE)\n"
                    "  Terminate Install\n"
                    "End\n"
                    "Write to Text File(\"C:\\Out\\mark.txt\", first, FALSE)\n"
                    "Write to Text File(\"C:\\Out\\runs.txt\", first, FALSE)\n"
                    "Set Variable(ALLUSERS, TRUE)\n"
                    "Reboot and Resume\n"));
  EXPECT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, pm::kRunOnceKey, "12345678"),
            "\"C:\\Setup\\setup.exe\" /s");
  EXPECT_EQ(pm::pendingShutdownRequest(), pm::kEwxReboot);

  const pm::RestartReport restart = pm::restartMachine();
  EXPECT_EQ(restart.started, (std::vector<std::string>{"\"C:\\Setup\\setup.exe\" /s"}));
  EXPECT_EQ(pm::restartMachine().started, std::vector<std::string>{});  // once
  std::ifstream runs(Host("C:\\Out\\runs.txt"));
  std::stringstream text;
  text << runs.rdbuf();
  EXPECT_EQ(text.str(), "first\r\nresumed\r\n");
}


TEST_F(ProgramScenario, RunLightModeSetupRunsASecondScriptAndPutsItsDataFileBack) {
  fs::copy_file(std::string(QEL_BIN_DIR) + "/qel.lib", setup_dir_ / "qel.lib");
  fs::create_directories(Host("C:\\Light"));
  qelc::CompileOptions options;
  options.source_name = "C:\\Source\\second.qel";
  const std::string payload =
      qelc::CompileToPayload("[setup]\ntitle = Second\n[script]\nTerminate with Exit Code(7)\n", options);
  std::ofstream(Host("C:\\Light\\second.exe"), std::ios::binary) << payload;
  fs::copy_file(setup_dir_ / "setup.res", Host("C:\\Light\\second.res"));
  BuildSetup(Script("Run Light Mode Setup(\"C:\\Light\\second.exe\", rc, \"/s\", TRUE)\n"
                    "Run Light Mode Setup(\"C:\\Light\\missing.dat\", missing, \"\", TRUE)\n"
                    "Write to Text File(\"C:\\Out\\light.txt\", \"$RC$ $MISSING$\", FALSE)\n"));
  EXPECT_EQ(Run({"/s"}).exit_code, 0);
  std::ifstream result(Host("C:\\Out\\light.txt"));
  std::string line;
  std::getline(result, line);
  EXPECT_EQ(line, "7 -1\r");
  std::ifstream back(Host("C:\\Light\\second.exe"), std::ios::binary);
  std::stringstream bytes;
  bytes << back.rdbuf();
  EXPECT_EQ(bytes.str(), payload);  // the data file is back under its own name
  EXPECT_FALSE(fs::exists(Host("C:\\Light\\second.exe.nox")));
  EXPECT_FALSE(fs::exists(Host("C:\\Light\\second.exe.to")));
  EXPECT_FALSE(fs::exists(Host("C:\\Light\\qel.lib")));
  EXPECT_TRUE(fs::exists(setup_dir_ / "qel.lib"));
}

}  // namespace
}  // namespace scenarios
