// A script's wizard on the Qt peers (offscreen): the interpreter runs a Wizard Loop, every Display Dialog binds
// and shows a real host form, and the test answers each page with mouse clicks and typing as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QCompleter>
#include <QLineEdit>
#include <QProgressBar>
#include <QStringListModel>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "engine/engine_context.h"
#include "engine/system/progress_relay.h"
#include "engine/testing/script_fixture.h"
#include "platform/machine/windows_path.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/forms/binary_form.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/text_form.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt/event_loop.h"
#include "platform/ui/qt/ui_services.h"
#include "setup/dialogs/dialog_display.h"
#include "setup/dialogs/screen/qt_dialog_screen.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
using engine::testing::InterpreterHarness;
using engine::testing::Line;

constexpr char kSupport[] = "C:\\Support\\";

// The Qt screen with a user: each time a page appears, its screenshot is saved and the next answer runs.
class ScriptedScreen : public QtDialogScreen {
 public:
  using Reply = std::function<void(platform::ui::qt::QtFormView&)>;
  ScriptedScreen(HostForm& host, platform::ui::qt::QtEventLoop* loop, fs::path shots)
      : QtDialogScreen(host, loop), shots_(std::move(shots)) {}

  void ShowForm(TPoolTemplate& form) override {
    QtDialogScreen::ShowForm(form);
    shown_ = &form;
  }

  // The first event of a modal wait: the page is up; the user looks at it and answers.
  void ProcessOne() override {
    if (TPoolTemplate* form = std::exchange(shown_, nullptr)) Answer(*form);
    QtDialogScreen::ProcessOne();
  }

  void Answer(TPoolTemplate& form) {
    platform::ui::qt::QtFormView& view = View(form);
    const std::string page = form.Form().name();
    pages.push_back(page);
    const QImage shot = view.grab();
    const fs::path file = shots_ / (std::to_string(pages.size()) + "-" + page + ".png");
    saved.push_back(view.saveScreenshot(file) ? file : fs::path());
    colours.push_back(DistinctColours(shot));
    if (answers.empty()) {
      ADD_FAILURE() << "no answer left for " << page;
      form.DialogResult = engine::kDialogCancel;
      return;
    }
    auto answer = std::move(answers.front());
    answers.pop_front();
    answer(view);
  }

  static std::size_t DistinctColours(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
    return seen.size();
  }

  std::deque<Reply> answers;
  std::vector<std::string> pages;
  std::vector<fs::path> saved;
  std::vector<std::size_t> colours;

 private:
  fs::path shots_;
  TPoolTemplate* shown_ = nullptr;
};

ScriptedScreen::Reply Click(const char* control) {
  return [control](platform::ui::qt::QtFormView& view) {
    QWidget* button = view.widget(control);
    ASSERT_NE(button, nullptr) << control;
    QTest::mouseClick(button, Qt::LeftButton);
  };
}

ScriptedScreen::Reply TypeThenClick(const char* edit, const QString& text, const char* control) {
  return [=](platform::ui::qt::QtFormView& view) {
    auto* line = qobject_cast<QLineEdit*>(view.widget(edit));
    ASSERT_NE(line, nullptr) << edit;
    line->selectAll();
    QTest::keyClicks(line, text);
    Click(control)(view);
  };
}

class WizardScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::ui::qt::EnsureApplication();
  }

  void SetUp() override {
    const char* tmp = std::getenv("QEL_TEST_TMP");
    shots_ = fs::path(tmp ? tmp : "/tmp") / "wizard" /
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(shots_);
    fs::create_directories(shots_);
    support_ = *platform::machine::resolveWindowsPath(kSupport);
    fs::create_directories(support_);

    h_.context.startup.silent = false;
    h_.context.SetDispatcher(&dispatcher_);
    auto boxes = std::make_unique<platform::ui::RecordingMessageBoxService>();
    boxes_ = boxes.get();
    h_.context.SetMessageBoxes(std::move(boxes));
    loop_ = std::make_unique<platform::ui::qt::QtEventLoop>(dispatcher_);
    auto dialogs = std::make_unique<WizardDialogs>([this]() -> std::unique_ptr<DialogScreen> {
      auto screen = std::make_unique<ScriptedScreen>(dialogs_->Host(), loop_.get(), shots_);
      screen_ = screen.get();
      return screen;
    });
    dialogs_ = dialogs.get();
    h_.context.SetDialogs(std::move(dialogs));
    dialogs_->InitDialogEngine(h_.context, kSupport);
  }
  void TearDown() override {
    h_.context.SetDialogs(nullptr);
    loop_.reset();
  }

  // Writes a text form of the folder given as the binary design "<name>.dfm" with an empty condition file,
  // and preloads it for the statement at `index`.
  void Preload(std::size_t index, const fs::path& text_form, const std::string& conditions = "") {
    const auto bytes = platform::ui::forms::read_file_bytes(text_form);
    const auto binary = platform::ui::forms::write_binary_form(
        platform::ui::forms::parse_text_form(std::string(bytes.begin(), bytes.end())));
    const std::string name = text_form.stem().string();
    platform::ui::forms::write_file_atomically(support_ / (name + ".dfm"), std::string(binary.begin(), binary.end()));
    platform::ui::forms::write_file_atomically(support_ / (name + ".dfm.qelf"), conditions);
    dialogs_->LoadDialog(h_.context, std::to_string(index), std::string(kSupport) + name + ".dfm");
  }
  static fs::path Pages() { return fs::path(QEL_SOURCE_DIR) / "tests/wizard/pages"; }
  static Line Dialog(const std::string& name) { return {"Display Dialog", {name, "R", "TRUE", "", "", "FALSE"}}; }

  InterpreterHarness h_;
  platform::ui::Dispatcher dispatcher_;
  std::unique_ptr<platform::ui::qt::QtEventLoop> loop_;
  WizardDialogs* dialogs_ = nullptr;
  ScriptedScreen* screen_ = nullptr;
  platform::ui::RecordingMessageBoxService* boxes_ = nullptr;
  fs::path shots_, support_;
};

TEST_F(WizardScreenTest, NextNextBackNextNextWalksThePagesAndWritesTheFolder) {
  engine::SetScriptVariable("PRODUCT", "Demo", "test");
  const std::vector<Line> script = {{"Set", {"TARGETDIR", "C:\\Program Files\\Demo\\"}}, {"Wizard Loop", {}}, Dialog("page1"), Dialog("page2"), Dialog("page3"),
                                    {"End", {}}, {"Trace", {"$R$ $TARGETDIR$"}}};
  Preload(2, Pages() / "page1.txt");
  Preload(3, Pages() / "page2.txt");
  Preload(4, Pages() / "page3.txt");
  // The first display makes the screen; answers are queued as soon as it exists.
  std::deque<ScriptedScreen::Reply> answers = {Click("Next1"), TypeThenClick("Edit1", "D:\\Apps\\Demo", "Next1"),
                                                Click("Back1"), Click("Next1"), Click("Next1")};
  dialogs_->Screen();
  screen_->answers = std::move(answers);

  h_.Run(script);
  EXPECT_EQ(screen_->pages, (std::vector<std::string>{"page1", "page2", "page3", "page2", "page3"}));
  EXPECT_EQ(h_.trace, std::vector<std::string>{"NEXT D:\\Apps\\Demo"});
  ASSERT_EQ(screen_->saved.size(), 5u);
  for (std::size_t i = 0; i < screen_->saved.size(); ++i) {
    EXPECT_TRUE(fs::exists(screen_->saved[i])) << i;
    EXPECT_GT(screen_->colours[i], 2u) << "page " << i + 1 << " looks blank";
  }
  EXPECT_TRUE(boxes_->shown().empty());
}

