#include "platform/ui/qt/form_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "platform/machine/test_support.h"
#include "platform/ui/qt/qt_desktop.h"
#include "platform/ui/qt/qt_convert.h"
#include "platform/ui/forms/glass_frame.h"
#include "platform/ui/qt/peer_widgets.h"
#include "platform/ui/qt/qt_test_support.h"
#include "platform/ui/qt/shell_folders.h"

namespace platform::ui::qt {
namespace {

using forms::Component;

class QtFormViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::UseOffscreenApplication(); }
  void SetUp() override {
    loaded = testing::LoadFixture("wizard.txt");
    view = std::make_unique<QtFormView>(*loaded.form);
  }

  Component& c(const char* name) { return *form().find_component(name); }
  Component& form() { return *loaded.form; }
  template <class W>
  W* w(const char* name) {
    auto* widget = qobject_cast<W*>(view->widget(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Counts the runs of an event and what the model held while it ran.
  void count(const char* name, const char* event, std::string* seen = nullptr, const char* property = nullptr) {
    int* n = &counters_[std::string(name) + "." + event];
    c(name).set_handler(event, [n, seen, property](Component& sender) {
      ++*n;
      if (seen) *seen = *sender.get(property);
    });
  }
  int fired(const char* name, const char* event) { return counters_[std::string(name) + "." + event]; }

  forms::LoadedForm loaded;
  std::unique_ptr<QtFormView> view;
  std::map<std::string, int> counters_;
};

TEST_F(QtFormViewTest, BuildsTheWidgetTreeFromTheDesign) {
  QWidget* window = view->window();
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Setup \u2013 Caf\u00e9"));
  EXPECT_EQ(window->size(), QSize(480, 360));
  struct Geometry {
    const char* name;
    QRect rect;
    const char* parent;
  } geometry[] = {
      {"Banner", QRect(0, 0, 480, 48), "wizard"},    // alTop takes the full width
      {"Logo", QRect(440, 8, 16, 16), "Banner"},     // inside its panel
      {"Target", QRect(16, 76, 300, 21), "wizard"},
      {"Typical", QRect(8, 18, 120, 17), "Choices"},  // inside its group box
      {"Next", QRect(310, 320, 75, 25), "wizard"},
  };
  for (const auto& g : geometry) {
    SCOPED_TRACE(g.name);
    QWidget* widget = view->widget(g.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), g.rect);
    EXPECT_EQ(widget->parentWidget(), view->widget(g.parent));
    EXPECT_EQ(view->component(widget), &c(g.name));
  }
  EXPECT_EQ(view->widget("Timer1"), nullptr);  // no widget for a timer

  EXPECT_EQ(w<QLabel>("Title")->text(), "&Folder:");  // the mark moves the focus to its control
  EXPECT_EQ(w<QLabel>("Title")->buddy(), view->widget("Target"));
  EXPECT_EQ(w<QCheckBox>("Accept")->text(), "I &accept");
  EXPECT_EQ(w<QLabel>("Title")->toolTip(), "Shown as a tip");
  EXPECT_TRUE(w<QLabel>("Title")->font().bold());
  EXPECT_EQ(w<QLabel>("Title")->font().family(), "Liberation Sans");
  EXPECT_EQ(w<QLabel>("Title")->font().pixelSize(), 11);
  EXPECT_EQ(w<QLineEdit>("Target")->toolTip(), "");  // a Hint that names a variable is no tool tip
  EXPECT_EQ(w<QLineEdit>("Target")->text(), "C:\\App");
  EXPECT_EQ(w<QLineEdit>("Secret")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w<QPushButton>("Next")->text(), "&Next >");
  EXPECT_TRUE(w<QPushButton>("Next")->isDefault());
  EXPECT_EQ(w<QGroupBox>("Choices")->title(), "Type");
  EXPECT_TRUE(w<QRadioButton>("Typical")->isChecked());
  EXPECT_FALSE(w<QComboBox>("Language")->isEditable());
  EXPECT_EQ(w<QComboBox>("Language")->currentText(), "Deutsch");
  EXPECT_EQ(w<QComboBox>("Language")->itemText(2), QString::fromUtf8("Fran\u00e7ais"));
  EXPECT_EQ(w<QListWidget>("Features")->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(w<QProgressBar>("Progress")->value(), 40);
  EXPECT_TRUE(w<QPlainTextEdit>("Licence")->isReadOnly());
  EXPECT_EQ(w<QPlainTextEdit>("Licence")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(w<QWidget>("Banner")->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));  // clBtnFace

  // Tab order follows TabOrder, not creation order.
  EXPECT_EQ(view->widget("Target")->nextInFocusChain(), view->widget("Secret"));
}

// A form pictured for QEL_SCREENSHOTS once each time it comes on screen, not at every call that shows it.
TEST_F(QtFormViewTest, ScreenshotsPictureAFormOnceEachTimeItComesOnScreen) {
  platform::machine::TestMachine machine;
  const std::filesystem::path folder = machine.root() / "shots";
  ::setenv("QEL_SCREENSHOTS", folder.c_str(), 1);
  view->show();
  view->show();  // already on screen
  view->hide();
  view->show();
  ::unsetenv("QEL_SCREENSHOTS");
  std::size_t shots = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) shots += entry.path().extension() == ".png";
  EXPECT_EQ(shots, 2u);
}

TEST_F(QtFormViewTest, ModelChangesShowWithoutFiringEvents) {
  count("Target", "OnChange");
  count("Accept", "OnClick");
  c("Target").set("Text", "D:\\Other\xE9");
  EXPECT_EQ(w<QLineEdit>("Target")->text(), QString::fromUtf8("D:\\Other\u00e9"));
  c("Next").set("Caption", "&Install");
  EXPECT_EQ(w<QPushButton>("Next")->text(), "&Install");
  c("Accept").set_boolean("Checked", true);
  EXPECT_TRUE(w<QCheckBox>("Accept")->isChecked());
  c("Progress").set_integer("Position", 75);
  EXPECT_EQ(w<QProgressBar>("Progress")->value(), 75);
  c("Target").set_integer("Left", 20);
  c("Target").set_integer("Width", 100);
  EXPECT_EQ(view->widget("Target")->geometry(), QRect(20, 76, 100, 21));
  c("Cancel").set_boolean("Enabled", false);
  EXPECT_FALSE(view->widget("Cancel")->isEnabled());
  c("Back").set_boolean("Visible", false);
  EXPECT_TRUE(view->widget("Back")->isHidden());
  c("Language").set_strings("Items", {"One", "Two"});
  c("Language").set_integer("ItemIndex", 0);
  EXPECT_EQ(w<QComboBox>("Language")->count(), 2);
  EXPECT_EQ(w<QComboBox>("Language")->currentText(), "One");
  c("Features").set_item_checked(0, true);
  EXPECT_EQ(w<QListWidget>("Features")->item(0)->checkState(), Qt::Checked);
  c("Licence").set_strings("Lines", {"short"});
  EXPECT_EQ(w<QPlainTextEdit>("Licence")->toPlainText(), "short");
  form().set("Caption", "Second");
  EXPECT_EQ(view->window()->windowTitle(), "Second");

  // Radio buttons of one parent: the model clears the others, and may clear them all.
  c("Custom").set_boolean("Checked", true);
  EXPECT_TRUE(w<QRadioButton>("Custom")->isChecked());
  EXPECT_FALSE(w<QRadioButton>("Typical")->isChecked());
  c("Custom").set_boolean("Checked", false);
  EXPECT_FALSE(w<QRadioButton>("Custom")->isChecked());
  EXPECT_FALSE(w<QRadioButton>("Typical")->isChecked());

  EXPECT_EQ(fired("Target", "OnChange"), 0);
  EXPECT_EQ(fired("Accept", "OnClick"), 0);
}

TEST_F(QtFormViewTest, ComponentsAddedLaterGetWidgets) {
  const auto& registry = forms::ClassRegistry::standard();
  Component& shape = form().adopt(forms::create_component(*registry.find("TShape"), "VoskSmartShape", &form(), nullptr));
  shape.set_parent(&form());
  shape.set_integer("Top", 48);
  shape.set_integer("Width", 480);
  shape.set_integer("Height", 1);
  EXPECT_EQ(view->widget("VoskSmartShape"), nullptr);
  QWidget* before = view->widget("Target");
  view->addNewComponents();
  ASSERT_NE(view->widget("VoskSmartShape"), nullptr);
  EXPECT_EQ(view->widget("VoskSmartShape")->geometry(), QRect(0, 48, 480, 1));
  EXPECT_EQ(view->widget("Target"), before);  // existing widgets stay
  shape.set_integer("Top", 50);                // and the new one follows its model
  EXPECT_EQ(view->widget("VoskSmartShape")->y(), 50);
  form().set("Caption", "Still observed once");
  EXPECT_EQ(view->window()->windowTitle(), "Still observed once");
}

TEST_F(QtFormViewTest, TypingIntoAnEditWritesTextThenFiresOnChange) {
  std::string seen;
  count("Target", "OnChange", &seen, "Text");
  view->show();
  QLineEdit* edit = w<QLineEdit>("Target");
  edit->setFocus();
  edit->setCursorPosition(static_cast<int>(edit->text().size()));
  QTest::keyClicks(edit, "xyz");  // MaxLength 8 keeps the z out
  EXPECT_EQ(c("Target").text("Text"), "C:\\Appxy");
  EXPECT_EQ(fired("Target", "OnChange"), 2);
  EXPECT_EQ(seen, "C:\\Appxy");  // the handler already sees the new text
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(c("Target").text("Text"), "C:\\Appx");
  // A character beyond Latin-1 that code page 1252 has.
  QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUtf8("\u20ac"), Qt::NoModifier);
  EXPECT_EQ(c("Target").text("Text"), "C:\\Appx\x80");
}

TEST_F(QtFormViewTest, ClicksWriteTheStateThenFireTheEvent) {
  std::string seen;
  count("Accept", "OnClick", &seen, "Checked");
  count("Custom", "OnClick");
  count("Typical", "OnClick");
  count("Features", "OnClickCheck");
  count("Language", "OnChange");
  count("Next", "OnClick");
  count("Logo", "OnClick");
  count("Banner", "OnClick");
  view->show();

  QTest::mouseClick(w<QCheckBox>("Accept"), Qt::LeftButton, {}, QPoint(6, 8));  // on the box
  EXPECT_TRUE(c("Accept").boolean("Checked"));
  EXPECT_EQ(seen, "True");
  EXPECT_EQ(fired("Accept", "OnClick"), 1);

  QTest::mouseClick(w<QRadioButton>("Custom"), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_TRUE(c("Custom").boolean("Checked"));
  EXPECT_FALSE(c("Typical").boolean("Checked"));
  EXPECT_FALSE(w<QRadioButton>("Typical")->isChecked());
  EXPECT_EQ(fired("Custom", "OnClick"), 1);
  EXPECT_EQ(fired("Typical", "OnClick"), 0);

  QListWidget* list = w<QListWidget>("Features");
  list->setFocus();
  list->setCurrentRow(1);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_TRUE(c("Features").item_checked(1));
  EXPECT_FALSE(c("Features").item_checked(0));
  EXPECT_EQ(fired("Features", "OnClickCheck"), 1);

  QComboBox* combo = w<QComboBox>("Language");
  combo->setFocus();
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(c("Language").integer("ItemIndex"), 2);
  EXPECT_EQ(c("Language").text("Text"), "Fran\xE7" "ais");
  EXPECT_EQ(fired("Language", "OnChange"), 1);

  QTest::mouseClick(w<QPushButton>("Next"), Qt::LeftButton);
  EXPECT_EQ(fired("Next", "OnClick"), 1);
  QTest::mouseClick(view->widget("Logo"), Qt::LeftButton);  // images belong to the click family
  EXPECT_EQ(fired("Logo", "OnClick"), 1);
  EXPECT_EQ(fired("Banner", "OnClick"), 0);  // not also the panel behind it
  QTest::mouseClick(view->widget("Banner"), Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_EQ(fired("Banner", "OnClick"), 1);
}

TEST_F(QtFormViewTest, EscapePressesTheCancelButtonAndCloseFollowsTheQuery) {
  count("Cancel", "OnClick");
  view->show();
  QTest::keyClick(view->window(), Qt::Key_Escape);
  EXPECT_EQ(fired("Cancel", "OnClick"), 1);
  EXPECT_TRUE(view->visible());  // Escape alone never closes a wizard dialog

  bool allow = false;
  int asked = 0;
  view->setCloseQuery([&] {
    ++asked;
    return allow;
  });
  view->window()->close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(view->visible());
  allow = true;
  view->window()->close();
  EXPECT_FALSE(view->visible());
}

TEST_F(QtFormViewTest, FormPositionFollowsTheWindowBothWays) {
  view->show();  // poScreenCenter: the model learns where the window went
  QWidget* window = view->window();
  EXPECT_EQ(form().integer("Left"), window->x());
  EXPECT_EQ(form().integer("Top"), window->y());
  EXPECT_NE(window->pos(), QPoint(0, 0));
  window->move(33, 44);  // the user moves it
  QApplication::processEvents();
  EXPECT_EQ(form().integer("Left"), 33);
  EXPECT_EQ(form().integer("Top"), 44);
  form().set_integer("Left", 70);  // the engine places it
  EXPECT_EQ(window->pos(), QPoint(70, 44));
  view->hide();
  form().set("Position", "poDesigned");
  view->show();
  EXPECT_EQ(window->pos(), QPoint(70, 44));
}

TEST_F(QtFormViewTest, ModalDisplayRunsUntilTheResultIsSet) {
  int result = -1;
  c("Next").set_handler("OnClick", [&](Component&) { result = 6; });
  int shown = 0;
  form().set_handler("OnShow", [&](Component&) { ++shown; });
  QTimer::singleShot(0, [&] { QTest::mouseClick(qobject_cast<QPushButton*>(view->widget("Next")), Qt::LeftButton); });
  view->showModal(nullptr, [&] { return result != -1; });
  EXPECT_EQ(result, 6);
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(view->visible());
}

TEST_F(QtFormViewTest, ButtonModalResultEndsAModalDisplayAndReturnPressesTheDefault) {
  c("Back").set_integer("ModalResult", 7);
  int nextClicks = 0;
  c("Next").set_handler("OnClick", [&](Component&) { ++nextClicks; });
  QTimer::singleShot(0, [&] {
    QTest::keyClick(view->window(), Qt::Key_Return);  // the Default button, which has no ModalResult
    QTest::mouseClick(qobject_cast<QPushButton*>(view->widget("Back")), Qt::LeftButton);
  });
  view->showModal(nullptr);
  EXPECT_EQ(nextClicks, 1);
  EXPECT_EQ(view->modalResult(), 7);
  EXPECT_FALSE(view->visible());
}

// A shown form's focus starts on the first control of its tab order (into a group box), or on its ActiveControl.
TEST(QtFormViewFocus, TheFocusStartsOnTabOrderZero) {
  testing::UseOffscreenApplication();
  const std::string controls =
      " object Back1: TButton\r\n  Left = 100\r\n  Top = 150\r\n end\r\n"  // no TabOrder: after the others
      " object Next1: TButton\r\n  Left = 200\r\n  Top = 150\r\n  TabOrder = 2\r\n end\r\n"
      " object Off1: TEdit\r\n  Left = 10\r\n  Top = 100\r\n  TabOrder = 0\r\n  Enabled = False\r\n end\r\n"
      " object Group1: TGroupBox\r\n  Left = 10\r\n  Top = 10\r\n  Width = 150\r\n  Height = 80\r\n  TabOrder = 1\r\n"
      "  object Second1: TEdit\r\n   Left = 5\r\n   Top = 40\r\n   TabOrder = 1\r\n  end\r\n"
      "  object First1: TEdit\r\n   Left = 5\r\n   Top = 15\r\n   TabOrder = 0\r\n  end\r\n"
      " end\r\n";
  struct Case {
    const char* extra;
    const char* focused;
  } cases[] = {{"", "First1"}, {" ActiveControl = Next1\r\n", "Next1"}};
  for (const auto& c : cases) {
    auto loaded = testing::LoadText("object f: TForm\r\n ClientWidth = 300\r\n ClientHeight = 200\r\n" + std::string(c.extra) +
                                    controls + "end\r\n");
    QtFormView view(*loaded.form);
    view.show();
    QApplication::setActiveWindow(view.window());
    QApplication::processEvents();
    ASSERT_NE(view.focused(), nullptr) << c.focused;
    EXPECT_EQ(view.focused()->name(), c.focused);
  }
}

// Enter presses the push button that has the focus, as on Windows; from any other control it presses the
// Default button, which takes the default back once the focus leaves the other buttons.
TEST_F(QtFormViewTest, EnterPressesTheFocusedButtonElseTheDefault) {
  count("Next", "OnClick");
  count("Back", "OnClick");
  count("Cancel", "OnClick");
  view->show();
  QApplication::setActiveWindow(view->window());
  struct Step {
    const char* focus;
    Qt::Key key;
    const char* pressed;
  } steps[] = {
      {"Cancel", Qt::Key_Return, "Cancel"}, {"Back", Qt::Key_Enter, "Back"},
      {"Target", Qt::Key_Return, "Next"},   {"Accept", Qt::Key_Return, "Next"},
      {"Cancel", Qt::Key_Enter, "Cancel"},  {"Target", Qt::Key_Enter, "Next"},
  };
  std::map<std::string, int> expected;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.focus) + " -> " + s.pressed);
    view->setFocus(c(s.focus));
    QApplication::processEvents();
    ASSERT_EQ(view->focused(), &c(s.focus));
    QTest::keyClick(QApplication::focusWidget(), s.key);
    ++expected[s.pressed];
    for (const char* b : {"Next", "Back", "Cancel"}) EXPECT_EQ(fired(b, "OnClick"), expected[b]) << b;
  }
}

