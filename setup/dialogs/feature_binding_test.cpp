#include "setup/dialogs/feature_binding.h"

#include <gtest/gtest.h>

#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/feature_test_support.h"

namespace setup {
namespace {

using platform::ui::forms::Component;

constexpr char kFeatures[] = R"(object Features: TForm
  object Tree1: TTreeView
    Tag = 1
    Hint = 'Feature'
  end
  object Desc1: TStaticText
    Tag = 2
  end
  object Size1: TStaticText
    Tag = 3
  end
  object Need1: TStaticText
    Tag = 4
  end
  object Free1: TStaticText
    Tag = 5
  end
end
)";

constexpr char kChecks[] = R"(object Parts: TForm
  object Checks1: TCheckListBox
    Tag = 1
  end
  object Need1: TStaticText
    Tag = 4
  end
end
)";

// The size pairs as a compiled script carries them, the predefined component first.
const std::vector<std::string> kSizes = {std::string(kPredefinedComponent), "1000", "Core", "2097152", "Docs", "3000",
                                         "Docs\\Samples", "4000", "Docs\\Samples\\Big", "5000", "Tools", "6000"};

class FeatureBindingTest : public testing::FeatureWizardTest {
 protected:
  void SetUp() override {
    FeatureWizardTest::SetUp();
    UseComponentList();
    dialogs_->Screen();
    binding_.SetMenu([this](const std::vector<std::string>& captions) {
      menu_captions_ = captions;
      return menu_answer_;
    });

    model_.ComponentSizes = kSizes;
    model_.DefineComponent(std::string(kPredefinedComponent), "", true);
    // A child defined before its parent: the parent's node exists first without a component of its own.
    model_.DefineComponent("Docs\\Samples", "Sample files", false);
    model_.DefineComponent("Core", "The program$NEWLINE$itself", true);
    model_.DefineComponent("Docs", "Manuals", true);
    model_.DefineComponent("Docs\\Samples\\Big", "Large samples", false);
    model_.DefineComponent("Tools", "Extra tools", false);
    model_.DefineComponent("Hidden", "Never shown", true);
    model_.SetComponentVisibility("Hidden", false);
  }

  TPoolTemplate& Bound(const char* design = kFeatures) {
    TPoolTemplate& form = Load("0", "features", design);
    BindDialog(*dialogs_, context_, "0");
    return form;
  }
  FeatureTree& Tree(TPoolTemplate& form) { return *binding_.TreeOf(C(form, "Tree1")); }
  FeatureNode& Node(TPoolTemplate& form, const std::string& path) {
    for (FeatureNode* n : Tree(form).All())
      if (FeatureTree::Path(*n) == path) return *n;
    throw std::runtime_error("no node " + path);
  }
  // Every node as "path image data".
  std::vector<std::string> Shown(TPoolTemplate& form) {
    std::vector<std::string> out;
    for (FeatureNode* n : Tree(form).All())
      out.push_back(FeatureTree::Path(*n) + " " + std::to_string(n->image) + " " + std::to_string(n->data));
    return out;
  }
  std::string Caption(TPoolTemplate& form, const char* name) { return C(form, name).text("Caption"); }

  std::optional<FeatureCommand> menu_answer_;
  std::vector<std::string> menu_captions_;
};

TEST_F(FeatureBindingTest, TreeShowsTheComponentsWithTheirSelection) {
  TPoolTemplate& form = Bound();
  EXPECT_EQ(Shown(form), (std::vector<std::string>{"Docs 1 4", "Docs\\Samples 0 2", "Docs\\Samples\\Big 0 5",
                                                   "Core 1 3", "Tools 0 6"}));
  // The first node is selected at binding; its change handler wrote the bound variable and the info texts.
  EXPECT_EQ(Get("FEATURE"), "Docs");
  EXPECT_EQ(form.SelectedFeature, "Docs");
  EXPECT_EQ(Caption(form, "Desc1"), "Manuals");
  EXPECT_EQ(Caption(form, "Size1"), "3,000 bytes");
  // Predefined, Core and Docs are selected: 1000 + 2097152 + 3000 bytes.
  EXPECT_EQ(Caption(form, "Need1"), "2,051 KB");
  EXPECT_EQ(Caption(form, "Free1"), "-1 bytes");  // no TARGETDIR
}

TEST_F(FeatureBindingTest, SelectingANodeShowsItsDescriptionAndSize) {
  TPoolTemplate& form = Bound();
  Tree(form).Select(&Node(form, "Core"));
  dialogs_->Host().Run(form, "TreeView1Change", C(form, "Tree1"));
  EXPECT_EQ(Get("FEATURE"), "Core");
  EXPECT_EQ(Caption(form, "Desc1"), "The program\r\nitself");
  EXPECT_EQ(Caption(form, "Size1"), "2,048 KB");
}