// A close request (Alt+F4, the window manager's close button) leaves the page up; a page of the same size as the
// one before appears where the user moved that one.
TEST_F(WizardScreenTest, ClosingIsRefusedAndPagesKeepTheirPlace) {
  Preload(1, Pages() / "page1.txt");
  Preload(2, Pages() / "page2.txt");
  dialogs_->Screen();
  bool visible_after_close = false, close_box = true;
  QPoint second_at;
  screen_->answers = {[&](platform::ui::qt::QtFormView& view) {
                        close_box = view.window()->windowFlags().testFlag(Qt::WindowCloseButtonHint);
                        view.window()->close();
                        visible_after_close = view.window()->isVisible();
                        view.window()->move(40, 50);
                        Click("Next1")(view);
                      },
                      [&](platform::ui::qt::QtFormView& view) {
                        second_at = view.window()->pos();
                        Click("Next1")(view);
                      }};
  h_.Run({{"Wizard Loop", {}}, Dialog("page1"), Dialog("page2"), {"End", {}}, {"Trace", {"$R$"}}});
  EXPECT_TRUE(visible_after_close);
  EXPECT_FALSE(close_box);  // a page that refuses closing offers no close box
  EXPECT_EQ(second_at, QPoint(40, 50));
  EXPECT_EQ(h_.trace, std::vector<std::string>{"NEXT"});
}

