#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/machine/file_system.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/test_support.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/qt/event_loop.h"
#include "platform/ui/qt/qt_dialogs.h"
#include "platform/ui/qt/qt_test_support.h"
#include "platform/ui/qt/shell_folders.h"
#include "platform/ui/qt/ui_services.h"
#include "platform/ui/qt/windows_look.h"
#include "platform/ui/window_handles.h"
#include "platform/ui/worker.h"

namespace platform::ui::qt {
namespace {

class QtServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::UseOffscreenApplication(); }
};

// Runs `fn` on the modal box or dialog once it is up.
template <class W>
void WhenModal(std::function<void(W*)> fn) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!w) return;
    timer->stop();
    timer->deleteLater();
    fn(w);
  });
  timer->start();
}

QStringList ButtonTexts(QMessageBox* box) {
  QStringList out;
  for (QAbstractButton* b : box->buttons()) out << b->text();
  return out;
}

TEST_F(QtServicesTest, MessageBoxShowsWindowsButtonsAndReturnsTheChosenId) {
  struct Case {
    unsigned flags;
    QStringList buttons;
    QString defaultButton;
    unsigned icon;  // the MB_ICON* whose drawing the box shows
    QString click;  // empty: Escape; "\n": Return
    int answer;
  } cases[] = {
      {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, {"&Yes", "&No", "Cancel"}, "&No", MB_ICONQUESTION,
       "&Yes", IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, {"&Yes", "&No", "Cancel"}, "&No", 0, "\n", IDNO},
      {MB_OKCANCEL | MB_ICONHAND, {"OK", "Cancel"}, "OK", MB_ICONHAND, "", IDCANCEL},
      {MB_OK | MB_ICONINFORMATION, {"OK"}, "OK", MB_ICONINFORMATION, "", IDOK},
      {MB_ABORTRETRYIGNORE | MB_ICONWARNING | MB_DEFBUTTON3, {"&Abort", "&Retry", "&Ignore"}, "&Ignore",
       MB_ICONWARNING, "&Retry", IDRETRY},
      {MB_CANCELTRYCONTINUE, {"Cancel", "&Try Again", "&Continue"}, "Cancel", 0, "&Continue",
       IDCONTINUE},
      {MB_RETRYCANCEL | MB_DEFBUTTON4, {"&Retry", "Cancel"}, "&Retry", 0, "\n", IDRETRY},
  };
  QtMessageBoxService service;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    QStringList seenButtons;
    QString seenDefault, seenText, seenTitle;
    QImage seenIcon;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
      seenButtons = ButtonTexts(box);
      seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
      seenIcon = box->iconPixmap().toImage();
      seenText = box->text();
      seenTitle = box->windowTitle();
      if (c.click.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else if (c.click == "\n") {
        QTest::keyClick(box, Qt::Key_Return);
      } else {
        for (QAbstractButton* b : box->buttons())
          if (b->text() == c.click) b->click();
      }
    });
    EXPECT_EQ(service.show("Kopiere Dateien \xC3\xA4", "Setup", c.flags), c.answer);
    EXPECT_EQ(seenButtons, c.buttons);
    EXPECT_EQ(seenDefault, c.defaultButton);
    EXPECT_EQ(seenIcon, MessageBoxIcon(c.flags).toImage());
    EXPECT_EQ(seenIcon.isNull(), c.icon == 0);
    EXPECT_EQ(seenText, QString::fromUtf8("Kopiere Dateien \u00e4"));
    EXPECT_EQ(seenTitle, "Setup");
  }
}

TEST_F(QtServicesTest, YesNoBoxIgnoresEscape) {
  QtMessageBoxService service;
  WhenModal<QMessageBox>([](QMessageBox* box) {
    QTest::keyClick(box, Qt::Key_Escape);  // no Cancel button: nothing happens
    QTimer::singleShot(10, box, [box] {
      for (QAbstractButton* b : box->buttons())
        if (b->text() == "&No") b->click();
    });
  });
  EXPECT_EQ(service.show("Really?", "Setup", MB_YESNO), IDNO);
}

