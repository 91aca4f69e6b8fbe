// The five-button box on a real X display (a private Xvfb): its buttons as the user sees them, each clicked
// with the pointer through the X server (xdotool), answering its own code.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/qt/qt_dialogs.h"
#include "platform/ui/qt/ui_services.h"
#include "platform/ui/testing/private_display.h"

extern char** environ;

namespace platform::ui::qt {
namespace {

// Starts `xdotool ARGS...` without waiting for it (the box's event loop has to go on meanwhile).
pid_t StartXdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  return ::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

TEST(QtMessageBoxOnADisplay, TheFiveButtonBoxShowsItsButtonsInOrderAndEachClickAnswersItsCode) {
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb and xdotool are needed (tools/install-deps)";
  platform::ui::testing::PrivateDisplay display;
  if (!display.ready()) GTEST_SKIP() << "Xvfb did not start";
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  EnsureApplication();
  if (QGuiApplication::platformName() != QStringLiteral("xcb"))
    GTEST_SKIP() << "this process already has a Qt application on " << QGuiApplication::platformName().toStdString();

  const std::vector<std::pair<QString, int>> buttons = {{"&Yes", IDYES},
                                                        {"&No", IDNO},
                                                        {"Cancel", IDCANCEL},
                                                        {"N&o to All", IDNOTOALL},
                                                        {"Yes to &All", IDYESTOALL}};
  QtMessageBoxService service;
  for (const auto& [clicked, code] : buttons) {
    QStringList shown;
    QString title;
    bool exposed = false, timed_out = false;
    pid_t clicker = 0;
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer, clicked = clicked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      timer->stop();
      timer->deleteLater();
      title = box->windowTitle();
      exposed = QTest::qWaitForWindowExposed(box, 10000);
      QPushButton* target = nullptr;
      for (QAbstractButton* b : box->buttons()) {
        shown << b->text();
        if (b->text() == clicked) target = qobject_cast<QPushButton*>(b);
      }
      // The pointer goes to the button's middle on the screen and clicks there; a box that does not get the
      // click is closed after a while so the test ends.
      if (!target || !exposed) {
        timed_out = true;
        return box->reject();
      }
      const QPoint middle = target->mapToGlobal(target->rect().center());
      clicker = StartXdotool({"mousemove", "--sync", std::to_string(middle.x()), std::to_string(middle.y()),
                              "sleep", "0.2", "click", "1"});
      QTimer::singleShot(20000, box, [box, &timed_out] {
        timed_out = true;
        box->reject();
      });
    });
    timer->start();
    const int answer = service.show("C:\\Apps\\app.exe\n\nWould you like to overwrite this file?", "Overwrite",
                                    MB_YESNOCANCELTOALL | MB_ICONQUESTION);
    if (clicker != 0) ::waitpid(clicker, nullptr, 0);
    EXPECT_TRUE(exposed) << clicked.toStdString();
    EXPECT_FALSE(timed_out) << clicked.toStdString() << " was not clicked";
    EXPECT_EQ(title, QStringLiteral("Overwrite"));
    EXPECT_EQ(shown, (QStringList{"&Yes", "&No", "Cancel", "N&o to All", "Yes to &All"}));
    EXPECT_EQ(answer, code) << clicked.toStdString();
  }
}

}  // namespace
}  // namespace platform::ui::qt
