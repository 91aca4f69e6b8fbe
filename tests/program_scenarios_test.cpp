// The real qelstub starting programs, reading and writing files and ending runs, in private machine roots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <map>
#include <sstream>

#include "platform/machine/accounts.h"
#include "platform/machine/file_version.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/restart.h"
#include "platform/machine/shell_folders.h"
#include "platform/ui/testing/private_display.h"
#include "platform/ui/top_windows.h"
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
  // The first line of C:\Out\<name>.txt (with its CR).
  std::string FirstLine(const std::string& name) const {
    std::ifstream in(Host("C:\\Out") / (name + ".txt"));
    std::string line;
    std::getline(in, line);
    return line;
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
  EXPECT_EQ(FirstLine("codes"), "3 259 42 -1\r");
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
                    "Run Program As(\"C:\\Tools\\window.exe\", \"\", \"" + reportOf("minimized") +
                    "\", 4, \"\", \"\", \"\", MINIMIZED, TRUE, \"\")\n"
                    "Write to Text File(\"C:\\Out\\codes.txt\", \"$HIDDEN$ $MAXIMIZED$ $MINIMIZED$\", FALSE)\n"));
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(FirstLine("codes"), "0 0 0\r");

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
  EXPECT_NE(maximized["first.user_time"], "0");  // activated as usual
  // Minimized without activation: the window manager is asked not to activate it.
  auto minimized = ReadReport("minimized");
  EXPECT_EQ(minimized["startup"], "7");
  EXPECT_EQ(minimized["first.state"], "minimized");
  EXPECT_EQ(minimized["first.net_wm_state"], "_NET_WM_STATE_HIDDEN");
  EXPECT_EQ(minimized["first.user_time"], "0");
  EXPECT_EQ(minimized["second.state"], "normal");
}

TEST_F(ProgramScenario, RunProgramAsAnotherAccountChecksThePasswordAndGivesThatAccountsHkcu) {
  pm::accounts::UserInfo kim;
  kim.name = "kim";
  kim.password = "Secret1";
  ASSERT_EQ(pm::accounts::NetUserAdd("", kim), 0u);
  std::string sid, domain;
  pm::accounts::SidUse use;
  ASSERT_TRUE(pm::accounts::LookupAccountName("", "kim", &sid, &domain, &use));
  BuildSetup(Script("Run Program As(\"C:\\Tools\\child.exe\", \"\", \"" + Report("wrong", 4) +
                    "\", 0, kim, Wrong1, \"\", WRONG, TRUE, \"\")\n"
                    "Run Program As(\"C:\\Tools\\child.exe\", \"\", \"" + Report("kim", 4) +
                    "\", 0, kim, Secret1, \".\", RIGHT, TRUE, \"\")\n"
                    "Write to Text File(\"C:\\Out\\codes.txt\", \"$WRONG$ $RIGHT$\", FALSE)\n"));
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(FirstLine("codes"), "-11 4\r");
  EXPECT_FALSE(fs::exists(Host("C:\\Out\\wrong.txt")));
  auto report = ReadReport("kim");
  EXPECT_EQ(report["user"], "kim");
  EXPECT_EQ(report["sid"], sid);
  EXPECT_EQ(report["hkcu"], "0");
  EXPECT_TRUE(pm::readRegistryText(pm::HKEY_USERS, sid + "\\Software\\LaunchChild", "Marker").has_value());
  EXPECT_FALSE(pm::readRegistryText(pm::HKEY_CURRENT_USER, "Software\\LaunchChild", "Marker").has_value());
}

TEST_F(ProgramScenario, TheDesktopShellsStateGivesTheLaunchCodes) {
  BuildSetup(Script("Run Program As(\"C:\\Tools\\child.exe\", \"\", \"" + Report("uac", 0) +
                    "\", 1, \"$VOSK_UAC$\", \"\", \"\", RC, TRUE, \"\")\nTerminate with Exit Code($RC$)\n"));
  struct Case {
    const char *key, *value;
    int code;
  } cases[] = {{"desktop.shell_process", "protected", -7},
               {"desktop.shell_token", "query_only", -8},
               {"desktop.shell_token", "identification", -9}};
  auto runWith = [&](const char* key, const char* value) {
    pm::Profile profile = pm::machineProfile();
    pm::Profile changed = profile;
    pm::setProfileField(changed, key, value);
    pm::setCurrentProfile(changed);
    const int code = Run({"/s"}).exit_code;
    pm::setCurrentProfile(profile);
    return code;
  };
  for (const auto& c : cases) EXPECT_EQ(runWith(c.key, c.value), c.code) << c.key << "=" << c.value;
  EXPECT_FALSE(fs::exists(Host("C:\\Out\\uac.txt")));  // nothing was started
  // No shell, or one that runs elevated too (UAC off): the program starts as the setup's own user.
  for (const char* shell : {"none", "high"}) {
    EXPECT_EQ(runWith("desktop.shell", shell), 0) << shell;
    EXPECT_EQ(ReadReport("uac")["integrity"], "0x3000") << shell;
    fs::remove(Host("C:\\Out\\uac.txt"));
  }
}

