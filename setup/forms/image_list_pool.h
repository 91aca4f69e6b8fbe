// The wizard's hidden main form `TImageListPool`: a form that is never shown and holds the components the
// engine shares: the feature tree's image list and context menu, the taskbar overlay image, the nine watchdog
// timers of the workers and the two Windows 7 taskbar timers. One exists per run, created by the dialog engine's
// initialisation and freed by FreeDialogs; everything here runs on the main thread.
//
// Components in design order: ImageList, Popup (InstallComponentOnly1, InstallComponentwithSubComponents1, N1,
// Entirefeaturewillbeunavailable1), thzTimer, thyTimer, thxTimer, traxTimer, tdemTimer, traTimer, tfafTimer,
// plugTimer, ImageList7, Win7Timer, TimerWin7, spoolTimer, Tray (the notification-area icon), TaskScheduler,
// TrayEx (the drawn-balloon icon, never activated). The run's one task-scheduler component (Active, AutoRefresh
// false, Duplicate tdError) is the form's: `TaskScheduler()`, reached by the scheduled-task statements through
// `ImageListPool()`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "actions/services/task_scheduler.h"
#include "engine/system/worker_protocol.h"
#include "platform/ui/forms/component.h"
#include "platform/ui/forms/timer_service.h"
#include "setup/dialogs/dialog_engine.h"
#include "setup/dialogs/feature_tree.h"
#include "setup/controls/sx_tray_icon.h"
#include "setup/controls/tray_icon.h"

namespace engine {
class EngineContext;
}

namespace setup {

class WizardDialogs;

class TImageListPool : public HiddenForm, public engine::WatchdogTimers {
 public:
  // The timers run on `dispatcher`. `dialogs` gives the wizard window and the screen.
  TImageListPool(WizardDialogs& dialogs, engine::EngineContext& context, platform::ui::Dispatcher& dispatcher);
  ~TImageListPool() override;

  platform::ui::forms::Component& Form() { return *form_; }
  platform::ui::forms::Component* FindComponent(std::string_view name) const { return form_->find_component(name); }
  // The task-scheduler component of the design (its properties on the form's `TaskScheduler` component).
  actions::TTaskScheduler& TaskScheduler() { return task_scheduler_; }
  // Adds a component of a registered class to the form (after the others).
  platform::ui::forms::Component& AddComponent(std::string_view class_name, std::string name);

  // Captions of the three menu commands from language messages 113 to 115 (the design's when none is loaded).
  void FormCreate();
  // What the menu commands do on the node the feature tree opened the menu on; set by the feature binding.
  std::function<void(FeatureCommand)> FeatureCommandHandler;
  void InstallComponentOnly1Click() { RunFeatureCommand(FeatureCommand::InstallOnly); }
  void InstallComponentwithSubComponents1Click() { RunFeatureCommand(FeatureCommand::InstallEntire); }
  void DoNotInstallComponentorSubComponents1Click() { RunFeatureCommand(FeatureCommand::DoNotInstall); }

  // The wizard window back from the notification area or to the front; `restore` also brings it out of the
  // minimised state (always when it comes back from the notification area).
  void RestoreWizardWindow(bool restore = false);
  // The wizard window hidden into the notification area, and back ("System Tray").
  void HideWizardToTray();
  void RestoreWizardFromTray() { RestoreWizardWindow(true); }

  // The notification-area icon: its click and double click bring the wizard back.
  controls::TTrayIcon& Tray() { return *tray_; }
  // The balloon component, never activated: on systems whose shell has no balloon it draws its own.
  controls::TSxTrayIcon& TrayEx() { return *tray_ex_; }
  // InfoText, InfoTitle, InfoTimeout (ms) and InfoFlags (niifError 0 .. niifWarning 3) set, then ShowBalloon.
  void TrayExBalloon(const std::string& title, const std::string& text, int timeout_ms, int info_flags);
  // Win7Timer with a new interval, enabled.
  void StartWin7Timer(std::uint32_t interval_ms);
  void ShowPendingDialog();
  void TrayClick() { RestoreWizardWindow(); }
  void TrayDblClick() { RestoreWizardWindow(); }

  // Windows 7 taskbar timers.
  void Win7TimerTimer();
  void TimerWin7Timer();
  // HiddenForm: a dialog was shown; on Windows 7 or later TimerWin7 re-applies the taskbar state 314 ms later.
  void DialogShown() override;
  bool TrayVisible() const override { return tray_->boolean("Visible"); }

  // engine::WatchdogTimers over the form's watchdog components.
  void Arm(std::string_view timer, engine::WatchedWorker watched) override;
  void Disarm(std::string_view timer) override;
  bool Armed(std::string_view timer) const override;
  void SetInterval(std::string_view timer, std::uint32_t ms) override;
  std::uint32_t Interval(std::string_view timer) const override;

 private:
  platform::ui::forms::Component& Add(std::string_view class_name, std::string name,
                                      platform::ui::forms::Component* parent = nullptr);
  platform::ui::forms::Timer& AddTimer(std::string name, std::uint32_t interval, std::function<void()> tick);
  platform::ui::forms::Timer& Watchdog(std::string_view name) const;
  void WatchdogTimerTimer(const std::string& name);
  void RunFeatureCommand(FeatureCommand command);

  WizardDialogs& dialogs_;
  engine::EngineContext& context_;
  platform::ui::forms::DispatcherTimerService timers_;
  std::unique_ptr<platform::ui::forms::Component> form_;
  controls::TTrayIcon* tray_ = nullptr;
  controls::TSxTrayIcon* tray_ex_ = nullptr;
  std::map<std::string, engine::WatchedWorker, std::less<>> watched_;
  actions::TTaskScheduler task_scheduler_;
};

// The run's one hidden form while it lives (from the dialog engine's initialisation to FreeDialogs), else nullptr.
TImageListPool* ImageListPool();

// The factory the wizard installs as DialogServices::create_hidden_form; the form also becomes the context's
// watchdog timers while it lives.
// `dialogs` is filled once the WizardDialogs exist (the factory is part of their services).
std::function<std::unique_ptr<HiddenForm>()> HiddenFormFactory(std::shared_ptr<WizardDialogs*> dialogs,
                                                                engine::EngineContext& context);

}  // namespace setup
