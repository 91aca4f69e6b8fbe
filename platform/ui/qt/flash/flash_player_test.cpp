// The Flash control on a real X display (a private Xvfb): a movie of ours whose frames fill the stage with red,
// blue and green in turn, read back from the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "platform/ui/qt/flash/colour_movie.h"
#include "platform/ui/qt/flash_control.h"
#include "platform/ui/qt/ui_services.h"
#include "platform/ui/testing/private_display.h"

#if defined(__SANITIZE_ADDRESS__)
// Chromium inside Qt WebEngine frees some of its own objects with a sized delete of another size, which
// AddressSanitizer reports from the library's code. And the leak check at exit, which stops every thread of the
// process, now and then crashes in its own tracer among the web engine's threads ("Tracer caught signal 11",
// after every test had passed), so this program is not leak-checked; every other check stays on.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0:detect_leaks=0"; }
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
  // The colours seen at the middle of the window, sampled every 50 ms until `done` holds of them. The player runs
  // in processes of its own that a loaded machine makes slow: kHangMs only bounds a hang.
  static constexpr int kHangMs = 60000;
  std::vector<QRgb> WatchUntil(const std::function<bool(const std::vector<QRgb>&)>& done) {
    std::vector<QRgb> seen;
    QElapsedTimer clock;
    clock.start();
    while (!done(seen) && clock.elapsed() < kHangMs) {
      QTest::qWait(50);
      const QRgb c = Pixel({100, 75});
      if (seen.empty() || seen.back() != c) seen.push_back(c);
    }
    return seen;
  }
  std::vector<QRgb> WatchUntilChanged() {
    return WatchUntil([](const std::vector<QRgb>& seen) { return seen.size() >= 2; });
  }
  // The colour the middle comes to hold for `ms` on end (a playing movie changes it every frame), `wanted` when
  // given; nullopt when it never holds one that long.
  std::optional<QRgb> Settled(int ms, std::optional<QRgb> wanted = std::nullopt) {
    QElapsedTimer clock, held;
    clock.start();
    held.start();
    QRgb last = Pixel({100, 75});
    while (clock.elapsed() < kHangMs) {
      QTest::qWait(50);
      const QRgb c = Pixel({100, 75});
      if (c != last) {
        last = c;
        held.restart();
      } else if (held.elapsed() >= ms && (!wanted || c == *wanted)) {
        return c;
      }
    }
    return std::nullopt;
  }
  // Processes events until `done` holds (bounded by kHangMs); gives `done` at the end.
  static bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < kHangMs) QTest::qWait(20);
    return done();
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
  const std::vector<QRgb> cycle = {kRed, kBlue, kGreen, kRed};
  auto goneRound = [&](const std::vector<QRgb>& seen) {
    return std::search(seen.begin(), seen.end(), cycle.begin(), cycle.end()) != seen.end();
  };
  const auto round = WatchUntil(goneRound);
  EXPECT_TRUE(goneRound(round)) << ::testing::PrintToString(round);

  // Without looping the movie ends on green and stays there (a second is eight frames of it). The movie is
  // loaded again for that, and a loaded machine may show its first frame a while before it plays.
  control_->setLoop(false);
  control_->play();
  EXPECT_EQ(Settled(1000, kGreen), std::optional<QRgb>(kGreen));
}

TEST_F(FlashControlOnADisplay, StopHoldsTheFrameAndPlayGoesOn) {
  ASSERT_TRUE(control_->setMovie(WriteMovie("stop.swf", 4)));
  ASSERT_EQ(control_->percentLoaded(), 100);
  control_->place(true, {});
  Show();
  EXPECT_GE(WatchUntilChanged().size(), 2u);  // it plays as soon as it is loaded
  control_->stop();
  EXPECT_TRUE(Settled(1200));  // almost five frames of the movie
  control_->play();
  EXPECT_GE(WatchUntilChanged().size(), 2u);
}

TEST_F(FlashControlOnADisplay, ThePlayerFillsItsParentOrStandsAtTheCornerWithItsSize) {
  ASSERT_TRUE(control_->setMovie(WriteMovie("place.swf", 4)));
  ASSERT_EQ(control_->percentLoaded(), 100);
  control_->place(true, {});
  Show();
  EXPECT_EQ(control_->widget()->geometry(), QRect(0, 0, 200, 150));
  window_->resize(240, 180);
  WaitUntil([&] { return control_->widget()->geometry() == QRect(0, 0, 240, 180); });
  EXPECT_EQ(control_->widget()->geometry(), QRect(0, 0, 240, 180));

  control_->place(false, QSize(98, 73));
  window_->resize(200, 150);
  WaitUntil([&] { return control_->widget()->geometry() == QRect(0, 0, 98, 73); });
  EXPECT_EQ(control_->widget()->geometry(), QRect(0, 0, 98, 73));
  // The movie is scaled into the player: its square's middle is the player's, the rest is the window's.
  WaitUntil([&] { return Pixel({49, 36}) != 0x808080u && Pixel({150, 110}) == 0x808080u; });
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
  // Standard error goes to a file while the page takes the press, read as it grows.
  const char* tmp = std::getenv("QEL_TEST_TMP");
  const auto logFile = std::filesystem::path(tmp ? tmp : "/tmp") / "flash-control" / "press.log";
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int file = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  ::close(file);
  auto log = [&] {
    std::fflush(stderr);
    std::ifstream in(logFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  control_->pressLeftButton();  // before the window is shown, as the frame does
  WaitUntil([&] { return log().find("flash: left button down") != std::string::npos; });
  const std::string text = log();
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_NE(text.find("flash: left button down at 0,0, held"), std::string::npos) << text;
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
