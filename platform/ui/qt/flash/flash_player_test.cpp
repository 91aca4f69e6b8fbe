// The Flash control on a real X display (a private Xvfb): a movie of ours whose frames fill the stage with red,
// blue and green in turn, read back from the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/ui/qt/flash/colour_movie.h"
#include "platform/ui/qt/flash_control.h"
#include "platform/ui/qt/ui_services.h"
#include "platform/ui/testing/private_display.h"

#if defined(__SANITIZE_ADDRESS__)
// Chromium inside Qt WebEngine frees some of its own objects with a sized delete of another size, which
// AddressSanitizer reports from the library's code; everything else stays checked.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace platform::ui::qt {
namespace {

constexpr QRgb kRed = 0xff0000, kBlue = 0x0000ff, kGreen = 0x00c000;

std::filesystem::path WriteMovie(const std::string& name, int fps) {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  const auto folder = std::filesystem::path(tmp ? tmp : "/tmp") / "flash-control";
  std::filesystem::create_directories(folder);
  const auto bytes = flash::ColourMovie(200, 150, fps, {kRed, kBlue, kGreen});
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return folder / name;
}

// A test with a display, a Qt application on it and the player's files; skips without them.
class FlashControlOnADisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null") != 0) GTEST_SKIP() << "Xvfb is needed (tools/install-deps)";
    display_.emplace();
    if (!display_->ready()) GTEST_SKIP() << "Xvfb did not start";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!display_->accepting()) GTEST_SKIP() << "Xvfb takes no connections";
    EnsureApplication();
    window_ = std::make_unique<QWidget>();
    window_->resize(200, 150);
    window_->setStyleSheet("background: #808080");
    std::string why;
    control_ = CreateFlashControl(window_.get(), &why);
    if (!control_) GTEST_SKIP() << "no Flash player here: " << why;
  }

  // What the screen shows at a point of the window.
  QRgb Pixel(QPoint at) {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(window_->winId()).toImage();
    return shot.pixel(at) & 0xffffff;
  }
  // The colours seen at the middle of the window, sampled every 50 ms for `ms`.
  std::vector<QRgb> Watch(int ms) {
    std::vector<QRgb> seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
      QTest::qWait(50);
      const QRgb c = Pixel({100, 75});
      if (seen.empty() || seen.back() != c) seen.push_back(c);
    }
    return seen;
  }
  void Show() {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 10000));
  }

  std::optional<platform::ui::testing::PrivateDisplay> display_;
  std::unique_ptr<QWidget> window_;
  std::unique_ptr<FlashControl> control_;  // goes before its window
};

TEST_F(FlashControlOnADisplay, TheMoviePlaysRoundOrStopsAtItsLastFrame) {
  ASSERT_TRUE(control_->setMovie(WriteMovie("round.swf", 8)));
  EXPECT_EQ(control_->percentLoaded(), 100);
  control_->place(true, {});
  control_->play();
  Show();
  // Going round: red, blue, green and red again.
  const auto round = Watch(2500);
  const std::vector<QRgb> cycle = {kRed, kBlue, kGreen, kRed};
  EXPECT_NE(std::search(round.begin(), round.end(), cycle.begin(), cycle.end()), round.end())
      << ::testing::PrintToString(round);

  // Without looping the movie ends on green and stays there.
  control_->setLoop(false);
  control_->play();
  QTest::qWait(1500);
  EXPECT_EQ(Watch(1000), std::vector<QRgb>{kGreen});
}

TEST_F(FlashControlOnADisplay, StopHoldsTheFrameAndPlayGoesOn) {
  ASSERT_TRUE(control_->setMovie(WriteMovie("stop.swf", 4)));
  ASSERT_EQ(control_->percentLoaded(), 100);
  control_->place(true, {});
  Show();
  EXPECT_GE(Watch(1500).size(), 2u);  // it plays as soon as it is loaded
  control_->stop();
  QTest::qWait(300);
  EXPECT_EQ(Watch(1200).size(), 1u);
  control_->play();
  EXPECT_GE(Watch(1500).size(), 2u);
}

TEST_F(FlashControlOnADisplay, ThePlayerFillsItsParentOrStandsAtTheCornerWithItsSize) {
  ASSERT_TRUE(control_->setMovie(WriteMovie("place.swf", 4)));
  ASSERT_EQ(control_->percentLoaded(), 100);
  control_->place(true, {});
  Show();
  EXPECT_EQ(control_->widget()->geometry(), QRect(0, 0, 200, 150));
  window_->resize(240, 180);
  QTest::qWait(100);
  EXPECT_EQ(control_->widget()->geometry(), QRect(0, 0, 240, 180));

  control_->place(false, QSize(98, 73));
  window_->resize(200, 150);
  QTest::qWait(500);
  EXPECT_EQ(control_->widget()->geometry(), QRect(0, 0, 98, 73));
  // The movie is scaled into the player: its square's middle is the player's, the rest is the window's.
  EXPECT_NE(Pixel({49, 36}), 0x808080u);
  EXPECT_EQ(Pixel({150, 110}), 0x808080u);
  control_->place(false, {});
  EXPECT_EQ(control_->widget()->geometry(), QRect(0, 0, 98, 73));
}

// The page's console, which records the presses it gets, goes to stderr.
class FlashControlLogging : public FlashControlOnADisplay {
 protected:
  void SetUp() override {
    ::setenv("QEL_FLASH_LOG", "1", 1);
    FlashControlOnADisplay::SetUp();
  }
};

TEST_F(FlashControlLogging, TheLeftButtonGoesDownAtTheCornerAndStaysHeld) {
  ASSERT_TRUE(control_->setMovie(WriteMovie("press.swf", 4)));
  ASSERT_EQ(control_->percentLoaded(), 100);
  control_->place(true, {});
  ::testing::internal::CaptureStderr();
  control_->pressLeftButton();  // before the window is shown, as the frame does
  QTest::qWait(1000);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("flash: left button down at 0,0, held"), std::string::npos) << log;
}

TEST(FlashControl, WithoutThePlayersFilesThereIsNoControl) {
  ::setenv("QEL_RUFFLE_DIR", "/nonexistent/ruffle", 1);
  std::string why;
  EXPECT_EQ(CreateFlashControl(nullptr, &why), nullptr);
  // Either the player library is not built here or it names the missing folder.
  EXPECT_TRUE(why.find("/nonexistent/ruffle") != std::string::npos || why.find("no Flash player library") == 0)
      << why;
}

}  // namespace
}  // namespace platform::ui::qt
