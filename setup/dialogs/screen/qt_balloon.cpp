#include "setup/dialogs/screen/qt_balloon.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include "engine/variables/script_variables.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/qt/qt_taskbar.h"
#include "platform/ui/qt/ui_services.h"
#include "platform/ui/taskbar_geometry.h"

namespace setup {

namespace qt = platform::ui::qt;
namespace forms = platform::ui::forms;
using controls::BalloonLayout;
using controls::TSxBalloonForm;

namespace {

QFont BalloonFont(bool bold) {
  QFont f(qt::MapFontFamily("Tahoma"));
  f.setPixelSize(11);
  f.setBold(bold);
  return f;
}

QRect RectOf(forms::Component& c) {
  return QRect(static_cast<int>(c.integer("Left")), static_cast<int>(c.integer("Top")),
               static_cast<int>(c.integer("Width")), static_cast<int>(c.integer("Height")));
}

// The balloon's outline: the rounded body (corner ellipses 7 x 7) and the tail. `inset` 0.5 gives the line a
// one-pixel frame runs along inside the region.
QPainterPath Outline(const BalloonLayout& l, double inset) {
  const double w = l.width(), h = l.height();
  QPainterPath body;
  body.addRoundedRect(QRectF(l.body.left + inset, l.body.top + inset, l.body.right - l.body.left - 2 * inset,
                             l.body.bottom - l.body.top - 2 * inset),
                      controls::kBalloonCorner / 2.0, controls::kBalloonCorner / 2.0);
  if (l.tail.empty()) return body;
  QPolygonF tail;
  for (const controls::Point& p : l.tail)
    tail << QPointF(std::clamp(p.x + 0.0, inset, w - inset), std::clamp(p.y + 0.0, inset, h - inset));
  QPainterPath triangle;
  triangle.addPolygon(tail);
  triangle.closeSubpath();
  triangle.setFillRule(Qt::WindingFill);
  return body.united(triangle);
}

class BalloonWidget : public QWidget {
 public:
  explicit BalloonWidget(TSxBalloonForm& form)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint), form_(form) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setWindowTitle(qt::FromAnsi(form.Child("lblTitle").text("Caption")));
    // Losing the activation closes a balloon that does not belong to the tray.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive && isVisible()) form_.ApplicationDeactivated();
    });
  }

  void Place(const BalloonLayout& l) {
    layout_ = l;
    setGeometry(l.bounds.left, l.bounds.top, l.width(), l.height());
    setMask(QRegion(Outline(l, 0).toFillPolygon().toPolygon()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Outside the region (seen only in pictures of the window) stays white.
    p.fillRect(rect(), Qt::white);
    const QColor back = qt::ToQColor(form_.Form().color("Color"));
    const QColor ink = qt::ToQColor(form_.Form().color("Font.Color"));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(Outline(layout_, 0), back);
    p.setPen(QPen(ink, 1));
    p.drawPath(Outline(layout_, 0.5));
    p.setRenderHint(QPainter::Antialiasing, false);

    forms::Component& icon = form_.Child("imgIcon");
    const QPixmap icon_pixmap = qt::ToPixmap(icon.picture("Picture"));
    if (!icon_pixmap.isNull()) p.drawPixmap(RectOf(icon).topLeft(), icon_pixmap.scaled(16, 16));
    forms::Component& close = form_.Child("imgClose");
    const QPixmap close_pixmap = qt::ToPixmap(close.picture("Picture"));
    if (!close_pixmap.isNull()) p.drawPixmap(RectOf(close).topLeft(), close_pixmap);

    p.setPen(ink);
    forms::Component& title = form_.Child("lblTitle");
    p.setFont(BalloonFont(true));
    p.drawText(RectOf(title).adjusted(0, 0, 2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs,
               qt::FromAnsi(title.text("Caption")));
    forms::Component& text = form_.Child("lblText");
    if (text.boolean("Visible")) {
      p.setFont(BalloonFont(false));
      p.drawText(RectOf(text).adjusted(0, 0, 2, 0),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs,
                 qt::FromAnsi(text.text("Caption")));
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    pressed_on_close_ = OverClose(event->position().toPoint());
    if (pressed_on_close_) form_.CloseButtonDown();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const bool over = OverClose(event->position().toPoint());
    if (pressed_on_close_) {
      pressed_on_close_ = false;
      form_.CloseButtonUp(over);
    } else if (rect().contains(event->position().toPoint())) {
      form_.Click();
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!pressed_on_close_) form_.MouseOverCloseButton(OverClose(event->position().toPoint()));
  }
  void leaveEvent(QEvent*) override {
    if (!pressed_on_close_) form_.MouseOverCloseButton(false);
  }

 private:
  bool OverClose(QPoint at) { return RectOf(form_.Child("imgClose")).contains(at); }

  TSxBalloonForm& form_;
  BalloonLayout layout_;
  bool pressed_on_close_ = false;
};

class QtBalloonWindow : public controls::BalloonWindow {
 public:
  explicit QtBalloonWindow(TSxBalloonForm& form) : widget_(new BalloonWidget(form)) {}
  ~QtBalloonWindow() override {
    // The window may be in the middle of its own event: it goes once that is over.
    if (widget_) {
      widget_->hide();
      widget_->deleteLater();
    }
  }
  void Show(const BalloonLayout& layout, int opacity) override {
    widget_->Place(layout);
    widget_->setWindowOpacity(opacity / 255.0);
    widget_->show();
    widget_->raise();
    widget_->repaint();
    qt::SaveScreenshotIfAsked(*widget_, "balloon");
  }
  void SetOpacity(int opacity) override {
    widget_->setWindowOpacity(opacity / 255.0);
    widget_->repaint();
  }
  void Hide() override { widget_->hide(); }
  void Repaint() override { widget_->update(); }
  bool Owns(std::intptr_t window) const override {
    return widget_ && window != 0 && static_cast<std::intptr_t>(widget_->internalWinId()) == window;
  }

 private:
  QPointer<BalloonWidget> widget_;
};

}  // namespace

controls::TextSize QtBalloonScreen::Measure(const std::string& text, bool bold, int wrap_width) {
  const QFontMetrics metrics(BalloonFont(bold));
  const QString s = qt::FromAnsi(text);
  const QRect r = wrap_width > 0
                      ? metrics.boundingRect(QRect(0, 0, wrap_width, 1 << 20), Qt::TextWordWrap | Qt::TextExpandTabs, s)
                      : metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, s);
  return {r.width(), std::max(r.height(), metrics.height())};
}

std::unique_ptr<controls::BalloonWindow> QtBalloonScreen::Create(TSxBalloonForm& form) {
  return std::make_unique<QtBalloonWindow>(form);
}

QtBalloonScreen::QtBalloonScreen(platform::ui::forms::TimerService* timers) : timers_(timers) {}

QtBalloonScreen::~QtBalloonScreen() { Unwatch(); }

bool QtBalloonScreen::Watch(std::intptr_t window, controls::WatchSink sink) {
  Unwatch();
  if (!watch_.Watch(window)) return false;
  sink_ = std::move(sink);
  notifier_ = std::make_unique<QSocketNotifier>(watch_.Descriptor(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadWatch(); });
  return true;
}

void QtBalloonScreen::Unwatch() {
  if (notifier_) {
    notifier_->setEnabled(false);
    // The notifier may be in the middle of its own signal.
    notifier_.release()->deleteLater();
  }
  watch_.Unwatch();
  sink_ = nullptr;
}

void QtBalloonScreen::ReadWatch() {
  for (const controls::WatchedWindowEvent& event : watch_.Poll()) {
    controls::WatchSink sink = sink_;
    if (!sink) return;  // an earlier event ended the watch
    sink(event);
  }
}

void QtBalloonScreen::Sleep(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

WizardBalloons::WizardBalloons(platform::ui::Dispatcher& dispatcher) : timers_(dispatcher) {
  controls::TSxBalloonManager::Instance().SetScreen(this);
}

WizardBalloons::~WizardBalloons() {
  controls::TSxBalloonManager::Instance().SetScreen(nullptr);
  if (screen_) platform::ui::setTaskbarGeometry(nullptr);
}

controls::BalloonScreen& WizardBalloons::Now() {
  if (!qt::DisplayWanted(engine::IsSilentMode())) return headless_;
  if (!screen_) {
    qt::EnsureApplication();
    // On a display the work area is the screen's available geometry.
    platform::ui::setTaskbarGeometry(std::make_unique<qt::QtTaskbarGeometry>());
    screen_ = std::make_unique<QtBalloonScreen>(&timers_);
  }
  return *screen_;
}

}  // namespace setup
