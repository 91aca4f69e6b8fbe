#include "platform/ui/qt/windows_look.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include "platform/ui/message_box.h"
#include "platform/ui/qt/form_view.h"
#include "platform/ui/qt/qt_dialogs.h"
#include "platform/ui/qt/qt_test_support.h"

namespace platform::ui::qt {
namespace {

using forms::Component;

constexpr char kPage[] =
    "object f: TForm\r\n ClientWidth = 400\r\n ClientHeight = 200\r\n"
    " object Name1: TEdit\r\n  Left = 10\r\n  Top = 10\r\n  Width = 200\r\n  TabOrder = 0\r\n end\r\n"
    " object Bar1: TProgressBar\r\n  Left = 10\r\n  Top = 50\r\n  Width = 300\r\n  Height = 17\r\n  Position = 50\r\n end\r\n"
    " object Box1: TRzCheckBox\r\n  Left = 10\r\n  Top = 80\r\n  Width = 150\r\n  Height = 17\r\n  Caption = 'Tick'\r\n"
    "  Checked = True\r\n end\r\n"
    " object Next1: TButton\r\n  Left = 230\r\n  Top = 160\r\n  Caption = '&Next >'\r\n  Default = True\r\n"
    "  TabOrder = 1\r\n end\r\n"
    " object Cancel1: TButton\r\n  Left = 315\r\n  Top = 160\r\n  Caption = 'Cancel'\r\n  TabOrder = 2\r\n end\r\n"
    "end\r\n";

// The colour of a button's frame: the middle of its left edge, in the window's picture.
QColor FramePixel(QtFormView& view, const char* button) {
  const QRect r = view.widget(button)->geometry();
  return view.grab().pixelColor(r.left(), r.center().y());
}

bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
         std::abs(a.blue() - b.blue()) <= 24;
}

// The Default button wears the defaulted frame while the focus is on another kind of control; a focused push
// button takes it from the Default button.
TEST(WindowsLook, TheFocusedButtonAndTheDefaultOneAreToldApart) {
  testing::UseOffscreenApplication();
  ASSERT_NE(dynamic_cast<WindowsLook*>(QApplication::style()), nullptr);
  auto loaded = testing::LoadText(kPage);
  QtFormView view(*loaded.form);
  view.show();
  QApplication::setActiveWindow(view.window());
  const QColor defaulted = WindowsLook::ButtonFrame(true, false, false, true);
  const QColor plain = WindowsLook::ButtonFrame(true, false, false, false);
  ASSERT_FALSE(Near(defaulted, plain));
  view.setFocus(*loaded.form->find_component("Name1"));
  QApplication::processEvents();
  EXPECT_TRUE(Near(FramePixel(view, "Next1"), defaulted)) << FramePixel(view, "Next1").name().toStdString();
  EXPECT_TRUE(Near(FramePixel(view, "Cancel1"), plain)) << FramePixel(view, "Cancel1").name().toStdString();
  view.setFocus(*loaded.form->find_component("Cancel1"));
  QApplication::processEvents();
  EXPECT_TRUE(Near(FramePixel(view, "Next1"), plain)) << FramePixel(view, "Next1").name().toStdString();
  EXPECT_TRUE(Near(FramePixel(view, "Cancel1"), defaulted)) << FramePixel(view, "Cancel1").name().toStdString();
}

// The progress bar fills green up to its position, and its highlight moves along the filled part.
TEST(WindowsLook, TheProgressBarIsGreenWithAMovingHighlight) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(kPage);
  QtFormView view(*loaded.form);
  view.show();
  QWidget* bar = view.widget("Bar1");
  const QImage first = bar->grab().toImage();
  const int y = bar->height() / 2;
  const QColor filled = first.pixelColor(bar->width() / 4, y), empty = first.pixelColor(bar->width() * 3 / 4, y);
  EXPECT_GT(filled.green(), filled.red() + 40) << filled.name().toStdString();
  EXPECT_GT(filled.green(), filled.blue() + 40) << filled.name().toStdString();
  EXPECT_LT(std::abs(empty.green() - empty.red()), 20) << empty.name().toStdString();  // grey, not green
  // Half a turn of the highlight later the filled part looks different; the empty part does not.
  QImage later;
  const double start = WindowsLook::HighlightPhase();
  while (std::abs(WindowsLook::HighlightPhase() - start) < 0.3) QTest::qWait(50);
  later = bar->grab().toImage();
  QImage filledFirst = first.copy(2, 2, bar->width() / 2 - 4, bar->height() - 4);
  QImage filledLater = later.copy(2, 2, bar->width() / 2 - 4, bar->height() - 4);
  EXPECT_NE(filledFirst, filledLater);
  EXPECT_EQ(first.copy(bar->width() / 2 + 4, 2, bar->width() / 2 - 8, bar->height() - 4),
            later.copy(bar->width() / 2 + 4, 2, bar->width() / 2 - 8, bar->height() - 4));
}

// A message box shows its text on white above a grey strip holding the buttons, with our drawn icon.
TEST(WindowsLook, MessageBoxesHaveAWhiteTextAreaOverAGreyButtonStrip) {
  testing::UseOffscreenApplication();
  QImage shot;
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, &shot] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    timer->stop();
    timer->deleteLater();
    shot = box->grab().toImage();
    box->buttons().front()->click();
  });
  timer->start();
  QtMessageBoxService service;
  service.show("Setup could not find the folder.", "Setup", MB_OK | MB_ICONHAND);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixelColor(shot.width() - 3, 3), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(3, shot.height() - 3), QColor(0xF0, 0xF0, 0xF0));
  const QImage icon = MessageBoxIcon(MB_ICONHAND).toImage();
  EXPECT_GT(icon.pixelColor(6, 16).red(), 150);  // the red disc
  EXPECT_EQ(icon.pixelColor(16, 16), QColor(Qt::white));  // its white cross
  EXPECT_TRUE(MessageBoxIcon(0).isNull());
}

}  // namespace
}  // namespace platform::ui::qt
