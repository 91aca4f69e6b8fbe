#include "platform/machine/program_launch.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/machine/accounts.h"
#include "platform/machine/file_system.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/test_support.h"

namespace platform::machine {
namespace {

namespace fs = std::filesystem;

// What the report child (testing/launch_child.cpp) wrote: its key=value lines, "env" and "arg" kept in order.
struct Report {
  std::map<std::string, std::string> values;
  std::vector<std::string> env, args;
  const std::string& operator[](const std::string& key) const {
    static const std::string missing = "<missing>";
    auto it = values.find(key);
    return it == values.end() ? missing : it->second;
  }
};

Report readReport(const fs::path& file) {
  Report report;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "env") report.env.push_back(value);
    else if (key == "arg") report.args.push_back(value);
    else report.values[key] = value;
  }
  return report;
}

void setText(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
  HKEY k = 0;
  ASSERT_EQ(RegCreateKeyEx(root, key, 0, kKeyAllAccess, &k), kErrorSuccess);
  ASSERT_EQ(RegSetValueEx(k, name, RegType::Sz, reinterpret_cast<const uint8_t*>(value.c_str()),
                          static_cast<uint32_t>(value.size() + 1)),
            kErrorSuccess);
  RegCloseKey(k);
}

// A private machine with the report child at C:\Tools\child.exe; reports go to C:\Out\<name>.txt.
class ProgramLaunchTest : public ::testing::Test {
 protected:
  explicit ProgramLaunchTest(Profile profile = {}) : machine_(profile) {
    fs::create_directories(host("C/Tools"));
    fs::create_directories(host("C/Out"));
    fs::copy_file(std::string(QEL_BIN_DIR) + "/platform_machine_launch_child", host("C/Tools/child.exe"));
  }
  fs::path host(const std::string& drivePath) const { return machine_.root() / "drives" / drivePath; }
  // The command line of the child writing report `name`, ending with `code`, sleeping `sleepMs`.
  std::string childLine(const std::string& name, int code = 0, int sleepMs = 0) const {
    return "\"C:\\Tools\\child.exe\" report \"" + host("C/Out/" + name + ".txt").string() + "\" " +
           std::to_string(code) + " " + std::to_string(sleepMs);
  }
  std::string childParameters(const std::string& name, int code = 0, int sleepMs = 0) const {
    std::string line = childLine(name, code, sleepMs);
    return line.substr(line.find(" report") + 1);
  }
  Report report(const std::string& name) const { return readReport(host("C/Out/" + name + ".txt")); }

  TestMachine machine_;
};

