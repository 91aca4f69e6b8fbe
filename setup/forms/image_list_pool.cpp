#include "setup/forms/image_list_pool.h"

#include <stdexcept>

#include "engine/engine_context.h"
#include "engine/system/system_helpers.h"
#include "platform/ui/forms/control_classes.h"
#include "setup/dialogs/dialog_display.h"

namespace setup {
namespace {

namespace forms = platform::ui::forms;

// The menu items in order: name, design caption (the English default of its language message), image.
struct MenuItem {
  const char* name;
  std::string_view caption;
  int image;
};
constexpr MenuItem kMenuItems[] = {
    {"InstallComponentOnly1", kFeatureMenuCaptions[0], 4},
    {"InstallComponentwithSubComponents1", kFeatureMenuCaptions[1], 5},
    {"N1", "-", -1},
    {"Entirefeaturewillbeunavailable1", kFeatureMenuCaptions[2], 2},
};

TImageListPool* g_pool = nullptr;

}  // namespace

TImageListPool* ImageListPool() { return g_pool; }

TImageListPool::TImageListPool(WizardDialogs& dialogs, engine::EngineContext& context,
                               platform::ui::Dispatcher& dispatcher)
    : dialogs_(dialogs), context_(context), timers_(dispatcher) {
  const forms::ClassRegistry& classes = forms::ClassRegistry::standard();
  form_ = forms::create_component(*classes.find("TForm"), "ImageListPool", nullptr, &timers_);
  forms::Component& images = Add("TImageList", "ImageList");
  images.set_integer("Width", 32);
  images.set_integer("Height", 16);
  forms::Component& popup = Add("TPopupMenu", "Popup");
  popup.set("Images", "ImageList");
  for (const MenuItem& item : kMenuItems) {
    forms::Component& c = Add("TMenuItem", item.name, &popup);
    c.set("Caption", item.caption);
    if (item.image >= 0) c.set_integer("ImageIndex", item.image);
  }
  FindComponent("InstallComponentOnly1")->set_handler("OnClick", [this](forms::Component&) { InstallComponentOnly1Click(); });
  FindComponent("InstallComponentwithSubComponents1")->set_handler(
      "OnClick", [this](forms::Component&) { InstallComponentwithSubComponents1Click(); });
  FindComponent("Entirefeaturewillbeunavailable1")->set_handler(
      "OnClick", [this](forms::Component&) { DoNotInstallComponentorSubComponents1Click(); });
  for (std::string_view name : engine::kWatchdogTimerNames) {
    if (name == "spoolTimer") continue;  // after the Windows 7 timers in the design
    std::string n(name);
    AddTimer(n, engine::kWatchdogInterval, [this, n] { WatchdogTimerTimer(n); });
  }
  forms::Component& overlay = Add("TImageList", "ImageList7");
  overlay.set_integer("Width", 32);
  overlay.set_integer("Height", 32);
  AddTimer("Win7Timer", 1000, [this] { Win7TimerTimer(); });
  AddTimer("TimerWin7", 314, [this] { TimerWin7Timer(); });
  AddTimer("spoolTimer", engine::kWatchdogInterval, [this] { WatchdogTimerTimer("spoolTimer"); });
  tray_ = &static_cast<controls::TTrayIcon&>(form_->adopt(
      std::make_unique<controls::TTrayIcon>("Tray", form_.get(), &timers_, context_.startup.base_name)));
  tray_->set_handler("OnClick", [this](forms::Component&) { TrayClick(); });
  tray_->set_handler("OnDblClick", [this](forms::Component&) { TrayDblClick(); });
  // Created inactive, without refresh, a duplicate name an error.
  task_scheduler_.AutoRefresh = false;
  task_scheduler_.Duplicate = actions::TTaskDuplicate::tdError;
  forms::Component& scheduler = Add("TTaskScheduler", "TaskScheduler");
  scheduler.set_boolean("Active", task_scheduler_.Active());
  scheduler.set_boolean("AutoRefresh", task_scheduler_.AutoRefresh);
  scheduler.set("Duplicate", "tdError");
  tray_ex_ = &static_cast<controls::TSxTrayIcon&>(
      form_->adopt(std::make_unique<controls::TSxTrayIcon>("TrayEx", form_.get())));
  FormCreate();
  g_pool = this;
}

TImageListPool::~TImageListPool() {
  if (g_pool == this) g_pool = nullptr;
  // Timers stop before the form goes; a worker still watched is no longer watched by this form.
  form_.reset();
}

forms::Component& TImageListPool::Add(std::string_view class_name, std::string name, forms::Component* parent) {
  const forms::ClassInfo* info = forms::ClassRegistry::standard().find(class_name);
  if (info == nullptr) throw std::invalid_argument("no component class " + std::string(class_name));
  forms::Component& c = form_->adopt(forms::create_component(*info, std::move(name), form_.get(), &timers_));
  if (parent) c.set_parent(parent);
  return c;
}

forms::Component& TImageListPool::AddComponent(std::string_view class_name, std::string name) {
  return Add(class_name, std::move(name));
}

forms::Timer& TImageListPool::AddTimer(std::string name, std::uint32_t interval, std::function<void()> tick) {
  auto& timer = static_cast<forms::Timer&>(Add("TTimer", std::move(name)));
  timer.set_boolean("Enabled", false);
  timer.set_integer("Interval", interval);
  timer.set_handler("OnTimer", [tick = std::move(tick)](forms::Component&) { tick(); });
  return timer;
}

void TImageListPool::FormCreate() {
  for (const MenuItem& item : kMenuItems) {
    if (item.image < 0) continue;
    FindComponent(item.name)->set("Caption", context_.language().Message(item.caption));
  }
}

void TImageListPool::RunFeatureCommand(FeatureCommand command) {
  if (FeatureCommandHandler) FeatureCommandHandler(command);
}

void TImageListPool::ShowPendingDialog() {
  TPoolTemplate* form = dialogs_.PendingDialogForm;
  if (form == nullptr) return;
  DialogScreen& screen = dialogs_.Screen();
  screen.ShowForm(*form);
  screen.SetFocus(*form, form->Form());
  screen.PumpAll();
  context_.WizardWindowHandle = form->Handle();
  dialogs_.PendingDialogForm = nullptr;
}

void TImageListPool::RestoreWizardWindow(bool restore) {
  const bool from_tray = dialogs_.HiddenToTray;
  if (from_tray) {
    // The dialog the script showed meanwhile comes up now.
    dialogs_.HiddenToTray = false;
    ShowPendingDialog();
  }
  if (context_.WizardWindowHandle != 0)
    dialogs_.Screen().BringToFront(context_.WizardWindowHandle, from_tray || restore);
}

void TImageListPool::HideWizardToTray() {
  if (context_.WizardWindowHandle != 0) dialogs_.Screen().HideWindow(context_.WizardWindowHandle);
  dialogs_.HiddenToTray = true;
}

void TImageListPool::TrayExBalloon(const std::string& title, const std::string& text, int timeout_ms,
                                   int info_flags) {
  tray_ex_->set("InfoText", text);
  tray_ex_->set("InfoTitle", title);
  tray_ex_->set_integer("InfoTimeout", timeout_ms);
  tray_ex_->SetInfoFlags(info_flags >= 0 && info_flags <= 4 ? static_cast<controls::TSxTrayIconInfoFlags>(info_flags)
                                                         : controls::niifNone);
  tray_ex_->ShowBalloon();
}

void TImageListPool::StartWin7Timer(std::uint32_t interval_ms) {
  forms::Timer& timer = Watchdog("Win7Timer");
  timer.set_integer("Interval", interval_ms);
  timer.set_boolean("Enabled", true);
}

void TImageListPool::Win7TimerTimer() {
  Watchdog("Win7Timer").set_boolean("Enabled", false);
  engine::SetTaskbarProgressState(false, false, false);
}

void TImageListPool::TimerWin7Timer() {
  forms::Timer& timer = Watchdog("TimerWin7");
  timer.set_boolean("Enabled", false);
  try {
    engine::InitTaskbarList();
    if (engine::TaskbarOverlayShown()) engine::SetTaskbarOverlay(false, true);
    if (engine::TaskbarModalInForce()) engine::SetTaskbarProgressState(false, false, true);
  } catch (const std::exception&) {
    timer.set_boolean("Enabled", true);  // tried again 314 ms later
  }
}

void TImageListPool::DialogShown() {
  if (engine::IsWindows7OrLater()) Watchdog("TimerWin7").set_boolean("Enabled", true);
}

forms::Timer& TImageListPool::Watchdog(std::string_view name) const {
  forms::Component* c = form_->find_component(name);
  if (c == nullptr || !c->is("TTimer")) throw std::invalid_argument("no timer named " + std::string(name));
  return static_cast<forms::Timer&>(*c);
}

void TImageListPool::WatchdogTimerTimer(const std::string& name) {
  forms::Timer& timer = Watchdog(name);
  timer.set_boolean("Enabled", false);
  auto it = watched_.find(name);
  if (it == watched_.end()) return;
  // The rule is the worker kind's (liveness, or the program rule of traTimer and traxTimer).
  const engine::WatchedWorker watched = it->second;
  if (engine::WatchdogTick(watched)) {
    timer.set_boolean("Enabled", true);
    return;
  }
  watched_.erase(name);
}

void TImageListPool::Arm(std::string_view timer, engine::WatchedWorker watched) {
  forms::Timer& t = Watchdog(timer);
  watched_[std::string(timer)] = std::move(watched);
  t.set_boolean("Enabled", true);  // an enabled timer keeps its period
}

void TImageListPool::Disarm(std::string_view timer) {
  Watchdog(timer).set_boolean("Enabled", false);
  watched_.erase(std::string(timer));
}

bool TImageListPool::Armed(std::string_view timer) const { return Watchdog(timer).boolean("Enabled"); }

void TImageListPool::SetInterval(std::string_view timer, std::uint32_t ms) { Watchdog(timer).set_integer("Interval", ms); }

std::uint32_t TImageListPool::Interval(std::string_view timer) const {
  return static_cast<std::uint32_t>(Watchdog(timer).integer("Interval"));
}

namespace {

// The context's watchdogs while the form lives.
class PoolWatchdogs : public engine::WatchdogTimers {
 public:
  explicit PoolWatchdogs(TImageListPool& pool) : pool_(pool) {}
  void Arm(std::string_view t, engine::WatchedWorker w) override { pool_.Arm(t, std::move(w)); }
  void Disarm(std::string_view t) override { pool_.Disarm(t); }
  bool Armed(std::string_view t) const override { return pool_.Armed(t); }
  void SetInterval(std::string_view t, std::uint32_t ms) override { pool_.SetInterval(t, ms); }
  std::uint32_t Interval(std::string_view t) const override { return pool_.Interval(t); }

