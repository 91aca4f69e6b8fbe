#include "tools/qelc/script_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tools/qelc/qel_compiler.h"

namespace qelc {
namespace {

std::string Check(const std::string& script_lines) {
  CompileOptions options;
  options.source_name = "s.qel";
  const std::string source = "[setup]\ntitle = T\n[script]\n" + script_lines;
  return CheckScriptStructure(CompileSource(source, options), options.source_name);
}

TEST(ScriptCheck, ReportsTheEnginesMessageAtTheStatementsLine) {
  EXPECT_EQ(Check("Comment(x)\nIf(TITLE, 0, x, FALSE)\nEnd\n"), "");
  EXPECT_EQ(Check("Comment(x)\nBreak\n"), "s.qel:5: Break not allowed outside of LOOP scope");
  EXPECT_EQ(Check("Set Variable(A, 1)\n\n// note\nGoTo Label(nowhere)\n"), "s.qel:7: LABEL undefined: nowhere");
  EXPECT_EQ(Check("If(TITLE, 0, x, FALSE)\n"), "s.qel:4: Insufficient END statements (the If here has no End)");
  EXPECT_EQ(Check("- Break\n:Start\n"), "");  // commented out
}

TEST(ScriptCheck, QelcRefusesAScriptTheEngineWouldRefuseUnlessToldNotToCheck) {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  const auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "qelc-check";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "bad.qel") << "[setup]\ntitle = T\n[script]\nWend\n";
  const std::string qelc = std::string(QEL_BIN_DIR) + "/qelc " + (dir / "bad.qel").string() + " -o ";
  std::filesystem::remove(dir / "bad.payload");
  EXPECT_NE(std::system((qelc + (dir / "bad.payload").string() + " 2>" + (dir / "err.txt").string()).c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.payload"));
  std::ifstream err(dir / "err.txt");
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, "qelc: " + (dir / "bad.qel").string() + ": Too many WEND statements");
  EXPECT_EQ(std::system((qelc + (dir / "bad.payload").string() + " --no-check").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "bad.payload"));
}

// The qelc program names the statement at fault: a reference where a bare variable name belongs, and a block
// inside a Wizard Loop, whose End statements then look surplus although the counts balance.
TEST(ScriptCheck, QelcNamesTheStatementAtFault) {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  const auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "qelc-fault";
  std::filesystem::create_directories(dir);
  const std::pair<const char*, const char*> cases[] = {
      {"Set Variable(X, a)\nConvert Path($X$, TRUE)\n", "s.qel:5: Variable not defined: $X$"},
      {"Set Variable(X, a)\nConvert Case($X$, TRUE)\n", "s.qel:5: Variable not defined: $X$"},
      {"Set Variable(X, a)\nExtract Path($X$, 1)\n", "s.qel:5: Variable not defined: $X$"},
      {"Set Variable(X, a)\nConvert Path(X, TRUE)\nReplace String($X$, a, b, FALSE, TRUE)\n", ""},
      {"Wizard Loop\nIf(TITLE, 0, x, FALSE)\nEnd\nEnd\n",
       "s.qel:5: Statements other than DISPLAY DIALOG not allowed inside WIZARD LOOP"},
      {"If(TITLE, 0, x, FALSE)\nEnd\nEnd\n", "s.qel: Too many END statements"},
  };
  for (const auto& [script, message] : cases) {
    std::ofstream(dir / "s.qel") << "[setup]\ntitle = T\n[script]\n" << script;
    const std::string command = std::string(QEL_BIN_DIR) + "/qelc " + (dir / "s.qel").string() +
                                " --source-name s.qel -o " + (dir / "s.payload").string() + " 2>" +
                                (dir / "err.txt").string();
    const int status = std::system(command.c_str());
    std::ifstream err(dir / "err.txt");
    std::string line;
    std::getline(err, line);
    EXPECT_EQ(status == 0, *message == '\0') << script;
    EXPECT_EQ(line, *message == '\0' ? "" : std::string("qelc: ") + message) << script;
  }
}

}  // namespace
}  // namespace qelc