TEST_F(QtFormViewTest, HandlerErrorsComeBackOutOfTheModalWait) {
  c("Next").set_handler("OnClick", [](Component&) { throw std::runtime_error("handler failed"); });
  QTimer::singleShot(0, [&] { QTest::mouseClick(qobject_cast<QPushButton*>(view->widget("Next")), Qt::LeftButton); });
  EXPECT_THROW(view->showModal(nullptr, [] { return false; }), std::runtime_error);
  EXPECT_FALSE(view->visible());
  EXPECT_NO_THROW(view->rethrowHandlerError());  // reported once
}

TEST_F(QtFormViewTest, ReadOnlyMemoReportsWhenItsEndComesIntoView) {
  std::vector<std::string> reached;
  view->setScrolledToEndHandler([&](Component& memo) { reached.push_back(memo.name()); });
  view->show();
  QPlainTextEdit* memo = w<QPlainTextEdit>("Licence");
  EXPECT_FALSE(view->endInView(c("Licence")));
  QTest::keyClick(memo, Qt::Key_PageDown);
  EXPECT_TRUE(reached.empty());
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(view->endInView(c("Licence")));
  EXPECT_EQ(reached, std::vector<std::string>{"Licence"});
  memo->verticalScrollBar()->setValue(0);
  memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
  EXPECT_EQ(reached.size(), 1u);  // once per text
  // A text that fits needs no scrolling.
  c("Readme").set_strings("Lines", {"one line"});
  EXPECT_TRUE(view->endInView(c("Readme")));
}