// QEL_SCREENSHOTS pictures a message box as it does the forms: one picture each time a box is shown.
TEST_F(QtServicesTest, ScreenshotsPictureEachBoxOnce) {
  platform::machine::TestMachine machine;
  const std::filesystem::path folder = machine.root() / "shots";
  ::setenv("QEL_SCREENSHOTS", folder.c_str(), 1);
  QtMessageBoxService service;
  for (int i = 0; i < 2; ++i) {
    WhenModal<QMessageBox>([](QMessageBox* box) { QTimer::singleShot(50, box, [box] { box->buttons().front()->click(); }); });
    service.show("Saved?", "Setup", MB_OK);
  }
  ::unsetenv("QEL_SCREENSHOTS");
  std::vector<std::string> shots;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) shots.push_back(entry.path().filename());
  std::sort(shots.begin(), shots.end());
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(shots[0].ends_with("-MessageBox.png")) << shots[0];
  EXPECT_GT(std::filesystem::file_size(folder / shots[1]), 100u);
}

TEST_F(QtServicesTest, AnOwnedBoxStandsOverItsOwnersWindowAndFailsForOneThatIsGone) {
  QWidget wizard;
  const std::intptr_t handle = CreateWindowHandle();
  QtMessageBoxService service({}, [&](std::intptr_t h) { return h == handle ? &wizard : nullptr; });
  QWidget* parent = reinterpret_cast<QWidget*>(1);
  auto answerOk = [&parent](QMessageBox* box) {
    parent = box->parentWidget();
    box->buttons().front()->click();
  };
  WhenModal<QMessageBox>(answerOk);
  EXPECT_EQ(service.showOwned(handle, "Text", "Setup", MB_OK), IDOK);
  EXPECT_EQ(parent, &wizard);
  WhenModal<QMessageBox>(answerOk);
  EXPECT_EQ(service.showOwned(0, "Text", "Setup", MB_OK), IDOK);
  EXPECT_EQ(parent, nullptr);
  DestroyWindowHandle(handle);
  bool shown = false;
  WhenModal<QMessageBox>([&shown](QMessageBox* box) {
    shown = true;
    box->buttons().front()->click();
  });
  EXPECT_EQ(service.showOwned(handle, "Text", "Setup", MB_OK), 0);
  EXPECT_FALSE(shown);
}

// A window that HandleOfWindow gave a handle owns the boxes of that handle, whatever the service's own map
// says; the handle is gone with the window.
TEST_F(QtServicesTest, AWindowsOwnHandleOwnsItsBoxesUntilTheWindowGoes) {
  auto* preparing = new QWidget;
  const std::intptr_t handle = HandleOfWindow(*preparing);
  EXPECT_EQ(HandleOfWindow(*preparing), handle);
  QWidget other;
  QtMessageBoxService service({}, [&](std::intptr_t) { return &other; });
  QWidget* parent = nullptr;
  WhenModal<QMessageBox>([&parent](QMessageBox* box) {
    parent = box->parentWidget();
    box->buttons().front()->click();
  });
  EXPECT_EQ(service.showOwned(handle, "Text", "Setup", MB_OK), IDOK);
  EXPECT_EQ(parent, preparing);
  delete preparing;
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(WindowWithHandle(handle), nullptr);
  EXPECT_EQ(service.showOwned(handle, "Text", "Setup", MB_OK), 0);
}

TEST_F(QtServicesTest, FactoryGivesScreenServicesWithADisplay) {
  Dispatcher dispatcher;
  UiServices s = MakeUiServices({.silent = false, .owner = {}, .dispatcher = &dispatcher});
  EXPECT_TRUE(s.screen);
  EXPECT_NE(dynamic_cast<QtMessageBoxService*>(s.message_boxes.get()), nullptr);
  EXPECT_NE(dynamic_cast<QtFolderPicker*>(s.folder_picker.get()), nullptr);
  ASSERT_NE(s.loop, nullptr);
  bool ran = false;
  dispatcher.post([&] { ran = true; });
  QApplication::processEvents();  // Qt's loop serves the dispatcher the factory joined
  EXPECT_TRUE(ran);
  UiServices silent = MakeUiServices({.silent = true, .owner = {}, .dispatcher = &dispatcher});
  EXPECT_FALSE(silent.screen);
  EXPECT_EQ(silent.loop, nullptr);
}

TEST_F(QtServicesTest, ScreenServicesRefuseOtherThreads) {
  QtMessageBoxService boxes;
  QtFolderPicker picker;
  std::string boxError, pickerError;
  std::thread worker([&] {
    try {
      boxes.show("x", "y", MB_OK);
    } catch (const std::logic_error& e) {
      boxError = e.what();
    }
    try {
      picker.browse("x", "");
    } catch (const std::logic_error& e) {
      pickerError = e.what();
    }
  });
  worker.join();
  EXPECT_EQ(boxError, "a message box is shown on the main thread only");
  EXPECT_EQ(pickerError, "the folder picker is shown on the main thread only");
}

