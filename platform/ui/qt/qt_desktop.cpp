#include "platform/ui/qt/qt_desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <stdexcept>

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

}  // namespace platform::ui::qt
