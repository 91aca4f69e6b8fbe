#include "platform/ui/qt/windows_look.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadialGradient>
#include <QStyleFactory>
#include <QStyleOption>
#include <cmath>

#include "platform/ui/message_box.h"
#include "platform/ui/qt/peer_widgets.h"
#include "platform/ui/qt/qt_convert.h"

namespace platform::ui::qt {

namespace {

QColor Rgb(unsigned rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A face in two halves, each a gradient (the glassy look of Windows 7's buttons).
void TwoPartFace(QPainter* p, const QRectF& r, unsigned top1, unsigned top2, unsigned bottom1, unsigned bottom2) {
  const qreal middle = r.top() + r.height() / 2;
  QLinearGradient upper(r.topLeft(), QPointF(r.left(), middle));
  upper.setColorAt(0, Rgb(top1));
  upper.setColorAt(1, Rgb(top2));
  QLinearGradient lower(QPointF(r.left(), middle), r.bottomLeft());
  lower.setColorAt(0, Rgb(bottom1));
  lower.setColorAt(1, Rgb(bottom2));
  p->fillRect(QRectF(r.left(), r.top(), r.width(), middle - r.top()), upper);
  p->fillRect(QRectF(r.left(), middle, r.width(), r.bottom() - middle), lower);
}

void DrawAeroButton(QPainter* p, const QRect& rect, bool enabled, bool pressed, bool hot, bool defaulted) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  const QRectF outer = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath frame;
  frame.addRoundedRect(outer, 3, 3);
  p->setClipPath(frame);
  const QRectF face = outer.adjusted(1, 1, -1, -1);
  if (!enabled) p->fillRect(face, Rgb(0xF4F4F4));
  else if (pressed) TwoPartFace(p, face, 0xE5F4FC, 0xC4E5F6, 0x98D1EF, 0x68B3DB);
  else if (hot) TwoPartFace(p, face, 0xEAF6FD, 0xD9F0FC, 0xBEE6FD, 0xA7D9F5);
  else TwoPartFace(p, face, 0xF2F2F2, 0xEBEBEB, 0xDDDDDD, 0xCFCFCF);
  p->setClipping(false);
  // The inner light line, and the blue glow inside the frame of the defaulted button.
  p->setBrush(Qt::NoBrush);
  if (enabled && defaulted && !pressed && !hot) {
    p->setPen(QPen(Rgb(0x48D8FB), 1.5));
    p->drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
  } else if (enabled) {
    p->setPen(QPen(QColor(255, 255, 255, 170), 1));
    p->drawRoundedRect(outer.adjusted(1, 1, -1, -1), 2, 2);
  }
  p->setPen(QPen(WindowsLook::ButtonFrame(enabled, pressed, hot, defaulted), 1));
  p->drawRoundedRect(outer, 3, 3);
  p->restore();
}

void DrawCheckBox(QPainter* p, const QRect& r, const QStyleOption* option) {
  const bool enabled = option->state & QStyle::State_Enabled;
  const bool hot = enabled && (option->state & QStyle::State_MouseOver);
  const bool down = enabled && (option->state & QStyle::State_Sunken);
  const QRect box(r.left() + (r.width() - 13) / 2, r.top() + (r.height() - 13) / 2, 13, 13);
  p->save();
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setPen(!enabled ? Rgb(0xB1B1B1) : hot || down ? Rgb(0x3C7FB1) : Rgb(0x8E8F8F));
  p->setBrush(Qt::white);
  p->drawRect(box.adjusted(0, 0, -1, -1));
  const QRect inner = box.adjusted(2, 2, -2, -2);
  QLinearGradient g(inner.topLeft(), inner.bottomRight());
  if (!enabled) {
    g.setColorAt(0, Rgb(0xF0F0F0));
    g.setColorAt(1, Rgb(0xF0F0F0));
  } else if (down) {
    g.setColorAt(0, Rgb(0xB9DEF4));
    g.setColorAt(1, Rgb(0xE0F2FC));
  } else if (hot) {
    g.setColorAt(0, Rgb(0xCBE8F9));
    g.setColorAt(1, Rgb(0xF0F9FE));
  } else {
    g.setColorAt(0, Rgb(0xCBCFD5));
    g.setColorAt(1, Rgb(0xF7F7F7));
  }
  p->fillRect(inner, g);
  const QColor mark = enabled ? Rgb(0x4C61A0) : Rgb(0xA0A0A0);
  if (option->state & QStyle::State_On) {
    p->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(mark, 2);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p->setPen(pen);
    const QPointF tick[] = {QPointF(inner.left() + 1.5, inner.top() + 4.5), QPointF(inner.left() + 3.5, inner.top() + 6.5),
                            QPointF(inner.right() - 1, inner.top() + 1.5)};
    p->drawPolyline(tick, 3);
  } else if (option->state & QStyle::State_NoChange) {
    p->fillRect(inner.adjusted(1, 1, -1, -1), mark);
  }
  p->restore();
}

void DrawRadio(QPainter* p, const QRect& r, const QStyleOption* option) {
  const bool enabled = option->state & QStyle::State_Enabled;
  const bool hot = enabled && (option->state & (QStyle::State_MouseOver | QStyle::State_Sunken));
  const QRectF ring(r.left() + (r.width() - 13) / 2.0 + 0.5, r.top() + (r.height() - 13) / 2.0 + 0.5, 12, 12);
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient g(ring.topLeft(), ring.bottomRight());
  g.setColorAt(0, enabled ? Rgb(0xCBCFD5) : Rgb(0xF0F0F0));
  g.setColorAt(1, enabled ? Rgb(0xF7F7F7) : Rgb(0xF0F0F0));
  p->setPen(QPen(!enabled ? Rgb(0xB1B1B1) : hot ? Rgb(0x3C7FB1) : Rgb(0x8E8F8F), 1));
  p->setBrush(g);
  p->drawEllipse(ring);
  if (option->state & QStyle::State_On) {
    const QRectF dot = ring.adjusted(3, 3, -3, -3);
    QRadialGradient globe(dot.center() - QPointF(1, 1), dot.width() / 1.4);
    globe.setColorAt(0, enabled ? Rgb(0x9CE3FF) : Rgb(0xC8C8C8));
    globe.setColorAt(1, enabled ? Rgb(0x1E5AA8) : Rgb(0x909090));
    p->setPen(Qt::NoPen);
    p->setBrush(globe);
    p->drawEllipse(dot);
  }
  p->restore();
}

}  // namespace

WindowsLook::WindowsLook() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
  pulse_.setInterval(50);
  QObject::connect(&pulse_, &QTimer::timeout, [this] {
    for (QWidget* bar : std::as_const(progressBars_))
      if (bar->isVisible()) bar->update();
  });
}

QColor WindowsLook::ButtonFrame(bool enabled, bool pressed, bool hot, bool defaulted) {
  if (!enabled) return Rgb(0xADB2B5);
  if (pressed) return Rgb(0x2C628B);
  if (hot || defaulted) return Rgb(0x3C7FB1);
  return Rgb(0x707070);
}

bool WindowsLook::Defaulted(const QWidget* button, bool defaultButton, bool focused) {
  if (focused) return true;
  if (!defaultButton || !button) return false;
  // Another push button with the focus (of the active window: an inactive one shows its Default button).
  const QWidget* focus = QApplication::focusWidget();
  return !(focus && focus != button && focus->window() == button->window() &&
           qobject_cast<const QPushButton*>(focus));
}

double WindowsLook::HighlightPhase() {
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch() % 2500) / 2500.0;
}