TEST_F(QtFormViewTest, RichEditShowsRtfFormatted) {
  c("Readme").set_strings("Lines", {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Plain {\b Bold}\par Next\par})"});
  auto* edit = w<QTextEdit>("Readme");
  EXPECT_EQ(edit->toPlainText(), "Plain Bold\nNext");
  QTextCursor cursor(edit->document());
  cursor.setPosition(8);  // inside "Bold"
  EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
  cursor.setPosition(3);
  EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
  c("Readme").set_boolean("PlainText", true);  // shows the source
  EXPECT_TRUE(edit->toPlainText().startsWith("{\\rtf1"));
  c("Readme").set_strings("Lines", {"{not rtf"});
  EXPECT_EQ(edit->toPlainText(), "{not rtf");
}

TEST_F(QtFormViewTest, ScreenshotShowsTheForm) {
  view->show();
  auto file = testing::TestFolder("screenshot") / "wizard.png";
  ASSERT_TRUE(view->saveScreenshot(file));
  QImage image(QString::fromStdString(file.string()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(480, 360));
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 4);
  // The logo's picture: red left half, blue right half, at 440,8 in the banner.
  EXPECT_EQ(QColor(image.pixel(442, 12)), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(453, 12)), QColor(Qt::blue));
  EXPECT_EQ(QColor(image.pixel(100, 20)), QColor(Qt::white));  // the banner's own colour
  EXPECT_FALSE(view->saveScreenshot("/nonexistent-folder/x.png"));
}

// The darkest pixel inside a widget's rectangle of a screenshot (0 black .. 255 white).
int DarkestGrey(const QImage& image, const QRect& r) {
  int darkest = 255;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
  return darkest;
}

