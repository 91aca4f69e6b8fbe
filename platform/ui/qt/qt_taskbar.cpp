#include "platform/ui/qt/qt_taskbar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>

namespace platform::ui::qt {

QtLauncherTaskbar::QtLauncherTaskbar(std::string desktop_id) : desktop_id_(std::move(desktop_id)) {}

void QtLauncherTaskbar::setProgressState(std::intptr_t window, int state) {
  RecordingTaskbarList::setProgressState(window, state);
  publish(window);
}

void QtLauncherTaskbar::setProgressValue(std::intptr_t window, std::uint64_t completed, std::uint64_t total) {
  RecordingTaskbarList::setProgressValue(window, completed, total);
  publish(window);
}

void QtLauncherTaskbar::publish(std::intptr_t window) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  const Button b = button(window);
  QVariantMap properties;
  const bool determinate = b.state == kTaskbarNormal || b.state == kTaskbarError || b.state == kTaskbarPaused;
  properties["progress-visible"] = b.state != kTaskbarNoProgress && (determinate ? b.total > 0 : true);
  properties["progress"] = b.total > 0 && determinate ? std::min(1.0, double(b.completed) / double(b.total)) : 0.0;
  properties["urgent"] = b.state == kTaskbarError;
  QDBusMessage signal = QDBusMessage::createSignal(
      QStringLiteral("/com/canonical/unity/launcherentry/") + QString::number(qHash(QString::fromStdString(desktop_id_))),
      QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  signal << QString::fromStdString("application://" + desktop_id_) << properties;
  bus.send(signal);
}

DesktopTaskbar QtTaskbarGeometry::read() {
  DesktopTaskbar t = X11TaskbarGeometry::read();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect g = screen->geometry(), a = screen->availableGeometry();
    t.screen = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    t.workArea = {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
  }
  return t;
}

}  // namespace platform::ui::qt
