// The look of Windows 7 drawn by us over Qt's Fusion style: Aero push buttons (a two-part gradient face in a
// rounded frame, blue while hot, darker while pressed, a blue glowing frame on the defaulted button), the green
// progress bar with a highlight moving along its filled part, check and radio boxes, rounded group boxes and
// tabs. A push button is defaulted while it has the focus, and the Default button while no other push button
// has it, so the two are told apart as on Windows 7. EnsureApplication installs it with the application's font.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QProxyStyle>
#include <QSet>
#include <QTimer>

namespace platform::ui::qt {

class WindowsLook : public QProxyStyle {
 public:
  WindowsLook();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

  // The frame colours of a push button in each state (tests read them back from the pixels).
  static QColor ButtonFrame(bool enabled, bool pressed, bool hot, bool defaulted);
  // Whether a push button draws defaulted: it has the focus, or it is the window's Default button and no other
  // push button has the focus.
  static bool Defaulted(const QWidget* button, bool defaultButton, bool focused);
  // Where the progress bar's moving highlight is now, 0..1 of its travel (it runs once every 2.5 seconds).
  static double HighlightPhase();

 private:
  QTimer pulse_;                    // moves the progress bars' highlight
  QSet<QWidget*> progressBars_;
};

// The font of every window and box: the designs' default (MS Sans Serif, 8 points) as the screen shows it.
QFont WindowsFont();

// The icons of the message boxes, drawn by us at 32 x 32: MB_ICONHAND (a red disc with a white cross),
// MB_ICONEXCLAMATION (a yellow triangle with "!"), MB_ICONASTERISK (a blue disc with "i"), MB_ICONQUESTION (a
// blue disc with "?"); an empty pixmap for any other value.
QPixmap MessageBoxIcon(unsigned iconFlags);

}  // namespace platform::ui::qt
