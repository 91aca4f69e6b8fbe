#include "engine/statements/program_statements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// The report child of platform/machine (testing/launch_child.cpp) at C:\Tools\child.exe of a private machine.
class ProgramStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    RegisterProgramStatements(registry_);
    fs::create_directories(host("C/Tools"));
    fs::create_directories(host("C/Out"));
    fs::copy_file(std::string(QEL_BIN_DIR) + "/platform_machine_launch_child", host("C/Tools/child.exe"));
  }
  fs::path host(const std::string& drive_path) const { return machine_.root() / "drives" / drive_path; }
  std::string ReportArguments(const std::string& name, int code = 0, int sleep_ms = 0) const {
    return "report \"" + host("C/Out/" + name + ".txt").string() + "\" " + std::to_string(code) + " " +
           std::to_string(sleep_ms);
  }
  std::map<std::string, std::string> Report(const std::string& name) const {
    std::map<std::string, std::string> values;
    std::ifstream in(host("C/Out/" + name + ".txt"));
    std::string line;
    while (std::getline(in, line)) {
      const auto eq = line.find('=');
      auto& slot = values[line.substr(0, eq)];
      slot += (slot.empty() ? "" : "|") + line.substr(eq + 1);
    }
    return values;
  }
  void Exec(const std::string& command, std::vector<std::string> parameters) {
    testing::RunStatement(context_, registry_, command, std::move(parameters));
  }

  platform::machine::TestMachine machine_;
  EngineContext context_;
  StatementRegistry registry_;
};

TEST(ArgumentText, DoubledBackslashesCollapseExceptWhereAnArgumentBegins) {
  ClearScriptVariables();
  SetScriptVariable("SRC", "\\\\srv\\share", "Test");
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"/s C:\\\\x\\\\y", "/s C:\\x\\y"},
      {"/source $SRC$", "/source \\\\srv\\share"},
      {"\\\\srv\\a /x", "\\\\srv\\a /x"},
      {"/p=\"\\\\srv\\a\" /d=\\\\srv\\b", "/p=\"\\\\srv\\a\" /d=\\\\srv\\b"},
      {"a\\\\\\b", "a\\\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandArgumentText(c.text), c.expected) << c.text;
}

TEST_F(ProgramStatements, RunProgramWritesTheExitCodeIntoAnUpperCasedVariable) {
  platform::machine::SetCurrentDirectory("C:\\Out");
  Exec("Run Program", {"C:\\Tools\\child.exe", "FALSE", ReportArguments("run", 1603) + " \\\\srv\\share C:\\\\x",
                       "TRUE", "rc"});
  EXPECT_EQ(GetScriptVariable("RC"), "1603");
  auto report = Report("run");
  EXPECT_EQ(report["show"], "5");
  EXPECT_EQ(report["cwd"], "C:\\Tools");
  EXPECT_EQ(report["arg"], "\\\\srv\\share|C:\\x");
  EXPECT_EQ(platform::machine::GetCurrentDirectory(), "C:\\Out");  // the folder is put back

  Exec("Run Program", {"C:\\Tools\\child.exe", "TRUE", ReportArguments("hidden"), "TRUE", "RC"});
  EXPECT_EQ(Report("hidden")["show"], "0");
  Exec("Run Program", {"C:\\Tools\\child.exe", "FALSE", ReportArguments("late", 0, 500), "FALSE", "RC"});
  EXPECT_EQ(GetScriptVariable("RC"), "259");
  Exec("Run Program", {"C:\\Tools\\missing.exe", "FALSE", "", "TRUE", "RC"});
  EXPECT_EQ(GetScriptVariable("RC"), "-1");
}

TEST_F(ProgramStatements, ACancelGivesMinus314AndLeavesTheProgramRunning) {
  SetScriptVariable("VOSK_IsCancelled", "TRUE", "Test");
  Exec("Run Program", {"C:\\Tools\\child.exe", "FALSE", ReportArguments("slow", 0, 6000), "TRUE", "RC"});
  EXPECT_EQ(GetScriptVariable("RC"), "-314");
  EXPECT_EQ(GetScriptVariable("ABORTEDONERROR"), "TRUE");
}

TEST_F(ProgramStatements, RunProgramAsTheDesktopUserIsUnelevated) {
  Exec("Run Program As", {"C:\\Tools\\child.exe", "", ReportArguments("uac", 5), "1", "$VOSK_UAC$", "ignored",
                          "ignored", "rc", "TRUE", "A=1$NEWLINE$B=C:\\\\x"});
  EXPECT_EQ(GetScriptVariable("RC"), "5");
  auto report = Report("uac");
  EXPECT_EQ(report["elevated"], "0");
  EXPECT_EQ(report["integrity"], "0x2000");
  EXPECT_EQ(report["hklm"], "5");
  EXPECT_EQ(report["show"], "0");
  EXPECT_EQ(report["env"], "A=1|B=C:\\\\x|QEL_MACHINE_ROOT=" + machine_.root().string());

  Exec("Run Program As", {"C:\\Tools\\child.exe", "", "", "0", "nobody", "wrong", "", "rc", "TRUE", ""});
  EXPECT_EQ(GetScriptVariable("RC"), "-11");
  EXPECT_THROW(Exec("Run Program As", {"C:\\Tools\\child.exe", "", "", "x", "", "", "", "rc", "TRUE", ""}),
               std::exception);
}

}  // namespace
}  // namespace engine
