#include "setup/dialogs/screen/wizard_ui.h"

#include <QWidget>

#include "engine/engine_context.h"
#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/windows_path.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/qt_desktop.h"
#include "platform/ui/qt/popup_menu.h"
#include "platform/ui/qt/qt_dialogs.h"
#include "platform/ui/qt/qt_taskbar.h"
#include "platform/ui/qt/installer_images.h"
#include "platform/ui/qt/qt_tray.h"
#include "platform/ui/notification_area.h"
#include "platform/ui/taskbar_list.h"
#include "platform/ui/qt/ui_services.h"
#include "setup/dialogs/component_list.h"
#include "setup/dialogs/dialog_display.h"
#include "setup/dialogs/feature_binding.h"
#include "setup/dialogs/screen/qt_balloon.h"
#include "setup/dialogs/screen/qt_dialog_screen.h"
#include "setup/forms/image_list_pool.h"

namespace setup {

namespace qt = platform::ui::qt;

namespace {

bool DisplayNow() { return qt::DisplayWanted(engine::IsSilentMode()); }

// The window on screen of a form's handle.
qt::WindowOfHandle WindowsOf(WizardDialogs& dialogs) {
  return [&dialogs](std::intptr_t handle) -> QWidget* {
    if (!dialogs.HasScreen()) return nullptr;
    auto* screen = dynamic_cast<QtDialogScreen*>(&dialogs.Screen());
    return screen ? screen->WindowOf(handle) : nullptr;
  };
}

// The window that owns boxes and pickers: the wizard dialog on screen.

// Qt boxes once a display is wanted; the headless service before and without one.
class WizardMessageBoxes : public platform::ui::MessageBoxService {
 public:
  WizardMessageBoxes(std::unique_ptr<platform::ui::MessageBoxService> headless, qt::OwnerWindow owner,
                     qt::WindowOfHandle windows)
      : headless_(std::move(headless)), owner_(std::move(owner)), windows_(std::move(windows)) {}
  int show(std::string_view text, std::string_view caption, unsigned flags) override {
    return Now().show(text, caption, flags);
  }
  int showOwned(std::intptr_t owner, std::string_view text, std::string_view caption, unsigned flags) override {
    return Now().showOwned(owner, text, caption, flags);
  }

 private:
  platform::ui::MessageBoxService& Now() {
    if (!DisplayNow()) return *headless_;
    if (!screen_) {
      qt::EnsureApplication();
      screen_ = std::make_unique<qt::QtMessageBoxService>(owner_, windows_);
    }
    return *screen_;
  }

  std::unique_ptr<platform::ui::MessageBoxService> headless_;
  std::unique_ptr<platform::ui::MessageBoxService> screen_;
  qt::OwnerWindow owner_;
  qt::WindowOfHandle windows_;
};

// The desktop's handlers once a display is wanted; the headless service before and without one.
class WizardDesktop {
 public:
  explicit WizardDesktop(std::shared_ptr<platform::ui::DesktopService> headless) : headless_(std::move(headless)) {}
  platform::ui::DesktopService& Now() {
    if (!DisplayNow()) return *headless_;
    if (!screen_) {
      qt::EnsureApplication();
      screen_ = std::make_unique<qt::QtDesktopService>();
    }
    return *screen_;
  }

