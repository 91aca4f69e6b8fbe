// Widgets of the peers that Qt has no class for: a panel with a caption, a shape, an image with the
// TImage placement rules, an animation, and the form window with the class library's close rules.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QFrame>
#include <QGraphicsEffect>
#include <QPixmap>
#include <QRegion>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace platform::ui::qt {

// Runs a function for every event of the objects it watches (an event filter without a moc-made class).
class EventRelay : public QObject {
 public:
  explicit EventRelay(std::function<bool(QObject*, QEvent*)> fn, QObject* parent = nullptr)
      : QObject(parent), fn_(std::move(fn)) {}
  bool eventFilter(QObject* watched, QEvent* event) override { return fn_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> fn_;
};

class FormWindow : public QDialog {
 public:
  using QDialog::QDialog;
  std::function<bool()> canClose;  // asked on a close request; none: allowed
  std::function<void()> onEscape;  // Escape: the form's Cancel button, never a close by itself
  std::function<void()> onShow;
  std::function<void()> onResize;  // the window's size changed
  std::function<void(bool)> onActivation;  // the window became the active one (true) or stopped being it
  QRegion glass;                   // the glass band drawn over the background (empty: none)
  // Keyboard cues (accelerator underlines, focus rectangles) are hidden until the keyboard is used in the
  // window: an Alt press shows them.
  bool keyboardCues = false;
  QColor glassFill;                // a band painted without composition: this opaque colour (else glass)
  QColor glassTint = QColor(0x74, 0xB8, 0xFC, 0x6B);  // glass: the desktop's glass colour with its opacity
  // The window is translucent (a compositor shows what lies behind it): the glass lets it through; the rest of
  // the window is painted in its own colour.
  bool translucent = false;
  // Whether a point of the client area counts as the caption (the glass band): a press there moves the window.
  std::function<bool(QPoint)> isCaption;
  std::function<void()> onMinimized;  // the user minimised the window
  // Moving the window by the mouse from a press at `global`: the window manager's move where it has one, else
  // the window follows the mouse (dragTo) until the button is released (endDrag).
  void beginDrag(QPoint global);
  bool dragging() const { return dragging_; }
  void dragTo(QPoint global);
  void endDrag() { dragging_ = false; }

 protected:
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  bool dragging_ = false;
  QPoint dragFrom_;  // the mouse minus the window's position when the drag began
};

// The glow of a label's text on glass: a white halo of the glow size around the glyphs, under the text.
class GlowEffect : public QGraphicsEffect {
 public:
  explicit GlowEffect(int size) : radius_(size / 2 + 1) {}

 protected:
  QRectF boundingRectFor(const QRectF& rect) const override {
    return rect.adjusted(-radius_, -radius_, radius_, radius_);
  }
  void draw(QPainter* painter) override;

 private:
  int radius_;
};

class CaptionPanel : public QFrame {
 public:
  using QFrame::QFrame;
  QString caption;
  Qt::Alignment alignment = Qt::AlignCenter;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ShapeWidget : public QWidget {
 public:
  using QWidget::QWidget;
  QColor brush = Qt::white, pen = Qt::black;
  bool brushClear = false, penClear = false;
  int penWidth = 1;
  QString shape = QStringLiteral("stRectangle");

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ImageWidget : public QWidget {
 public:
  using QWidget::QWidget;
  QPixmap pixmap;
  bool stretch = false, center = false, proportional = false;
  bool fadeWhenDisabled = false;  // a PNG picture control draws half-transparent while disabled

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A button drawn from PNG pictures: its disabled, down and hot pictures, else its picture greyed, darkened or
// lightened by 20; inside the client area less 2 pixels a side; a focus rectangle while it has the focus and the
// window shows keyboard cues. Enter clicks it, Space presses it and the release clicks, a mouse press takes the
// focus and a release outside does not click. Where a
// background colour is given (the caption gradient on a glass band without composition) it fills first.
class PngButtonWidget : public QToolButton {
 public:
  using QToolButton::QToolButton;
  QPixmap normal, disabled, down, hot;
  QColor background;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;    // Enter clicks
  void mousePressEvent(QMouseEvent* event) override;  // takes the focus
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
};

// Whether the window of a widget shows keyboard cues (see FormWindow::keyboardCues); other windows do.
bool KeyboardCuesShown(const QWidget* widget);

// A push button that draws its own face and caption, so that it stays readable on glass. The theme state is
// disabled, else pressed, else hot, else defaulted (the default button or the focused one), else normal. Off
// glass: the themed push button with its caption in the theme's text colour, or without themes the classic
// frame (a window-frame line around a defaulted button, a shadow rectangle while pressed) with a disabled
// caption embossed. On glass: face and caption drawn into a 32-bit image cleared to transparent black, then
// copied onto the button. The caption is centred, broken into lines when wordWrap, its accelerator marks hidden
// while the window hides keyboard cues ("&&" stays one "&"); a focus rectangle shows when cues are shown and
// the button is the default and has the focus.
class AeroButtonWidget : public QPushButton {
 public:
  using QPushButton::QPushButton;
  bool onGlass = false, themes = true, wordWrap = false;
  // The text flags the caption is drawn with.
  int captionFlags() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;  // a second press

 private:
  void drawFace(QPainter& p, const QRect& area);
};

// The shell's copy/search animations stand in as a moving bar while Active.
class AnimateWidget : public QWidget {
 public:
  explicit AnimateWidget(QWidget* parent = nullptr);
  void setActive(bool active);
  bool active() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer_;
  int frame_ = 0;
};

}  // namespace platform::ui::qt
