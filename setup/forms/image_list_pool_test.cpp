#include "setup/forms/image_list_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/system/system_helpers.h"
#include "engine/testing/script_fixture.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/notification_area.h"
#include "platform/machine/profile.h"
#include "platform/ui/taskbar_geometry.h"
#include "platform/ui/taskbar_list.h"
#include "setup/dialogs/wizard_test_support.h"

namespace setup {
namespace {

using namespace std::chrono_literals;
namespace ui = platform::ui;

constexpr char kPage[] = "object Page: TForm\n  object Next1: TButton\n    Tag = 1\n  end\nend\n";

class ImageListPoolTest : public testing::WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    installed_ = std::make_shared<WizardDialogs*>(dialogs_.get());
    hidden_ = HiddenFormFactory(installed_, context_)();
    pool_ = dynamic_cast<TImageListPool*>(hidden_.get());
    ASSERT_NE(pool_, nullptr);
  }
  void TearDown() override {
    hidden_.reset();
    WizardTest::TearDown();
  }
  std::shared_ptr<WizardDialogs*> installed_;
  std::unique_ptr<HiddenForm> hidden_;
  TImageListPool* pool_ = nullptr;
};

TEST_F(ImageListPoolTest, TheRunsTaskSchedulerIsTheFormsComponent) {
  EXPECT_EQ(ImageListPool(), pool_);
  const auto* design = pool_->FindComponent("TaskScheduler");
  ASSERT_NE(design, nullptr);
  EXPECT_TRUE(design->is("TTaskScheduler"));
  EXPECT_FALSE(design->boolean("Active"));
  EXPECT_FALSE(design->boolean("AutoRefresh"));
  EXPECT_EQ(design->text("Duplicate"), "tdError");
  EXPECT_FALSE(pool_->TaskScheduler().Active());
  EXPECT_EQ(pool_->TaskScheduler().Duplicate, actions::TTaskDuplicate::tdError);
  hidden_.reset();
  EXPECT_EQ(ImageListPool(), nullptr);
}

TEST_F(ImageListPoolTest, ComponentsInDesignOrderAllTimersOff) {
  std::vector<std::string> names;
  for (auto* c : pool_->Form().components()) names.push_back(c->name());
  EXPECT_EQ(names, (std::vector<std::string>{"ImageList", "Popup", "InstallComponentOnly1",
                                             "InstallComponentwithSubComponents1", "N1",
                                             "Entirefeaturewillbeunavailable1", "thzTimer", "thyTimer", "thxTimer",
                                             "traxTimer", "tdemTimer", "traTimer", "tfafTimer", "plugTimer",
                                             "ImageList7", "Win7Timer", "TimerWin7", "spoolTimer", "Tray", "TaskScheduler",
                                             "TrayEx"}));
  for (auto* c : pool_->Form().components()) {
    if (c->is("TTimer")) {
      EXPECT_FALSE(c->boolean("Enabled")) << c->name();
    }
  }
  for (auto name : engine::kWatchdogTimerNames) EXPECT_EQ(pool_->Interval(name), 5000u) << name;
  EXPECT_EQ(pool_->FindComponent("TimerWin7")->integer("Interval"), 314);
  // No language file: the design's captions.
  EXPECT_EQ(pool_->FindComponent("InstallComponentOnly1")->text("Caption"), "Will be &installed on local hard drive");
  EXPECT_EQ(pool_->FindComponent("Entirefeaturewillbeunavailable1")->integer("ImageIndex"), 2);
  EXPECT_EQ(pool_->FindComponent("Popup")->text("Images"), "ImageList");
  std::vector<FeatureCommand> commands;
  pool_->FeatureCommandHandler = [&](FeatureCommand c) { commands.push_back(c); };
  pool_->FindComponent("Entirefeaturewillbeunavailable1")->fire("OnClick");
  EXPECT_EQ(commands, (std::vector<FeatureCommand>{FeatureCommand::DoNotInstall}));
}