 private:
  std::shared_ptr<platform::ui::DesktopService> headless_;
  std::unique_ptr<platform::ui::DesktopService> screen_;
};

HostOptions DesktopLinks(std::shared_ptr<platform::ui::DesktopService> headless) {
  if (!headless) headless = std::make_shared<platform::ui::RecordingDesktopService>();
  auto desktop = std::make_shared<WizardDesktop>(std::move(headless));
  HostOptions options;
  options.open_url = [desktop](const std::string& url) { desktop->Now().openUrl(url); };
  // A sound that cannot be played (no file, no audio device) is simply not heard.
  options.play_sound = [desktop](const std::string& wav) {
    if (auto host = platform::machine::resolveWindowsPath(wav)) desktop->Now().playSound(host->string());
  };
  return options;
}

}  // namespace

WizardDialogs& InstallWizardUi(engine::EngineContext& context, platform::ui::Dispatcher* dispatcher,
                               std::unique_ptr<platform::ui::MessageBoxService> headless_boxes,
                               std::shared_ptr<platform::ui::DesktopService> headless_desktop) {
  // The factory runs inside the dialogs it makes a screen for; it learns them once they exist.
  auto installed = std::make_shared<WizardDialogs*>(nullptr);
  auto screens = [installed, dispatcher]() -> std::unique_ptr<DialogScreen> {
    if (!DisplayNow() || !*installed) return nullptr;
    qt::EnsureApplication();
    // On a desktop the wizard's taskbar button is the program's launcher entry.
    platform::ui::setTaskbarList(std::make_unique<qt::QtLauncherTaskbar>("qelstub.desktop"));
    std::unique_ptr<qt::QtEventLoop> loop;
    if (dispatcher) loop = std::make_unique<qt::QtEventLoop>(*dispatcher);
    return std::make_unique<QtDialogScreen>((*installed)->Host(), std::move(loop));
  };
  // Feature trees, check lists and information texts over the run's component model.
  struct Features {
    Features(engine::EngineContext& context, std::function<std::string(std::string_view)> translate)
        : list(context.components), binding(list, std::move(translate)) {}
    ComponentList list;
    FeatureBinding binding;
  };
  auto features = std::make_shared<Features>(
      context, [&context](std::string_view english) { return context.language().Message(english); });
  DialogServices services;
  services.host.components = &features->list;
  // Captions are measured in the fonts the screen draws them with; without a display nothing is measured.
  services.host.measure_caption = [](const platform::ui::forms::Component& label,
                                     int width) -> std::optional<std::pair<int, int>> {
    if (!DisplayNow()) return std::nullopt;
    qt::EnsureApplication();
    return qt::MeasureCaption(label, width);
  };
  // On a desktop the hidden form's tray icon is a QSystemTrayIcon, there before the icon is first shown; its
  // callbacks arrive as posted messages, as the shell's do. The Qt screen comes with it, so that the loop serves
  // the tray's events (clicks, the tray's return) also while no dialog has been shown. Drawn balloon notices
  // (TrayEx on the hidden form): Qt on a display, recorded otherwise, for as long as the hidden form can be made.
  auto balloons = std::make_shared<WizardBalloons>(dispatcher ? *dispatcher : context.ui_dispatcher());
  services.create_hidden_form = [factory = HiddenFormFactory(installed, context), installed, dispatcher, balloons] {
    if (DisplayNow() && !dynamic_cast<qt::QtNotificationArea*>(&platform::ui::notificationArea())) {
      qt::EnsureApplication();
      platform::ui::setNotificationArea(std::make_unique<qt::QtNotificationArea>());
      platform::ui::notificationArea().setDispatcher(dispatcher);
      if (*installed) (*installed)->Screen();
    }
    std::unique_ptr<HiddenForm> hidden = factory();
    // On a display the feature tree's image list holds our pictures of the feature states.
    if (auto* pool = dynamic_cast<TImageListPool*>(hidden.get()); pool && DisplayNow()) {
      const QByteArray png = qt::InstallerImageStripPng();
      pool->FindComponent("ImageList")
          ->set_raw("Bitmap", platform::ui::forms::FormValue::of_binary(std::vector<std::uint8_t>(png.begin(), png.end())));
      // The tray icons' popup menus open where the cursor was when the right button went up.
      auto pop_up = [](platform::ui::forms::Component& menu, platform::ui::Point at) {
        qt::PopUpMenu(menu, QPoint(at.x, at.y));
      };
      pool->Tray().PopupMenuAt = pop_up;
      pool->TrayEx().PopupMenuAt = pop_up;
    }
    return hidden;
  };
  HostOptions options = DesktopLinks(std::move(headless_desktop));
  options.features = features->binding.Hooks();
  // The hooks keep the list and the binding for as long as the dialogs hold them.
  options.features.nodes = [features](const platform::ui::forms::Component& tree) {
    return features->binding.TreeOf(tree);
  };
  auto dialogs = std::make_unique<WizardDialogs>(screens, std::move(services), std::move(options));
  *installed = dialogs.get();
  WizardDialogs& result = *dialogs;
  context.SetDialogs(std::move(dialogs));

  // Between statements the loop serves Qt's events too once the Qt screen exists; before, the dispatcher's.
  auto qt_screen = [&result]() -> QtDialogScreen* {
    return result.HasScreen() ? dynamic_cast<QtDialogScreen*>(&result.Screen()) : nullptr;
  };
  engine::EngineContext::UiPump pump;
  pump.one = [qt_screen, dispatcher] {
    if (QtDialogScreen* screen = qt_screen()) return screen->PumpOne();
    return dispatcher != nullptr && dispatcher->pumpOne();
  };
  pump.all = [qt_screen, dispatcher] {
    if (QtDialogScreen* screen = qt_screen()) screen->PumpAll();
    else if (dispatcher != nullptr) dispatcher->pumpAll();
  };
  pump.wait = [qt_screen, dispatcher, &context](const platform::ui::Worker* worker, bool silent) {
    if (QtDialogScreen* screen = qt_screen(); screen && screen->WaitForWorkerStep(worker, silent)) return;
    (dispatcher != nullptr ? *dispatcher : context.ui_dispatcher()).waitForWorkerStep(worker, silent);
  };
  context.SetUiPump(std::move(pump));

  const qt::OwnerWindow owner = WizardOwner(context, result);
  context.SetMessageBoxes(std::make_unique<WizardMessageBoxes>(std::move(headless_boxes), owner, WindowsOf(result)));
  engine::SetFolderPicker([owner](std::string_view title, std::string_view, std::string& folder) {
    if (!DisplayNow()) return false;
    qt::EnsureApplication();
    qt::QtFolderPicker picker(owner);
    const auto chosen = picker.browse(title, "");
    if (!chosen) return false;
    folder = *chosen;
    return true;
  });
  return result;
}

std::function<QWidget*()> WizardOwner(engine::EngineContext& context, WizardDialogs& dialogs) {
  return [&context, windows = WindowsOf(dialogs)] { return windows(context.WizardWindowHandle); };
}

}  // namespace setup
