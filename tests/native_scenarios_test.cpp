// The native install engine with the real qelstub: NATIVE_ENGINE "TRUE" makes the install statements change the
// machine themselves, at once or spooled until "Apply Changes", with their engine-log lines and undo logs.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

constexpr char kProduct[] = "{5A1E0C3B-2D4F-4E6A-8B9C-0D1E2F3A4B50}";

// The setup section of the native scenarios' sources, up to the file table's rows.
constexpr char kSetupSection[] = R"([setup]
title = Native Demo
publisher = Rostvale
version = 1.0
product-code = {5A1E0C3B-2D4F-4E6A-8B9C-0D1E2F3A4B50}
revision-code = {5A1E0C3B-2D4F-4E6A-8B9C-0D1E2F3A4B5F}

[file-table]
)";

std::string Source(const std::string& delayed, const std::string& big = "") {
  return std::string(kSetupSection) + R"(10 | app.exe | bin\
10 | notes.txt | bin\
)" + big + R"(
[script]
Set Variable(NATIVE_ENGINE, TRUE)
Set Variable(DELAYUNTIL_APPLYCHANGES, )" + delayed + R"()
Set Variable(TARGETDIR, "C:\Apps\Native\")
Write Registry(0, 2, SOFTWARE\Rostvale\Native, List, a, FALSE, APPEND)
Write Registry(0, 2, SOFTWARE\Rostvale\Native, List, b, FALSE, APPEND)
Write Registry(0, 2, SOFTWARE\Rostvale\Native, List, c, FALSE, PREPEND)
Write Registry(0, 2, SOFTWARE\Rostvale\Native, Bin, 0AFF, FALSE, BINARY)
Create Folder("$TARGETDIR$logs")
Install Files(*.*, "", "$TARGETDIR$", TRUE, FALSE, FALSE, TRUE, "", FALSE, FALSE, FALSE, FALSE) @header=10
Copy/Move Local Files("$TARGETDIR$bin", "notes.txt", "$TARGETDIR$copy", "readme.txt", TRUE, "|FALSE")
Apply Changes(progress, RESULT, TRUE, FALSE)
Set Variable(OUTCOME$VOSK$VOSK$TRUE, "$RESULT$ $LASTERROR$")
Save Feature Selections("C:\Setup\results.dat")
)";
}

class NativeScenario : public SetupScenario {
 protected:
  void Prepare(const std::string& source) {
    PrepareNativeSetup(source, kProduct);
  }
  std::string Outcome() { return StateVariable(setup_dir_ / "results.dat", "OUTCOME"); }
  std::vector<std::string> MultiString(const std::string& key, const std::string& name) {
    pm::HKEY handle = 0;
    std::vector<std::string> items;
    if (pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, key, 0, 0x20019 | pm::kKeyWow64_32Key, &handle) != 0) return items;
    uint8_t data[256];
    uint32_t size = sizeof data;
    pm::RegType type;
    if (pm::RegQueryValueEx(handle, name, &type, data, &size) == 0) {
      std::string current;
      for (uint32_t i = 0; i < size; ++i) {
        if (data[i]) {
          current.push_back(static_cast<char>(data[i]));
        } else if (!current.empty()) {
          items.push_back(current);
          current.clear();
        }
      }
    }
    pm::RegCloseKey(handle);
    return items;
  }
  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The undo logs the run left in the engine cache (the elements file's lines).
  std::vector<std::string> UndoElements() {
    for (auto it = fs::recursive_directory_iterator(machine_.root() / "drives"); it != fs::recursive_directory_iterator(); ++it)
      if (it->path().filename() == std::string(kProduct) + ".native.elements.log") {
        std::ifstream in(it->path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.size() - 1));
        return lines;
      }
    return {};
  }
};

TEST_F(NativeScenario, InstallStatementsChangeTheMachineAtOnceWithTheirLogLinesAndUndoLogs) {
  Prepare(Source("FALSE"));
  ASSERT_EQ(Run({"/s", "/l=C:\\Setup\\setup.log"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE ");
  EXPECT_EQ(MultiString("SOFTWARE\\Rostvale\\Native", "List"), (std::vector<std::string>{"c", "a", "b"}));
  std::ifstream app(Host("C:\\Apps\\Native\\bin\\app.exe"));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(app)), std::istreambuf_iterator<char>()), "program");
  EXPECT_TRUE(fs::exists(Host("C:\\Apps\\Native\\logs")));
  EXPECT_EQ(pm::GetFileAttributes("C:\\Apps\\Native\\bin\\app.exe") & pm::kFileAttributeReadOnly, pm::kFileAttributeReadOnly);
  EXPECT_TRUE(fs::exists(Host("C:\\Apps\\Native\\copy\\readme.txt")));
  const auto log = ReadLog("C:\\Setup\\setup.log");
  EXPECT_TRUE(Contains(log, "      <NATIVE INSTALL>"));
  EXPECT_TRUE(Contains(log, "        < HKEY_LOCAL_MACHINE\\SOFTWARE\\Rostvale\\Native\\List = a >"));
  EXPECT_TRUE(Contains(log, "        < C:\\Apps\\Native\\bin\\app.exe >"));
  EXPECT_TRUE(Contains(log, "          < attributes C:\\Apps\\Native\\bin\\app.exe >"));
  const auto undo = UndoElements();
  EXPECT_TRUE(Contains(undo, "Delete Registry"));
  EXPECT_TRUE(Contains(undo, "Delete Folder"));
  EXPECT_TRUE(Contains(undo, "Delete File"));
}

