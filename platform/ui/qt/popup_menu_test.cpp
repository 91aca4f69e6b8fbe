#include "platform/ui/qt/popup_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/ui/qt/qt_test_support.h"

namespace platform::ui::qt {
namespace {

constexpr char kMenu[] = R"(object Form1: TForm
  object Menu1: TPopupMenu
    object Open1: TMenuItem
      Caption = '&Open'
      Default = True
    end
    object N1: TMenuItem
      Caption = '-'
    end
    object Hidden1: TMenuItem
      Caption = 'Hidden'
      Visible = False
    end
    object Off1: TMenuItem
      Caption = 'Off'
      Enabled = False
    end
    object Tick1: TMenuItem
      Caption = 'Tick'
      AutoCheck = True
    end
    object More1: TMenuItem
      Caption = 'More'
      object Sub1: TMenuItem
        Caption = 'Sub'
      end
    end
  end
end
)";

class PopupMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::UseOffscreenApplication(); }
  void SetUp() override {
    loaded_ = testing::LoadText(kMenu);
    menu_ = loaded_.form->find_component("Menu1");
    for (const char* name : {"Open1", "Tick1", "Sub1"})
      loaded_.form->find_component(name)->set_handler("OnClick", [this](forms::Component& c) { clicked_.push_back(c.name()); });
  }
  // Pops the menu up at `at` and runs `inside` on it once it is on screen.
  forms::Component* PopUp(QPoint at, std::function<void(QMenu&)> inside) {
    std::function<void()> look;
    look = [&] {
      if (auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget()); shown && shown->isVisible()) inside(*shown);
      else QTimer::singleShot(10, look);
    };
    QTimer::singleShot(0, look);
    return PopUpMenu(*menu_, at);
  }
  // Picks the item with the keyboard, as a user does.
  static void Choose(QMenu& menu, QAction* item, Qt::Key key = Qt::Key_Return) {
    menu.setActiveAction(item);
    QTest::keyClick(&menu, key);
  }
  static QAction* Action(QMenu& menu, const char* text) {
    for (QAction* a : menu.actions())
      if (a->text() == QString::fromLatin1(text)) return a;
    return nullptr;
  }
  forms::LoadedForm loaded_;
  forms::Component* menu_ = nullptr;
  std::vector<std::string> clicked_;
};

// The menu stands at the point with the edge its Alignment names, and inside the screen near its corner.
TEST_F(PopupMenuTest, TheMenuAppearsAtThePointItIsGiven) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  struct Case {
    const char* alignment;
    QPoint at;
  } cases[] = {{"paLeft", {300, 200}}, {"paRight", {300, 200}}, {"paCenter", {300, 200}},
               {"paLeft", {screen.right() - 2, screen.bottom() - 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.alignment) + " " + std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
    menu_->set("Alignment", c.alignment);
    QRect placed;
    EXPECT_EQ(PopUp(c.at, [&](QMenu& m) {
                placed = m.geometry();
                m.close();
              }),
              nullptr);
    if (screen.contains(c.at + QPoint(placed.width(), placed.height()))) {
      EXPECT_EQ(placed.top(), c.at.y());
      const int x = std::string(c.alignment) == "paLeft"    ? placed.left()
                    : std::string(c.alignment) == "paRight" ? placed.right() + 1
                                                            : placed.left() + placed.width() / 2;
      EXPECT_NEAR(x, c.at.x(), 1);
    } else {
      EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
    }
  }
  EXPECT_TRUE(clicked_.empty());
}

TEST_F(PopupMenuTest, TheItemsShowTheirStateAndTheChosenOneIsClicked) {
  bool popped = false;
  menu_->set_handler("OnPopup", [&](forms::Component&) { popped = true; });
  forms::Component* chosen = PopUp({100, 100}, [](QMenu& m) {
    QStringList texts;
    for (QAction* a : m.actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"&Open", "-", "Off", "Tick", "More"}));
    EXPECT_TRUE(Action(m, "&Open")->font().bold());
    EXPECT_FALSE(Action(m, "Off")->isEnabled());
    EXPECT_TRUE(Action(m, "Tick")->isCheckable());
    EXPECT_FALSE(Action(m, "Tick")->isChecked());
    ASSERT_NE(Action(m, "More")->menu(), nullptr);
    Choose(m, Action(m, "Tick"));
  });
  EXPECT_TRUE(popped);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->name(), "Tick1");
  EXPECT_TRUE(chosen->boolean("Checked"));  // AutoCheck
  chosen = PopUp({100, 100}, [](QMenu& m) {
    QMenu* more = Action(m, "More")->menu();
    Choose(m, Action(m, "More"), Qt::Key_Right);
    Choose(*more, Action(*more, "Sub"));
  });
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->name(), "Sub1");
  EXPECT_EQ(clicked_, (std::vector<std::string>{"Tick1", "Sub1"}));
}

}  // namespace
}  // namespace platform::ui::qt
