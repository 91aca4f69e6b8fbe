// Plinth's dialogs on the Qt peers (offscreen): each design shown at its size, a screenshot of each in the tests'
// output folder, and the error dialog laid out again when its window is resized on screen.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>

#include "configinstaller/actions/error_dialog.h"
#include "configinstaller/actions/form_hosts.h"
#include "configinstaller/actions/login_dialogs.h"
#include "configinstaller/actions/plinth_forms.h"
#include "configinstaller/actions/registry_values.h"
#include "configinstaller/actions/run_context.h"
#include "platform/machine/test_support.h"
#include "platform/ui/qt/form_view.h"
#include "platform/ui/qt/qt_test_support.h"

namespace configinstaller {
namespace {

// Offscreen, whatever the environment says.
class Offscreen : public ::testing::Environment {
 public:
  void SetUp() override { platform::ui::qt::testing::UseOffscreenApplication(); }
};
const auto* const kOffscreen = ::testing::AddGlobalTestEnvironment(new Offscreen);

TEST(PlinthScreenTest, EveryDesignShowsAtItsSize) {
  platform::machine::TestMachine machine;
  QtHost host(platform::ui::forms::AnswerScript(), nullptr);
  EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Plinth");
  RunContext context(host);
  const auto shots = platform::machine::testTempFolder() / "plinth-screens";
  std::filesystem::create_directories(shots);
  for (std::string_view design : {forms::kFrmPlinth, forms::kFrmError, forms::kFrmSetDBLogin, forms::kFrmSetOracleDBlogin,
                                  forms::kFrmSQLAdminLogin, forms::kFrmRunSQLBatch}) {
    PlinthForm form(context, design);
    auto& view = host.View(form);
    view.show();
    host.DoEvents();
    EXPECT_EQ(view.window()->width(), form.form().integer("ClientWidth")) << form.Name();
    EXPECT_EQ(view.window()->height(), form.form().integer("ClientHeight")) << form.Name();
    EXPECT_TRUE(view.saveScreenshot(shots / (form.Name() + ".png"))) << form.Name();
    view.hide();
  }
}

TEST(PlinthScreenTest, ResizingTheErrorDialogOnScreenMovesItsControls) {
  platform::machine::TestMachine machine;
  QtHost host(platform::ui::forms::AnswerScript(), nullptr);
  RunContext context(host);
  frmError dialog(context);
  auto& view = host.View(dialog);
  view.show();
  host.DoEvents();
  // A client area of 525 x 170 pixels: with the sizing frame and caption the window is 533 x 200 pixels,
  // 7995 x 3000 twips, the size the layout is computed for.
  view.window()->resize(525, 170);
  host.DoEvents();
  EXPECT_EQ(dialog.layout().lblSourceWidth, 6553);
  EXPECT_EQ(dialog.layout().cmdOkTop, 2250);
  EXPECT_EQ(dialog.layout().cmdOkLeft, 4419);
  EXPECT_EQ(view.widget("cmdOk")->geometry(), QRect(295, 150, 215, 20));
  EXPECT_EQ(view.widget("cmdCopyToClipboard")->geometry(), QRect(73, 150, 215, 20));
  EXPECT_EQ(view.widget("txtDescription")->width(), 437);
  view.saveScreenshot(platform::machine::testTempFolder() / "plinth-screens" / "frmError-resized.png");
}

TEST(PlinthScreenTest, AModalDialogOnScreenEndsWhenItsOkHandlerUnloadsIt) {
  platform::machine::TestMachine machine;
  QtHost host(std::nullopt, nullptr);
  RunContext context(host);
  context.gsAppName = "ScreenApp";
  context.gsDatabase = "ScreenApp";
  frmSetDBLogin dialog(context);
  dialog.SetText("txtServer", "srv");
  // The user types a login and clicks Ok once the window is up.
  QTimer::singleShot(50, [&] {
    auto* login = qobject_cast<QLineEdit*>(host.View(dialog).widget("txtLogin"));
    ASSERT_TRUE(login);
    QTest::keyClicks(login, "typed");
    qobject_cast<QAbstractButton*>(host.View(dialog).widget("cmdOk"))->click();
  });
  dialog.ShowModal();
  EXPECT_TRUE(dialog.Unloaded());
  EXPECT_EQ(modCeasarEncryption::DecryptionFunction(modRegistry::GetApplicationRegKey("CNString", "ScreenApp")),
            "Provider=SQLOLEDB;OLE DB Services = -2;Data Source=srv;Initial Catalog=ScreenApp;User ID=typed;Password=;");
}

}  // namespace
}  // namespace configinstaller