TEST_F(NativeScenario, SpooledStatementsWaitForApplyChanges) {
  Prepare(Source("TRUE"));
  ASSERT_EQ(Run({"/s", "/l=C:\\Setup\\setup.log"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE ");
  EXPECT_EQ(MultiString("SOFTWARE\\Rostvale\\Native", "List"), (std::vector<std::string>{"c", "a", "b"}));
  const auto log = ReadLog("C:\\Setup\\setup.log");
  EXPECT_FALSE(Contains(log, "      <NATIVE INSTALL>"));
  auto open = std::find(log.begin(), log.end(), "      <NATIVE DELAYEDINSTALL>");
  ASSERT_NE(open, log.end());
  EXPECT_NE(std::find(open, log.end(), "        < C:\\Apps\\Native\\bin\\app.exe >"), log.end());
  EXPECT_NE(std::find(open, log.end(), "      </NATIVE DELAYEDINSTALL>"), log.end());
}

TEST_F(NativeScenario, AKilledRunLeavesAJournalNamingEveryChange) {
  // A big file keeps Install Files busy long enough to kill the run in the middle of it.
  Prepare(Source("FALSE", "10 | big.bin | bin\\\n"));
  {
    std::ofstream out(setup_dir_ / "data" / "big.bin", std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 400; ++i) out << block;
  }
  pm::LaunchOptions options;
  options.stderrFile = stderr_file_;
  auto process = pm::Process::start(kProgram, {"/s"}, options);
  ASSERT_TRUE(process);
  fs::path journal;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (journal.empty() && std::chrono::steady_clock::now() < deadline) {
    // The run makes and removes folders while we look: a walk that meets a vanished one is tried again.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(machine_.root() / "drives", ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".journal" && fs::exists(Host("C:\\Apps\\Native\\bin\\notes.txt")))
        journal = it->path();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(journal.empty());
  ::kill(process->pid(), SIGKILL);
  process->wait(pm::kInfinite);
  std::ifstream in(journal);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* change : {"Delete Registry", "SOFTWARE\\Rostvale\\Native", "Delete Folder", "C:\\Apps\\Native\\logs",
                             "C:\\Apps\\Native\\bin\\app.exe"})
    EXPECT_NE(text.find(change), std::string::npos) << change << " in\n" << text;
}

// A run that ends normally keeps what it changed, whatever road it ended on: the next start rolls back only a
// killed run. Each script writes one value unless REPAIR is set; the second run sets it.
TEST_F(NativeScenario, ARunThatEndsNormallyKeepsItsChangesAtTheNextStart) {
  struct Case {
    const char* name;
    const char* after;  // statements after the kept write
  } cases[] = {
      {"no Apply Changes", ""},
      {"a failed action without rollback",
       "  Set Variable(NATIVE_ROLLBACK, FALSE)\n  Set Variable(NATIVE_ERROR, ABORT)\n"
       "  Write Registry(0, 7, SOFTWARE\\Bad, V, x, TRUE, FALSE)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = std::string(kSetupSection) + "10 | app.exe | bin\\\n\n[script]\n"
            "Set Variable(NATIVE_ENGINE, TRUE)\n"
            "If(REPAIR, 0, TRUE, FALSE)\n"
            "  Set Variable(RESULT, NOTHING)\n"
            "Else\n"
            "  Write Registry(0, 2, SOFTWARE\\Rostvale\\Kept, Value, kept, TRUE, FALSE)\n" +
            c.after + "End\n";
    if (&c == cases) Prepare(source);
    else BuildSetup(source);
    Run({"/s"});
    ASSERT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Kept", "Value", pm::kKeyWow64_32Key),
              "kept");
    ASSERT_EQ(Run({"/s", "REPAIR=TRUE", "/l=C:\\Setup\\next.log"}).exit_code, 0);
    EXPECT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Kept", "Value", pm::kKeyWow64_32Key),
              "kept");
    EXPECT_FALSE(Contains(ReadLog("C:\\Setup\\next.log"), "      <NATIVE ROLLBACK>"));
    pm::RegDeleteTree(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Rostvale\\Kept");
  }
}

// The exit code says what the installation came to when the script sets none. A silent run passes over a copy
// whose source is missing (the result stays COMPLETE, as the script sees it) and exits 1603; its log names the
// missing source.
TEST_F(NativeScenario, AnUnsettledErrorIsTheExitCodeUnlessTheScriptSetsOne) {
  struct Case {
    const char* end;  // the script's last statement
    int exit_code;
  } cases[] = {{"", 1603}, {"Terminate with Exit Code(0)\n", 0}, {"Terminate with Exit Code(7)\n", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    std::string source = Source("FALSE", "10 | gone.txt | bin\\\n") + c.end;
    if (&c == cases) Prepare(source);
    else BuildSetup(source);
    const RunResult run = Run({"/s", "/l=C:\\Setup\\setup.log"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.stderr_text;
    EXPECT_EQ(Outcome(), "COMPLETE ");
    if (&c != cases) continue;
    const auto log = ReadLog("C:\\Setup\\setup.log");
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.find("C:\\Setup\\data\\gone.txt") != std::string::npos &&
             line.find("C:\\Apps\\Native\\bin\\gone.txt") != std::string::npos;
    }));
  }
}

TEST_F(NativeScenario, ASelfRegisteringServerIsRegisteredByRegsvr32AndSharedCountsRise) {
  std::string source = Source("FALSE", "11 | counter.dll | com\\\n");
  source.insert(source.find("Apply Changes("),
                "Install Files(*.dll, \"\", \"$TARGETDIR$\", FALSE, FALSE, FALSE, TRUE, \"\", TRUE, TRUE, FALSE, FALSE) @header=11\n");
  Prepare(source);
  fs::copy_file(std::string(QEL_BIN_DIR) + "/libplatform_com_test_server.so", setup_dir_ / "data" / "counter.dll");
  ASSERT_EQ(Run({"/s", "/l=C:\\Setup\\setup.log"}).exit_code, 0);
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegOpenKeyEx(pm::HKEY_CLASSES_ROOT, "QelTest.Counter\\CLSID", 0, 0x20019, &key), 0);
  pm::RegCloseKey(key);
  const auto log = ReadLog("C:\\Setup\\setup.log");
  EXPECT_TRUE(Contains(log, "          < regsvr32 C:\\Apps\\Native\\com\\counter.dll >"));
  EXPECT_TRUE(Contains(log, "          < share C:\\Apps\\Native\\com\\counter.dll >"));
  const auto undo = UndoElements();
  EXPECT_TRUE(Contains(undo, "Unshare Self Registering File"));
}

TEST_F(NativeScenario, ALockedTargetIsReplacedAtTheRestartAndTheResultIsReboot) {
  std::string source = Source("FALSE");
  source.insert(source.find("Write Registry("),
                "Set Variable(NATIVE_OVERWRITE, ALWAYS)\nSet Variable(NATIVE_OVERWRITE_OLDER, TRUE)\n");
  Prepare(source);
  fs::create_directories(Host("C:\\Apps\\Native\\bin"));
  std::ofstream(Host("C:\\Apps\\Native\\bin\\app.exe")) << "old program";
  auto holder = std::make_unique<pm::FileHolderProcess>("C:\\Apps\\Native\\bin\\app.exe",
                                                         pm::kGenericRead | pm::kGenericWrite, 0);
  ASSERT_TRUE(holder->held());
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "REBOOT ");
  auto read = [&](const std::string& path) {
    std::ifstream in(Host(path));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(read("C:\\Apps\\Native\\bin\\app.exe"), "old program");
  const auto renames = pm::pendingFileRenames();
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].target, "C:\\Apps\\Native\\bin\\app.exe");
  EXPECT_NE(renames[0].source.find("\\move.0"), std::string::npos) << renames[0].source;
  holder.reset();                               // a restart ends every program
  EXPECT_EQ(pm::applyPendingFileRenames(), 1);  // machine restart
  EXPECT_EQ(read("C:\\Apps\\Native\\bin\\app.exe"), "program");
}


