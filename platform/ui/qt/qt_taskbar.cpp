#include "platform/ui/qt/qt_taskbar.h"

#include <QDBusConnection>
#include <QDBusMessage>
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

}  // namespace platform::ui::qt
