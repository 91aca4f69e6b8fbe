// The native engine in a real qelstub run without a screen: the whole overwrite rule table, its questions answered
// by the UI answer script's box lines, and a run cancelled with Ctrl+C in the middle of a large copy.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/testing/private_display.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

constexpr char kProduct[] = "{7C3E2B1A-4D5F-4A6B-9C8D-1E2F3A4B5C60}";

std::string Source(const std::string& statements, const std::string& file_table = "") {
  return R"([setup]
title = Native Prompts
publisher = Rostvale
version = 1.0
product-code = {7C3E2B1A-4D5F-4A6B-9C8D-1E2F3A4B5C60}
revision-code = {7C3E2B1A-4D5F-4A6B-9C8D-1E2F3A4B5C6F}

[file-table]
)" + file_table + R"(
[script]
Set Variable(NATIVE_ENGINE, TRUE)
)" + statements + R"(Save Feature Selections("C:\Setup\results.dat")
)";
}

class NativeAnswerScenario : public SetupScenario {
 protected:
  // Runs the setup without /s and without a display, its boxes answered by `boxes` (one answer word a line).
  RunResult RunAnswering(const std::vector<std::string>& boxes) {
    std::string script;
    for (const auto& word : boxes) script += "box " + word + "\n";
    const fs::path file = machine_.root() / "answers.txt";
    std::ofstream(file) << script;
    ::chmod(file.c_str(), 0600);
    return Run({"/l=C:\\Setup\\setup.log"}, {"QEL_UI_ANSWERS=" + file.string()});
  }
  // The lines of standard error that begin with `prefix`, without it (a box is written as "[Caption] text",
  // its answer from the script as "box answered Word").
  static std::vector<std::string> LinesAfter(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(NativeAnswerScenario, TheOverwriteRulesRowByRowWithTheAnswersOfTheirQuestions) {
  // Each row copies C:\Src\<name> ("new") over C:\Dst\<name> ("old") after setting the rule (none: the rule an
  // earlier answer left); the source is newer or older than the installed file by its date.
  struct Row {
    const char* name;
    const char* rule;   // NATIVE_OVERWRITE before the copy, "" to leave it
    const char* older;  // NATIVE_OVERWRITE_OLDER
    bool source_newer;
    const char* answer;  // the question's answer, "" when no question is expected
    const char* content;
  } rows[] = {
      {"r01.txt", "NEVER", "TRUE", true, "", "old"},
      {"r02.txt", "ALWAYS", "TRUE", false, "", "new"},
      {"r03.txt", "ALWAYS", "FALSE", true, "", "new"},
      {"r04.txt", "ALWAYS", "FALSE", false, "", "old"},
      {"r05.txt", "PROMPT", "TRUE", false, "yes", "new"},
      {"r06.txt", "PROMPT", "FALSE", true, "no", "old"},
      {"r07.txt", "PROMPT", "FALSE", false, "", "old"},
      {"r08.txt", "PROMPT", "TRUE", true, "yestoall", "new"},  // the rule becomes ALWAYS
      {"r09.txt", "", "FALSE", false, "", "old"},
      {"r10.txt", "", "TRUE", false, "", "new"},
      {"r11.txt", "PROMPT", "FALSE", true, "notoall", "old"},  // the rule becomes NEVER
      {"r12.txt", "", "TRUE", true, "", "old"},
      {"r13.txt", "PROMPT", "FALSE", true, "cancel", "old"},  // ends the installation
  };
  // The script goes on after the cancel at the end (no rollback, no end of the run), so the rows' results stay.
  std::string statements = "Set Variable(ABORTONERROR, FALSE)\n";
  std::vector<std::string> answers;
  const auto now = fs::file_time_type::clock::now();
  for (const Row& row : rows) {
    if (*row.rule) statements += "Set Variable(NATIVE_OVERWRITE, " + std::string(row.rule) + ")\n";
    statements += "Set Variable(NATIVE_OVERWRITE_OLDER, " + std::string(row.older) + ")\n";
    statements += "Copy/Move Local Files(\"C:\\Src\", \"" + std::string(row.name) + "\", \"C:\\Dst\", \"" + row.name +
                  "\", TRUE, \"|FALSE\")\n";
    if (*row.answer) answers.push_back(row.answer);
  }
  PrepareNativeSetup(Source(statements), kProduct);
  fs::create_directories(Host("C:\\Src"));
  fs::create_directories(Host("C:\\Dst"));
  for (const Row& row : rows) {
    const fs::path source = Host("C:\\Src") / row.name, target = Host("C:\\Dst") / row.name;
    std::ofstream(source) << "new";
    std::ofstream(target) << "old";
    fs::last_write_time(row.source_newer ? target : source, now - std::chrono::hours(24));
  }
  const RunResult run = RunAnswering(answers);
  ASSERT_EQ(run.exit_code, 1602) << run.stderr_text;  // the script went on, but the user cancelled
  for (const Row& row : rows) EXPECT_EQ(Read(Host("C:\\Dst") / row.name), row.content) << row.name;
  // One question for each row that expects one, in order, naming its target, and the answer given to it.
  std::vector<std::string> asked = LinesAfter(run.stderr_text, "[Overwrite] "), expected_asked;
  std::vector<std::string> answered = LinesAfter(run.stderr_text, "box answered "), expected_answers;
  for (const Row& row : rows)
    if (*row.answer) {
      std::string word = row.answer;
      word[0] = static_cast<char>(std::toupper(word[0]));
      expected_asked.push_back("C:\\Dst\\" + std::string(row.name));
      expected_answers.push_back(word);
    }
  EXPECT_EQ(asked, expected_asked) << run.stderr_text;
  EXPECT_EQ(answered, expected_answers) << run.stderr_text;
  EXPECT_EQ(LinesAfter(run.stderr_text, "Would you like to overwrite this file?").size(), expected_asked.size());
  // The cancel shows "Setup cancelled".
  EXPECT_EQ(Count(run.stderr_text, "] Setup cancelled\n"), 1) << run.stderr_text;
}

TEST_F(NativeAnswerScenario, CtrlCDuringALargeCopyCancelsItAndLeavesNoPartialTarget) {
  PrepareNativeSetup(Source(R"(Set Variable(DELAYUNTIL_APPLYCHANGES, TRUE)
Install Files(*.*, "", "C:\Apps\Big\", FALSE, FALSE, FALSE, TRUE, "", FALSE, FALSE, FALSE, FALSE) @header=10
Apply Changes(progress, RESULT, TRUE, FALSE)
Set Variable(OUTCOME$VOSK$VOSK$TRUE, "$RESULT$ $LASTERROR$")
)", "10 | big.bin | bin\\\n"),
                     kProduct);
  // 200 MB without writing them: a sparse file, which the copy still reads and writes in full.
  const fs::path big = setup_dir_ / "data" / "big.bin";
  std::ofstream(big).close();
  fs::resize_file(big, 200u << 20);
  // The moment the engine opens the file to copy it, Ctrl+C.
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, big.c_str(), IN_OPEN), 0);
  pm::LaunchOptions options;
  options.stderrFile = stderr_file_;
  auto process = pm::Process::start(kProgram, {"/l=C:\\Setup\\setup.log"}, options);
  ASSERT_TRUE(process);
  pollfd ready{watch, POLLIN, 0};
  const bool opened = ::poll(&ready, 1, 60000) == 1;
  ::close(watch);
  if (opened) ::kill(process->pid(), SIGINT);
  process->wait(pm::kInfinite);
  const std::string output = Read(stderr_file_);
  fs::remove(big);
  ASSERT_TRUE(opened) << output;
  EXPECT_EQ(process->exitCode(), 1602u) << output;
  // Nothing was installed: no engine cache folder is left behind, not even an empty one.
  EXPECT_FALSE(fs::exists(Host("C:\\ProgramData\\{7C3E2B1A-4D5F-4A6B-9C8D-1E2F3A4B5C6F}")));
  // The pass ended with result 0 (CANCEL), the box said so, and the copy left nothing in the target folder.
  EXPECT_EQ(StateVariable(setup_dir_ / "results.dat", "OUTCOME"), "CANCEL Setup cancelled") << output;
  EXPECT_EQ(Count(output, "] Setup cancelled\n"), 1) << output;
  const fs::path folder = Host("C:\\Apps\\Big\\bin");
  if (fs::exists(folder)) {
    for (const auto& entry : fs::directory_iterator(folder)) ADD_FAILURE() << "left behind: " << entry.path();
  }
  const auto log = ReadLog("C:\\Setup\\setup.log");
  EXPECT_EQ(Count(log, "      </NATIVE DELAYEDINSTALL>"), 0);
}

// On a display the question is the Qt five-button box: Alt+A (Yes to &All) typed into it replaces the file and
// makes the rule ALWAYS, so the second file is replaced without another box.
TEST_F(NativeAnswerScenario, OnADisplayTheOverwriteQuestionIsTheFiveButtonBox) {
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb and xdotool are needed (tools/install-deps)";
  platform::ui::testing::PrivateDisplay display;
  if (!display.ready()) GTEST_SKIP() << "Xvfb could not be started";
  std::string statements = "Set Variable(NATIVE_OVERWRITE, PROMPT)\nSet Variable(NATIVE_OVERWRITE_OLDER, TRUE)\n";
  for (const char* name : {"s1.txt", "s2.txt"})
    statements += "Copy/Move Local Files(\"C:\\Src\", \"" + std::string(name) + "\", \"C:\\Dst\", \"" + name +
                  "\", TRUE, \"|FALSE\")\n";
  statements += "Set Variable(AFTER$VOSK$VOSK$TRUE, \"$NATIVE_OVERWRITE$\")\n";
  PrepareNativeSetup(Source(statements), kProduct);
  fs::create_directories(Host("C:\\Src"));
  fs::create_directories(Host("C:\\Dst"));
  for (const char* name : {"s1.txt", "s2.txt"}) {
    std::ofstream(Host("C:\\Src") / name) << "new";
    std::ofstream(Host("C:\\Dst") / name) << "old";
  }
  pm::LaunchOptions options;
  options.stderrFile = stderr_file_;
  options.addEnvironment = {"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb"};
  auto program = pm::Process::start(kProgram, {"/l=C:\\Setup\\setup.log"}, options);
  ASSERT_TRUE(program);
  const std::string keys = "DISPLAY=" + display.name() +
                           " timeout 60 xdotool search --sync --name '^Overwrite$' sleep 0.5 key --window %1 alt+a";
  EXPECT_EQ(std::system(keys.c_str()), 0);
  if (program->wait(60000) != pm::kWaitObject0) program->terminate(1);
  const std::string output = Read(stderr_file_);
  EXPECT_EQ(program->exitCode(), 0u) << output;
  EXPECT_EQ(Read(Host("C:\\Dst") / "s1.txt"), "new");
  EXPECT_EQ(Read(Host("C:\\Dst") / "s2.txt"), "new");
  EXPECT_EQ(StateVariable(setup_dir_ / "results.dat", "AFTER"), "ALWAYS");
  EXPECT_EQ(Count(output, "[Overwrite]"), 0) << output;  // shown on the display, not written out
}

}  // namespace
}  // namespace scenarios