 private:
  TImageListPool& pool_;
};

// The context's tray while the form lives.
class PoolTray : public engine::WizardTray {
 public:
  explicit PoolTray(TImageListPool& pool) : pool_(pool) {}
  void SetTrayVisible(bool visible) override { pool_.Tray().SetVisible(visible); }
  void SetTrayHint(const std::string& hint) override { pool_.Tray().SetHint(hint); }
  void SetTrayBalloon(const std::string& title, const std::string& text, int flags, int timeout_ms) override {
    controls::TTrayIcon& tray = pool_.Tray();
    tray.SetBalloonHint(text);
    tray.SetBalloonTitle(title);
    tray.SetBalloonFlags(static_cast<controls::TBalloonFlags>(flags));
    tray.SetBalloonTimeout(timeout_ms);
  }
  int TrayBalloonTimeout() const override { return pool_.Tray().BalloonTimeout(); }
  bool ShowTrayBalloon() override { return pool_.Tray().ShowBalloon(); }
  void ShowTrayExBalloon(const std::string& title, const std::string& text, int timeout_ms, int flags) override {
    pool_.TrayExBalloon(title, text, timeout_ms, flags);
  }
  void StartWin7Timer(std::uint32_t interval_ms) override { pool_.StartWin7Timer(interval_ms); }
  void HideWizardToTray() override { pool_.HideWizardToTray(); }
  void RestoreWizardFromTray() override { pool_.RestoreWizardFromTray(); }

 private:
  TImageListPool& pool_;
};

class InstalledPool : public TImageListPool {
 public:
  InstalledPool(WizardDialogs& dialogs, engine::EngineContext& context, platform::ui::Dispatcher& dispatcher)
      : TImageListPool(dialogs, context, dispatcher), context_(context) {
    context_.SetWatchdogs(std::make_unique<PoolWatchdogs>(*this));
    context_.SetWizardTray(std::make_unique<PoolTray>(*this));
  }
  ~InstalledPool() override {
    context_.SetWizardTray(nullptr);
    context_.SetWatchdogs(nullptr);
  }

 private:
  engine::EngineContext& context_;
};

}  // namespace

std::function<std::unique_ptr<HiddenForm>()> HiddenFormFactory(std::shared_ptr<WizardDialogs*> dialogs,
                                                                engine::EngineContext& context) {
  return [dialogs, &context]() -> std::unique_ptr<HiddenForm> {
    if (*dialogs == nullptr) return nullptr;
    return std::make_unique<InstalledPool>(**dialogs, context, context.ui_dispatcher());
  };
}

}  // namespace setup
