#include "setup/dialogs/dialog_display.h"

#include <gtest/gtest.h>

#include "setup/dialogs/wizard_test_support.h"

namespace setup {
namespace {

// Designs give their client size, as real ones do; the frame of the border style comes on top of it.
std::string Design(const char* name, int client_width, int client_height, const char* border = "bsDialog") {
  return std::string("object ") + name + ": TForm\n  BorderStyle = " + border + "\n  ClientHeight = " +
         std::to_string(client_height) + "\n  ClientWidth = " + std::to_string(client_width) +
         "\n  object Next1: TButton\n    Tag = 1\n  end\nend\n";
}

class DialogDisplayTest : public testing::WizardTest {
 protected:
  std::intptr_t Show(const std::string& key, bool modal = true) {
    if (modal) steps_.push_back([this, key] { C(*dialogs_->FindDialog(key), "Next1").fire("OnClick"); });
    dialogs_->BindDialog(context_, key);
    std::string custom;
    return dialogs_->ShowDialog(context_, key, custom, modal, false);
  }
  std::pair<std::int64_t, std::int64_t> Position(const std::string& key) {
    auto& f = dialogs_->FindDialog(key)->Form();
    return {f.integer("Left"), f.integer("Top")};
  }
};

TEST_F(DialogDisplayTest, SameSizeStaysWhereTheUserLeftItOtherSizesAreCentred) {
  Load("0", "a", Design("a", 400, 300));
  Load("1", "b", Design("b", 400, 300));
  Load("2", "c", Design("c", 600, 400));
  Load("3", "d", Design("d", 600, 400));
  EXPECT_EQ(Show("0"), engine::kDialogNext);
  // The first dialog is centred on 1280 x 1024 by its outer size: 406 x 328 with the dialog frame.
  EXPECT_EQ(Position("0"), (std::pair<std::int64_t, std::int64_t>{437, 348}));
  dialogs_->LastDialogLeft = 50;  // the user moved it
  dialogs_->LastDialogTop = 60;
  Show("1");
  EXPECT_EQ(Position("1"), (std::pair<std::int64_t, std::int64_t>{50, 60}));
  Show("2");
  EXPECT_EQ(Position("2"), (std::pair<std::int64_t, std::int64_t>{337, 298}));
  Show("3");
  EXPECT_EQ(Position("3"), (std::pair<std::int64_t, std::int64_t>{337, 298}));
  EXPECT_EQ(screen_->ShowLog(), (std::vector<std::string>{"a.dfm", "a.dfm", "b.dfm", "b.dfm", "c.dfm", "c.dfm",
                                                          "d.dfm", "d.dfm"}));
}

TEST_F(DialogDisplayTest, PlacementCentresTheWholeWindowOfEachBorderStyle) {
  platform::machine::Profile profile = platform::machine::currentProfile();
  profile.screenWidth = 1024;
  profile.screenHeight = 768;
  platform::machine::setCurrentProfile(profile);
  struct Case {
    const char* border;
    int client_width, client_height;
    std::int64_t left, top;  // on 1024 x 768
  };
  const Case cases[] = {
      {"bsDialog", 800, 600, 109, 70},  // 806 x 628: the Next button stays on screen
      {"bsSingle", 800, 600, 109, 70},
      {"bsSizeable", 800, 600, 108, 69},  // 808 x 630
      {"bsToolWindow", 500, 300, 259, 222},  // 506 x 324
      {"bsNone", 800, 600, 112, 84},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string key = std::to_string(n++);
    const std::string name = "p" + key;
    Load(key, name, Design(name.c_str(), c.client_width, c.client_height, c.border));
    dialogs_->CentreNextDialog = true;
    Show(key);
    EXPECT_EQ(Position(key), (std::pair<std::int64_t, std::int64_t>{c.left, c.top})) << c.border;
    const auto& f = dialogs_->FindDialog(key)->Form();
    EXPECT_LE(f.integer("Left") + f.integer("Width"), 1024) << c.border;
    EXPECT_LE(f.integer("Top") + f.integer("Height"), 768) << c.border;
  }
}

TEST_F(DialogDisplayTest, OnlyOneDialogIsVisibleAndANonModalOneStaysCurrent) {
  TPoolTemplate& a = Load("0", "a", Design("a", 400, 300));
  TPoolTemplate& b = Load("1", "b", Design("b", 400, 300));
  const std::intptr_t handle = Show("0", false);
  EXPECT_EQ(handle, a.Handle());
  EXPECT_EQ(dialogs_->GetCurrentDialogKey(), "0");
  EXPECT_EQ(context_.WizardWindowHandle, a.Handle());
  EXPECT_TRUE(a.WindowVisible());
  Show("1");
  EXPECT_FALSE(a.WindowVisible());
  EXPECT_TRUE(a.ClosingAllowed);
  EXPECT_TRUE(b.WindowVisible());
  EXPECT_EQ(dialogs_->GetCurrentDialogKey(), "");
  dialogs_->HideDialog(context_, "temp");
  EXPECT_FALSE(b.WindowVisible());
  EXPECT_EQ(context_.WizardWindowHandle, 0);
}

TEST_F(DialogDisplayTest, SilentDisplayAnswersNextWithoutAWindow) {
  TPoolTemplate& a = Load("0", "a", Design("a", 400, 300));
  engine::SetSilentMode(true);
  engine::SetScriptVariable("VOSK_IsCancelled", "TRUE", "test");
  std::string custom = "old";
  EXPECT_EQ(dialogs_->ShowDialog(context_, "0", custom, true, false), engine::kDialogNext);
  EXPECT_EQ(custom, "");
  EXPECT_FALSE(a.WindowVisible());
  EXPECT_TRUE(screen_->ShowLog().empty());
  EXPECT_EQ(Get("VOSK_IsCancelled"), "FALSE");
}

TEST_F(DialogDisplayTest, AScreenWithoutAUserAnswersNext) {
  Load("0", "a", Design("a", 400, 300));
  screen_->SetStep(nullptr);
  std::string custom;
  EXPECT_EQ(dialogs_->ShowDialog(context_, "0", custom, true, false), engine::kDialogNext);
}

TEST_F(DialogDisplayTest, AWizardInTheTrayWaitsUntilRestored) {
  TPoolTemplate& a = Load("0", "a", Design("a", 400, 300));
  dialogs_->BindDialog(context_, "0");
  dialogs_->HiddenToTray = true;
  steps_.push_back([&] {
    EXPECT_FALSE(a.WindowVisible());
    EXPECT_EQ(dialogs_->PendingDialogForm, &a);
    C(a, "Next1").fire("OnClick");
  });
  std::string custom;
  EXPECT_EQ(dialogs_->ShowDialog(context_, "0", custom, true, false), engine::kDialogNext);
}

}  // namespace
}  // namespace setup
