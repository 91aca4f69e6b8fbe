// Plug-in commands in the real qelstub: the sample library travels in the resource archive and runs in the
// setup program's own plug-in host process.
#include <gtest/gtest.h>

#include <map>

#include "platform/text/comma_text.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

// name -> value of a comma text of variables.
std::map<std::string, std::string> Variables(const std::string& comma_text) {
  const std::vector<std::string> items = platform::text::FromCommaText(comma_text);
  std::map<std::string, std::string> vars;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) vars[items[i]] = items[i + 1];
  return vars;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PluginScenario : public SetupScenario {
 protected:
  void Prepare(const std::string& script) {
    BuildSetup("[setup]\ntitle = Plugins\n[plugins]\nSample\nMissing\n[script]\n" + script);
    BuildResources({{"readme.txt", "support"}, {"sample.dll", ReadFile(fs::path(QEL_BIN_DIR) / "sample_plugin.so")}});
    fs::copy_file(std::string(QEL_BIN_DIR) + "/qel.lib", setup_dir_ / "qel.lib");
  }
  std::string Out(const char* name) { return (setup_dir_ / name).string(); }
};

TEST_F(PluginScenario, EditFailCrashAndMissingLibraries) {
  Prepare("Set Variable(A, \"to drop\")\nSet Variable(KEEP, kept)\n"
          "Sample(\"edit A B\", \"sample.dll\")\n"
          "Sample(\"dump " + Out("after-edit.txt") + "\", \"sample.dll\")\n"
          "Set Variable(A, back)\n"
          "Sample(\"count " + Out("count.txt") + "\", \"sample.dll\")\n"
          "Sample(crash, \"sample.dll\")\n"
          "Missing(x, \"none.dll\")\n"
          "Sample(\"dump " + Out("after-crash.txt") + "\", \"sample.dll\")\n");
  const RunResult r = Run({"/s", "/l=C:\\Setup\\setup.log"});
  ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
  const auto edited = Variables(ReadFile(setup_dir_ / "after-edit.txt"));
  EXPECT_EQ(edited.count("A"), 0u);  // A is gone
  EXPECT_EQ(edited.at("B"), "set by plug-in");
  EXPECT_EQ(edited.at("KEEP"), "kept");
  EXPECT_EQ(ReadFile(setup_dir_ / "count.txt"), "first\n");  // -1: called once
  // The crash changed nothing and the setup went on.
  EXPECT_EQ(Variables(ReadFile(setup_dir_ / "after-crash.txt")).at("A"), "back");
  bool logged = false;
  for (const std::string& line : ReadLog("C:\\Setup\\setup.log"))
    logged = logged || (line.find("Plug-in Sample:") != std::string::npos && line.find("sample.dll") != std::string::npos);
  EXPECT_TRUE(logged);
  EXPECT_EQ(r.stderr_text.find("Action skipped"), std::string::npos);  // no box when silent
}

TEST_F(PluginScenario, AMissingLibraryShowsItsBoxWhenNotSilent) {
  Prepare("Missing(x, \"none.dll\")\n");
  const RunResult r = Run({});
  EXPECT_NE(r.stderr_text.find("Unable to load plug-in library"), std::string::npos) << r.stderr_text;
  EXPECT_NE(r.stderr_text.find("Action skipped"), std::string::npos) << r.stderr_text;
}

}  // namespace
}  // namespace scenarios