TEST(QtFormViewPixels, DisabledControlsDrawTheirTextGreyed) {
  testing::UseOffscreenApplication();
  // Each kind twice, the second disabled; the design's font colour is black for all of them.
  std::string design = "object f: TForm\r\n ClientWidth = 400\r\n ClientHeight = 300\r\n Font.Color = clBlack\r\n";
  const char* kinds[] = {"TButton", "TRzCheckBox", "TRzRadioButton", "TLabel", "TEdit"};
  int top = 10;
  for (const char* kind : kinds) {
    for (int disabled = 0; disabled < 2; ++disabled) {
      const std::string name = std::string(kind + 1) + (disabled ? "Off" : "On");
      design += " object " + name + ": " + kind + "\r\n  Left = " + std::to_string(10 + disabled * 200) +
                "\r\n  Top = " + std::to_string(top) + "\r\n  Width = 150\r\n  Height = 25\r\n" +
                (std::string(kind) == "TEdit" ? "  Text = 'WWWW'\r\n" : "  Caption = 'WWWW'\r\n") +
                (disabled ? "  Enabled = False\r\n" : "") + " end\r\n";
    }
    top += 40;
  }
  design += "end\r\n";
  auto loaded = testing::LoadText(design);
  QtFormView view(*loaded.form);
  view.show();
  const QImage image = view.widget("ButtonOn")->window()->grab().toImage();
  image.save(QString::fromStdString((testing::TestFolder("screenshot") / "disabled.png").string()));
  for (const char* kind : kinds) {
    const std::string on = std::string(kind + 1) + "On", off = std::string(kind + 1) + "Off";
    const int enabled_ink = DarkestGrey(image, view.widget(on.c_str())->geometry());
    const int disabled_ink = DarkestGrey(image, view.widget(off.c_str())->geometry());
    EXPECT_LT(enabled_ink, 40) << kind << ": the enabled text is black";
    EXPECT_GT(disabled_ink, 80) << kind << ": the disabled text is grey, not black";
    EXPECT_LT(disabled_ink, 200) << kind << ": the disabled text is still drawn";
  }
}

TEST(QtFormViewWindow, TitleBarButtonsFollowTheDesignAndTheCloseAnswer) {
  testing::UseOffscreenApplication();
  struct Case {
    const char* design;  // form properties
    bool closable;
    bool close, minimize, maximize, system;
  };
  const Case cases[] = {
      {"", true, true, true, true, true},  // bsSizeable with the three default icons
      {"", false, false, true, true, true},
      {" BorderStyle = bsDialog\r\n", true, true, true, false, true},  // a fixed frame cannot maximise
      {" BorderIcons = [biSystemMenu]\r\n", true, true, false, false, true},
      {" BorderIcons = []\r\n", true, false, false, false, false},  // no system menu: no buttons at all
  };
  for (const Case& c : cases) {
    auto loaded = testing::LoadText(std::string("object f: TForm\r\n") + c.design + "end\r\n");
    QtFormView view(*loaded.form);
    bool asked = false;
    view.setCloseQuery([&] {
      asked = true;
      return c.closable;
    });
    view.setClosable(c.closable);
    view.show();
    const Qt::WindowFlags flags = view.window()->windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.close) << c.design << c.closable;
    EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimize) << c.design;
    EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), c.maximize) << c.design;
    EXPECT_EQ(flags.testFlag(Qt::WindowSystemMenuHint), c.system) << c.design;
    EXPECT_TRUE(view.window()->isVisible());  // changing the buttons keeps a shown window on screen
    view.window()->close();
    EXPECT_TRUE(asked);
    EXPECT_EQ(view.window()->isVisible(), !c.closable) << c.design;
  }
}

// With composition on, the glass band and a glowing label's halo appear; with it off neither does.
TEST(QtFormViewGlass, TheBandAndTheHaloShowOnlyWithComposition) {
  testing::UseOffscreenApplication();
  platform::machine::TestMachine machine;
  for (bool composition : {false, true}) {
    platform::machine::Profile profile = platform::machine::currentProfile();
    profile.composition = composition;
    platform::machine::setCurrentProfile(profile);
    auto loaded = testing::LoadText(
        "object f: TForm\r\n ClientWidth = 300\r\n ClientHeight = 200\r\n GlassFrame.Enabled = True\r\n"
        " GlassFrame.Top = 50\r\n object Glow1: TGlowLabel\r\n  Left = 20\r\n  Top = 10\r\n  Width = 120\r\n"
        "  Height = 30\r\n  AutoSize = False\r\n  Glow = True\r\n  Caption = 'WWWW'\r\n end\r\n"
        " object Aero1: TAeroButton\r\n  Left = 150\r\n  Top = 12\r\n  Caption = '&Next'\r\n end\r\nend\r\n");
    QtFormView view(*loaded.form);
    view.show();
    const QImage image = view.window()->grab().toImage();
    // The Aero button draws on glass exactly while composition is on, its caption readable either way.
    auto* aero = dynamic_cast<AeroButtonWidget*>(view.widget("Aero1"));
    ASSERT_NE(aero, nullptr);
    EXPECT_EQ(aero->onGlass, composition);
    int dark = 0;
    for (int y = 12; y < 37; ++y)
      for (int x = 150; x < 225; ++x) dark += QColor(image.pixel(x, y)).lightness() < 80;
    EXPECT_GT(dark, 10) << "caption at composition " << composition;
    image.save(QString::fromStdString((testing::TestFolder("screenshot") / (composition ? "glass-on.png" : "glass-off.png")).string()));
    const QColor band(image.pixel(250, 25)), below(image.pixel(250, 150));
    EXPECT_EQ(band.blue() > band.red() + 20, composition) << "band at composition " << composition;
    EXPECT_FALSE(below.blue() > below.red() + 20) << "below the band";
    int white = 0;
    const QRect label = view.widget("Glow1")->geometry();
    for (int y = label.top(); y <= label.bottom(); ++y)
      for (int x = label.left(); x <= label.right(); ++x) {
        const QColor px(image.pixel(x, y));
        if (px.red() >= 248 && px.green() >= 248 && px.blue() >= 248) ++white;
      }
    EXPECT_EQ(white > 0, composition) << "halo at composition " << composition;
  }
}

// With composition the glass takes the desktop's glass colour from the profile, at its own opacity.
TEST(QtFormViewCaption, APressOnTheCaptionMovesTheWindowAndReachesNoControl) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(
      "object f: TForm\r\n ClientWidth = 300\r\n ClientHeight = 200\r\n"
      " object Band1: TLabel\r\n  Left = 20\r\n  Top = 10\r\n  Width = 60\r\n  Height = 20\r\n  Caption = 'On the band'\r\n end\r\n"
      " object Inside1: TLabel\r\n  Left = 20\r\n  Top = 100\r\n  Width = 60\r\n  Height = 20\r\n  Caption = 'Inside'\r\n end\r\n"
      "end\r\n");
  Component& form = *loaded.form;
  std::vector<std::string> events;
  for (const char* name : {"Band1", "Inside1"}) {
    Component& label = *form.find_component(name);
    label.set_handler("OnClick", [&events, name](Component&) { events.push_back(std::string(name) + " click"); });
  }
  form.set_handler("OnMouseDown", [&events](Component&) { events.push_back("form down"); });
  QtFormView view(form);
  view.setCaptionHitTest([](int, int y) { return y < 50; });  // a band 50 pixels high
  view.show();
  QWidget* window = view.window();
  struct Case {
    QWidget* where;
    QPoint press, release;
    QPoint moved;
    std::vector<std::string> events;
  } cases[] = {
      {window, {200, 20}, {230, 35}, {30, 15}, {}},                 // the form's surface in the band
      {view.widget("Band1"), {5, 5}, {15, 5}, {10, 0}, {}},          // a label on the band
      {view.widget("Inside1"), {5, 5}, {5, 5}, {0, 0}, {"Inside1 click"}},
      {window, {200, 120}, {210, 120}, {0, 0}, {"form down"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where->objectName().toStdString() + " " + std::to_string(c.press.y()));
    events.clear();
    const QPoint before = window->pos();
    QTest::mousePress(c.where, Qt::LeftButton, {}, c.press);
    QTest::mouseMove(c.where, c.release);
    QTest::mouseRelease(c.where, Qt::LeftButton, {}, c.release);
    EXPECT_EQ(window->pos() - before, c.moved);
    EXPECT_EQ(events, c.events);
  }
}

