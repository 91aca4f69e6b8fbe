#include "platform/ui/qt/qt_desktop.h"

#include <QApplication>
#include <QAudioDevice>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <stdexcept>

#include "platform/ui/qt/qt_convert.h"

namespace platform::ui::qt {

namespace {

QClipboard& Board() {
  if (!QGuiApplication::instance()) throw std::logic_error("the clipboard needs the QApplication");
  return *QGuiApplication::clipboard();
}

}  // namespace

void QtClipboard::clear() { Board().clear(); }

void QtClipboard::setText(std::string_view text) {
  Board().setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string QtClipboard::text() const { return Board().text().toStdString(); }

void QtBeeper::beep() { QApplication::beep(); }

QtDesktopService::QtDesktopService() = default;
QtDesktopService::~QtDesktopService() = default;

bool QtDesktopService::openUrl(std::string_view url) {
  const QUrl target(FromAnsi(url), QUrl::StrictMode);
  if (!target.isValid()) return false;
  return QDesktopServices::openUrl(target);
}

bool QtDesktopService::playSound(const std::string& host_file) {
  if (!QFileInfo(QString::fromStdString(host_file)).isFile()) return false;
  if (QMediaDevices::audioOutputs().isEmpty()) return false;  // no device: nothing to hear, nothing to fail
  if (sound_) sound_->stop();
  sound_ = std::make_unique<QSoundEffect>();
  sound_->setSource(QUrl::fromLocalFile(QString::fromStdString(host_file)));
  sound_->play();
  return sound_->status() != QSoundEffect::Error;
}

}  // namespace platform::ui::qt
