#include "setup/dialogs/screen/qt_engine_forms.h"

#include "setup/forms/form_pictures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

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

void EnsureOffscreenApplication() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!QApplication::instance()) {
    static int argc = 1;
    static char name[] = "qt_engine_forms_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
}

TEST(QtEngineForms, GermanTextsTheShortenedMinuteAndTheMaskedPassword) {
  EnsureOffscreenApplication();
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

// The window on screen captioned `caption`.
QWidget* ShownWindow(const QString& caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == caption) return w;
  return nullptr;
}

// The mean colour of a square of a screenshot.
QColor Mean(const QImage& image, int left, int top, int size) {
  long r = 0, g = 0, b = 0;
  for (int y = top; y < top + size; ++y)
    for (int x = left; x < left + size; ++x) {
      const QColor c = image.pixelColor(x, y);
      r += c.red(), g += c.green(), b += c.blue();
    }
  const long n = static_cast<long>(size) * size;
  return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

TEST(QtEngineForms, PicturesOnScreenAndTheRetryFormsCentredOnTheDialog) {
  EnsureOffscreenApplication();
  platform::machine::TestMachine machine;
  const std::filesystem::path shots = machine.root() / "shots";
  ::setenv("QEL_SCREENSHOTS", shots.c_str(), 1);
  platform::ui::Dispatcher dispatcher;
  platform::ui::forms::DispatcherTimerService timers(dispatcher);
  QWidget dialog;  // the wizard dialog on screen, away from the screen's middle
  dialog.setWindowTitle("Wizard");
  dialog.setGeometry(20, 30, 640, 480);
  dialog.show();
  auto screen = MakeEngineFormScreen(dispatcher, nullptr, [&dialog] { return &dialog; });
  auto english = [](std::size_t n) { return std::string(engine::DefaultMessage(n)); };

  struct Case {
    EngineFormKind kind;
    const char* name;
    const char* caption;
    bool owned;
    // Where the pictures are (left, top, size) and what colour they mostly are.
    std::vector<std::tuple<int, int, int, char>> pictures;  // 'b' blue, 'y' yellow, 'o' brown
  } cases[] = {
      {EngineFormKind::RetryDownloadResume, "qelProxyEx", "Retry Download?", true, {{8, 8, 24, 'b'}, {8, 118, 17, 'y'}}},
      {EngineFormKind::RetryDownloadProxy, "qelProxy", "Retry Download?", true, {{8, 8, 24, 'b'}, {8, 186, 17, 'y'}}},
      {EngineFormKind::RetryExtraction, "qelExtract", "Retry Extraction?", true, {{8, 8, 24, 'o'}, {8, 100, 17, 'y'}}},
      {EngineFormKind::SetLanguage, "SetLanguage", "Select Setup Language", false, {{8, 8, 32, 'b'}}},
  };
  int shot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineForm form(c.kind, english, &timers);
    form.FormCreate();
    QWidget* parent = nullptr;
    QPoint centre;
    dispatcher.post([&] {
      if (QWidget* w = ShownWindow(c.caption)) {
        parent = w->parentWidget();
        centre = w->frameGeometry().center();
      }
      form.Press("BitBtn1");
    });
    screen->ShowModal(form);
    EXPECT_EQ(parent, c.owned ? &dialog : nullptr);
    if (c.owned) {
      EXPECT_LE((centre - dialog.frameGeometry().center()).manhattanLength(), 4);
    }

    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%03d-", ++shot);
    const QImage image(QString::fromStdString((shots / (prefix + std::string(c.name) + ".png")).string()));
    ASSERT_FALSE(image.isNull());
    for (const auto& [left, top, size, colour] : c.pictures) {
      const QColor mean = Mean(image, left, top, size);
      SCOPED_TRACE(mean.name().toStdString());
      if (colour == 'b') {
        EXPECT_GT(mean.blue(), mean.red() + 40);
      }
      if (colour == 'y') {  // inside the triangle, left of the mark
        const QColor inside = image.pixelColor(left + 5, top + 13);
        EXPECT_GT(std::min(inside.red(), inside.green()), inside.blue() + 100) << inside.name().toStdString();
      }
      if (colour == 'o') {
        EXPECT_GT(mean.red(), mean.blue() + 40);
      }
    }
  }
  ::unsetenv("QEL_SCREENSHOTS");
  // The 16-colour icon (shown on Windows 2000) decodes too, its transparent corner left out.
  const platform::ui::forms::Picture icon16 = LanguageIcon(16);
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(icon16.data.data(), static_cast<int>(icon16.data.size()), "ICO"));
  EXPECT_EQ(decoded.size(), QSize(32, 32));
  EXPECT_EQ(decoded.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(decoded.pixelColor(22, 26), QColor(0, 0, 255));  // the sea, clear of the grid and the land
}

}  // namespace
}  // namespace setup