void WindowsLook::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (qobject_cast<QProgressBar*>(widget)) {
    progressBars_.insert(widget);
    QObject::connect(widget, &QObject::destroyed, &pulse_, [this, widget] { progressBars_.remove(widget); });
    if (!pulse_.isActive()) pulse_.start();
  }
  if (qobject_cast<QAbstractButton*>(widget)) widget->setAttribute(Qt::WA_Hover, true);
}

void WindowsLook::unpolish(QWidget* widget) {
  progressBars_.remove(widget);
  if (progressBars_.isEmpty()) pulse_.stop();
  QProxyStyle::unpolish(widget);
}

void WindowsLook::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  switch (element) {
    case PE_PanelButtonCommand: {
      const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
      const bool enabled = option->state & State_Enabled;
      const bool pressed = option->state & (State_Sunken | State_On);
      const bool hot = option->state & State_MouseOver;
      const bool defaultButton = button && (button->features & QStyleOptionButton::DefaultButton);
      DrawAeroButton(painter, option->rect, enabled, pressed, hot,
                     Defaulted(widget, defaultButton, option->state & State_HasFocus));
      return;
    }
    case PE_FrameFocusRect: {
      // A dotted line around the control, as Windows draws its focus rectangle, once the window shows
      // keyboard cues.
      if (widget && !KeyboardCuesShown(widget)) return;
      painter->save();
      QPen dots(option->palette.color(QPalette::WindowText), 1, Qt::DotLine);
      painter->setPen(dots);
      painter->setBrush(Qt::NoBrush);
      painter->setRenderHint(QPainter::Antialiasing, false);
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
    case PE_IndicatorCheckBox: DrawCheckBox(painter, option->rect, option); return;
    case PE_IndicatorRadioButton: DrawRadio(painter, option->rect, option); return;
    case PE_FrameGroupBox: {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->setPen(QPen(Rgb(0xD5DFE5), 1));
      painter->setBrush(Qt::NoBrush);
      painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
      painter->restore();
      return;
    }
    case PE_FrameTabWidget: {
      painter->save();
      painter->fillRect(option->rect, Qt::white);
      painter->setPen(Rgb(0x898C95));
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
    default: break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void WindowsLook::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  switch (element) {
    case CE_PushButtonBevel:
      drawPrimitive(PE_PanelButtonCommand, option, painter, widget);
      return;
    case CE_ProgressBarGroove: {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing, true);
      const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
      QLinearGradient g(r.topLeft(), r.bottomLeft());
      g.setColorAt(0, Rgb(0xF3F3F3));
      g.setColorAt(1, Rgb(0xE1E1E1));
      painter->setBrush(g);
      painter->setPen(Rgb(0xBCBCBC));
      painter->drawRoundedRect(r, 2, 2);
      painter->restore();
      return;
    }
    case CE_ProgressBarContents: {
      const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
      if (!bar) break;
      const QRect inner = option->rect.adjusted(1, 1, -1, -1);
      const bool horizontal = !(bar->state & State_Horizontal) ? false : true;
      const qint64 span = qint64(bar->maximum) - bar->minimum;
      const bool busy = span <= 0;  // marquee: a block travels
      double share = busy ? 0.25 : double(qint64(bar->progress) - bar->minimum) / double(span);
      share = std::clamp(share, 0.0, 1.0);
      QRect filled = inner;
      if (horizontal) {
        const int w = int(std::lround(inner.width() * share));
        const int x = busy ? inner.left() + int((inner.width() + w) * HighlightPhase()) - w : inner.left();
        filled = QRect(x, inner.top(), w, inner.height()).intersected(inner);
      } else {
        const int h = int(std::lround(inner.height() * share));
        filled = QRect(inner.left(), inner.bottom() + 1 - h, inner.width(), h);
      }
      if (filled.isEmpty()) return;
      painter->save();
      QLinearGradient g(filled.topLeft(), horizontal ? filled.bottomLeft() : filled.topRight());
      g.setColorAt(0, Rgb(0x7AE086));
      g.setColorAt(0.45, Rgb(0x37C13F));
      g.setColorAt(0.55, Rgb(0x06B025));
      g.setColorAt(1, Rgb(0x2FC64A));
      painter->fillRect(filled, g);
      if (horizontal && !busy) {
        // The highlight sweeping along the filled part.
        const double travel = filled.width() + 80.0;
        const double at = filled.left() - 40.0 + travel * HighlightPhase();
        QLinearGradient shine(QPointF(at - 40, 0), QPointF(at + 40, 0));
        shine.setColorAt(0, QColor(255, 255, 255, 0));
        shine.setColorAt(0.5, QColor(255, 255, 255, 110));
        shine.setColorAt(1, QColor(255, 255, 255, 0));
        painter->fillRect(filled, shine);
      }
      painter->restore();
      return;
    }
    case CE_ProgressBarLabel:
      if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option); bar && bar->textVisible) {
        painter->save();
        painter->setPen(option->palette.color(QPalette::WindowText));
        painter->drawText(option->rect, Qt::AlignCenter, bar->text);
        painter->restore();
      }
      return;
    case CE_TabBarTabShape: {
      const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option);
      if (!tab) break;
      const bool selected = tab->state & State_Selected;
      const bool hot = tab->state & State_MouseOver;
      QRect r = option->rect;
      if (!selected) r.adjust(0, 2, 0, 0);
      painter->save();
      if (selected) {
        painter->fillRect(r.adjusted(0, 0, 0, 1), Qt::white);
      } else {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, hot ? Rgb(0xEAF6FD) : Rgb(0xF2F2F2));
        g.setColorAt(1, hot ? Rgb(0xA7D9F5) : Rgb(0xE3E3E3));
        painter->fillRect(r, g);
      }
      painter->setPen(hot && !selected ? Rgb(0x3C7FB1) : Rgb(0x898C95));
      painter->drawLine(r.topLeft(), r.topRight());
      painter->drawLine(r.topLeft(), r.bottomLeft());
      painter->drawLine(r.topRight(), r.bottomRight());
      painter->restore();
      return;
    }
    default: break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

