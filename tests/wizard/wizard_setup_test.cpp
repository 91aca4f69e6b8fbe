// The real setup program with a wizard: the dialogs travel binary in setup.res, a silent run walks them
// answering Next, and a run that is not silent but has no display binds them and answers Next too; neither
// makes a window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/forms/binary_form.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/text_form.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

constexpr char kWizardScript[] = R"([setup]
title = Wizard
[script]
Wizard Loop
  Display Dialog(page1, R, TRUE, "", "", FALSE)
  Display Dialog(page2, R, TRUE, "", "", FALSE)
  Display Dialog(page3, R, TRUE, "", "", FALSE)
End
Set Variable(RESULT$VOSK$VOSK$TRUE, "$R$ $VOSK_IsCancelled$")
Save Feature Selections("$EXEDIR$result.dat")
)";

class WizardSetup : public SetupScenario {
 protected:
  void SetUp() override {
    SetupScenario::SetUp();
    BuildSetup(kWizardScript);
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* page : {"page1", "page2", "page3"}) {
      const auto text = platform::ui::forms::read_file_bytes(fs::path(QEL_SOURCE_DIR) / "tests/wizard/pages" /
                                                             (std::string(page) + ".txt"));
      const auto binary = platform::ui::forms::write_binary_form(
          platform::ui::forms::parse_text_form(std::string(text.begin(), text.end())));
      files.push_back({std::string(page) + ".dfm", std::string(binary.begin(), binary.end())});
      files.push_back({std::string(page) + ".dfm.qelf", ""});
    }
    BuildResources(files);
  }
  std::string Result() {
    std::ifstream in(setup_dir_ / "result.dat");
    std::string line, value;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == "RESULT" && std::getline(in, value)) break;
    }
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
  }
  // Runs the program with no display named in its environment.
  RunResult RunWithoutDisplay(const std::vector<std::string>& arguments) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      if (const char* v = std::getenv(name)) saved_.push_back({name, v});
      ::unsetenv(name);
    }
    RunResult r = Run(arguments);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    saved_.clear();
    return r;
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(WizardSetup, SilentRunAnswersNextOnEveryPage) {
  const RunResult r = RunWithoutDisplay({"/s"});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_EQ(Result(), "NEXT FALSE");
  EXPECT_EQ(r.stderr_text.find("qt"), std::string::npos) << r.stderr_text;
}

TEST_F(WizardSetup, RunWithoutADisplayGoesOnWithNext) {
  const RunResult r = RunWithoutDisplay({});
  EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
  EXPECT_EQ(Result(), "NEXT FALSE");
}

}  // namespace
}  // namespace scenarios
