#include "platform/ui/qt/peer_widgets.h"

#include "platform/ui/qt/qt_convert.h"

#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <qdrawutil.h>
#include <QResizeEvent>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <QStyleOptionFocusRect>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace platform::ui::qt {

void FormWindow::closeEvent(QCloseEvent* event) {
  if (canClose && !canClose()) {
    event->ignore();
    raise();  // the user reached for this window: it comes back to the front
    activateWindow();
    return;
  }
  event->accept();
  hide();
}

void FormWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && onActivation) onActivation(isActiveWindow());
  if (event->type() == QEvent::WindowStateChange && onMinimized) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Told once the change is complete (a minimise from the program shows the window after setting the state).
    if ((windowState() & Qt::WindowMinimized) && !(change->oldState() & Qt::WindowMinimized))
      QTimer::singleShot(0, this, [this] {
        if ((windowState() & Qt::WindowMinimized) && onMinimized) onMinimized();
      });
  }
}

void FormWindow::beginDrag(QPoint global) {
  if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return;
  dragging_ = true;
  dragFrom_ = global - pos();
}

void FormWindow::dragTo(QPoint global) {
  if (dragging_) move(global - dragFrom_);
}

void FormWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && isCaption && isCaption(event->position().toPoint())) {
    beginDrag(event->globalPosition().toPoint());
    return;
  }
  QDialog::mousePressEvent(event);
}

void FormWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) return dragTo(event->globalPosition().toPoint());
  QDialog::mouseMoveEvent(event);
}

void FormWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) return endDrag();
  QDialog::mouseReleaseEvent(event);
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  // Enter presses the push button that has the focus (it is the default one while focused); from any other
  // control QDialog's handling presses the form's Default button.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button && button->isEnabled() && button->isVisible()) {
      button->click();
      return;
    }
  }
  if (event->key() == Qt::Key_Alt && !keyboardCues) {
    keyboardCues = true;
    for (QWidget* child : findChildren<QWidget*>()) child->update();
  }
  QDialog::keyPressEvent(event);
}

bool KeyboardCuesShown(const QWidget* widget) {
  const auto* form = dynamic_cast<const FormWindow*>(widget->window());
  return !form || form->keyboardCues;
}

void FormWindow::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter p(this);
  // Nothing fills a translucent window by itself: it gets the form's colour, the glass below replaces it.
  if (translucent) p.fillRect(rect(), palette().color(QPalette::Window));
  if (glass.isEmpty()) return;
  p.setClipRegion(glass);
  if (glassFill.isValid()) {
    p.fillRect(rect(), glassFill);
    return;
  }
  // Glass: the desktop's glass colour at its own opacity, a little lighter towards the top; translucent, it lies
  // over what is behind the window, else over the form's colour.
  if (translucent) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  QColor top = glassTint.lighter(125), bottom = glassTint;
  top.setAlpha(glassTint.alpha());
  QLinearGradient sheen(0, 0, 0, height());
  sheen.setColorAt(0, top);
  sheen.setColorAt(1, bottom);
  p.fillRect(rect(), sheen);
}

void GlowEffect::draw(QPainter* painter) {
  QPoint offset;
  const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (source.isNull()) return;
  // The glyphs in white, stamped around themselves within the radius, fading outwards.
  QImage white = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter tint(&white);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(white.rect(), Qt::white);
  }
  QImage halo(white.size(), QImage::Format_ARGB32_Premultiplied);
  halo.fill(Qt::transparent);
  {
    QPainter stamp(&halo);
    for (int dy = -radius_; dy <= radius_; ++dy)
      for (int dx = -radius_; dx <= radius_; ++dx) {
        const int d2 = dx * dx + dy * dy;
        if (d2 > radius_ * radius_) continue;
        stamp.setOpacity(0.6 * (1.0 - static_cast<double>(d2) / (radius_ * radius_ + 1)));
        stamp.drawImage(dx, dy, white);
      }
  }
  painter->drawImage(offset, halo);
  painter->drawPixmap(offset, source);
}

void FormWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (onShow) onShow();
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (onResize) onResize();
}

void FormWindow::reject() {
  if (onEscape) onEscape();
}

void CaptionPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption.isEmpty()) return;
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  p.drawText(contentsRect().adjusted(2, 0, -2, 0), static_cast<int>(alignment) | Qt::TextWordWrap, caption);
}

void ShapeWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, shape != QStringLiteral("stRectangle") && shape != QStringLiteral("stSquare"));
  p.setPen(penClear ? QPen(Qt::NoPen) : QPen(pen, penWidth));
  p.setBrush(brushClear ? QBrush(Qt::NoBrush) : QBrush(brush));
  int inset = penClear ? 0 : penWidth / 2;
  QRect r = rect().adjusted(inset, inset, -inset - (penClear ? 0 : 1), -inset - (penClear ? 0 : 1));
  if (shape.startsWith(QStringLiteral("stSquare")) || shape == QStringLiteral("stCircle") ||
      shape == QStringLiteral("stRoundSquare")) {
    int side = std::min(r.width(), r.height());
    r = QRect(r.x() + (r.width() - side) / 2, r.y() + (r.height() - side) / 2, side, side);
  }
  if (shape == QStringLiteral("stEllipse") || shape == QStringLiteral("stCircle")) p.drawEllipse(r);
  else if (shape.startsWith(QStringLiteral("stRound"))) p.drawRoundedRect(r, r.width() / 4.0, r.height() / 4.0);
  else p.drawRect(r);
}

void ImageWidget::paintEvent(QPaintEvent*) {
  if (pixmap.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QSize size = pixmap.size();
  if (stretch) {
    size = proportional ? pixmap.size().scaled(this->size(), Qt::KeepAspectRatio) : this->size();
  } else if (proportional && (size.width() > width() || size.height() > height())) {
    size = pixmap.size().scaled(this->size(), Qt::KeepAspectRatio);
  }
  QPoint at(0, 0);
  if (center) at = QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
  if (fadeWhenDisabled && !isEnabled()) p.setOpacity(0.5);
  p.drawPixmap(QRect(at, size), pixmap);
}

namespace {

// The picture with every colour channel moved by `delta` (clamped), its transparency kept.
QPixmap Shifted(const QPixmap& picture, int delta) {
  QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      row[x] = qRgba(std::clamp(qRed(row[x]) + delta, 0, 255), std::clamp(qGreen(row[x]) + delta, 0, 255),
                     std::clamp(qBlue(row[x]) + delta, 0, 255), qAlpha(row[x]));
  }
  return QPixmap::fromImage(image);
}

QPixmap Greyed(const QPixmap& picture) {
  QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grey = qGray(row[x]);
      row[x] = qRgba(grey, grey, grey, qAlpha(row[x]));
    }
  }
  return QPixmap::fromImage(image);
}

}  // namespace

int AeroButtonWidget::captionFlags() const {
  return Qt::AlignHCenter | (wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine) |
         (KeyboardCuesShown(this) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic);
}