QFont WindowsFont() {
  QFont f(MapFontFamily("MS Sans Serif"));
  f.setPixelSize(11);
  return f;
}

QPixmap MessageBoxIcon(unsigned iconFlags) {
  const unsigned icon = iconFlags & MB_ICONMASK;
  if (icon != MB_ICONHAND && icon != MB_ICONEXCLAMATION && icon != MB_ICONASTERISK && icon != MB_ICONQUESTION)
    return QPixmap();
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  QFont font(MapFontFamily("Arial"));
  font.setBold(true);
  if (icon == MB_ICONEXCLAMATION) {
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(30.5, 29);
    triangle.lineTo(1.5, 29);
    triangle.closeSubpath();
    QLinearGradient g(0, 2, 0, 29);
    g.setColorAt(0, Rgb(0xFFE97F));
    g.setColorAt(1, Rgb(0xF2B400));
    p.setBrush(g);
    p.setPen(QPen(Rgb(0xB07800), 1));
    p.drawPath(triangle);
    font.setPixelSize(19);
    p.setFont(font);
    p.setPen(Rgb(0x1E1E1E));
    p.drawText(QRect(0, 8, 32, 21), Qt::AlignCenter, QStringLiteral("!"));
    return QPixmap::fromImage(image);
  }
  const bool error = icon == MB_ICONHAND;
  QRadialGradient g(QPointF(12, 10), 20);
  g.setColorAt(0, error ? Rgb(0xFF7B73) : Rgb(0x8CC4FF));
  g.setColorAt(1, error ? Rgb(0xC4161C) : Rgb(0x1D5CC0));
  p.setBrush(g);
  p.setPen(QPen(error ? Rgb(0x8E0B10) : Rgb(0x123F8C), 1));
  p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
  if (error) {
    QPen cross(Qt::white, 3.5);
    cross.setCapStyle(Qt::RoundCap);
    p.setPen(cross);
    p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
    p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
  } else {
    font.setPixelSize(icon == MB_ICONASTERISK ? 20 : 19);
    if (icon == MB_ICONASTERISK) font.setFamily(MapFontFamily("Times New Roman"));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, icon == MB_ICONASTERISK ? QStringLiteral("i") : QStringLiteral("?"));
  }
  return QPixmap::fromImage(image);
}

}  // namespace platform::ui::qt
