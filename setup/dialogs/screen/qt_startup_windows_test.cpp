#include "setup/dialogs/screen/qt_startup_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "platform/machine/profile.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace setup {
namespace {

namespace pm = platform::machine;

class StartupWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "startup_windows_test";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
    pm::Profile profile = pm::currentProfile();
    profile.screenWidth = 1024;
    profile.screenHeight = 768;
    pm::setCurrentProfile(profile);
    std::filesystem::create_directories(*pm::resolveWindowsPath("C:\\Setup"));
    std::filesystem::create_directories(*pm::resolveWindowsPath(kSupport));
  }
  void Bitmap(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(QString::fromStdString(pm::resolveWindowsPath("C:\\Setup\\setup.bmp")->string()), "BMP"));
  }
  static std::string German(std::string_view english) {
    if (english == "Quillon Wizard") return "Quillon-Assistent";
    return "Quillon bereitet den Assistenten vor.";
  }
  static constexpr char kSupport[] = "C:\\Temp\\qel1\\";
  pm::TestMachine machine_;
};

TEST_F(StartupWindowsTest, ASplashNearTheBottomPushesThePreparingWindowUp) {
  Bitmap(400, 600);  // centred: 312,84 to 712,684
  QtStartupWindows windows(German);
  windows.Show("C:\\Setup\\setup.bmp", kSupport);
  ASSERT_NE(windows.Splash(), nullptr);
  EXPECT_EQ(windows.Splash()->pos(), QPoint(312, 84));
  const QWidget* preparing = windows.PreparingWindow();
  ASSERT_NE(preparing, nullptr);
  EXPECT_EQ(preparing->y() + windows.Preparing().Form().integer("Height"), 768 - 45);
  EXPECT_EQ(preparing->x(), 312 + 200 + 50);
  EXPECT_EQ(windows.Preparing().Form().text("Caption"), "Quillon-Assistent");
  EXPECT_EQ(windows.Preparing().Control("GlowLabel1").text("Caption"), "Quillon bereitet den Assistenten vor.");
  windows.Close();
  EXPECT_EQ(windows.PreparingWindow(), nullptr);
  EXPECT_EQ(windows.Splash(), nullptr);
}

TEST_F(StartupWindowsTest, WithoutASplashThePreparingWindowIsCentredAndShowsTheLogoAndProgress) {
  QtStartupWindows windows(German);
  windows.Show("C:\\Setup\\setup.bmp", kSupport);
  EXPECT_EQ(windows.Splash(), nullptr);
  auto& form = windows.Preparing().Form();
  const QWidget* preparing = windows.PreparingWindow();
  EXPECT_EQ(preparing->pos(), QPoint((1024 - static_cast<int>(form.integer("Width"))) / 2,
                                     (768 - static_cast<int>(form.integer("Height"))) / 2));
  // Windows 7: the logo made at run time and the glowing notice, no icons and no plain label.
  ASSERT_NE(windows.Preparing().Logo(), nullptr);
  EXPECT_TRUE(windows.Preparing().Logo()->boolean("Visible"));
  EXPECT_FALSE(windows.Preparing().Logo()->picture("PngImage").empty());
  EXPECT_TRUE(windows.Preparing().Control("GlowLabel1").boolean("Visible"));
  for (const char* hidden : {"Label1", "Image1", "Image2"})
    EXPECT_FALSE(windows.Preparing().Control(hidden).boolean("Visible")) << hidden;
  EXPECT_TRUE(std::filesystem::exists(*pm::resolveWindowsPath(std::string(kSupport) + "quillon.png")));

  windows.StartProgress(3);
  auto& bar = windows.Preparing().Control("ProgressBar");
  EXPECT_EQ(bar.integer("Position"), 1);  // one step ahead
  EXPECT_EQ(bar.integer("Max"), 3);
  windows.Advance();
  windows.Advance();
  EXPECT_EQ(bar.integer("Position"), 3);

  // The resource archive brings its own logo: it replaces the engine's.
  QImage own(16, 16, QImage::Format_ARGB32);
  own.fill(Qt::red);
  own.save(QString::fromStdString(pm::resolveWindowsPath(std::string(kSupport) + "quillon.png")->string()), "PNG");
  const auto before = windows.Preparing().Logo()->picture("PngImage");
  windows.ReloadLogo();
  EXPECT_NE(windows.Preparing().Logo()->picture("PngImage"), before);
}

TEST_F(StartupWindowsTest, WindowsTwoThousandShowsTheIconAndThePlainLabel) {
  pm::Profile profile = pm::currentProfile();
  profile.os.major = 5;
  profile.os.minor = 0;
  pm::setCurrentProfile(profile);
  QtStartupWindows windows(German);
  windows.Show("C:\\Setup\\setup.bmp", kSupport);
  EXPECT_EQ(windows.Preparing().Logo(), nullptr);
  EXPECT_TRUE(windows.Preparing().Control("Image2").boolean("Visible"));
  EXPECT_TRUE(windows.Preparing().Control("Label1").boolean("Visible"));
  EXPECT_FALSE(windows.Preparing().Control("GlowLabel1").boolean("Visible"));
  EXPECT_FALSE(windows.Preparing().Control("Image1").boolean("Visible"));
  // The 16-colour icon is on screen at 16,16: the package's olive front and its green arrow.
  ASSERT_NE(windows.PreparingWindow(), nullptr);
  const QImage shot = windows.PreparingWindow()->grab().toImage();
  int olive = 0, green = 0;
  for (int y = 16; y < 48; ++y)
    for (int x = 16; x < 48; ++x) {
      const QRgb p = shot.pixel(x, y);
      olive += p == qRgb(128, 128, 0);
      green += p == qRgb(0, 128, 0);
    }
  EXPECT_GT(olive, 100);
  EXPECT_GT(green, 20);
}

}  // namespace
}  // namespace setup