TEST(ProgramLaunchTables, ShowModesAndEnvironmentBlocks) {
  const int states[][2] = {{0, 5}, {1, 0}, {2, 3}, {3, 2}, {4, 7}, {5, 1}, {-1, 1}, {99, 1}};
  for (auto [mode, state] : states) EXPECT_EQ(ShowModeToWindowState(mode), state) << mode;

  using namespace std::string_literals;
  struct Case {
    std::string lines, block;
  } cases[] = {
      {"A=1\r\nB=2", "A=1\0B=2\0\0\0"s},
      {"A=1", "A=1\0\0\0"s},
      {"", ""},
      {"A=1\r\n\r\nB=2\r\n", "A=1\0B=2\0\0\0"s},  // an empty line would end the block before B
      {"PATH=C:\\x\\\\y", "PATH=C:\\x\\\\y\0\0\0"s},  // backslashes pass unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(BuildEnvironmentBlock(c.lines), c.block) << c.lines;
  EXPECT_EQ(EnvironmentFromBlock(BuildEnvironmentBlock("A=1\r\nB=2")), (std::vector<std::string>{"A=1", "B=2"}));
  EXPECT_EQ(EnvironmentFromBlock(""), std::nullopt);
}

TEST(ProgramLaunchTables, TokenTextRoundTripsAndRejectsDamage) {
  ProcessToken token = profileUserToken(Profile{});
  EXPECT_EQ(token.integrityRid, kIntegrityHigh);
  EXPECT_TRUE(token.hasPrivilege("SeDebugPrivilege"));
  EXPECT_EQ(parseProcessToken(formatProcessToken(token)), token);
  token.privileges.clear();
  EXPECT_EQ(parseProcessToken(formatProcessToken(token)), token);
  for (const char* bad : {"", "1|S-1|D|U|1|1|8192", "2|S-1|D|U|1|1|8192|", "1||D|U|1|1|8192|", "1|S|D|U|2|1|8192|",
                          "1|S|D|U|1|1|x|"})
    EXPECT_EQ(parseProcessToken(bad), std::nullopt) << bad;
}

TEST(ProgramLaunchTables, DesktopTokenLosesTheEighteenPrivileges) {
  ProcessToken token = profileUserToken(Profile{});
  ASSERT_EQ(token.privileges.size(), 23u);
  RemoveTokenPrivileges(token);
  EXPECT_EQ(token.privileges, (std::vector<std::string>{"SeShutdownPrivilege", "SeChangeNotifyPrivilege",
                                                        "SeUndockPrivilege", "SeIncreaseWorkingSetPrivilege",
                                                        "SeTimeZonePrivilege"}));
  EXPECT_EQ(DesktopRemovedPrivileges().size(), 18u);
}

TEST_F(ProgramLaunchTest, ShellRunProgramStartsAProgramAndReturnsItsCode) {
  EXPECT_EQ(ShellRunProgram("C:\\Tools\\child.exe", childParameters("run", 1603) + " \"a b\" \\\\srv\\share",
                            "C:\\Tools\\", true, true),
            1603);
  Report r = report("run");
  EXPECT_EQ(r["show"], "5");
  EXPECT_EQ(r["cwd"], "C:\\Tools");
  EXPECT_EQ(r.args, (std::vector<std::string>{"a b", "\\\\srv\\share"}));
  // Hidden, the child's first window is asked to stay hidden.
  EXPECT_EQ(ShellRunProgram("C:\\Tools\\child.exe", childParameters("hidden"), "C:\\Tools\\", false, true), 0);
  EXPECT_EQ(report("hidden")["show"], "0");
  EXPECT_EQ(ShellRunProgram("C:\\Tools\\missing.exe", "", "C:\\Tools\\", true, true), kLaunchNotStarted);
}

TEST_F(ProgramLaunchTest, WithoutWaitingTheCodeIsStillActive) {
  EXPECT_EQ(ShellRunProgram("C:\\Tools\\child.exe", childParameters("late", 0, 1000), "C:\\Tools\\", true, false),
            259);
}

TEST_F(ProgramLaunchTest, DocumentsOpenThroughTheirAssociation) {
  std::ofstream(host("C/Out/notes.txt")) << "x";
  std::ofstream(host("C/Out/plain.log")) << "x";
  std::ofstream(host("C/Out/none.zzz")) << "x";
  // .txt: an "open" verb; .log: only "edit", named as the type's default verb.
  setText(HKEY_CLASSES_ROOT, ".txt", "", "txtfile");
  setText(HKEY_CLASSES_ROOT, "txtfile\\shell\\open\\command", "", childLine("txt", 7) + " \"%1\"");
  setText(HKEY_CLASSES_ROOT, ".log", "", "logfile");
  setText(HKEY_CLASSES_ROOT, "logfile\\shell", "", "edit");
  setText(HKEY_CLASSES_ROOT, "logfile\\shell\\edit\\command", "", childLine("log", 8));

  EXPECT_EQ(ShellRunProgram("C:\\Out\\notes.txt", "", "C:\\Out\\", true, true), 7);
  EXPECT_EQ(report("txt").args, (std::vector<std::string>{"C:\\Out\\notes.txt"}));
  EXPECT_EQ(ShellRunProgram("C:\\Out\\plain.log", "", "C:\\Out\\", true, true), 8);
  EXPECT_EQ(report("log").args, (std::vector<std::string>{"C:\\Out\\plain.log"}));  // the file is appended
  EXPECT_EQ(ShellRunProgram("C:\\Out\\none.zzz", "", "C:\\Out\\", true, true), kLaunchNotStarted);
}

TEST_F(ProgramLaunchTest, RunProgramAsGivesTheExactEnvironmentAndShowState) {
  EXPECT_EQ(RunProgramAs("", "", "", childLine("env", 3), "C:\\Ignored", "A=1\r\nB=C:\\x\\\\y", true, 2), 3);
  Report r = report("env");
  EXPECT_EQ(r["show"], "3");
  std::vector<std::string> expected = {"A=1", "B=C:\\x\\\\y", "QEL_MACHINE_ROOT=" + machine_.root().string()};
  EXPECT_EQ(r.env, expected);
  EXPECT_EQ(RunProgramAs("", "", "", "C:\\Tools\\missing.exe", "", "", true, 0), kLaunchCreateFailed);
}

TEST_F(ProgramLaunchTest, AnElevatedSetupStartsTheDesktopUserUnelevated) {
  EXPECT_EQ(RunAsDesktopUser(childLine("uac"), "", "", true, 1), 0);
  Report r = report("uac");
  EXPECT_EQ(r["elevated"], "0");
  EXPECT_EQ(r["integrity"], "0x2000");
  EXPECT_EQ(r["debug"], "0");
  EXPECT_EQ(r["privileges"], "5");
  EXPECT_EQ(r["show"], "0");
  EXPECT_EQ(r["hklm"], "5");  // machine keys cannot be changed
  EXPECT_EQ(r["hkcu"], "0");
  EXPECT_EQ(r["sid"], Profile{}.userSid);
}

// A program started hidden writes nothing to the caller's terminal: its output reaches the sink once it has
// ended (standard output, then standard error); one shown writes where the caller does.
TEST_F(ProgramLaunchTest, AHiddenProgramsOutputGoesToTheSinkNotTheTerminal) {
  fs::copy_file("/bin/sh", host("C/Tools/tool.exe"));
  std::vector<std::string> seen;
  SetHiddenOutputSink([&](std::string_view program, std::string_view output) {
    seen.push_back(std::string(program) + ": " + std::string(output));
  });
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int hidden = ShellRunProgram("C:\\Tools\\tool.exe", "-c \"echo done; echo warned >&2; exit 3\"", "", false, true);
  const int shown = ShellRunProgram("C:\\Tools\\tool.exe", "-c \"echo shown\"", "", true, true);
  const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
  SetHiddenOutputSink({});
  EXPECT_EQ(hidden, 3);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(out, "shown\n");
  EXPECT_EQ(err, "");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "C:\\Tools\\tool.exe: done\nwarned\n");
  // Without a sink it is dropped, and nothing of the capture is left behind.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ShellRunProgram("C:\\Tools\\tool.exe", "-c \"echo dropped\"", "", false, true), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The desktop shell's states an elevated setup meets: each refusal is its own code and starts nothing; without a
// shell at medium integrity the program starts as the setup's own user.
TEST(ProgramLaunchDesktop, TheShellsProcessAndTokenDecideTheResult) {
  struct Case {
    const char *shell, *process, *token;
    int result;
    const char* integrity = "0x2000";
  } cases[] = {
      {"medium", "open", "primary", 0},
      {"medium", "protected", "primary", kLaunchOpenShellFailed},
      {"medium", "open", "query_only", kLaunchOpenTokenFailed},
      {"medium", "open", "identification", kLaunchDuplicateFailed},
      {"none", "open", "primary", 0, "0x3000"},
      {"high", "open", "primary", 0, "0x3000"},  // UAC off: the shell holds no unelevated token
  };
  for (const auto& c : cases) {
    Profile profile;
    profile.desktopShell = c.shell;
    profile.desktopShellProcess = c.process;
    profile.desktopShellToken = c.token;
    TestMachine machine(profile);
    const fs::path out = machine.root() / "report.txt";
    fs::create_directories(machine.root() / "drives/C/Tools");
    fs::copy_file(std::string(QEL_BIN_DIR) + "/platform_machine_launch_child",
                  machine.root() / "drives/C/Tools/child.exe");
    const std::string line = "\"C:\\Tools\\child.exe\" report \"" + out.string() + "\" 0 0";
    const std::string name = std::string(c.shell) + "/" + c.process + "/" + c.token;
    EXPECT_EQ(RunAsDesktopUser(line, "", "", true, 0), c.result) << name;
    EXPECT_EQ(fs::exists(out), c.result == 0) << name;
    if (c.result == 0) {
      EXPECT_EQ(readReport(out)["integrity"], c.integrity) << name;
    }
  }
  // The shell's process still answers the limited query that reads its integrity when it is protected.
  Profile profile;
  profile.desktopShellProcess = "protected";
  TestMachine machine(profile);
  auto shell = DesktopShellProcess();
  ASSERT_TRUE(shell);
  uint32_t rid = 0;
  EXPECT_TRUE(GetProcessIntegrityRid(shell->processId, &rid));
  EXPECT_EQ(rid, kIntegrityMedium);
}

TEST_F(ProgramLaunchTest, AnotherAccountRunsWithItsOwnTokenAndHkcu) {
  accounts::UserInfo kim;
  kim.name = "kim";
  kim.password = "Secret1";
  ASSERT_EQ(accounts::NetUserAdd("", kim), 0u);
  accounts::UserInfo off = kim;
  off.name = "off";
  off.flags |= accounts::kUfAccountDisable;
  ASSERT_EQ(accounts::NetUserAdd("", off), 0u);
  std::string sid, domain;
  accounts::SidUse use;
  ASSERT_TRUE(accounts::LookupAccountName("", "kim", &sid, &domain, &use));

  EXPECT_EQ(RunProgramAs(".", "KIM", "Secret1", childLine("kim", 9), "", "", true, 0), 9);
  Report r = report("kim");
  EXPECT_EQ(r["user"], "kim");
  EXPECT_EQ(r["sid"], sid);
  EXPECT_EQ(r["elevated"], "0");
  EXPECT_EQ(r["hklm"], "5");
  EXPECT_EQ(r["hkcu"], "0");
  EXPECT_TRUE(readRegistryText(HKEY_USERS, sid + "\\Software\\LaunchChild", "Marker").has_value());
  EXPECT_FALSE(readRegistryText(HKEY_CURRENT_USER, "Software\\LaunchChild", "Marker").has_value());

  struct Case {
    const char *domain, *user, *password;
  } refused[] = {{"", "kim", "wrong"}, {"", "kim", ""}, {"OTHERPC", "kim", "Secret1"}, {"", "off", "Secret1"},
                 {"", "nobody", "x"}};
  for (const auto& c : refused)
    EXPECT_EQ(RunProgramAs(c.domain, c.user, c.password, childLine("no"), "", "", true, 0), kLaunchCreateFailed)
        << c.domain << "\\" << c.user;
  EXPECT_FALSE(fs::exists(host("C/Out/no.txt")));
}

class NotElevatedLaunchTest : public ProgramLaunchTest {
 protected:
  static Profile standardUser() {
    Profile p;
    p.elevated = false;
    return p;
  }
  NotElevatedLaunchTest() : ProgramLaunchTest(standardUser()) {}
};

TEST_F(NotElevatedLaunchTest, ASetupThatIsNotElevatedStartsWithItsOwnToken) {
  EXPECT_EQ(RunAsDesktopUser(childLine("own", 4), "", "", true, 0), 4);
  Report r = report("own");
  EXPECT_EQ(r["integrity"], "0x2000");
  EXPECT_EQ(r["hklm"], "5");
}

}  // namespace
}  // namespace platform::machine