void AeroButtonWidget::drawFace(QPainter& p, const QRect& area) {
  const bool enabled = isEnabled(), pressed = isDown(), hot = underMouse();
  const bool defaulted = isDefault() || hasFocus();
  const bool cues = KeyboardCuesShown(this);
  QRect content = area;
  QColor text = palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
  if (themes) {
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = area;
    option.state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (!enabled) option.state &= ~QStyle::State_Enabled;
    else if (pressed) option.state |= QStyle::State_Sunken;
    else if (hot) option.state |= QStyle::State_MouseOver;
    if (enabled && !pressed && !hot && defaulted) option.features |= QStyleOptionButton::DefaultButton;
    if (!pressed) option.state |= QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
    content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  } else {
    if (defaulted) {
      p.setPen(ToQColor(static_cast<std::int32_t>(0xFF000006u)));  // clWindowFrame
      p.setBrush(Qt::NoBrush);
      p.drawRect(content.adjusted(0, 0, -1, -1));
      content.adjust(1, 1, -1, -1);
    }
    if (pressed) {
      p.setPen(palette().color(QPalette::Dark));  // the button shadow
      p.setBrush(palette().button());
      p.drawRect(content.adjusted(0, 0, -1, -1));
      content.adjust(1, 1, -1, -1);
    } else {
      qDrawWinButton(&p, content, palette(), false, &palette().button());
      content.adjust(2, 2, -2, -2);
    }
  }
  // Measured first, then centred vertically in the content rectangle.
  const int flags = captionFlags();
  const QRect measured = p.fontMetrics().boundingRect(content, flags, this->text());
  QRect line(content.left(), content.top() + (content.height() - measured.height()) / 2, content.width(), measured.height());
  if (!themes && !enabled) {
    p.setPen(palette().color(QPalette::Light));
    p.drawText(line.translated(1, 1), flags, this->text());
    text = palette().color(QPalette::Dark);
  }
  p.setPen(text);
  p.drawText(line, flags, this->text());
  if (cues && isDefault() && hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = themes ? content : area.adjusted(4, 4, -4, -4);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

void AeroButtonWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!onGlass || !themes) {
    drawFace(p, rect());
    return;
  }
  // On glass: a 32-bit image of the button's size, cleared, gets the face and the caption, then the button.
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter ip(&image);
    ip.setFont(font());
    ip.setRenderHint(QPainter::TextAntialiasing);
    drawFace(ip, image.rect());
  }
  p.drawImage(0, 0, image);
}

void AeroButtonWidget::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  if (themes) update();
}

void AeroButtonWidget::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  if (themes) update();
}

void AeroButtonWidget::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void PngButtonWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background.isValid()) p.fillRect(rect(), background);
  if (!normal.isNull()) {
    QPixmap shown = normal;
    if (!isEnabled()) shown = disabled.isNull() ? Greyed(normal) : disabled;
    else if (isDown()) shown = down.isNull() ? Shifted(normal, -20) : down;
    else if (underMouse()) shown = hot.isNull() ? Shifted(normal, 20) : hot;
    const QRect area = rect().adjusted(2, 2, -2, -2);
    const QSize size = shown.size().boundedTo(area.size());
    p.drawPixmap(QRect(area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
                       size),
                 shown);
  }
  // The focus rectangle, unless the window hides keyboard cues.
  if (hasFocus() && KeyboardCuesShown(this)) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
  }
}

void PngButtonWidget::keyPressEvent(QKeyEvent* event) {
  // Enter clicks (Space presses, and its release clicks, as a tool button does).
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    click();
    return;
  }
  QToolButton::keyPressEvent(event);
}

void PngButtonWidget::mousePressEvent(QMouseEvent* event) {
  // A press takes the focus first.
  if (event->button() == Qt::LeftButton && isEnabled()) setFocus(Qt::MouseFocusReason);
  QToolButton::mousePressEvent(event);
}

void PngButtonWidget::enterEvent(QEnterEvent* event) {
  QToolButton::enterEvent(event);
  update();
}

void PngButtonWidget::leaveEvent(QEvent* event) {
  QToolButton::leaveEvent(event);
  update();
}

AnimateWidget::AnimateWidget(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(60);
  connect(&timer_, &QTimer::timeout, this, [this] {
    frame_ = (frame_ + 1) % 20;
    update();
  });
}

void AnimateWidget::setActive(bool active) {
  if (active) timer_.start();
  else timer_.stop();
  update();
}

void AnimateWidget::paintEvent(QPaintEvent*) {
  if (!timer_.isActive()) return;
  QPainter p(this);
  QColor c = palette().color(QPalette::Highlight);
  int block = std::max(4, width() / 10);
  int y = height() / 2 - 4;
  for (int i = 0; i < 3; ++i) {
    int x = ((frame_ + i * 3) * width() / 20) % std::max(1, width());
    p.fillRect(x, y, block, 8, c);
  }
}

}  // namespace platform::ui::qt
