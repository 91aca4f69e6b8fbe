#include "setup/dialogs/screen/qt_engine_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <cstdlib>

#include "engine/variables/language_table.h"
#include "platform/machine/test_support.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/forms/timer_service.h"

namespace setup {
namespace {

// German texts of a language file for the messages the forms show.
std::string German(std::size_t n) {
  switch (n) {
    case 33: return "Entpacken wiederholen?";
    case 35: return "Neue Kopie &herunterladen";
    case 25: return "Download wiederholen?";
    case 38: return "&OK";
    default: return std::string(engine::DefaultMessage(n));
  }
}

TEST(QtEngineForms, GermanTextsTheShortenedMinuteAndTheMaskedPassword) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "qt_engine_forms_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  platform::machine::TestMachine machine;
  platform::ui::Dispatcher dispatcher;
  platform::ui::forms::DispatcherTimerService timers(dispatcher);
  auto screen = MakeEngineFormScreen(dispatcher);

  // Nobody answers: the form's own timer (its minute shortened here) answers OK with a fresh copy.
  EngineForm extract(EngineFormKind::RetryExtraction, German, &timers);
  extract.Control("Timer").set_integer("Interval", 50);
  EXPECT_EQ(screen->ShowModal(extract), kModalOk);
  EXPECT_EQ(extract.Form().text("Caption"), "Entpacken wiederholen?");
  EXPECT_EQ(extract.Control("Download").text("Caption"), "Neue Kopie &herunterladen");
  EXPECT_TRUE(extract.Checked("Download"));

  // The proxy form on screen: its password edit shows no clear text; the No button ends it.
  EngineForm proxy(EngineFormKind::RetryDownloadProxy, German, &timers);
  proxy.Control("Password").set("Text", "secret");
  bool shown = false, masked = false;
  dispatcher.post([&] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* edit = qobject_cast<QLineEdit*>(w))
        if (edit->text() == "secret") {
          shown = true;
          masked = edit->echoMode() == QLineEdit::Password;
        }
    proxy.Press("BitBtn2");
  });
  EXPECT_EQ(screen->ShowModal(proxy), kModalNo);
  EXPECT_EQ(proxy.Form().text("Caption"), "Download wiederholen?");
  EXPECT_TRUE(shown);
  EXPECT_TRUE(masked);
}

}  // namespace
}  // namespace setup