TEST_F(ProgramScenario, FindAllFilesTheReadSequenceAndTheVersionCheck) {
  fs::create_directories(Host("C:\\Out\\A\\B"));
  std::ofstream(Host("C:\\Out\\A\\a.txt")) << "a";
  std::ofstream(Host("C:\\Out\\A\\B\\b.txt")) << "b";
  std::ofstream(Host("C:\\Out\\lines.txt")) << "A\r\nB\r\nC\r\n";
  pm::VersionResourceSpec spec;
  spec.major = 2;
  const auto image = pm::buildVersionPeImage(spec);
  std::ofstream(Host("C:\\Out\\app.dll"), std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                                   static_cast<std::streamsize>(image.size()));
  std::string reads = "Set Variable(READS, reads:)\n";
  for (int i = 0; i < 4; ++i)
    reads += "Read from Text File(\"C:\\Out\\lines.txt\", line, eof)\n"
             "Set Variable(READS, \"$READS$ $LINE$/$EOF$\")\n";
  BuildSetup(Script("Find All Files(\"C:\\Out\\A\\*.txt\", TRUE, TRUE, found)\n" + reads +
                    "Check File Version(v1, \"C:\\Out\\app.dll\", FALSE, \"\", 1.9)\n"
                    "Check File Version(v2, \"C:\\Out\\app.dll\", FALSE, \"\", 2.0)\n"
                    "Check File Version(v3, \"C:\\Out\\app.dll\", FALSE, \"\", 2.0.0.1)\n"
                    "Write to Text File(\"C:\\Out\\files.txt\", \"$FOUND$\", FALSE)\n"
                    "Write to Text File(\"C:\\Out\\files.txt\", \"$READS$\", FALSE)\n"
                    "Write to Text File(\"C:\\Out\\files.txt\", \"$V1$ $V2$ $V3$\", FALSE)\n"));
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  std::ifstream in(Host("C:\\Out\\files.txt"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "C:\\Out\\A\\B\\b.txt|C:\\Out\\A\\B|C:\\Out\\A\\a.txt\r\n"
                        "reads: A/FALSE B/FALSE C/TRUE A/FALSE\r\n"
                        "TRUE FALSE FALSE\r\n");
}

TEST_F(ProgramScenario, TerminateProgramClosesAWindowByPartOfItsTitle) {
  platform::ui::testing::PrivateDisplay display;
  if (!display.ready()) GTEST_SKIP() << "Xvfb could not be started";
  fs::copy_file(std::string(QEL_BIN_DIR) + "/platform_ui_top_window_child", Host("C:\\Tools\\fixture.exe"));
  auto fixture = pm::Process::start("C:\\Tools\\fixture.exe", {"Setup Fixture Window", "QelFixture"}, {});
  ASSERT_TRUE(fixture);
  // The window is up once the display lists it (a loaded machine may take seconds).
  auto listed = [] {
    for (const auto& w : platform::ui::ListTopWindows())
      if (w.title == "Setup Fixture Window") return true;
    return false;
  };
  for (int i = 0; i < 1500 && !listed(); ++i) ::usleep(20000);
  ASSERT_TRUE(listed()) << "the fixture window never appeared";
  BuildSetup(Script("Terminate Program(\"Fixture W\", \"\")\n"));
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(fixture->wait(25000), pm::kWaitObject0);
  EXPECT_EQ(fixture->exitCode(), 0u);  // it closed as asked, it was not killed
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
  EXPECT_EQ(FirstLine("light"), "7 -1\r");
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

namespace scenarios {
namespace {

// A run with a user but no display: the icon goes to the headless notification area, whose calls the
// QEL_TRAY_LOG file shows.
TEST_F(ProgramScenario, TrayIconAndBalloonsReachTheNotificationAreaAndLeaveWithTheScript) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  const fs::path log = Host("C:\\Out\\tray.log");
  setenv("QEL_TRAY_LOG", log.c_str(), 1);
  BuildSetup(Script("System Tray(\"FALSE\", \"TRUE\", \"FALSE\", \"FALSE\")\n"
                    "MessageBalloon(\"Tessaly\", \"Copying files\", \"1\", \"45\")\n"
                    "MessageBalloon(\"Tessaly\", \"Almost done\", \"0\", \"abc\")\n"));
  EXPECT_EQ(Run({}).exit_code, 0);
  unsetenv("QEL_TRAY_LOG");
  std::ifstream in(log);
  std::vector<std::string> accepted;
  for (std::string line; std::getline(in, line);)
    if (line.find(" refused") == std::string::npos) accepted.push_back(line);
  ASSERT_GE(accepted.size(), 4u);
  EXPECT_EQ(accepted.front().rfind("add ", 0), 0u);
  EXPECT_NE(accepted.front().find("tip=\"Programs\""), std::string::npos);  // Hint := TITLE
  // The last call that showed a notice with this text (ShowBalloon's, after the setters' own calls).
  auto balloon = [&](const std::string& text) {
    std::string found;
    for (const std::string& line : accepted)
      if (line.find("flags=0x17") != std::string::npos && line.find("info=\"" + text + "\"") != std::string::npos)
        found = line;
    return found;
  };
  EXPECT_NE(balloon("Copying files").find("timeout=30000 infoflags=2"), std::string::npos);  // "45", warning
  EXPECT_NE(balloon("Almost done").find("timeout=10000 infoflags=1"), std::string::npos);    // "abc", info
  EXPECT_EQ(accepted.back().rfind("delete ", 0), 0u);  // the end of the script hides it

  // A silent run shows no icon at all.
  fs::remove(log);
  setenv("QEL_TRAY_LOG", log.c_str(), 1);
  EXPECT_EQ(Run({"/s"}).exit_code, 0);
  unsetenv("QEL_TRAY_LOG");
  std::ifstream silent(log);
  for (std::string line; std::getline(silent, line);) EXPECT_NE(line.rfind("add ", 0), 0u) << line;
}

}  // namespace
}  // namespace scenarios

namespace scenarios {
namespace {

// Whether a window of qelstub sits inside trayer's panel (docked), as `xwininfo -root -tree` shows the tree.
bool DockedInTrayer() {
  FILE* pipe = ::popen("xwininfo -root -tree 2>/dev/null", "r");
  if (pipe == nullptr) return false;
  std::vector<std::string> lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) lines.emplace_back(buffer);
  ::pclose(pipe);
  auto indent = [](const std::string& l) { return l.find_first_not_of(' '); };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("(\"panel\" \"trayer\")") == std::string::npos) continue;
    for (std::size_t j = i + 1; j < lines.size() && indent(lines[j]) > indent(lines[i]); ++j)
      if (lines[j].find("(\"qelstub\" \"qelstub\")") != std::string::npos) return true;
  }
  return false;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// On a display with a system tray: "System Tray" docks the icon, and when the tray is restarted the icon is
// docked again (TaskbarCreated).
TEST_F(ProgramScenario, SystemTrayDocksInTheTrayAndAgainAfterTheTrayRestarts) {
  platform::ui::testing::PrivateDisplay display;
  if (!display.ready()) GTEST_SKIP() << "no Xvfb";
  unsetenv("QT_QPA_PLATFORM");
  auto trayer = std::make_unique<platform::ui::testing::Trayer>();
  if (!trayer->started()) GTEST_SKIP() << "no trayer";
  const fs::path log = Host("C:\\Out\\tray.log");
  setenv("QEL_TRAY_LOG", log.c_str(), 1);
  BuildSetup(Script("System Tray(\"FALSE\", \"TRUE\", \"FALSE\", \"FALSE\")\n"
                    "Run Program(\"C:\\Tools\\child.exe\", FALSE, \"" + Report("wait", 0) + " 15000\", TRUE, rc)\n"));
  pm::LaunchOptions options;
  auto setup = pm::Process::start(kProgram, {}, options);
  unsetenv("QEL_TRAY_LOG");
  ASSERT_TRUE(setup);
  EXPECT_TRUE(WaitUntil(DockedInTrayer, 10000));
  EXPECT_NE(ReadAll(log).find("\nadd "), std::string::npos);

  trayer->stop();
  EXPECT_TRUE(WaitUntil([&] { return ReadAll(log).find("tray gone") != std::string::npos; }, 5000));
  EXPECT_FALSE(DockedInTrayer());
  trayer = std::make_unique<platform::ui::testing::Trayer>();
  EXPECT_TRUE(WaitUntil([&] {
    const std::string text = ReadAll(log);
    const auto created = text.find("taskbar created");
    return created != std::string::npos && text.find("\nadd ", created) != std::string::npos;
  }, 10000));
  EXPECT_TRUE(WaitUntil(DockedInTrayer, 10000));
  setup->wait(pm::kInfinite);
  EXPECT_EQ(setup->exitCode(), 0u);
}

}  // namespace
}  // namespace scenarios
