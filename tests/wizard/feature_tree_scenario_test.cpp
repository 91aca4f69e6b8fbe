// The components of a compiled setup script in a feature tree on the Qt peers (offscreen): the script's
// [components] sizes fill the component list, the tree shows them with their selection, and the page's
// information texts follow the user's choices. A screenshot of the page lands in the tests' output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/qt/qt_test_support.h"
#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/feature_binding.h"
#include "setup/dialogs/screen/qt_dialog_screen.h"
#include "setup/dialogs/feature_test_support.h"
#include "tools/qelc/qel_compiler.h"

namespace setup {
namespace {

constexpr char kSource[] = R"([setup]
title = Features
[components]
VOSK-PREDEF-COMPONENT = 524288
Program = 3145728
Documentation = 20480
Documentation\Samples = 1048576
[script]
Set Variable(A, 1)
)";

constexpr char kPage[] = R"(object Choose: TForm
  Caption = 'Choose features'
  ClientWidth = 420
  ClientHeight = 240
  object Tree1: TTreeView
    Tag = 1
    Left = 8
    Top = 8
    Width = 250
    Height = 200
  end
  object Desc1: TStaticText
    Tag = 2
    Left = 270
    Top = 8
    Width = 140
    Height = 20
  end
  object Size1: TStaticText
    Tag = 3
    Left = 270
    Top = 40
    Width = 140
    Height = 20
  end
  object Need1: TStaticText
    Tag = 4
    Left = 270
    Top = 72
    Width = 140
    Height = 20
  end
end
)";

class FeatureTreeScenario : public testing::FeatureWizardTest {
 protected:
  static void SetUpTestSuite() { platform::ui::qt::testing::UseOffscreenApplication(); }
  void SetUp() override {
    FeatureWizardTest::SetUp();
    UseComponentList(
        [this]() -> std::unique_ptr<DialogScreen> { return std::make_unique<QtDialogScreen>(dialogs_->Host(), nullptr); });
  }
};

TEST_F(FeatureTreeScenario, CompiledComponentsAppearInTheTreeAndTheirSizesInTheTexts) {
  const CompiledScript script = qelc::CompileSource(kSource, qelc::CompileOptions{});
  model_.ComponentSizes = script.component_sizes;
  // What the run's prologue and the script's component definitions do.
  model_.DefineComponent(std::string(kPredefinedComponent), "", true);
  model_.DefineComponent("Program", "The program files", true);
  model_.DefineComponent("Documentation", "Manuals", true);
  model_.DefineComponent("Documentation\\Samples", "Sample projects", false);

  TPoolTemplate& form = Load("0", "choose", kPage);
  BindDialog(*dialogs_, context_, "0");
  std::string custom;
  dialogs_->ShowDialog(context_, "0", custom, false, false);
  auto& screen = dynamic_cast<QtDialogScreen&>(dialogs_->Screen());
  auto* tree = qobject_cast<QTreeWidget*>(screen.View(form).widget("Tree1"));
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* docs = tree->topLevelItem(1);
  ASSERT_EQ(docs->childCount(), 1);
  EXPECT_EQ(docs->child(0)->text(0), "Samples");
  EXPECT_FALSE(model_.IsComponentSelected("Documentation\\Samples"));
  // 512 KB + 3 MB + 20 KB
  EXPECT_EQ(C(form, "Need1").text("Caption"), "3,604 KB");

  tree->setCurrentItem(docs->child(0));
  // "Will be installed" from the node's feature menu.
  platform::ui::forms::Component& tree1 = C(form, "Tree1");
  FeatureNode* samples = binding_.TreeOf(tree1)->Selected();
  ASSERT_NE(samples, nullptr);
  EXPECT_EQ(samples->text, "Samples");
  binding_.Apply(form, tree1, *samples, FeatureCommand::InstallOnly);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(model_.IsComponentSelected("Documentation\\Samples"));
  EXPECT_EQ(C(form, "Desc1").text("Caption"), "Sample projects");
  EXPECT_EQ(C(form, "Size1").text("Caption"), "1,024 KB");
  EXPECT_EQ(C(form, "Need1").text("Caption"), "4,628 KB");

  if (const char* tmp = std::getenv("QEL_TEST_TMP")) {
    const std::filesystem::path shots = std::filesystem::path(tmp) / "feature-tree";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(screen.View(form).saveScreenshot(shots / "choose.png"));
  }
}

}  // namespace
}  // namespace setup
