#include "setup/dialogs/startup_windows.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

TEST(StartupWindows, PreparingWindowPlacement) {
  const struct {
    const char* name;
    std::optional<WindowRect> splash;
    WindowRect want;  // of a 375 x 117 window on 1024 x 768
  } cases[] = {
      {"no splash: centred", std::nullopt, {324, 325, 375, 117}},
      {"below the splash, right of its middle", WindowRect{312, 234, 400, 300}, {562, 559, 375, 117}},
      {"near the bottom: 45 pixels above the screen's edge", WindowRect{312, 500, 400, 300}, {562, 606, 375, 117}},
      {"near the right: 25 pixels inside", WindowRect{700, 100, 400, 100}, {624, 225, 375, 117}},
      {"off the top-left stays where it falls", WindowRect{-600, -500, 100, 100}, {-500, -375, 375, 117}},
  };
  for (const auto& c : cases) EXPECT_EQ(PlacePreparingWindow(1024, 768, c.splash, 375, 117), c.want) << c.name;
  EXPECT_EQ(CentreOnScreen(1024, 768, 400, 300), (WindowRect{312, 234, 400, 300}));
}

}  // namespace
}  // namespace setup
