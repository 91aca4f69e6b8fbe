// The real setup program with a wizard: the dialogs travel binary in setup.res, a silent run walks them
// answering Next, and a run that is not silent but has no display binds them and answers Next too; neither
// makes a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>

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

// A 24-bit bottom-up BMP of one colour.
std::string SolidBitmap(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  const int row = (width * 3 + 3) / 4 * 4;
  const std::uint32_t pixels = static_cast<std::uint32_t>(row * height), size = 54 + pixels;
  std::string bmp(54, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  bmp[26] = 1;
  bmp[28] = 24;
  put32(34, pixels);
  for (int y = 0; y < height; ++y) {
    std::string line(static_cast<std::size_t>(row), '\0');
    for (int x = 0; x < width; ++x) {
      line[static_cast<std::size_t>(x * 3)] = static_cast<char>(b);
      line[static_cast<std::size_t>(x * 3 + 1)] = static_cast<char>(g);
      line[static_cast<std::size_t>(x * 3 + 2)] = static_cast<char>(r);
    }
    bmp += line;
  }
  return bmp;
}

// The real setup program on a display: its splash (setup.bmp beside it) and its preparing window are shown and
// pictured (QEL_SCREENSHOTS) before the script runs; a silent run shows neither.
class StartUpOnADisplay : public SetupScenario {
 protected:
  void SetUp() override {
    SetupScenario::SetUp();
    BuildSetup("[setup]\ntitle = Start\n[script]\nSet Variable(DONE, \"yes\")\n");
    BuildResources({{"readme.txt", "start"}});
    std::ofstream(setup_dir_ / "setup.bmp", std::ios::binary) << SolidBitmap(120, 60, 200, 30, 30);
  }
  std::vector<fs::path> Shots(const std::vector<std::string>& arguments) {
    const fs::path folder = setup_dir_ / ("shots" + std::to_string(++runs_));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QEL_SCREENSHOTS", folder.c_str(), 1);
    const RunResult r = Run(arguments);
    ::unsetenv("QEL_SCREENSHOTS");
    EXPECT_EQ(r.exit_code, 0) << r.stderr_text;
    std::vector<fs::path> shots;
    if (fs::is_directory(folder))
      for (const auto& entry : fs::directory_iterator(folder)) shots.push_back(entry.path());
    std::sort(shots.begin(), shots.end());
    return shots;
  }
  int runs_ = 0;
};

TEST_F(StartUpOnADisplay, TheSplashAndThePreparingWindowAreShownAndASilentRunShowsNone) {
  const std::vector<fs::path> shots = Shots({});
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].filename(), "001-SetupSplash.png");
  EXPECT_EQ(shots[1].filename(), "002-SetupInit.png");
  for (const fs::path& shot : shots) EXPECT_GT(fs::file_size(shot), 100u) << shot;
  EXPECT_TRUE(Shots({"/s"}).empty());
}

}  // namespace
}  // namespace scenarios