TEST_F(QtServicesTest, FolderPickerReturnsTheChosenMachineFolder) {
  platform::machine::TestMachine machine;
  std::filesystem::create_directories(machine.root() / "drives/C/Apps/Tools");
  QtFolderPicker picker;
  std::string title;
  WhenModal<QDialog>([&](QDialog* dialog) {
    auto* tree = dialog->findChild<ShellTree*>("folders");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->selectedFolder(), "C:\\Apps");  // the start folder is preselected
    ASSERT_TRUE(tree->selectFolder("C:\\Apps\\Tools"));
    title = dialog->findChild<QLabel*>() ? dialog->findChild<QLabel*>()->text().toStdString() : "";
    dialog->accept();
  });
  EXPECT_EQ(picker.browse("Where to?", "c:\\apps\\"), std::optional<std::string>("C:\\Apps\\Tools"));
  EXPECT_EQ(title, "Where to?");

  WhenModal<QDialog>([](QDialog* dialog) { dialog->reject(); });
  EXPECT_EQ(picker.browse("", ""), std::nullopt);
}

TEST_F(QtServicesTest, TheFolderBrowserShowsDesktopAndComputerAndMakesNewFolders) {
  namespace m = platform::machine;
  m::TestMachine machine;
  std::string desktop;
  m::SHGetFolderPath(m::kCsidlDesktopDirectory | m::kCsidlFlagCreate, &desktop);
  ASSERT_FALSE(desktop.empty());
  ASSERT_TRUE(m::CreateDirectory(desktop + "\\Projects"));
  ASSERT_TRUE(m::CreateDirectory("C:\\Apps"));
  auto exists = [](const std::string& path) { return IsExistingFolder(path); };
  QtFolderPicker picker;
  WhenModal<QDialog>([&](QDialog* dialog) {
    auto* tree = dialog->findChild<ShellTree*>("folders");
    auto* ok = dialog->findChild<QPushButton*>("ok");
    auto* make = dialog->findChild<QPushButton*>("makeNewFolder");
    ASSERT_TRUE(tree && ok && make);
    EXPECT_EQ(make->text(), "&Make New Folder");
    // Desktop at the top; Computer with the drives, then the Desktop's own folders.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree->topLevelItem(0);
    EXPECT_EQ(top->text(0), "Desktop");
    ASSERT_EQ(top->childCount(), 2);
    QTreeWidgetItem* computer = top->child(0);
    EXPECT_EQ(computer->text(0), "Computer");
    EXPECT_EQ(top->child(1)->text(0), "Projects");
    QStringList drives;
    for (int i = 0; i < computer->childCount(); ++i) drives << computer->child(i)->text(0);
    EXPECT_EQ(drives, (QStringList{"System (C:)", "CDROM (D:)"}));  // the volume labels
    tree->setCurrentItem(top);
    EXPECT_EQ(tree->selectedFolder(), desktop);
    // Computer is no file-system folder: it cannot be chosen nor hold a new folder.
    tree->setCurrentItem(computer);
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(make->isEnabled());

    ASSERT_TRUE(tree->selectFolder("C:\\Apps"));
    EXPECT_TRUE(ok->isEnabled());
    make->click();
    EXPECT_TRUE(exists("C:\\Apps\\New folder"));
    EXPECT_EQ(tree->currentItem()->text(0), "New folder");
    EXPECT_NE(tree->findChild<QLineEdit*>(), nullptr);  // its name is being edited
    ASSERT_TRUE(tree->selectFolder("C:\\Apps"));
    make->click();
    EXPECT_TRUE(exists("C:\\Apps\\New folder (2)"));
    QTreeWidgetItem* made = tree->currentItem();
    // Typing a name renames the folder; a name no file may have puts the old one back.
    made->setText(0, "Reports");
    EXPECT_TRUE(exists("C:\\Apps\\Reports"));
    EXPECT_FALSE(exists("C:\\Apps\\New folder (2)"));
    made->setText(0, "a:b");
    EXPECT_EQ(made->text(0), "Reports");
    made->setText(0, "New folder");  // taken
    EXPECT_EQ(made->text(0), "Reports");
    EXPECT_TRUE(exists("C:\\Apps\\Reports"));
    EXPECT_EQ(NewFolderName("C:\\Apps"), "New folder (2)");
    dialog->accept();
  });
  EXPECT_EQ(picker.browse("Choose", ""), std::optional<std::string>("C:\\Apps\\Reports"));
}

