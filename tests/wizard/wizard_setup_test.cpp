// The real setup program with a wizard: the dialogs travel binary in setup.res, a silent run walks them
// answering Next, and a run that is not silent but has no display binds them and answers Next too; neither
// makes a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ui/forms/binary_form.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/text_form.h"
#include "platform/ui/testing/private_display.h"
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

// The real setup program with a feature tree on an X display (Xvfb), driven with the keyboard through xdotool:
// the script's components appear in the tree (a hidden one with its child does not), unticking A\B and Next
// deselect it.
constexpr char kFeatureScript[] = R"([setup]
title = Features
[components]
VOSK-PREDEF-COMPONENT = 1000
A = 2048
A\B = 3145728
[script]
Define Component(A, TRUE, "The program")
Define Component(A\B, TRUE, "Samples")
Define Component(Hidden, TRUE, "")
Define Component(Hidden\Child, TRUE, "")
Set Component Visibility(Hidden, FALSE)
Define Component(Locked, TRUE, "")
Set Component Choice(Locked, FALSE)
Wizard Loop
  Display Dialog(features, R, TRUE, "", "", FALSE)
End
Get Component State(A, SA)
Get Component State(A\B, SB)
Get Component State(Locked, SL)
Set Variable(RESULT$VOSK$VOSK$TRUE, "$SA$ $SB$ $SL$")
Save Feature Selections("$EXEDIR$result.dat")
)";

constexpr char kFeaturePage[] = R"(object features: TForm
  Caption = 'Choose features'
  ClientHeight = 240
  ClientWidth = 400
  object Tree1: TTreeView
    Left = 8
    Top = 8
    Width = 220
    Height = 180
    Tag = 1
  end
  object Size1: TStaticText
    Left = 240
    Top = 8
    Width = 150
    Height = 20
    Tag = 4
  end
  object Next1: TButton
    Left = 312
    Top = 204
    Caption = '&Next >'
    Tag = 1
  end
end
)";

// An X server of its own on a free display number; stopped with the object.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = platform::ui::testing::StartTestHelper(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, fds[1]);
    ::close(fds[1]);
    char text[16] = {};
    const ssize_t n = pid_ > 0 ? ::read(fds[0], text, sizeof text - 1) : -1;
    ::close(fds[0]);
    if (n > 0) display_ = ":" + std::string(text, static_cast<std::size_t>(n - (text[n - 1] == '\n' ? 1 : 0)));
  }
  ~XServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class FeatureTreeOnADisplay : public SetupScenario {
 protected:
  void SetUp() override {
    SetupScenario::SetUp();
    BuildSetup(kFeatureScript);
    const auto binary = platform::ui::forms::write_binary_form(platform::ui::forms::parse_text_form(kFeaturePage));
    BuildResources({{"features.dfm", std::string(binary.begin(), binary.end())}, {"features.dfm.qelf", ""}});
  }
};

TEST_F(FeatureTreeOnADisplay, MakingAChildUnavailableAndNextDeselectsIt) {
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb and xdotool are needed (tools/install-deps)";
  XServer x;
  ASSERT_FALSE(x.display().empty());
  pm::LaunchOptions options;
  options.addEnvironment = {"DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb"};
  auto program = pm::Process::start(kProgram, {}, options);
  ASSERT_TRUE(program);
  // The tree has the focus: Down selects A\B, the context-menu key opens its feature menu, U is "Entire feature
  // will be &unavailable", Alt+N is Next.
  const std::string keys = "DISPLAY=" + x.display() +
                           " timeout 60 xdotool search --sync --name 'Choose features' sleep 0.5"
                           " key --window %1 Down sleep 0.3 key --window %1 Menu sleep 0.5 key u sleep 0.3"
                           " key --window %1 alt+n";
  EXPECT_EQ(std::system(keys.c_str()), 0);
  if (program->wait(60000) != pm::kWaitObject0) program->terminate(1);
  EXPECT_EQ(program->exitCode(), 0u);
  EXPECT_EQ(StateVariable(setup_dir_ / "result.dat", "RESULT"), "TRUE FALSE TRUE");
}

}  // namespace
}  // namespace scenarios
