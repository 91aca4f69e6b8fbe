#include "setup/dialogs/screen/feature_tree_peer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "platform/ui/qt/installer_images.h"
#include "platform/ui/qt/qt_test_support.h"
#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/feature_binding.h"
#include "setup/dialogs/screen/qt_dialog_screen.h"
#include "setup/dialogs/feature_test_support.h"
#include "setup/forms/image_list_pool.h"

namespace setup {
namespace {

using platform::ui::forms::Component;

constexpr char kFeatures[] = R"(object Features: TForm
  object Tree1: TTreeView
    Tag = 1
    Hint = 'Feature'
    Width = 300
    Height = 150
  end
  object Desc1: TStaticText
    Tag = 2
    Top = 160
  end
  object Need1: TStaticText
    Tag = 4
    Top = 180
  end
end
)";

class FeatureTreePeerTest : public testing::FeatureWizardTest {
 protected:
  static void SetUpTestSuite() { platform::ui::qt::testing::UseOffscreenApplication(); }
  void SetUp() override {
    FeatureWizardTest::SetUp();
    UseComponentList(
        [this]() -> std::unique_ptr<DialogScreen> { return std::make_unique<QtDialogScreen>(dialogs_->Host(), nullptr); });
    // The hidden form with its image list, as the wizard makes it on a display.
    installed_ = std::make_shared<WizardDialogs*>(dialogs_.get());
    hidden_ = HiddenFormFactory(installed_, context_)();
    const QByteArray png = platform::ui::qt::InstallerImageStripPng();
    ImageListPool()->FindComponent("ImageList")->set_raw(
        "Bitmap", platform::ui::forms::FormValue::of_binary(std::vector<std::uint8_t>(png.begin(), png.end())));
    model_.ComponentSizes = {"Core", "2097152", "Docs", "3000", "Docs\\Samples", "4000", "Tools", "1048576"};
    model_.DefineComponent("Core", "The program", true);
    model_.DefineComponent("Docs", "Manuals", true);
    model_.DefineComponent("Docs\\Samples", "Sample files", true);
    model_.DefineComponent("Tools", "Extra tools", false);
    model_.SetComponentChoice("Core", false);
  }
  void TearDown() override {
    dialogs_.reset();
    hidden_.reset();
    FeatureWizardTest::TearDown();
  }