TEST_F(WizardScreenTest, TargetFolderEditsCompleteFolderNames) {
  fs::create_directories(*platform::machine::resolveWindowsPath("C:\\Apps\\Demo"));
  Preload(1, Pages() / "page2.txt");
  dialogs_->Screen();
  QStringList offered;
  screen_->answers = {[&](platform::ui::qt::QtFormView& view) {
    auto* edit = qobject_cast<QLineEdit*>(view.widget("Edit1"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->completer(), nullptr);
    edit->clear();
    QTest::keyClicks(edit, "C:\\Apps\\");
    auto* model = qobject_cast<QStringListModel*>(edit->completer()->model());
    ASSERT_NE(model, nullptr);
    offered = model->stringList();
    Click("Next1")(view);
  }};
  h_.Run({{"Wizard Loop", {}}, Dialog("page2"), {"End", {}}});
  EXPECT_EQ(offered, QStringList{"C:\\Apps\\Demo\\"});
}

// The viewer of Tag 1 shows index.htm; a link to a program asks before anything starts.
TEST_F(WizardScreenTest, PageLinksToProgramsAsk) {
  platform::ui::forms::write_file_atomically(
      support_ / "index.htm", "<html><head><title>Start</title></head><body><h1>Welcome</h1>"
                              "<a href=\"tool.exe\">Run the tool</a></body></html>");
  Preload(1, Pages() / "welcome_html.txt");
  dialogs_->Screen();
  std::string shown_text;
  boxes_->queueAnswer(platform::ui::IDNO);
  screen_->answers = {[&](platform::ui::qt::QtFormView& view) {
    auto* browser = qobject_cast<QTextBrowser*>(view.widget("Page1"));
    ASSERT_NE(browser, nullptr);
    shown_text = browser->toPlainText().toStdString();
    Q_EMIT browser->anchorClicked(QUrl("tool.exe"));
    Click("Next1")(view);
  }};
  h_.Run({{"Wizard Loop", {}}, Dialog("welcome_html"), {"End", {}}});
  EXPECT_NE(shown_text.find("Run the tool"), std::string::npos) << shown_text;
  ASSERT_EQ(boxes_->shown().size(), 1u);
  EXPECT_EQ(boxes_->shown()[0].text, "Do you want to start the program \"C:\\Support\\tool.exe\"?");
}

TEST_F(WizardScreenTest, CancelAsksAndYesEndsTheWizard) {
  engine::SetScriptVariable("PRODUCT", "Demo", "test");
  Preload(1, Pages() / "page1.txt");
  Preload(2, Pages() / "page2.txt");
  dialogs_->Screen();
  boxes_->queueAnswer(platform::ui::IDNO);
  boxes_->queueAnswer(platform::ui::IDYES);
  // The No answer leaves the page up: the second click comes without a new display, so run it from a timer.
  screen_->answers = {[](platform::ui::qt::QtFormView& view) {
    QTest::mouseClick(view.widget("Cancel1"), Qt::LeftButton);
    QTimer::singleShot(0, [&view] { QTest::mouseClick(view.widget("Cancel1"), Qt::LeftButton); });
  }};
  h_.Run({{"Wizard Loop", {}}, Dialog("page1"), Dialog("page2"), {"End", {}}, {"Trace", {"$R$ $VOSK_IsCancelled$"}}});
  EXPECT_EQ(screen_->pages, std::vector<std::string>{"page1"});
  EXPECT_EQ(h_.trace, std::vector<std::string>{"CANCEL TRUE"});
  ASSERT_EQ(boxes_->shown().size(), 2u);
  EXPECT_EQ(boxes_->shown()[0].text, "Are you sure you want to cancel?");
}

// The demo setup's own pages: the licence must be scrolled to its end before "I accept" can be ticked, and
// only then does Next work.
TEST_F(WizardScreenTest, DemoWizardNeedsTheLicenceReadAndAccepted) {
  const fs::path demo = fs::path(QEL_SOURCE_DIR) / "tests/demo";
  auto text = [](const fs::path& file) {
    const auto bytes = platform::ui::forms::read_file_bytes(file);
    return std::string(bytes.begin(), bytes.end());
  };
  fs::copy_file(demo / "resources/license.txt", support_ / "license.txt", fs::copy_options::overwrite_existing);
  const char* pages[] = {"welcome", "license", "folder", "ready"};
  for (std::size_t i = 0; i < 4; ++i)
    Preload(i + 3, demo / "dialogs" / (std::string(pages[i]) + ".txt"), text(demo / "dialogs" / (std::string(pages[i]) + ".qelf")));
  dialogs_->Screen();
  bool next_before = true, accept_before = true, accept_after = false;
  screen_->answers = {
      Click("Next1"),
      [&](platform::ui::qt::QtFormView& view) {
        next_before = view.widget("Next1")->isEnabled();
        accept_before = view.widget("Accept1")->isEnabled();
        auto* memo = qobject_cast<QAbstractScrollArea*>(view.widget("Licence"));
        ASSERT_NE(memo, nullptr);
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        accept_after = view.widget("Accept1")->isEnabled();
        QTest::mouseClick(view.widget("Accept1"), Qt::LeftButton, {}, QPoint(5, 5));
        Click("Next1")(view);
      },
      TypeThenClick("Target1", "C:\\Apps\\Demo", "Next1"),
      Click("Next1")};
  h_.Run({{"Set", {"TITLE", "Demo Product"}}, {"Set", {"ACCEPTED", "FALSE"}}, {"Wizard Loop", {}}, Dialog("welcome"),
          Dialog("license"), Dialog("folder"), Dialog("ready"), {"End", {}},
          {"Trace", {"$R$ $ACCEPTED$ $TARGETDIR$"}}});
  EXPECT_EQ(screen_->pages, (std::vector<std::string>{"welcome", "license", "folder", "ready"}));
  EXPECT_FALSE(next_before);
  EXPECT_FALSE(accept_before);
  EXPECT_TRUE(accept_after);
  EXPECT_EQ(h_.trace, std::vector<std::string>{"NEXT TRUE C:\\Apps\\Demo"});
  for (std::size_t i = 0; i < screen_->colours.size(); ++i) EXPECT_GT(screen_->colours[i], 2u) << i;
}

// A tree view's designed nodes show with their texts expanded, and choosing one writes its text to the bound
// variable.
TEST_F(WizardScreenTest, DesignedTreeNodesShowExpandedAndTheChoiceIsBound) {
  Preload(2, Pages() / "tree.txt");
  dialogs_->Screen();
  std::vector<std::string> shown;
  screen_->answers = {[&](platform::ui::qt::QtFormView& view) {
    auto* tree = qobject_cast<QTreeWidget*>(view.widget("Tree1"));
    ASSERT_NE(tree, nullptr);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) shown.push_back((*it)->text(0).toStdString());
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    Click("Next1")(view);
  }};
  h_.Run({{"Set", {"TITLE", "Demo"}}, {"Set", {"CHOSEN", ""}}, Dialog("tree"), {"Trace", {"$R$ $CHOSEN$"}}});
  EXPECT_EQ(shown, (std::vector<std::string>{"Demo files", "Help for Demo", "Readme"}));
  EXPECT_EQ(h_.trace, std::vector<std::string>{"NEXT Help for Demo"});
}