TEST_F(QtServicesTest, QtLoopServesTheDispatcher) {
  Dispatcher dispatcher;
  QtEventLoop loop(dispatcher);
  // A dispatcher timer and a worker's synchronized call both run inside a Qt loop (as inside a modal box).
  // The loop ends once both have run, in whichever order a loaded machine schedules them.
  QEventLoop qtLoop;
  int ticks = 0;
  bool served = false;
  std::uint64_t timer = dispatcher.startTimer(10, [&] {
    if (ticks < 3 && ++ticks == 3 && served) qtLoop.quit();
  });
  std::atomic<bool> synced{false};
  std::thread worker([&] {
    dispatcher.synchronize([&] {
      synced = dispatcher.isMainThread();
      served = true;
      if (ticks == 3) qtLoop.quit();
    });
  });
  QTimer::singleShot(60000, &qtLoop, &QEventLoop::quit);  // a broken bridge fails instead of hanging
  qtLoop.exec();
  worker.join();
  dispatcher.stopTimer(timer);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(synced);
}

TEST_F(QtServicesTest, ModalBoxInsideADispatcherHandlerKeepsServingWorkers) {
  Dispatcher dispatcher;
  QtEventLoop loop(dispatcher);
  QtMessageBoxService boxes;
  std::atomic<bool> synced{false};
  std::thread worker;
  int answer = 0;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    // While the box waits, a worker synchronizes with the main thread; then the user answers.
    worker = std::thread([&] { dispatcher.synchronize([&] { synced = true; }); });
    auto* poll = new QTimer(box);
    QObject::connect(poll, &QTimer::timeout, box, [&, box] {
      if (!synced) return;
      for (QAbstractButton* b : box->buttons())
        if (b->text() == "OK") b->click();
    });
    poll->start(5);
  });
  dispatcher.post([&] { answer = boxes.show("Working", "Setup", MB_OK); });
  for (int i = 0; i < 500 && answer == 0; ++i) loop.processOne(std::chrono::milliseconds(20));
  if (worker.joinable()) worker.join();
  EXPECT_TRUE(synced);
  EXPECT_EQ(answer, IDOK);
}

TEST_F(QtServicesTest, EnginePumpingDrivesQtEvents) {
  Dispatcher dispatcher;
  QtEventLoop loop(dispatcher);
  // Qt work (a queued call, a Qt timer) runs from the engine's one-event steps.
  bool queued = false;
  QMetaObject::invokeMethod(qApp, [&] { queued = true; }, Qt::QueuedConnection);
  loop.pumpOne();
  EXPECT_TRUE(queued);
  bool qtTimer = false;
  QTimer::singleShot(20, [&] { qtTimer = true; });
  for (int i = 0; i < 50 && !qtTimer; ++i) loop.processOne(std::chrono::milliseconds(100));
  EXPECT_TRUE(qtTimer);

  // A post from another thread wakes a waiting step.
  std::atomic<bool> ran{false};
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dispatcher.post([&] { ran = true; });
  });
  for (int i = 0; i < 50 && !ran; ++i) loop.processOne(std::chrono::milliseconds(200));
  poster.join();
  EXPECT_TRUE(ran);

  // Nothing to do: the step times out.
  while (loop.pumpOne()) {
  }
  EXPECT_FALSE(loop.processOne(std::chrono::milliseconds(30)));

  // Waiting for a worker: the worker's synchronized calls run on this thread, its end is seen.
  Worker w(dispatcher);
  std::atomic<bool> onMain{false};
  w.start([&](WorkerContext& ctx) { ctx.synchronize([&] { onMain = dispatcher.isMainThread(); }); });
  for (int i = 0; i < 200 && !w.finished(); ++i) loop.waitForWorkerStep(&w, false);
  EXPECT_TRUE(w.finished());
  EXPECT_TRUE(onMain);
  Worker silent(dispatcher);
  silent.start([&](WorkerContext& ctx) { ctx.synchronize([] {}); });
  while (!silent.finished()) loop.waitForWorkerStep(&silent, true);
  EXPECT_TRUE(silent.finished());
}

}  // namespace
}  // namespace platform::ui::qt