TEST(QtFormViewCaption, TheTitleBarCanHideTheCaptionAndTheUserMinimisingIsReported) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText("object f: TForm\r\n Caption = 'Setup'\r\nend\r\n");
  QtFormView view(*loaded.form);
  int minimised = 0;
  view.setMinimizeHandler([&] { ++minimised; });
  view.show();
  EXPECT_EQ(view.window()->windowTitle(), "Setup");
  view.hideCaptionTextAndIcon();
  loaded.form->set("Caption", "Setup - step 2");
  EXPECT_EQ(view.window()->windowTitle(), "");
  EXPECT_EQ(loaded.form->text("Caption"), "Setup - step 2");
  EXPECT_TRUE(view.captionTextAndIconHidden());
  view.window()->showMinimized();
  QApplication::processEvents();
  EXPECT_EQ(minimised, 1);
  view.window()->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(minimised, 1);
}

TEST(QtFormViewGlass, TheGlassTakesTheDesktopsGlassColour) {
  testing::UseOffscreenApplication();
  platform::machine::TestMachine machine;
  struct Case {
    std::uint32_t argb;
    int channel;  // 0 red, 1 green, 2 blue: the one that must stand out in the band
  } cases[] = {{0xC0E03020, 0}, {0xC020C040, 1}, {0x6B74B8FC, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argb);
    platform::machine::Profile profile = platform::machine::currentProfile();
    profile.composition = true;
    profile.glassColor = c.argb;
    platform::machine::setCurrentProfile(profile);
    auto loaded = testing::LoadText(
        "object f: TForm\r\n ClientWidth = 300\r\n ClientHeight = 200\r\n GlassFrame.Enabled = True\r\n"
        " GlassFrame.Top = 50\r\nend\r\n");
    QtFormView view(*loaded.form);
    view.show();
    const QColor band = view.window()->grab().toImage().pixelColor(150, 40);
    const int rgb[] = {band.red(), band.green(), band.blue()};
    for (int other = 0; other < 3; ++other)
      if (other != c.channel) {
        EXPECT_GT(rgb[c.channel], rgb[other] + 15) << band.name().toStdString();
      }
  }
}

// Without composition the wizard's host form paints its band in the caption gradient colour, active or
// inactive by WindowIsActive, which its window keeps; a PNG button on the band fills with the same colour.
TEST(QtFormViewGlass, WithoutCompositionTheHostFormsBandTakesTheCaptionColour) {
  testing::UseOffscreenApplication();
  platform::machine::TestMachine machine;
  platform::machine::Profile profile = platform::machine::currentProfile();
  profile.composition = false;
  platform::machine::setCurrentProfile(profile);
  auto loaded = testing::LoadText(
      "object f: TPoolTemplate\r\n ClientWidth = 300\r\n ClientHeight = 200\r\n GlassFrame.Enabled = True\r\n"
      " GlassFrame.Top = 50\r\n object Png1: TAeroPngButton\r\n  Left = 200\r\n  Top = 5\r\n end\r\nend\r\n");
  QtFormView view(*loaded.form);
  view.show();
  auto pixel = [&](int x, int y) { return QColor(view.window()->grab().toImage().pixel(x, y)); };
  const QColor active = ToQColor(forms::kGradientActiveCaption), inactive = ToQColor(forms::kGradientInactiveCaption);
  loaded.form->set_boolean("WindowIsActive", false);
  EXPECT_EQ(pixel(100, 25), inactive);
  EXPECT_EQ(pixel(201, 6), inactive);  // the PNG button's own background
  EXPECT_NE(pixel(100, 150), inactive);  // below the band: the form's colour
  loaded.form->set_boolean("WindowIsActive", true);
  EXPECT_EQ(pixel(100, 25), active);
  EXPECT_EQ(pixel(201, 6), active);
  // The window's activation reaches the model.
  loaded.form->set_boolean("WindowIsActive", false);
  view.window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
  EXPECT_TRUE(loaded.form->boolean("WindowIsActive"));
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(loaded.form->boolean("WindowIsActive"));
  EXPECT_EQ(pixel(100, 25), inactive);
}

// An Aero button hides its caption's accelerator marks until the keyboard is used in the window, "&&" showing
// as one "&" either way; a hidden mark draws exactly as the caption without it.
TEST(QtFormViewAeroButton, AcceleratorMarksHideUntilAltIsPressed) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(
      "object f: TForm\r\n ClientWidth = 300\r\n ClientHeight = 100\r\n"
      " object Marked: TAeroButton\r\n  Left = 10\r\n  Top = 10\r\n  Caption = '&Next'\r\n end\r\n"
      " object Plain: TAeroButton\r\n  Left = 100\r\n  Top = 10\r\n  Caption = 'Next'\r\n end\r\n"
      " object Doubled: TAeroButton\r\n  Left = 10\r\n  Top = 50\r\n  Caption = 'A&&B'\r\n end\r\n"
      "end\r\n");
  QtFormView view(*loaded.form);
  view.show();
  auto shot = [&](const char* name) { return view.widget(name)->grab().toImage(); };
  auto* marked = dynamic_cast<AeroButtonWidget*>(view.widget("Marked"));
  ASSERT_NE(marked, nullptr);  // the button draws itself
  EXPECT_TRUE(marked->captionFlags() & Qt::TextHideMnemonic);
  EXPECT_EQ(shot("Marked"), shot("Plain"));  // no mark, no underline
  const QImage doubledHidden = shot("Doubled");
  QTest::keyPress(view.window(), Qt::Key_Alt);
  EXPECT_TRUE(marked->captionFlags() & Qt::TextShowMnemonic);
  EXPECT_NE(shot("Marked"), shot("Plain"));  // the N underlined
  EXPECT_EQ(shot("Doubled"), doubledHidden);  // one "&", nothing to underline
}

// A PNG button clicks once for a Space press and release, and not for a press released outside it.
TEST(QtFormViewPngButton, SpaceClicksOnceAndAReleaseOutsideDoesNot) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(
      "object f: TForm\r\n ClientWidth = 200\r\n ClientHeight = 100\r\n object Png1: TAeroPngButton\r\n"
      "  Left = 10\r\n  Top = 10\r\n end\r\nend\r\n");
  QtFormView view(*loaded.form);
  view.show();
  int clicks = 0;
  loaded.form->find_component("Png1")->set_handler("OnClick", [&](Component&) { ++clicks; });
  QWidget* button = view.widget("Png1");
  button->setFocus();
  QTest::keyPress(button, Qt::Key_Space);
  EXPECT_EQ(clicks, 0);  // pressed, not yet clicked
  QTest::keyRelease(button, Qt::Key_Space);
  EXPECT_EQ(clicks, 1);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  QMouseEvent leave(QEvent::MouseMove, QPointF(150, 80), button->mapToGlobal(QPointF(150, 80)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(button, &leave);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(150, 80));
  EXPECT_EQ(clicks, 1);
}

