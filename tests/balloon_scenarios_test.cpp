// The real qelstub on Windows 98, whose shell has no balloon notices: "MessageBalloon" has the engine draw its
// own, at the bottom right of the work area, without a tail (the engine's balloon icon is never shown).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/machine/profile.h"
#include "platform/ui/testing/private_display.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

class BalloonScenario : public SetupScenario {
 protected:
  void SetUp() override {
    SetupScenario::SetUp();
    auto profile = pm::currentProfile();
    profile.os.platformId = 1;
    profile.os.major = 4;
    profile.os.minor = 10;
    profile.os.build = 2222;
    profile.os.csdVersion = " A ";
    pm::setCurrentProfile(profile);
    BuildSetup("[setup]\ntitle = Balloons\n[script]\n"
               "MessageBalloon(\"Tessaly\", \"Copying & registering\", \"1\", \"45\")\n");
    BuildResources({{"readme.txt", "hello"}});
    log_ = setup_dir_ / "balloon.log";
    ::setenv("QEL_BALLOON_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QEL_BALLOON_LOG");
    SetupScenario::TearDown();
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  fs::path log_;
};

TEST_F(BalloonScenario, MessageBalloonDrawsTheEnginesOwnBalloonInTheCorner) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
  EXPECT_EQ(Run({}).exit_code, 0);
  const auto lines = Log();
  ASSERT_FALSE(lines.empty());
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "show -1 %d,%d %dx%d", &left, &top, &width, &height), 4) << lines[0];
  EXPECT_EQ(left + width, 1280);  // the profile's screen, no taskbar
  EXPECT_EQ(top + height, 1024);
  EXPECT_NE(lines[0].find("opacity=255 tail=none title=\"Tessaly\" text=\"Copying & registering\" "
                          "icon=IDB_BALLOON_WARNING"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(lines.back(), "hide");  // gone with the program
}

TEST_F(BalloonScenario, OnADisplayTheBalloonIsAWindowWithItsPicture) {
  platform::ui::testing::PrivateDisplay display;
  if (!display.ready()) GTEST_SKIP() << "no Xvfb";
  ::unsetenv("QT_QPA_PLATFORM");
  const fs::path shots = setup_dir_ / "shots";
  ::setenv("QEL_SCREENSHOTS", shots.c_str(), 1);
  const RunResult result = Run({});
  ::unsetenv("QEL_SCREENSHOTS");
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  const auto lines = Log();
  EXPECT_TRUE(lines.empty());  // drawn by the Qt peer, not recorded
  bool pictured = false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(shots, ec))
    pictured = pictured || entry.path().filename().string().find("-balloon.png") != std::string::npos;
  EXPECT_TRUE(pictured);
}

}  // namespace
}  // namespace scenarios