// Every way of bringing the licence's last line into view unlocks "I accept": the keyboard as well as the wheel.
using Road = std::function<void(QAbstractScrollArea*)>;
struct LicenceRoad {
  const char* name;
  Road road;
};
const LicenceRoad kLicenceRoads[] = {
    {"CtrlEnd", [](QAbstractScrollArea* memo) { QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier); }},
    {"PageDown", [](QAbstractScrollArea* memo) { for (int i = 0; i < 40; ++i) QTest::keyClick(memo, Qt::Key_PageDown); }},
    {"DownArrow", [](QAbstractScrollArea* memo) { for (int i = 0; i < 400; ++i) QTest::keyClick(memo, Qt::Key_Down); }},
    {"Wheel", [](QAbstractScrollArea* memo) {
       for (int i = 0; i < 40; ++i) {
         QWheelEvent wheel(QPointF(10, 10), memo->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(memo->viewport(), &wheel);
       }
     }},
};

class LicenceRoadTest : public WizardScreenTest, public testing::WithParamInterface<LicenceRoad> {};

TEST_P(LicenceRoadTest, ReachingTheEndUnlocksAccept) {
  const fs::path demo = fs::path(QEL_SOURCE_DIR) / "tests/demo";
  auto text = [](const fs::path& file) {
    const auto bytes = platform::ui::forms::read_file_bytes(file);
    return std::string(bytes.begin(), bytes.end());
  };
  fs::copy_file(demo / "resources/license.txt", support_ / "license.txt", fs::copy_options::overwrite_existing);
  Preload(1, demo / "dialogs/license.txt", text(demo / "dialogs/license.qelf"));
  dialogs_->Screen();
  bool accept_before = true, accept_after = false, next_after = false;
  screen_->answers = {[&](platform::ui::qt::QtFormView& view) {
    auto* memo = qobject_cast<QAbstractScrollArea*>(view.widget("Licence"));
    ASSERT_NE(memo, nullptr);
    accept_before = view.widget("Accept1")->isEnabled();
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(10, 10));  // the user clicks into the text
    GetParam().road(memo);
    accept_after = view.widget("Accept1")->isEnabled();
    view.widget("Accept1")->setFocus();
    QTest::keyClick(view.widget("Accept1"), Qt::Key_Space);
    next_after = view.widget("Next1")->isEnabled();
    view.widget("Next1")->setEnabled(true);  // ends the page even when the road failed
    Click("Next1")(view);
  }};
  h_.Run({{"Set", {"ACCEPTED", "FALSE"}}, Dialog("license"), {"Trace", {"$R$ $ACCEPTED$"}}});
  EXPECT_FALSE(accept_before);
  EXPECT_TRUE(accept_after);
  EXPECT_TRUE(next_after);
  EXPECT_EQ(h_.trace, std::vector<std::string>{"NEXT TRUE"});
}

INSTANTIATE_TEST_SUITE_P(Roads, LicenceRoadTest, testing::ValuesIn(kLicenceRoads),
                         [](const testing::TestParamInfo<LicenceRoad>& info) { return std::string(info.param.name); });

// Escape presses the page's Cancel button, which asks first.
TEST_F(WizardScreenTest, EscapeAsksToCancel) {
  const fs::path demo = fs::path(QEL_SOURCE_DIR) / "tests/demo/dialogs";
  Preload(1, demo / "welcome.txt");
  dialogs_->Screen();
  boxes_->queueAnswer(platform::ui::IDYES);
  screen_->answers = {[](platform::ui::qt::QtFormView& view) { QTest::keyClick(view.window(), Qt::Key_Escape); }};
  h_.Run({{"Wizard Loop", {}}, Dialog("welcome"), {"End", {}}, {"Trace", {"$R$"}}});
  EXPECT_EQ(h_.trace, std::vector<std::string>{"CANCEL"});
  ASSERT_EQ(boxes_->shown().size(), 1u);
  EXPECT_EQ(boxes_->shown()[0].text, "Are you sure you want to cancel?");
}