TEST_F(ImageListPoolTest, ItsWatchdogEndsAPluginThatStoppedReporting) {
  ASSERT_EQ(&context_.watchdogs(), &context_.watchdogs());
  context_.watchdogs().SetInterval("plugTimer", 100);
  EXPECT_EQ(pool_->Interval("plugTimer"), 100u);  // the context's watchdogs are the form's
  engine::SetScriptVariable("VOSK_IsCancelled", "TRUE", "test");
  engine::testing::ScriptFixture script({engine::testing::Line{"Comment", {}}});
  const engine::ScriptLists lists = script.lists();
  engine::ScriptRun run(context_, lists);
  auto release = std::make_shared<std::atomic<bool>>(false);
  bool host_killed = false;
  {
    engine::WorkerWait wait(context_, engine::kScriptThreadKind);
    wait.SetOnKill([&] { host_killed = true; });
    wait.Start([release](ui::WorkerContext&) {
      while (!*release) std::this_thread::sleep_for(2ms);
    });
    wait.Wait();
    EXPECT_TRUE(wait.Killed());
    EXPECT_FALSE(pool_->Armed("plugTimer"));
    EXPECT_TRUE(wait.RecordCancel(run));
  }
  *release = true;
  EXPECT_TRUE(host_killed);
  ASSERT_EQ(boxes_->shown().size(), 1u);
  EXPECT_EQ(boxes_->shown()[0].text, "Setup cancelled");
  hidden_.reset();  // the context goes back to watchdogs of its own
  EXPECT_EQ(context_.watchdogs().Interval("plugTimer"), 5000u);
}

TEST_F(ImageListPoolTest, TheTrayClickShowsTheDialogAskedForMeanwhile) {
  TPoolTemplate& first = Load("0", "first", kPage);
  TPoolTemplate& second = Load("1", "second", kPage);
  (void)first;
  dialogs_->HiddenToTray = true;
  dialogs_->PendingDialogForm = &second;
  pool_->TrayClick();
  EXPECT_FALSE(dialogs_->HiddenToTray);
  EXPECT_EQ(dialogs_->PendingDialogForm, nullptr);
  EXPECT_EQ(context_.WizardWindowHandle, second.Handle());
  EXPECT_EQ(screen_->ShowLog().back(), second.Form().hint());
  EXPECT_EQ(screen_->FrontLog(), (std::vector<std::string>{std::to_string(second.Handle()) + " restored"}));
  pool_->TrayDblClick();  // not hidden: only to the front
  EXPECT_EQ(screen_->FrontLog().back(), std::to_string(second.Handle()));
}

TEST_F(ImageListPoolTest, SystemTrayHidesTheWizardAndAClickOnTheIconBringsItBack) {
  auto* area = new ui::RecordingNotificationArea;
  ui::setNotificationArea(std::unique_ptr<ui::NotificationArea>(area));
  TPoolTemplate& page = Load("0", "first", kPage);
  context_.WizardWindowHandle = page.Handle();
  engine::WizardTray& tray = context_.wizard_tray();
  tray.SetTrayHint("Tessaly");
  tray.SetTrayVisible(true);
  tray.HideWizardToTray();
  EXPECT_TRUE(dialogs_->HiddenToTray);
  controls::TTrayIcon& icon = pool_->Tray();
  const ui::NotifyIconData* shown = area->icon(icon.Window(), icon.NotifyData().uID);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->tip(), "Tessaly");

  ASSERT_TRUE(area->inject(icon.Window(), icon.NotifyData().uID, ui::WM_LBUTTONDOWN));
  ASSERT_TRUE(area->inject(icon.Window(), icon.NotifyData().uID, ui::WM_LBUTTONUP));
  EXPECT_FALSE(dialogs_->HiddenToTray);
  EXPECT_EQ(screen_->FrontLog(), (std::vector<std::string>{std::to_string(page.Handle()) + " restored"}));

  // The balloon goes through the icon; the Windows 7 timer runs for its time-out.
  tray.SetTrayBalloon("Setup", "Done", 1, 12000);
  EXPECT_TRUE(tray.ShowTrayBalloon());
  EXPECT_EQ(area->calls().back().data.uTimeout, 12000u);
  tray.StartWin7Timer(static_cast<std::uint32_t>(tray.TrayBalloonTimeout()));
  EXPECT_TRUE(pool_->FindComponent("Win7Timer")->boolean("Enabled"));
  EXPECT_EQ(pool_->FindComponent("Win7Timer")->integer("Interval"), 12000);

  hidden_.reset();  // the form's icon leaves the notification area with it
  EXPECT_EQ(area->iconCount(), 0u);
  EXPECT_NO_THROW(context_.wizard_tray().SetTrayVisible(true));  // no form: no icon
  EXPECT_EQ(area->iconCount(), 0u);
  ui::setNotificationArea(nullptr);
}

