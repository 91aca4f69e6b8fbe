#include "setup/dialogs/progress_display.h"

#include <gtest/gtest.h>

#include "engine/system/progress_relay.h"
#include "engine/system/system_helpers.h"
#include "platform/machine/profile.h"
#include "platform/ui/forms/control_classes.h"
#include "platform/ui/taskbar_list.h"
#include "setup/dialogs/wizard_test_support.h"

namespace setup {
namespace {

namespace ui = platform::ui;

constexpr char kDesign[] =
    "object Progress: TForm\n  Hint = 'Progress'\n"
    "  object Bar: TProgressBar\n    Tag = 1\n  end\n"
    "  object Live: TProgressBar\n    Tag = 100\n    Hint = 'PERCENT'\n  end\n"
    "  object Meter: TGauge\n    Tag = 1\n  end\n"
    "  object Status: TStaticText\n    Tag = 1\n    Caption = 'designed'\n  end\n"
    "  object Title: TLabel\n    Caption = 'Installing $TITLE$'\n  end\n"
    "  object Next1: TButton\n    Tag = 1\n  end\n"
    "end\n";

// The context's dialog engine is the fixture's WizardDialogs for the progress display.
struct ForwardProgress : engine::DialogList {
  WizardDialogs* dialogs = nullptr;
  void ShowProgress(engine::EngineContext& context, const engine::ProgressValues& v) override {
    dialogs->ShowProgress(context, v);
  }
};

class ProgressDisplayTest : public testing::WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    auto forward = std::make_unique<ForwardProgress>();
    forward->dialogs = dialogs_.get();
    context_.SetDialogs(std::move(forward));
    recorder_ = new ui::RecordingTaskbarList;
    ui::setTaskbarList(std::unique_ptr<ui::TaskbarList>(recorder_));
    form_ = &Load("0", "progress", kDesign);
    steps_.push_back([] {});
    dialogs_->BindDialog(context_, "0");
    std::string custom;
    dialogs_->ShowDialog(context_, "0", custom, false, false);  // stays on screen: the current dialog
  }
  void TearDown() override {
    ui::setTaskbarList(nullptr);
    WizardTest::TearDown();
  }
  platform::ui::forms::Component& Bar() { return C(*form_, "Bar"); }
  void Relay(const char* text, std::int64_t position, std::int64_t max, std::int64_t min) {
    engine::SetThreadProgress(text, position, max, min);
    context_.ProgressRelayActive = true;
    dialogs_->Host().Run(*form_, "Timer1Timer", *form_->ProgressTimer);
  }

  TPoolTemplate* form_ = nullptr;
  ui::RecordingTaskbarList* recorder_ = nullptr;
};

TEST_F(ProgressDisplayTest, TheTimerShowsTheRelayOnBarsGaugesAndTexts) {
  Set("PERCENT", "30");
  Set("TITLE", "Acme");
  Relay("Copying files", 40, 200, 10);
  EXPECT_EQ(Bar().integer("Max"), 200);
  EXPECT_EQ(Bar().integer("Min"), 10);
  EXPECT_EQ(Bar().integer("Position"), 40);
  EXPECT_EQ(C(*form_, "Meter").integer("Progress"), 40);
  EXPECT_EQ(C(*form_, "Status").text("Caption"), "Copying files");
  EXPECT_EQ(C(*form_, "Live").integer("Position"), 30);
  EXPECT_EQ(C(*form_, "Title").text("Caption"), "Installing Acme");
  EXPECT_TRUE(C(*form_, "Title").has_handler("OnClick"));

  // A byte count beyond 2^31-1: the bar and the gauge count in KiB.
  Relay("$IGNORE$", 2500000000, 5000000000, 0);
  EXPECT_EQ(Bar().integer("Max"), 4882812);
  EXPECT_EQ(Bar().integer("Position"), 2441406);
  EXPECT_EQ(C(*form_, "Meter").integer("MaxValue"), 4882812);
  EXPECT_EQ(C(*form_, "Status").text("Caption"), "Copying files");

  // A live bar whose variable is no number fills up.
  Set("PERCENT", "lots");
  Relay("$IGNORE$", -1, 0, 0);
  EXPECT_EQ(C(*form_, "Live").integer("Position"), 100);
}

TEST_F(ProgressDisplayTest, WithoutARelayTheTimerOnlyPassesTheCancelOn) {
  Set("VOSK_IsCancelled", "TRUE");
  engine::SetThreadProgress("Copying", 40, 100, 0);
  context_.ProgressRelayActive = false;
  const std::int64_t shown = Bar().integer("Position");
  dialogs_->Host().Run(*form_, "Timer1Timer", *form_->ProgressTimer);
  EXPECT_EQ(Bar().integer("Position"), shown);
  EXPECT_EQ(Get("VOSK_thCancelled"), "");
  Relay("$IGNORE$", -1, 0, 0);
  EXPECT_EQ(Get("VOSK_thCancelled"), "TRUE");
  EXPECT_TRUE(form_->ProgressTimer->boolean("Enabled"));  // enabled again after the refresh
}