TEST_F(WizardScreenTest, SilentRunCreatesNoWindow) {
  Preload(1, Pages() / "page1.txt");
  h_.context.startup.silent = true;
  h_.Run({{"Wizard Loop", {}}, Dialog("page1"), {"End", {}}, {"Trace", {"$R$"}}});
  EXPECT_EQ(h_.trace, std::vector<std::string>{"NEXT"});
  EXPECT_FALSE(dialogs_->HasScreen());
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

// The Tessaly setup's last pages: the progress page stays on screen without waiting and shows each step's text
// and the bar as the script moves them on; the finish page carries the side panel's picture and its Finish
// button ends it with NEXT.
TEST_F(WizardScreenTest, TessalyShowsItsProgressAndFinishPages) {
  const fs::path tessaly = fs::path(QEL_SOURCE_DIR) / "deploy/tessaly";
  // The finish page with its picture inserted, as build-setup does.
  const fs::path picture = shots_ / "side-picture.txt";
  ASSERT_EQ(std::system(("python3 " + (tessaly / "side-picture").string() + " > " + picture.string()).c_str()), 0);
  std::ifstream design(tessaly / "dialogs/finish.txt"), lines(picture);
  std::stringstream finish;
  const std::string picture_lines((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
  for (std::string line; std::getline(design, line);) {
    finish << line << "\n";
    if (line.find("object SidePicture: TImage") != std::string::npos) finish << picture_lines;
  }
  std::ofstream(shots_ / "finish.txt") << finish.str();
  Preload(1, tessaly / "dialogs/progress.txt");
  Preload(5, shots_ / "finish.txt");
  engine::SetScriptVariable("TITLE", "Tessaly", "test");

  struct Seen {
    QString status;
    int value = -1;
    bool green = false;
  };
  std::vector<Seen> seen;
  h_.context.statements().Register("Step", [this](engine::ScriptRun& run, const engine::Statement&) {
    engine::UpdateDialogProgress(h_.context, run.Parameter(1), false, std::stoi(run.Parameter(2)), 100, 0);
  });
  h_.context.statements().Register("Look", [&](engine::ScriptRun&, const engine::Statement&) {
    platform::ui::qt::QtFormView& view = screen_->View(*dialogs_->FindDialog("1"));
    Seen now;
    if (auto* status = view.widget("Status")) now.status = status->property("text").toString();
    if (auto* bar = qobject_cast<QProgressBar*>(view.widget("Bar"))) {
      now.value = bar->value();
      const QImage shot = bar->grab().toImage();
      const QColor left = shot.pixelColor(4, shot.height() / 2);
      now.green = left.green() > left.red() + 40;  // the filled part
    }
    seen.push_back(now);
  });
  const std::vector<Line> script = {{"Set", {"R", ""}},
                                    {"Display Dialog", {"progress", "", "FALSE", "", "", "FALSE"}},
                                    {"Step", {"Creating the database", "40"}},
                                    {"Look", {}},
                                    {"Step", {"Configuring the components", "85"}},
                                    Dialog("finish"),
                                    {"Trace", {"$R$"}}};
  std::optional<QColor> shield;
  QString finish_button;
  dialogs_->Screen();
  screen_->answers = {[&](platform::ui::qt::QtFormView& view) {
    if (QWidget* side = view.widget("SidePicture")) shield = side->grab().toImage().pixelColor(82, 130);
    if (QWidget* next = view.widget("Next1")) finish_button = next->property("text").toString();
    Click("Next1")(view);
  }};
  h_.Run(script);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].status, "Creating the database");
  EXPECT_EQ(seen[0].value, 40);
  EXPECT_TRUE(seen[0].green);
  EXPECT_EQ(screen_->pages, std::vector<std::string>{"finish"});  // the progress page did not wait
  ASSERT_TRUE(shield) << "no side picture on the finish page";
  EXPECT_GT(shield->red(), 150);  // the gold shield
  EXPECT_GT(shield->red(), shield->blue() + 60);
  EXPECT_EQ(finish_button, "&Finish");
  EXPECT_EQ(h_.trace, std::vector<std::string>{"NEXT"});
}

}  // namespace
}  // namespace setup
