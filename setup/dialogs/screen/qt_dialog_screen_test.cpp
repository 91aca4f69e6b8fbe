#include "setup/dialogs/screen/qt_dialog_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "platform/ui/qt/qt_test_support.h"
#include "setup/dialogs/wizard_test_support.h"
#include "setup/forms/image_list_pool.h"

namespace setup {
namespace {

constexpr char kPage[] = "object page: TForm\n  Caption = 'Setup'\n  object Next1: TButton\n    Tag = 1\n  end\nend\n";

class QtDialogScreenTest : public testing::WizardTest {
 protected:
  static void SetUpTestSuite() { platform::ui::qt::testing::UseOffscreenApplication(); }
  void SetUp() override {
    WizardTest::SetUp();
    dialogs_.reset();
    installed_ = std::make_shared<WizardDialogs*>(nullptr);
    DialogServices services;
    services.create_hidden_form = [this] { return HiddenFormFactory(installed_, context_)(); };
    dialogs_ = std::make_unique<WizardDialogs>(
        [this]() -> std::unique_ptr<DialogScreen> { return std::make_unique<QtDialogScreen>(dialogs_->Host(), nullptr); },
        services, HostOptions{});
    *installed_ = dialogs_.get();
    dialogs_->InitDialogEngine(context_, testing::kSupport);
  }
  std::shared_ptr<WizardDialogs*> installed_;
};

TEST_F(QtDialogScreenTest, AMinimisedWizardGoesIntoTheNotificationAreaWhileItsIconIsShown) {
  TPoolTemplate& form = Load("0", "page", kPage);
  std::string custom;
  dialogs_->ShowDialog(context_, "0", custom, false, false);
  auto& screen = dynamic_cast<QtDialogScreen&>(dialogs_->Screen());
  QWidget* window = screen.View(form).window();
  ASSERT_TRUE(window->isVisible());
  auto* pool = ImageListPool();
  ASSERT_NE(pool, nullptr);

  // Without the icon the window is only minimised.
  window->showMinimized();
  QApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(dialogs_->HiddenToTray);
  window->showNormal();

  pool->Tray().set_boolean("Visible", true);
  window->showMinimized();
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(dialogs_->HiddenToTray);
  // The icon's click brings it back, out of the minimised state.
  pool->TrayClick();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
  EXPECT_FALSE(dialogs_->HiddenToTray);
}

}  // namespace
}  // namespace setup