// The five-button prompts of a run that is not silent, answered by the box answers of the UI answer script.
class NativePromptScenario : public NativeScenario {
 protected:
  // The overwrite questions of two Install Files statements, or (`error`) one Write Registry that fails.
  static std::string PromptSource(bool error) {
    return std::string(kSetupSection) + R"(10 | a1.txt |
10 | a2.txt |
10 | a3.txt |
10 | a4.txt |
20 | b1.txt |
20 | b2.txt |

[script]
Set Variable(NATIVE_ENGINE, TRUE)
Set Variable(DELAYUNTIL_APPLYCHANGES, FALSE)
Set Variable(TARGETDIR, "C:\Apps\Prompts\")
)" + (error ? R"(Set Variable(NATIVE_ERROR, PROMPT)
Write Registry(0, 2, SOFTWARE\Rostvale\Prompts, Count, 12x, FALSE, INTEGER)
)" : R"(Set Variable(NATIVE_OVERWRITE, PROMPT)
Set Variable(NATIVE_OVERWRITE_OLDER, TRUE)
Install Files(*.*, "", "$TARGETDIR$", FALSE, FALSE, FALSE, FALSE, "", FALSE, FALSE, FALSE, FALSE) @header=10
Set Variable(AFTER_A$VOSK$VOSK$TRUE, "$NATIVE_OVERWRITE$")
Set Variable(NATIVE_OVERWRITE, PROMPT)
Install Files(*.*, "", "$TARGETDIR$", FALSE, FALSE, FALSE, FALSE, "", FALSE, FALSE, FALSE, FALSE) @header=20
Set Variable(AFTER_B$VOSK$VOSK$TRUE, "$NATIVE_OVERWRITE$")
Save Feature Selections("C:\Setup\results.dat")
)");
  }
  // Runs the setup without /s (headless, no display) with the box answers given.
  RunResult RunAnswering(const std::string& boxes) {
    const fs::path file = machine_.root() / "answers.txt";
    std::ofstream(file) << boxes;
    ::chmod(file.c_str(), 0600);
    pm::LaunchOptions options;
    options.stderrFile = stderr_file_;
    options.addEnvironment = {"QEL_UI_ANSWERS=" + file.string()};
    auto process = pm::Process::start(kProgram, {"/l=C:\\Setup\\setup.log"}, options);
    RunResult result;
    if (!process) return result;
    process->wait(pm::kInfinite);
    result.exit_code = static_cast<int>(process->exitCode());
    std::ifstream in(stderr_file_);
    result.stderr_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return result;
  }
  std::string Read(const std::string& windows_path) {
    std::ifstream in(Host(windows_path));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(NativePromptScenario, TheOverwriteAnswersDecideFileByFileAndToAllSetsTheRule) {
  Prepare(PromptSource(false));
  for (const char* name : {"a1.txt", "a2.txt", "a3.txt", "a4.txt", "b1.txt", "b2.txt"}) {
    std::ofstream(setup_dir_ / "data" / name) << "new";
    const fs::path target = Host(std::string("C:\\Apps\\Prompts\\") + name);
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "old";
    fs::last_write_time(target, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  // Row by row: Yes replaces, No keeps, No to All keeps this one and every later one without asking; Yes to All
  // replaces this one and every later one.
  const RunResult run = RunAnswering("box yes\nbox no\nbox notoall\nbox yestoall\n");
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_EQ(Read("C:\\Apps\\Prompts\\a1.txt"), "new");
  EXPECT_EQ(Read("C:\\Apps\\Prompts\\a2.txt"), "old");
  EXPECT_EQ(Read("C:\\Apps\\Prompts\\a3.txt"), "old");
  EXPECT_EQ(Read("C:\\Apps\\Prompts\\a4.txt"), "old");
  EXPECT_EQ(Read("C:\\Apps\\Prompts\\b1.txt"), "new");
  EXPECT_EQ(Read("C:\\Apps\\Prompts\\b2.txt"), "new");
  const fs::path results = setup_dir_ / "results.dat";
  EXPECT_EQ(StateVariable(results, "AFTER_A"), "NEVER");
  EXPECT_EQ(StateVariable(results, "AFTER_B"), "ALWAYS");
  // Four questions: a4 and b2 were decided by the rules the answers set.
  EXPECT_EQ(Count(run.stderr_text, "box answered"), 4) << run.stderr_text;
  EXPECT_EQ(Count(run.stderr_text, "C:\\Apps\\Prompts\\a4.txt"), 0) << run.stderr_text;
}

TEST_F(NativePromptScenario, YesToAllOnAnErrorRetriesWithoutAskingAgainUntilTheBound) {
  Prepare(PromptSource(true));
  const RunResult run = RunAnswering("box yestoall\n");
  EXPECT_EQ(Count(run.stderr_text, "box answered Yestoall"), 1) << run.stderr_text;
  EXPECT_EQ(Count(run.stderr_text, "The string binding is invalid."), 1) << run.stderr_text;
  // The retries that follow ask nothing (the rule is RETRY now); when they run out the run is cancelled.
  EXPECT_EQ(Count(run.stderr_text, "] Setup cancelled"), 1) << run.stderr_text;
  EXPECT_EQ(run.exit_code, 1603);  // the error ended the run, not the user
  const auto log = ReadLog("C:\\Setup\\setup.log");
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.find("< gave up after 100 attempts") != std::string::npos;
  }));
}

}  // namespace
}  // namespace scenarios
