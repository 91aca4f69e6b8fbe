// The setup program's user interface: the wizard's dialog display as the context's dialog engine, and the
// message boxes and folder picker of the run. A display is used only when one is wanted (not silent, and
// DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM names one) at the moment something is to be shown; until then,
// and in every silent run, no Qt object exists and no window is created.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/desktop_services.h"
#include "platform/ui/message_box.h"

class QWidget;

namespace engine {
class EngineContext;
}
namespace platform::ui {
class Dispatcher;
}

namespace setup {

class WizardDialogs;

// Installs the wizard into `context`: WizardDialogs with a Qt screen made on first use, message boxes that
// go to Qt on a display and to `headless_boxes` otherwise, the folder picker (none without a display), and the
// desktop that pages hand their web, mail and sound links to (the desktop's own handlers on a display,
// `headless_desktop` otherwise: by default a recorder). The dispatcher must outlive the context. Returns the
// installed dialogs (owned by the context).
WizardDialogs& InstallWizardUi(engine::EngineContext& context, platform::ui::Dispatcher* dispatcher,
                               std::unique_ptr<platform::ui::MessageBoxService> headless_boxes,
                               std::shared_ptr<platform::ui::DesktopService> headless_desktop = nullptr);

// The window that owns boxes and the engine's own forms: the wizard dialog on screen (the window of the context's
// WizardWindowHandle); nullptr while none is shown.
std::function<QWidget*()> WizardOwner(engine::EngineContext& context, WizardDialogs& dialogs);

}  // namespace setup