// Enter clicks a focused PNG button, a mouse press gives it the focus, and its focus rectangle shows only once
// the window shows keyboard cues (after Alt).
TEST(QtFormViewPngButton, EnterClicksAndTheFocusRectangleFollowsTheKeyboardCues) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(
      "object f: TForm\r\n ClientWidth = 200\r\n ClientHeight = 100\r\n object Png1: TAeroPngButton\r\n"
      "  Left = 10\r\n  Top = 10\r\n end\r\n object Edit1: TEdit\r\n  Left = 10\r\n  Top = 60\r\n end\r\nend\r\n");
  QtFormView view(*loaded.form);
  view.show();
  QApplication::setActiveWindow(view.window());
  int clicks = 0;
  loaded.form->find_component("Png1")->set_handler("OnClick", [&](Component&) { ++clicks; });
  QWidget* button = view.widget("Png1");
  view.setFocus(*loaded.form->find_component("Edit1"));
  QApplication::processEvents();
  const QImage unfocused = button->grab().toImage();
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button->hasFocus());
  QTest::keyClick(button, Qt::Key_Return);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(button->grab().toImage(), unfocused);  // no cues yet: no rectangle
  QTest::keyPress(view.window(), Qt::Key_Alt);
  EXPECT_NE(button->grab().toImage(), unfocused);
}

// A glowing label's bounds carry its glow margin; its text stands that far in, by its alignment.
TEST(QtFormViewGlass, AGlowingLabelsTextMovesInByItsMargin) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(
      "object f: TForm\r\n ClientWidth = 300\r\n ClientHeight = 200\r\n Color = clWhite\r\n"
      " object Plain1: TGlowLabel\r\n  Left = 10\r\n  Top = 10\r\n  Width = 120\r\n  Height = 40\r\n"
      "  Caption = 'WWW'\r\n end\r\n"
      " object Glowing1: TGlowLabel\r\n  Left = 10\r\n  Top = 60\r\n  Width = 120\r\n  Height = 40\r\n"
      "  Caption = 'WWW'\r\n  Glow = True\r\n  GlowSize = 10\r\n end\r\n"
      " object Right1: TGlowLabel\r\n  Left = 150\r\n  Top = 60\r\n  Width = 120\r\n  Height = 40\r\n"
      "  Caption = 'WWW'\r\n  Glow = True\r\n  GlowSize = 10\r\n  Alignment = taRightJustify\r\n end\r\n"
      " object RightPlain1: TGlowLabel\r\n  Left = 150\r\n  Top = 10\r\n  Width = 120\r\n  Height = 40\r\n"
      "  Caption = 'WWW'\r\n  Alignment = taRightJustify\r\n end\r\n"
      "end\r\n");
  QtFormView view(*loaded.form);
  view.show();
  // The ink's box inside a label's picture.
  auto ink = [&](const char* name) {
    const QImage image = view.widget(name)->grab().toImage();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
    return box;
  };
  const QRect plain = ink("Plain1"), glowing = ink("Glowing1"), right = ink("Right1");
  ASSERT_FALSE(plain.isEmpty());
  EXPECT_EQ(glowing.left() - plain.left(), 6);  // GlowSize 10: a margin of 6
  EXPECT_EQ(glowing.top() - plain.top(), 6);
  EXPECT_EQ(ink("RightPlain1").right() - right.right(), 6);  // right-aligned: moved left
}

// A PNG button with only its picture draws it darker while pressed and greyed while disabled; its own pictures
// take precedence.
TEST(QtFormViewPngButton, PicturesFollowTheButtonsState) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(
      "object f: TForm\r\n ClientWidth = 200\r\n ClientHeight = 100\r\n object Png1: TAeroPngButton\r\n"
      "  Left = 10\r\n  Top = 10\r\n  Width = 36\r\n  Height = 36\r\n end\r\nend\r\n");
  Component& button = *loaded.form->find_component("Png1");
  auto solid = [](QColor colour) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return forms::Picture{"TPngImage", std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  };
  button.set_picture("PngImage", solid(QColor(200, 60, 60)));
  QtFormView view(*loaded.form);
  view.show();
  auto* widget = qobject_cast<QToolButton*>(view.widget("Png1"));
  ASSERT_NE(widget, nullptr);
  auto centre = [&] { return QColor(widget->grab().toImage().pixel(18, 18)); };
  EXPECT_EQ(centre(), QColor(200, 60, 60));
  widget->setDown(true);
  EXPECT_EQ(centre(), QColor(180, 40, 40));  // luminance lowered by 20
  widget->setDown(false);
  button.set_boolean("Enabled", false);
  const QColor grey = centre();
  EXPECT_EQ(grey.red(), grey.green());
  EXPECT_EQ(grey.green(), grey.blue());
  button.set_picture("PngImageDisabled", solid(QColor(0, 0, 255)));
  EXPECT_EQ(centre(), QColor(0, 0, 255));
}

TEST(QtDesktop, ASoundThatCannotBePlayedFailsQuietly) {
  testing::UseOffscreenApplication();
  QtDesktopService desktop;
  EXPECT_FALSE(desktop.playSound("/nonexistent-folder/chimes.wav"));
  EXPECT_FALSE(desktop.openUrl("http://exa mple.invalid/%%"));  // not a valid address: nothing is started
}

TEST(QtFormViewHtml, LinksReachTheHandlerAndLocalPagesLoadInTheViewer) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(
      "object page: TForm\r\n ClientWidth = 300\r\n ClientHeight = 200\r\n"
      " object Html: THTMLViewer\r\n  Width = 300\r\n  Height = 200\r\n  Tag = 1\r\n end\r\nend\r\n");
  QtFormView view(*loaded.form);
  Component& html = *loaded.form->find_component("Html");
  auto dir = testing::TestFolder("html");
  std::ofstream(dir / "index.htm") << "<html><head><title>Start</title></head><body><a href=\"next.htm\">go</a></body></html>";
  std::ofstream(dir / "next.htm")
      << "<html><head><title>Next page</title><meta http-equiv=\"refresh\" content=\"3; url=last.htm\"></head>"
         "<body>next</body></html>";
  std::vector<std::string> links;
  bool handle = true;
  view.setLinkHandler([&](Component&, const std::string& link) {
    links.push_back(link);
    return handle;
  });
  std::vector<std::pair<int, std::string>> refreshes;
  view.setMetaRefreshHandler([&](Component&, int seconds, const std::string& url) { refreshes.emplace_back(seconds, url); });
  ASSERT_TRUE(view.loadHtmlFile(html, dir / "index.htm"));
  EXPECT_EQ(view.htmlTitle(html), "Start");
  auto* browser = qobject_cast<QTextBrowser*>(view.widget("Html"));
  ASSERT_NE(browser, nullptr);
  EXPECT_FALSE(browser->openExternalLinks());

  emit browser->anchorClicked(QUrl("http://example.com/"));  // handled by the engine: the viewer stays
  EXPECT_EQ(view.htmlFile(html), dir / "index.htm");
  handle = false;
  emit browser->anchorClicked(QUrl("mailto:someone@example.com"));  // not handled, not local: nothing opens
  EXPECT_EQ(view.htmlFile(html), dir / "index.htm");
  emit browser->anchorClicked(QUrl("next.htm"));  // a local page: shown in the viewer
  EXPECT_EQ(view.htmlFile(html), dir / "next.htm");
  EXPECT_EQ(view.htmlTitle(html), "Next page");
  EXPECT_EQ(links, (std::vector<std::string>{"http://example.com/", "mailto:someone@example.com", "next.htm"}));
  EXPECT_EQ(refreshes, (std::vector<std::pair<int, std::string>>{{3, "last.htm"}}));
  EXPECT_THROW(view.loadHtmlFile(*loaded.form, dir / "index.htm"), std::invalid_argument);
}

