#include "platform/ui/qt/startup_window.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "platform/machine/process_token.h"

namespace platform::ui::qt {

namespace pm = platform::machine;

namespace {

// Watches for the first top-level window being shown. The show event comes before the window is mapped, so
// the state set here is the one the window appears in. A window kept off the screen (or shown without taking the
// activation) is watched until it is shown again, which then follows the program's wish alone. The filter takes
// itself off the application when it has nothing more to watch.
class StartupWindowFilter : public QObject {
 public:
  explicit StartupWindowFilter(StartupShow show) : QObject(qApp), show_(show) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* window = qobject_cast<QWidget*>(object);
    if (!window) return false;
    if (!applied_) {
      if (!window->isWindow() || (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog))
        return false;
      applied_ = true;
      apply(*window);
    } else if (window == held_.data()) {
      // Shown once more: as the program asks this time.
      window->setAttribute(Qt::WA_DontShowOnScreen, false);
      window->setAttribute(Qt::WA_ShowWithoutActivating, false);
      if (QWindow* native = window->windowHandle()) native->setProperty("_q_showWithoutActivating", QVariant());
      held_.clear();
    }
    if (!held_) {
      qApp->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  void apply(QWidget& window) {
    if (show_.state != Qt::WindowNoState)
      window.setWindowState((window.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | show_.state);
    if (!show_.activate) {
      // The native window is made before the show event: it learns the wish through its own property.
      window.setAttribute(Qt::WA_ShowWithoutActivating, true);
      if (QWindow* native = window.windowHandle()) native->setProperty("_q_showWithoutActivating", true);
    }
    if (!show_.onScreen) window.setAttribute(Qt::WA_DontShowOnScreen, true);
    if (!show_.onScreen || !show_.activate) held_ = &window;
  }

  StartupShow show_;
  bool applied_ = false;
  QPointer<QWidget> held_;
};

QPointer<StartupWindowFilter> armed;

}  // namespace

StartupShow StartupShowFor(int showWindow) {
  switch (showWindow) {
    case pm::kSwHide: return {false, Qt::WindowNoState, false};
    case pm::kSwShowMinimized: return {true, Qt::WindowMinimized, true};
    case pm::kSwShowMaximized: return {true, Qt::WindowMaximized, true};
    case pm::kSwShowNoActivate:
    case pm::kSwShowNa: return {true, Qt::WindowNoState, false};
    case pm::kSwMinimize:
    case pm::kSwShowMinNoActive: return {true, Qt::WindowMinimized, false};
    default: return {};
  }
}

void ArmStartupWindowState(std::optional<int> showWindow) {
  if (armed) {
    qApp->removeEventFilter(armed);
    delete armed.data();
  }
  if (!showWindow) return;
  armed = new StartupWindowFilter(StartupShowFor(*showWindow));
  qApp->installEventFilter(armed);
}

}  // namespace platform::ui::qt