TEST_F(ProgressDisplayTest, MarqueeAndTheTaskbarButton) {
  const std::intptr_t w = context_.WizardWindowHandle;
  ASSERT_NE(w, 0);
  Relay("Working", 25, 100, 0);
  EXPECT_EQ(recorder_->button(w).state, ui::kTaskbarNormal);
  EXPECT_EQ(recorder_->button(w).completed, 25u);
  EXPECT_EQ(recorder_->button(w).total, 100u);

  Set("PROGRESSMODE", "MARQUEE");
  Relay("Working", 30, 100, 0);
  EXPECT_EQ(Bar().text("Style"), "pbstMarquee");
  EXPECT_EQ(Bar().integer("MarqueeInterval"), 100);
  EXPECT_EQ(recorder_->button(w).state, ui::kTaskbarIndeterminate);

  Set("PROGRESSMODE", "");
  Set("CUSTOM_TASKBAR_PROGRESS_ENABLED", "true");
  Set("CUSTOM_TASKBAR_PROGRESS_PERCENT", "7");
  Set("CUSTOM_TASKBAR_PROGRESS_MAX", "9");
  Relay("Working", 60, 100, 0);
  EXPECT_EQ(Bar().text("Style"), "pbstNormal");
  EXPECT_EQ(Bar().integer("Position"), 60);
  EXPECT_EQ(recorder_->button(w).state, ui::kTaskbarNormal);
  EXPECT_EQ(recorder_->button(w).completed, 7u);
  EXPECT_EQ(recorder_->button(w).total, 9u);

  // A modal box puts the button into the error state and back.
  engine::SetTaskbarProgressState(true, true, false);
  EXPECT_EQ(recorder_->button(w).state, ui::kTaskbarError);
  engine::SetTaskbarProgressState(false, false, false);
  EXPECT_EQ(recorder_->button(w).state, ui::kTaskbarNormal);
}

TEST_F(ProgressDisplayTest, BeforeWindows7NoTaskbarAndBeforeXpACountingMarquee) {
  platform::machine::Profile xp = platform::machine::currentProfile();
  xp.os.major = 5;
  xp.os.minor = 0;  // Windows 2000: before XP
  platform::machine::setCurrentProfile(xp);
  Relay("Working", 5, 100, 0);
  Set("PROGRESSMODE", "MARQUEE");
  for (int i = 0; i < 20; ++i) Relay("$IGNORE$", -1, 0, 0);
  EXPECT_EQ(Bar().integer("Position"), 7);  // one step per ten refreshes
  EXPECT_NE(Bar().text("Style"), "pbstMarquee");
  EXPECT_TRUE(recorder_->calls().empty());
}

TEST(SystemTests, VersionsAndGlassFromTheProfile) {
  platform::machine::TestMachine machine;
  struct Case {
    int major, minor;
    bool themes, composition, glass_enabled;
    bool pre_vista, xp, seven, glass, glass_ignoring;
  };
  const Case cases[] = {
      {5, 0, true, false, true, true, false, false, false, false},   // 2000
      {5, 1, true, false, true, true, true, false, false, false},    // XP
      {6, 0, true, true, true, false, true, false, true, true},      // Vista with composition
      {6, 1, true, false, true, false, true, true, false, true},     // 7 without composition
      {6, 1, false, false, true, false, true, true, false, false},   // 7, classic theme
      {6, 1, true, true, false, false, true, true, false, false},    // the form's frame is off
  };
  const auto& form_class = *platform::ui::forms::ClassRegistry::standard().find("TForm");
  for (const Case& c : cases) {
    platform::machine::Profile p = platform::machine::currentProfile();
    p.os.major = c.major;
    p.os.minor = c.minor;
    p.themes = c.themes;
    p.composition = c.composition;
    platform::machine::setCurrentProfile(p);
    auto form = platform::ui::forms::create_component(form_class, "F", nullptr, nullptr);
    form->set_boolean("GlassFrame.Enabled", c.glass_enabled);
    const std::string what = std::to_string(c.major) + "." + std::to_string(c.minor);
    EXPECT_EQ(engine::IsPreVistaWindows(), c.pre_vista) << what;
    EXPECT_EQ(engine::IsWindowsXPOrLater(), c.xp) << what;
    EXPECT_EQ(engine::IsWindows7OrLater(), c.seven) << what;
    EXPECT_EQ(IsGlassAvailable(*form, false), c.glass) << what;
    EXPECT_EQ(IsGlassAvailable(*form, true), c.glass_ignoring) << what;
  }
}

}  // namespace
}  // namespace setup
