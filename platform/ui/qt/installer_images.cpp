#include "platform/ui/qt/installer_images.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

namespace platform::ui::qt {

namespace {

// A small hard drive seen from the front, its top left at `at`, 14 x 9 pixels.
void Drive(QPainter& p, QPointF at) {
  QLinearGradient face(at, at + QPointF(0, 9));
  face.setColorAt(0, QColor(0xE8, 0xE8, 0xE8));
  face.setColorAt(1, QColor(0x9A, 0x9A, 0x9A));
  p.setPen(QColor(0x50, 0x50, 0x50));
  p.setBrush(face);
  p.drawRoundedRect(QRectF(at.x() + 0.5, at.y() + 0.5, 13, 8), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x30, 0xC0, 0x30));  // the activity light
  p.drawRect(QRectF(at.x() + 10, at.y() + 5, 2, 2));
  p.setBrush(QColor(0x60, 0x60, 0x60));
  p.drawRect(QRectF(at.x() + 2, at.y() + 5, 6, 1));
}

void Cross(QPainter& p, QPointF centre) {
  p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 4.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre + QPointF(-3.5, -3.5), centre + QPointF(3.5, 3.5));
  p.drawLine(centre + QPointF(3.5, -3.5), centre + QPointF(-3.5, 3.5));
  p.setPen(QPen(QColor(0xD0, 0x10, 0x10), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(centre + QPointF(-3, -3), centre + QPointF(3, 3));
  p.drawLine(centre + QPointF(3, -3), centre + QPointF(-3, 3));
}

// The small black arrow beside a node's picture: a menu opens here.
void MenuArrow(QPainter& p, int left) {
  QPainterPath arrow;
  arrow.moveTo(left + 18, 7);
  arrow.lineTo(left + 25, 7);
  arrow.lineTo(left + 21.5, 11);
  arrow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPath(arrow);
}

}  // namespace

QPixmap InstallerImageStrip() {
  QImage strip(6 * 32, 16, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  auto at = [](int index, double x, double y) { return QPointF(index * 32 + x, y); };

  Drive(p, at(kImageAbsent, 1, 4));
  Cross(p, at(kImageAbsent, 8, 8));
  MenuArrow(p, kImageAbsent * 32);

  Drive(p, at(kImageInstalled, 1, 4));
  MenuArrow(p, kImageInstalled * 32);

  Cross(p, at(kImageUnavailable, 8, 8));

  Drive(p, at(kImageOnFirstUse, 1, 4));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF8, 0xD0, 0x20));
  p.drawEllipse(QRectF(at(kImageOnFirstUse, 7, 0), QSizeF(8, 8)));
  p.setPen(QPen(QColor(0x40, 0x30, 0x00), 1.2));
  p.drawLine(at(kImageOnFirstUse, 11, 1.5), at(kImageOnFirstUse, 11, 6.5));
  MenuArrow(p, kImageOnFirstUse * 32);

  Drive(p, at(kImageLocal, 1, 4));

  Drive(p, at(kImageEntireFeature, 1, 0));
  Drive(p, at(kImageEntireFeature, 1, 7));
  p.end();
  return QPixmap::fromImage(strip);
}

QByteArray InstallerImageStripPng() {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  InstallerImageStrip().save(&buffer, "PNG");
  return png;
}

std::vector<QPixmap> ImageListImages(const QByteArray& bitmap, int width) {
  std::vector<QPixmap> images;
  QPixmap strip;
  if (width <= 0 || !strip.loadFromData(bitmap)) return images;
  for (int x = 0; x + width <= strip.width(); x += width) images.push_back(strip.copy(x, 0, width, strip.height()));
  return images;
}

}  // namespace platform::ui::qt