  // Binds and shows the page without waiting, as a non-modal display does.
  TPoolTemplate& Shown() {
    TPoolTemplate& form = Load("0", "features", kFeatures);
    BindDialog(*dialogs_, context_, "0");
    std::string custom;
    dialogs_->ShowDialog(context_, "0", custom, false, false);
    screen_qt_ = dynamic_cast<QtDialogScreen*>(&dialogs_->Screen());
    widget_ = qobject_cast<QTreeWidget*>(screen_qt_->View(form).widget("Tree1"));
    return form;
  }
  QTreeWidgetItem* Item(const QString& text) {
    const auto found = widget_->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  // The picture a node shows, and image `index` of the strip.
  QImage Picture(const QString& text) {
    return Item(text)->icon(0).pixmap(32, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  }
  static QImage Image(int index) {
    return platform::ui::qt::InstallerImageStrip().copy(index * 32, 0, 32, 16).toImage().convertToFormat(
        QImage::Format_ARGB32);
  }
  QPoint OnPicture(const QString& text) {
    const QRect r = widget_->visualItemRect(Item(text));
    return QPoint(r.left() + 8, r.center().y());
  }
  QPoint OnText(const QString& text) {
    const QRect r = widget_->visualItemRect(Item(text));
    return QPoint(r.left() + widget_->iconSize().width() + 14, r.center().y());
  }
  // Runs `input` and answers the menu it opens with its first item; records the items and where it opened.
  struct Opened {
    bool open = false;
    QStringList items;
    int pictures = 0;
    QPoint at;
  };
  Opened Answering(const std::function<void()>& input, bool choose = true) {
    Opened seen;
    QTimer::singleShot(0, [&seen, choose] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      seen.open = true;
      seen.at = menu->pos();
      for (QAction* a : menu->actions()) {
        seen.items << (a->isSeparator() ? "-" : a->text());
        if (!a->icon().isNull()) ++seen.pictures;
      }
      if (choose) menu->setActiveAction(menu->actions().front());
      QTest::keyClick(menu, choose ? Qt::Key_Return : Qt::Key_Escape);
    });
    input();
    QTimer::singleShot(0, [] {
      if (auto* menu = QApplication::activePopupWidget()) menu->close();
    });
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return seen;
  }

  std::shared_ptr<WizardDialogs*> installed_;
  std::unique_ptr<HiddenForm> hidden_;
  QtDialogScreen* screen_qt_ = nullptr;
  QTreeWidget* widget_ = nullptr;
};

TEST_F(FeatureTreePeerTest, EachNodeShowsThePictureOfItsStateFromTheHiddenFormsImageList) {
  TPoolTemplate& form = Shown();
  ASSERT_NE(widget_, nullptr);
  ASSERT_EQ(widget_->topLevelItemCount(), 3);
  EXPECT_EQ(widget_->topLevelItem(0)->text(0), "Core");
  EXPECT_EQ(Item("Samples")->parent(), Item("Docs"));
  EXPECT_EQ(widget_->iconSize(), QSize(32, 16));
  EXPECT_EQ(Picture("Docs"), Image(1));   // will be installed
  EXPECT_EQ(Picture("Tools"), Image(0));  // not installed
  EXPECT_NE(Image(0), Image(1));
  EXPECT_FALSE(Item("Docs")->data(0, Qt::CheckStateRole).isValid());  // pictures, no check boxes
  EXPECT_EQ(C(form, "Need1").text("Caption"), "2,054 KB");

  // Selecting a node writes the bound variable and shows its description.
  widget_->setCurrentItem(Item("Samples"));
  EXPECT_EQ(Get("FEATURE"), "Samples");
  EXPECT_EQ(C(form, "Desc1").text("Caption"), "Sample files");
}

TEST_F(FeatureTreePeerTest, AClickOnANodesPictureOpensTheFeatureMenu) {
  TPoolTemplate& form = Shown();
  model_.SetComponentSelected("Docs", false);
  model_.SetComponentSelected("Docs\\Samples", false);
  binding_.FillTree(form, C(form, "Tree1"));
  ASSERT_EQ(Picture("Samples"), Image(0));
  QWidget* viewport = widget_->viewport();

  // A click on the node's text selects it and opens nothing.
  Opened off = Answering([&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, OnText("Samples")); });
  EXPECT_FALSE(off.open);
  EXPECT_EQ(widget_->currentItem(), Item("Samples"));
  EXPECT_FALSE(model_.IsComponentSelected("Docs\\Samples"));

  Opened on = Answering([&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, OnPicture("Samples")); });
  ASSERT_TRUE(on.open);
  EXPECT_EQ(on.items, (QStringList{"Will be &installed on local hard drive",
                                   "&Entire feature will be installed on local hard drive", "-",
                                   "Entire feature will be &unavailable"}));
  EXPECT_EQ(on.pictures, 3);
  EXPECT_TRUE(model_.IsComponentSelected("Docs\\Samples"));
  EXPECT_TRUE(model_.IsComponentSelected("Docs"));  // with its parent
  EXPECT_EQ(Picture("Samples"), Image(1));
  EXPECT_EQ(Picture("Docs"), Image(1));
  EXPECT_EQ(C(form, "Need1").text("Caption"), "2,054 KB");

  // A locked choice opens no menu.
  Opened locked = Answering([&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, OnPicture("Core")); });
  EXPECT_FALSE(locked.open);
}

TEST_F(FeatureTreePeerTest, TheContextMenuKeyOpensTheMenuAtTheNodesText) {
  TPoolTemplate& form = Shown();
  widget_->setFocus();
  widget_->setCurrentItem(Item("Tools"));
  Opened other = Answering([&] { QTest::keyClick(widget_, Qt::Key_Return); }, false);
  EXPECT_FALSE(other.open);
  Opened menu = Answering([&] { QTest::keyClick(widget_, Qt::Key_Menu); });
  ASSERT_TRUE(menu.open);
  const QRect r = widget_->visualItemRect(Item("Tools"));
  const QPoint below = widget_->viewport()->mapToGlobal(QPoint(r.left(), r.bottom()));
  EXPECT_NEAR(menu.at.y(), below.y(), 2);  // under the node, right of its picture
  EXPECT_GT(menu.at.x(), below.x() + widget_->iconSize().width());
  EXPECT_TRUE(model_.IsComponentSelected("Tools"));
  EXPECT_EQ(Picture("Tools"), Image(1));
  EXPECT_EQ(C(form, "Need1").text("Caption"), "3,078 KB");
}

}  // namespace
}  // namespace setup