TEST(QtFormViewTree, NodesShowAndUserChecksAndSelectionWriteBack) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(
      "object f: TForm\r\n object Tree: TTreeView\r\n  Width = 200\r\n  Height = 150\r\n  Tag = 1\r\n end\r\nend\r\n");
  QtFormView view(*loaded.form);
  Component& tree = *loaded.form->find_component("Tree");
  TreeNodes nodes;
  TreeNode& app = nodes.add(nullptr, "Application", 2, 0);
  TreeNode& help = nodes.add(&app, "Help files", 1, 1);
  view.setTreeNodes(tree, &nodes);
  int changes = 0, clicks = 0;
  std::string selectedPath;
  tree.set_handler("OnChange", [&](Component&) {
    ++changes;
    selectedPath = nodes.selected() ? TreeNodes::path(*nodes.selected()) : "";
  });
  tree.set_handler("OnClick", [&](Component&) { ++clicks; });
  auto* widget = qobject_cast<QTreeWidget*>(view.widget("Tree"));
  ASSERT_NE(widget, nullptr);
  ASSERT_EQ(widget->topLevelItemCount(), 1);
  QTreeWidgetItem* appItem = widget->topLevelItem(0);
  ASSERT_EQ(appItem->childCount(), 1);
  QTreeWidgetItem* helpItem = appItem->child(0);
  EXPECT_EQ(appItem->checkState(0), Qt::Checked);
  EXPECT_EQ(helpItem->text(0), "Help files");

  widget->setCurrentItem(helpItem);  // what a click on the node does
  EXPECT_EQ(nodes.selected(), &help);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(selectedPath, "Application\\Help files");
  helpItem->setCheckState(0, Qt::Checked);  // what a click on the box does
  EXPECT_EQ(help.state, 2);
  EXPECT_EQ(clicks, 1);

  nodes.set_state(app, 3);  // engine side: shows, fires nothing
  EXPECT_EQ(appItem->checkState(0), Qt::PartiallyChecked);
  nodes.set_text(help, "Manuals");
  EXPECT_EQ(helpItem->text(0), "Manuals");
  nodes.select(&app);
  EXPECT_EQ(widget->currentItem(), appItem);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(clicks, 1);
  nodes.add(&app, "Samples", 1, 2);
  EXPECT_EQ(widget->topLevelItem(0)->childCount(), 2);
  {
    TreeNodes shortLived;
    shortLived.add(nullptr, "Temporary");
    view.setTreeNodes(tree, &shortLived);
    EXPECT_EQ(widget->topLevelItemCount(), 1);
  }
  EXPECT_EQ(widget->topLevelItemCount(), 0);  // the view forgot nodes that went away
}

TEST(QtFormViewShell, ShellTreeShowsTheMachineFolders) {
  testing::UseOffscreenApplication();
  platform::machine::TestMachine machine;
  std::filesystem::create_directories(machine.root() / "drives/C/Program Files/Vendor");
  auto loaded = testing::LoadText(
      "object f: TForm\r\n object Folders: TPTShellTree\r\n  Width = 200\r\n  Height = 150\r\n end\r\n"
      " object Files: TPTShellList\r\n  Left = 200\r\n  Width = 200\r\n  Height = 150\r\n end\r\nend\r\n");
  QtFormView view(*loaded.form);
  Component& folders = *loaded.form->find_component("Folders");
  auto* tree = dynamic_cast<ShellTree*>(view.widget("Folders"));
  ASSERT_NE(tree, nullptr);
  EXPECT_GE(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "C:");

  folders.set("Path", "c:\\program files\\vendor\\");
  EXPECT_EQ(tree->selectedFolder(), "C:\\Program Files\\Vendor");  // the disk's spelling
  int changes = 0;
  folders.set_handler("OnChange", [&](Component&) { ++changes; });
  tree->setCurrentItem(tree->currentItem()->parent());  // the user picks the parent
  EXPECT_EQ(folders.text("Path"), "C:\\Program Files");
  EXPECT_EQ(changes, 1);
  folders.set("Path", "C:\\Missing");  // shows nothing new
  EXPECT_EQ(tree->selectedFolder(), "C:\\Program Files");

  Component& files = *loaded.form->find_component("Files");
  files.set("Path", "C:\\Program Files");
  auto* list = qobject_cast<QListWidget*>(view.widget("Files"));
  ASSERT_NE(list, nullptr);
  auto found = list->findItems("Vendor", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  list->setCurrentItem(found[0]);
  EXPECT_EQ(view.shellListSelection(files), "C:\\Program Files\\Vendor");
}

TEST(QtFormViewShell, FileControlsListTheMachine) {
  testing::UseOffscreenApplication();
  platform::machine::TestMachine machine;
  std::filesystem::create_directories(machine.root() / "drives/C/Setup/Vendor");
  std::ofstream(machine.root() / "drives/C/Setup/readme.txt") << "r";
  std::ofstream(machine.root() / "drives/C/Setup/setup.exe") << "x";
  auto loaded = testing::LoadText(
      "object f: TForm\r\n object Dirs: TDirectoryListBox\r\n  Width = 150\r\n  Height = 100\r\n end\r\n"
      " object Files: TFileListBox\r\n  Left = 150\r\n  Width = 150\r\n  Height = 100\r\n  Mask = '*.txt;*.ini'\r\n end\r\n"
      " object Drives: TDriveComboBox\r\n  Top = 100\r\n  Width = 150\r\n  Height = 21\r\n end\r\nend\r\n");
  QtFormView view(*loaded.form);
  Component& dirs = *loaded.form->find_component("Dirs");
  Component& files = *loaded.form->find_component("Files");
  Component& drives = *loaded.form->find_component("Drives");

  dirs.set("Directory", "c:\\setup");
  EXPECT_EQ(dirs.strings("Items"), (std::vector<std::string>{"C:\\", "  Setup", "    Vendor"}));
  EXPECT_EQ(dirs.integer("ItemIndex"), 1);
  auto* dirList = qobject_cast<QListWidget*>(view.widget("Dirs"));
  ASSERT_NE(dirList, nullptr);
  EXPECT_EQ(dirList->count(), 3);
  int dirChanges = 0;
  dirs.set_handler("OnChange", [&](Component&) { ++dirChanges; });
  emit dirList->itemActivated(dirList->item(2));  // a double click on Vendor
  EXPECT_EQ(dirs.text("Directory"), "C:\\Setup\\Vendor");
  EXPECT_EQ(dirChanges, 1);
  EXPECT_EQ(dirs.strings("Items").back(), "    Vendor");

  files.set("Directory", "C:\\Setup");
  EXPECT_EQ(files.strings("Items"), std::vector<std::string>{"readme.txt"});
  int fileChanges = 0;
  files.set_handler("OnChange", [&](Component&) { ++fileChanges; });
  qobject_cast<QListWidget*>(view.widget("Files"))->setCurrentRow(0);
  EXPECT_EQ(files.integer("ItemIndex"), 0);
  EXPECT_EQ(fileChanges, 1);
  files.set("Mask", "*.exe");
  EXPECT_EQ(files.strings("Items"), std::vector<std::string>{"setup.exe"});

  drives.set("Drive", "c");
  EXPECT_EQ(drives.strings("Items").at(0), "c:");
  EXPECT_EQ(drives.integer("ItemIndex"), 0);
  auto* combo = qobject_cast<QComboBox*>(view.widget("Drives"));
  ASSERT_NE(combo, nullptr);
  ASSERT_GE(combo->count(), 2);
  emit combo->activated(1);
  EXPECT_EQ(drives.text("Drive"), "D");
  EXPECT_EQ(drives.integer("ItemIndex"), 1);
}

// A control sized to its caption is measured in the font it shows: the one its parents pass down, a bold one
// of its own wider; a check box adds its box; wrapped lines keep the width they are broken to.
TEST(QtConvert, CaptionsAreMeasuredInTheFontTheControlShows) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(
      "object f: TForm\r\n Font.Name = 'Tahoma'\r\n Font.Height = -16\r\n"
      " object Inherits: TLabel\r\n  Caption = 'Das Kennwort wird sp'#228'ter abgefragt.'\r\n end\r\n"
      " object Own: TLabel\r\n  Caption = 'Das Kennwort wird sp'#228'ter abgefragt.'\r\n  ParentFont = False\r\n end\r\n"
      " object Bold: TLabel\r\n  Caption = 'Das Kennwort wird sp'#228'ter abgefragt.'\r\n  ParentFont = False\r\n"
      "  Font.Style = [fsBold]\r\n end\r\n"
      " object Box: TRzCheckBox\r\n  Caption = 'Das Kennwort wird sp'#228'ter abgefragt.'\r\n  ParentFont = False\r\n end\r\n"
      " object Wrapped: TLabel\r\n  Caption = 'Das Kennwort wird sp'#228'ter abgefragt.'\r\n  ParentFont = False\r\n"
      "  WordWrap = True\r\n end\r\n"
      "end\r\n");
  auto measure = [&](const char* name, int width = 0) {
    return MeasureCaption(*loaded.form->find_component(name), width);
  };
  const QString caption = QString::fromUtf8("Das Kennwort wird sp\u00e4ter abgefragt.");
  QFont tahoma16(QStringLiteral("Liberation Sans"));
  tahoma16.setPixelSize(16);
  EXPECT_NEAR(measure("Inherits").first, QFontMetrics(tahoma16).horizontalAdvance(caption), 1);
  EXPECT_GT(measure("Inherits").first, measure("Own").first);  // the form's 16 pixels, not the class's 11
  EXPECT_GT(measure("Bold").first, measure("Own").first);
  EXPECT_EQ(measure("Box").first, measure("Own").first + kCheckGlyph + kCheckGap + 2);
  EXPECT_GE(measure("Box").second, kCheckGlyph + 4);
  const auto wrapped = measure("Wrapped", 80);
  EXPECT_EQ(wrapped.first, 80);
  EXPECT_GE(wrapped.second, 2 * measure("Own").second);
}

