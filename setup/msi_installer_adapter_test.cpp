#include "setup/msi_installer_adapter.h"

#include <gtest/gtest.h>

#include "engine/engine_context.h"
#include "engine/system/progress_relay.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/msi/msi_test_support.h"
#include "actions/msi/installer_messages.h"
#include "platform/msi/installer.h"
#include "platform/ui/dispatcher.h"

namespace setup {
namespace {

// Records what the progress display was asked to show.
struct ShownProgress : engine::DialogList {
  std::vector<std::string> texts;
  void ShowProgress(engine::EngineContext&, const engine::ProgressValues& v) override { texts.push_back(v.text); }
};

// The installer's boxes pause the taskbar progress (or show it in error) while they are up; after each one the
// progress is as it was before, the taskbar state and PROGRESSMODE alike.
TEST(MsiInstallerAdapter, TheTaskbarIsAsBeforeAfterTheInstallersBoxes) {
  platform::machine::TestMachine machine;  // Windows 7: the taskbar has progress states
  engine::ClearScriptVariables();
  engine::ResetTaskbarState();
  engine::SetScriptVariable("PROGRESSMODE", "MARQUEE", "test");
  actions::msi::MsiHandlerServices services;
  services.showBox = [](std::string_view, std::string_view, unsigned) {
    EXPECT_NE(engine::CurrentTaskbarProgressState(), engine::TaskbarProgressState::Indeterminate);
    return 1;
  };
  services.taskbar = [](bool modal, bool error, bool restore) { engine::SetTaskbarProgressState(modal, error, restore); };
  actions::msi::SetMsiHandlerServices(services);
  actions::msi::MsiHandler().silent = false;
  for (uint32_t kind : {platform::msi::kMessageFatalExit, platform::msi::kMessageWarning, platform::msi::kMessageUser,
                        platform::msi::kMessageOutOfDiskSpace}) {
    SCOPED_TRACE(kind);
    actions::msi::MsiExternalUIHandler(nullptr, kind, "text");
    EXPECT_EQ(engine::CurrentTaskbarProgressState(), engine::TaskbarProgressState::Indeterminate);
    EXPECT_EQ(engine::GetScriptVariable("PROGRESSMODE"), "MARQUEE");
    EXPECT_FALSE(engine::TaskbarModalInForce());
  }
  actions::msi::SetMsiHandlerServices({});
}

// While the Windows Installer runs, the wizard's loop serves the wait and the dialogs' timers (here: one refresh
// per wait step, as Timer1Timer makes it) show the installer's progress.
TEST(MsiInstallerAdapter, TheWizardShowsTheInstallersProgressWhileItRuns) {
  platform::machine::TestMachine machine;
  const auto out = platform::machine::testTempFolder() / "adapter-packages";
  const std::string package = platform::msi::testing::placeInMachine(
      platform::msi::testing::buildPackage("basic", out), "C:\\setup\\basic.msi");
  engine::ClearScriptVariables();
  engine::SetSilentMode(false);
  engine::SetScriptVariable("VOSK_IsCancelled", "FALSE", "test");
  platform::ui::Dispatcher dispatcher;
  engine::EngineContext context;
  context.SetDispatcher(&dispatcher);
  auto dialogs = std::make_unique<ShownProgress>();
  ShownProgress& shown = *dialogs;
  context.SetDialogs(std::move(dialogs));
  int steps = 0, active = 0;
  engine::EngineContext::UiPump pump;
  pump.wait = [&](const platform::ui::Worker* worker, bool silent) {
    ++steps;
    if (context.ProgressRelayActive) {
      ++active;
      engine::UpdateDialogProgress(context, engine::kRelayFromVariables, true, 0, 0, 0);
    }
    dispatcher.waitForWorkerStep(worker, silent);
  };
  context.SetUiPump(std::move(pump));

  engine::WindowsInstallerRun run;
  run.package_path = package;
  run.product_code = "{11111111-2222-3333-4444-555555555555}";
  run.install = true;
  run.install_location = "C:\\Program Files (x86)\\Demo";
  run.variables = "TITLE,Demo,ALLUSERS,TRUE";
  std::string error;
  auto installer = MakeMsiInstaller();
  EXPECT_EQ(installer->RunWindowsInstaller(context, run, error), 1) << error;
  EXPECT_GT(steps, 0);
  EXPECT_EQ(active, steps);  // the relay flag is up for the whole run
  EXPECT_FALSE(context.ProgressRelayActive);
  EXPECT_EQ(engine::GetScriptVariable("VOSK_thCancelled"), "FALSE");
  bool some_text = false;
  for (const auto& t : shown.texts) some_text = some_text || !t.empty();
  EXPECT_TRUE(some_text) << shown.texts.size() << " refreshes";
}

}  // namespace
}  // namespace setup