TEST_F(FeatureBindingTest, MenuCommandsChangeTheSelectionOfTheNodeAndItsRelatives) {
  TPoolTemplate& form = Bound();
  Component& tree = C(form, "Tree1");
  auto choose = [&](const std::string& path, std::optional<FeatureCommand> command) {
    Tree(form).Select(&Node(form, path));
    menu_answer_ = command;
    screen_->SetTreeInput(true, 0);  // a click on the node's picture
    dialogs_->Host().Run(form, "TreeView1MouseUp", tree);
  };
  // Releases off the picture and other keys open no menu.
  menu_captions_.clear();
  Tree(form).Select(&Node(form, "Docs\\Samples"));
  menu_answer_ = FeatureCommand::InstallOnly;
  screen_->SetTreeInput(false, 13);
  dialogs_->Host().Run(form, "TreeView1MouseUp", tree);
  dialogs_->Host().Run(form, "TreeView1KeyUp", tree);
  EXPECT_TRUE(menu_captions_.empty());
  EXPECT_FALSE(model_.IsComponentSelected("Docs\\Samples"));

  // Install only: the node and its ancestors, not its children.
  choose("Docs\\Samples", FeatureCommand::InstallOnly);
  EXPECT_EQ(menu_captions_.at(0), "Will be &installed on local hard drive");
  EXPECT_TRUE(model_.IsComponentSelected("Docs\\Samples"));
  EXPECT_FALSE(model_.IsComponentSelected("Docs\\Samples\\Big"));
  EXPECT_EQ(Node(form, "Docs\\Samples").image, 1);
  EXPECT_EQ(Caption(form, "Need1"), "2,055 KB");  // the info texts follow

  // Unavailable: the node and every descendant; the ancestors stay installed.
  choose("Docs\\Samples", FeatureCommand::InstallEntire);
  EXPECT_TRUE(model_.IsComponentSelected("Docs\\Samples\\Big"));
  choose("Docs", FeatureCommand::DoNotInstall);
  for (const char* name : {"Docs", "Docs\\Samples", "Docs\\Samples\\Big"}) EXPECT_FALSE(model_.IsComponentSelected(name)) << name;
  EXPECT_TRUE(model_.IsComponentSelected("Core"));

  // Dismissing the menu changes nothing.
  choose("Core", std::nullopt);
  EXPECT_TRUE(model_.IsComponentSelected("Core"));
}

TEST_F(FeatureBindingTest, LockedChoicesKeepTheirState) {
  model_.SetComponentChoice("Docs\\Samples", false);
  TPoolTemplate& form = Bound();
  Component& tree = C(form, "Tree1");
  // No menu opens on a locked node or below it.
  menu_captions_.clear();
  screen_->SetTreeInput(false, 93);  // the context-menu key
  Tree(form).Select(&Node(form, "Docs\\Samples\\Big"));
  menu_answer_ = FeatureCommand::InstallOnly;
  dialogs_->Host().Run(form, "TreeView1KeyUp", tree);
  EXPECT_TRUE(menu_captions_.empty());
  EXPECT_FALSE(model_.IsComponentSelected("Docs\\Samples\\Big"));
  // Commands on the entire parent feature leave the locked subtree as it is.
  model_.SetComponentSelected("Docs\\Samples", true);
  Tree(form).Select(&Node(form, "Docs"));
  menu_answer_ = FeatureCommand::DoNotInstall;
  dialogs_->Host().Run(form, "TreeView1KeyUp", tree);
  EXPECT_FALSE(model_.IsComponentSelected("Docs"));
  EXPECT_TRUE(model_.IsComponentSelected("Docs\\Samples"));
  menu_answer_ = FeatureCommand::InstallEntire;
  dialogs_->Host().Run(form, "TreeView1KeyUp", tree);
  EXPECT_TRUE(model_.IsComponentSelected("Docs"));
  EXPECT_FALSE(model_.IsComponentSelected("Docs\\Samples\\Big"));
}

TEST_F(FeatureBindingTest, CheckListShowsTopLevelComponentsAndTicksSetEveryComponentBelow) {
  model_.DefineComponent("Docset", "Not below Docs", false);
  model_.SetComponentChoice("Tools", false);
  TPoolTemplate& form = Bound(kChecks);
  Component& checks = C(form, "Checks1");
  EXPECT_EQ(checks.strings("Items"), (std::vector<std::string>{"Core", "Docs", "Tools", "Docset"}));
  // Binding reads the ticks once: a ticked item selects everything below it; a name that merely starts with
  // the item's text (Docset) is another component and keeps its selection.
  EXPECT_TRUE(model_.IsComponentSelected("Docs\\Samples\\Big"));
  EXPECT_FALSE(model_.IsComponentSelected("Docset"));
  EXPECT_FALSE(checks.item_checked(3));

  checks.set_item_checked(1, false);  // Docs
  checks.set_item_checked(2, true);   // Tools, locked: springs back
  dialogs_->Host().Run(form, "CheckListBox1ClickCheck", checks);
  for (const char* name : {"Docs", "Docs\\Samples", "Docs\\Samples\\Big"})
    EXPECT_FALSE(model_.IsComponentSelected(name)) << name;
  EXPECT_FALSE(model_.IsComponentSelected("Tools"));
  EXPECT_FALSE(checks.item_checked(2));
  EXPECT_EQ(C(form, "Need1").text("Caption"), "2,048 KB");  // predefined and Core
}

TEST(ComponentList, MenuCaptionsAndUnitWordsComeFromTheLanguage) {
  const auto german = [](std::string_view english) {
    return english == "KB" ? std::string("KByte") : english == "Entire feature will be &unavailable"
                                                        ? std::string("Gesamtes Feature &nicht verf\xFCgbar")
                                                        : std::string(english);
  };
  engine::ComponentModel model;
  model.translate = german;
  model.ComponentSizes = {"A", "2000000"};
  ComponentList list(model);
  EXPECT_EQ(list.GetComponentSizeText("A"), "1,953 KByte");
  FeatureBinding binding(list, german);
  EXPECT_EQ(binding.MenuCaptions().at(2), "Gesamtes Feature &nicht verf\xFCgbar");
  EXPECT_EQ(binding.MenuCaptions().at(0), "Will be &installed on local hard drive");
}

}  // namespace
}  // namespace setup