// A mask edit shows its mask's empty positions and literals; typed digits fill the positions, and the Text
// (what OnChange sees) holds the literals when the mask saves them.
TEST(QtFormViewMaskEdit, TheEditMaskShapesWhatIsShownAndTyped) {
  testing::UseOffscreenApplication();
  auto loaded = testing::LoadText(
      "object f: TForm\r\n object Serial: TMaskEdit\r\n  EditMask = '000-000;1;_'\r\n end\r\n"
      " object Code: TMaskEdit\r\n  EditMask = '>LL-00;0;*'\r\n end\r\nend\r\n");
  QtFormView view(*loaded.form);
  view.show();
  Component& serial = *loaded.form->find_component("Serial");
  auto* edit = qobject_cast<QLineEdit*>(view.widget("Serial"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->displayText(), "___-___");
  std::vector<std::string> seen;
  serial.set_handler("OnChange", [&](Component& c) { seen.push_back(c.text("Text")); });
  edit->setFocus();
  edit->setCursorPosition(0);
  QTest::keyClicks(edit, "123456");
  EXPECT_EQ(edit->displayText(), "123-456");
  EXPECT_EQ(serial.text("Text"), "123-456");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "1  -   ");
  EXPECT_EQ(seen.back(), "123-456");
  serial.set("Text", "654-321");  // the engine's value shows in its positions
  EXPECT_EQ(edit->displayText(), "654-321");

  Component& code = *loaded.form->find_component("Code");
  auto* codeEdit = qobject_cast<QLineEdit*>(view.widget("Code"));
  codeEdit->setFocus();
  codeEdit->setCursorPosition(0);
  QTest::keyClicks(codeEdit, "ab12");
  EXPECT_EQ(codeEdit->displayText(), "AB-12");
  EXPECT_EQ(code.text("Text"), "AB12");  // literals not saved
}

TEST(QtConvert, PicturesColoursAndFonts) {
  testing::UseOffscreenApplication();
  QImage source(8, 4, QImage::Format_RGB32);
  source.fill(QColor(0, 128, 255));
  for (const char* format : {"PNG", "JPEG", "BMP", "ICO"}) {
    SCOPED_TRACE(format);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, format));
    forms::Picture picture;
    picture.data.assign(buffer.data().begin(), buffer.data().end());
    QPixmap pixmap = ToPixmap(picture);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(8, 4));
    QColor seen = pixmap.toImage().pixelColor(4, 2);
    EXPECT_NEAR(seen.blue(), 255, 8);
    EXPECT_NEAR(seen.red(), 0, 8);
  }
  EXPECT_TRUE(ToPixmap(forms::Picture{}).isNull());
  EXPECT_TRUE(ToPixmap(forms::Picture{"TPngImage", {1, 2, 3}}).isNull());

  struct ColourCase {
    std::int64_t value;
    QColor colour;
  } colours[] = {
      {0x000000FF, QColor(255, 0, 0)},   {0x00FF0000, QColor(0, 0, 255)},
      {-16777201, QColor(0xF0, 0xF0, 0xF0)},  // clBtnFace
      {-16777211, QColor(Qt::white)},          // clWindow
      {0x1FFFFFFF, QColor()},                  // clNone
      {0x20000000, QColor()},                  // clDefault
  };
  for (const auto& c : colours) EXPECT_EQ(ToQColor(c.value), c.colour) << c.value;

  EXPECT_EQ(MapFontFamily("Tahoma"), "Liberation Sans");
  EXPECT_EQ(MapFontFamily("MS Sans Serif"), "Liberation Sans");
  EXPECT_EQ(MapFontFamily("Times New Roman"), "Liberation Serif");
  EXPECT_EQ(MapFontFamily("Courier New"), "Liberation Mono");
  EXPECT_EQ(MapFontFamily("Wingdings"), "Wingdings");
  EXPECT_EQ(StripAccelerator("&Next && more"), "Next & more");

  auto loaded = testing::LoadText(
      "object f: TForm\r\n object A: TLabel\r\n  ParentFont = False\r\n  Font.Size = 12\r\n"
      "  Font.Name = 'Arial'\r\n  Font.Style = [fsItalic, fsUnderline]\r\n end\r\nend\r\n");
  QFont font = ToQFont(*loaded.form->find_component("A"));
  EXPECT_EQ(font.pixelSize(), 16);  // 12 points at 96 DPI
  EXPECT_TRUE(font.italic());
  EXPECT_TRUE(font.underline());
  EXPECT_FALSE(font.bold());
}

}  // namespace
}  // namespace platform::ui::qt