// Windows 98 has no balloon of its own: "MessageBalloon" goes to TrayEx, which draws one at the bottom right of
// the work area (its icon is never shown, so there is nothing to point at).
TEST_F(ImageListPoolTest, TrayExDrawsTheBalloonOnWindows98WithoutShowingItsIcon) {
  auto profile = platform::machine::currentProfile();
  profile.os.platformId = 1;
  profile.os.major = 4;
  profile.os.minor = 10;
  platform::machine::setCurrentProfile(profile);
  ui::setTaskbarGeometry(std::make_unique<ui::FixedTaskbarGeometry>(ui::FixedTaskbarGeometry::ProfileDesktop()));
  controls::HeadlessBalloonScreen screen;
  controls::TSxBalloonManager::Instance().SetScreen(&screen);
  context_.wizard_tray().ShowTrayExBalloon("Setup", "The files were copied.", 30000, controls::niifInfo);
  EXPECT_FALSE(pool_->TrayEx().Active());
  EXPECT_EQ(pool_->TrayEx().integer("InfoTimeout"), 30000);
  ASSERT_EQ(screen.lines().size(), 1u);
  EXPECT_EQ(screen.lines()[0].rfind("show -1 ", 0), 0u) << screen.lines()[0];
  EXPECT_NE(screen.lines()[0].find("tail=none title=\"Setup\" text=\"The files were copied.\" icon=IDB_BALLOON_INFO"),
            std::string::npos)
      << screen.lines()[0];
  const controls::BalloonLayout& l = controls::TSxBalloonManager::Instance().Current()->Layout();
  EXPECT_EQ(l.bounds.right, static_cast<int>(profile.screenWidth));
  EXPECT_EQ(l.bounds.bottom, static_cast<int>(profile.screenHeight));
  controls::TSxBalloonManager::Instance().SetScreen(nullptr);
  ui::setTaskbarGeometry(nullptr);
}

TEST_F(ImageListPoolTest, TheWindows7TimerMovesTheTaskbarStateToANewWindow) {
  auto* recorder = new ui::RecordingTaskbarList;
  ui::setTaskbarList(std::unique_ptr<ui::TaskbarList>(recorder));
  engine::ResetTaskbarState();
  context_.WizardWindowHandle = 77;
  engine::SetTaskbarProgressState(true, true, false);
  engine::SetTaskbarOverlay(true, false);
  EXPECT_EQ(recorder->button(77).state, ui::kTaskbarError);
  context_.WizardWindowHandle = 88;
  pool_->DialogShown();
  auto* timer = pool_->FindComponent("TimerWin7");
  for (int i = 0; i < 100 && timer->boolean("Enabled"); ++i) context_.ui_dispatcher().processOne(50ms);
  EXPECT_FALSE(timer->boolean("Enabled"));
  EXPECT_EQ(recorder->button(88).state, ui::kTaskbarError);
  EXPECT_TRUE(recorder->button(88).overlay);
  // Win7Timer ends a paused state (a balloon notice's).
  pool_->Win7TimerTimer();
  EXPECT_EQ(recorder->button(88).state, ui::kTaskbarNormal);
  engine::ResetTaskbarState();
  ui::setTaskbarList(nullptr);
}

}  // namespace
}  // namespace setup
