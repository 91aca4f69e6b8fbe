#include "setup/dialogs/screen/feature_tree_peer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "platform/ui/qt/qt_test_support.h"
#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/feature_binding.h"
#include "setup/dialogs/screen/qt_dialog_screen.h"
#include "setup/dialogs/feature_test_support.h"

namespace setup {
namespace {

using platform::ui::forms::Component;

constexpr char kFeatures[] = R"(object Features: TForm
  object Tree1: TTreeView
    Tag = 1
    Hint = 'Feature'
    Width = 300
    Height = 150
  end
  object Desc1: TStaticText
    Tag = 2
    Top = 160
  end
  object Need1: TStaticText
    Tag = 4
    Top = 180
  end
end
)";

class FeatureTreePeerTest : public testing::FeatureWizardTest {
 protected:
  static void SetUpTestSuite() { platform::ui::qt::testing::UseOffscreenApplication(); }
  void SetUp() override {
    FeatureWizardTest::SetUp();
    UseComponentList(
        [this]() -> std::unique_ptr<DialogScreen> { return std::make_unique<QtDialogScreen>(dialogs_->Host(), nullptr); });
    model_.ComponentSizes = {"Core", "2097152", "Docs", "3000", "Docs\\Samples", "4000", "Tools", "1048576"};
    model_.DefineComponent("Core", "The program", true);
    model_.DefineComponent("Docs", "Manuals", true);
    model_.DefineComponent("Docs\\Samples", "Sample files", true);
    model_.DefineComponent("Tools", "Extra tools", false);
    model_.SetComponentChoice("Core", false);
  }

  // Binds and shows the page without waiting, as a non-modal display does.
  TPoolTemplate& Shown() {
    TPoolTemplate& form = Load("0", "features", kFeatures);
    BindDialog(*dialogs_, context_, "0");
    std::string custom;
    dialogs_->ShowDialog(context_, "0", custom, false, false);
    screen_qt_ = dynamic_cast<QtDialogScreen*>(&dialogs_->Screen());
    widget_ = qobject_cast<QTreeWidget*>(screen_qt_->View(form).widget("Tree1"));
    return form;
  }
  QTreeWidgetItem* Item(const QString& text) {
    const auto found = widget_->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  QtDialogScreen* screen_qt_ = nullptr;
  QTreeWidget* widget_ = nullptr;
};

TEST_F(FeatureTreePeerTest, TheQtTreeShowsComponentsAndItsCheckBoxesSetTheSelection) {
  TPoolTemplate& form = Shown();
  ASSERT_NE(widget_, nullptr);
  ASSERT_EQ(widget_->topLevelItemCount(), 3);
  EXPECT_EQ(widget_->topLevelItem(0)->text(0), "Core");
  EXPECT_EQ(Item("Samples")->parent(), Item("Docs"));
  EXPECT_EQ(Item("Docs")->checkState(0), Qt::Checked);
  EXPECT_EQ(Item("Tools")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(C(form, "Need1").text("Caption"), "2,054 KB");

  Item("Tools")->setCheckState(0, Qt::Checked);  // as a click on the box does
  Settle();
  EXPECT_TRUE(model_.IsComponentSelected("Tools"));
  EXPECT_EQ(C(form, "Need1").text("Caption"), "3,078 KB");

  // Unticking a feature removes it with everything below it, on screen too.
  Item("Docs")->setCheckState(0, Qt::Unchecked);
  Settle();
  EXPECT_FALSE(model_.IsComponentSelected("Docs\\Samples"));
  EXPECT_EQ(Item("Samples")->checkState(0), Qt::Unchecked);

  // A locked choice springs back.
  Item("Core")->setCheckState(0, Qt::Unchecked);
  Settle();
  EXPECT_TRUE(model_.IsComponentSelected("Core"));
  EXPECT_EQ(Item("Core")->checkState(0), Qt::Checked);

  // Selecting a node writes the bound variable and shows its description.
  widget_->setCurrentItem(Item("Samples"));
  EXPECT_EQ(Get("FEATURE"), "Samples");
  EXPECT_EQ(C(form, "Desc1").text("Caption"), "Sample files");
}

TEST_F(FeatureTreePeerTest, TheContextMenuOffersTheThreeCommands) {
  TPoolTemplate& form = Shown();
  model_.SetComponentSelected("Docs", false);
  model_.SetComponentSelected("Docs\\Samples", false);
  widget_->setCurrentItem(Item("Samples"));
  QStringList seen;
  // The menu is modal: a timer picks "Will be installed" once it is open.
  QTimer::singleShot(0, [&seen] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions()) seen << (a->isSeparator() ? "-" : a->text());
    menu->setActiveAction(menu->actions().front());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  emit widget_->customContextMenuRequested(widget_->visualItemRect(Item("Samples")).center());
  EXPECT_EQ(seen, (QStringList{"Will be &installed on local hard drive",
                               "&Entire feature will be installed on local hard drive", "-",
                               "Entire feature will be &unavailable"}));
  EXPECT_TRUE(model_.IsComponentSelected("Docs\\Samples"));
  EXPECT_TRUE(model_.IsComponentSelected("Docs"));  // with its parent
  EXPECT_EQ(Item("Docs")->checkState(0), Qt::Checked);
  EXPECT_EQ(C(form, "Need1").text("Caption"), "2,054 KB");
}

}  // namespace
}  // namespace setup
