#include "setup/dialogs/host_form.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/system/file_utils.h"
#include "setup/dialogs/dialog_binding.h"
#include "setup/dialogs/wizard_test_support.h"

namespace setup {
namespace {

using platform::ui::forms::Component;
namespace ui = platform::ui;

constexpr char kFolderPage[] = R"(object folder: TForm
  object Edit1: TEdit
    Hint = 'TargetDir'
    Tag = 2
    TabOrder = 0
  end
  object Edit2: TEdit
    Tag = 2
    TabOrder = 3
  end
  object Browse1: TButton
    Tag = 4
    TabOrder = 1
  end
  object Data: TButton
    Tag = 6
    TabOrder = 2
  end
  object Mirror: TEdit
    Hint = 'TargetDir'
    Tag = 100
    TabOrder = 4
  end
  object Serial: TEdit
    Hint = 'Serial'
    MaxLength = 5
    TabOrder = 5
  end
  object Code: TEdit
    TabOrder = 6
  end
  object Next1: TButton
    Tag = 1
    TabOrder = 7
  end
  object Back1: TButton
    Tag = 2
  end
  object Cancel1: TButton
    Tag = 3
  end
  object Custom1: TButton
    Tag = 5
  end
  object List1: TListBox
    Hint = 'Chosen'
    MultiSelect = True
    Items.Strings = (
      'A'
      'B'
      'C')
  end
  object Radio1: TRzRadioButton
    Hint = 'First'
    Checked = True
  end
  object Radio2: TRzRadioButton
    Hint = 'Second'
  end
  object Check1: TRzCheckBox
    Hint = 'Agree'
  end
end
)";

class HostFormTest : public testing::WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    engine::SetFolderPicker([this](std::string_view, std::string_view, std::string& folder) {
      if (picks_.empty()) return false;
      std::optional<std::string> pick = picks_.front();
      picks_.pop_front();
      if (!pick) return false;
      folder = *pick;
      return true;
    });
    std::filesystem::create_directories(*platform::machine::resolveWindowsPath("C:\\Program Files\\"));
    Set("TARGETDIR", "C:\\Program Files\\Vendor\\App");
    form_ = &Load("0", "folder", kFolderPage);
    BindDialog(*dialogs_, context_, "0");
  }
  void TearDown() override {
    engine::SetFolderPicker(nullptr);
    WizardTest::TearDown();
  }
  HostOptions Options() override {
    HostOptions o;
    o.start_program = [this](const std::string& program, const std::vector<std::string>& args) {
      started_.push_back(program);
      for (const auto& a : args) started_.push_back(a);
      return true;
    };
    o.open_url = [this](const std::string& url) { opened_.push_back(url); };
    return o;
  }
  // A modal display whose wait runs the given steps; returns the result and the custom result.
  std::pair<std::intptr_t, std::string> Show(std::initializer_list<std::function<void()>> steps) {
    steps_.assign(steps.begin(), steps.end());
    std::string custom;
    const std::intptr_t r = dialogs_->ShowDialog(context_, "0", custom, true, false);
    return {r, custom};
  }
  std::function<void()> Click(const char* name) {
    return [this, name] { C(*form_, name).fire("OnClick"); };
  }
  void Type(const char* name, const std::string& text) {
    Component& edit = C(*form_, name);
    edit.set("Text", text);
    edit.fire("OnChange");
  }

  TPoolTemplate* form_ = nullptr;
  std::deque<std::optional<std::string>> picks_;
  std::vector<std::string> started_, opened_;
};

TEST_F(HostFormTest, NextBackAndCustomEndTheDialog) {
  EXPECT_EQ(Show({Click("Next1")}).first, engine::kDialogNext);
  EXPECT_EQ(Show({Click("Back1")}).first, engine::kDialogBack);
  EXPECT_EQ(Show({Click("Custom1")}), (std::pair<std::intptr_t, std::string>{engine::kDialogCustom, "Custom1"}));
}

TEST_F(HostFormTest, CancelAsksAndOnlyYesEndsTheDialog) {
  boxes_->queueAnswer(ui::IDNO);
  boxes_->queueAnswer(ui::IDYES);
  int after_no = 0;
  auto [result, custom] = Show({Click("Cancel1"), [&] {
                                  after_no = form_->DialogResult;
                                  C(*form_, "Cancel1").fire("OnClick");
                                }});
  EXPECT_EQ(after_no, -1);
  EXPECT_EQ(result, engine::kDialogCancel);
  EXPECT_EQ(Get("VOSK_IsCancelled"), "TRUE");
  EXPECT_FALSE(C(*form_, "Cancel1").boolean("Enabled"));
  const auto shown = boxes_->shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Are you sure you want to cancel?");
  EXPECT_EQ(shown[0].caption, "Quillon Wizard");
  EXPECT_EQ(shown[0].flags, ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2);
}

TEST_F(HostFormTest, BrowsingFillsTheTargetEditsKeepingTheMissingPart) {
  struct Case {
    std::optional<std::string> pick;
    std::string expected;
  } cases[] = {
      {"D:\\Apps", "D:\\Apps\\Vendor\\App"},
      {"C:\\Program Files", "C:\\Program Files\\Vendor\\App"},  // the start of TARGETDIR: unchanged
      {"C:\\Program", "C:\\Program\\Vendor\\App"},              // a prefix that is no folder of TARGETDIR
      {std::nullopt, "C:\\Program\\Vendor\\App"},               // cancelled: nothing changes
      {"", "C:\\Program\\Vendor\\App"},                         // no file-system folder: nothing changes
  };
  Show({Click("Next1")});  // shown once: the target folder is known
  for (const Case& c : cases) {
    picks_.push_back(c.pick);
    C(*form_, "Browse1").fire("OnClick");
    EXPECT_EQ(C(*form_, "Edit1").text("Text"), c.expected) << c.pick.value_or("(cancel)");
    EXPECT_EQ(C(*form_, "Edit2").text("Text"), c.expected);
    EXPECT_EQ(Get("TARGETDIR"), c.expected);
    // The live-bound edit follows the variable.
    EXPECT_EQ(C(*form_, "Mirror").text("Text"), c.expected);
  }
}

TEST_F(HostFormTest, CustomFolderGoesToTheVariableNamedByTheControl) {
  picks_.push_back("E:\\Data");
  C(*form_, "Data").fire("OnClick");
  EXPECT_EQ(Get("DATA"), "E:\\Data\\");
}

TEST_F(HostFormTest, ControlsWriteTheirVariables) {
  Type("Serial", "12");
  EXPECT_EQ(Get("SERIAL"), "12");
  Component& list = C(*form_, "List1");
  list.set_item_selected(0, true);
  list.set_item_selected(2, true);
  list.fire("OnClick");
  EXPECT_EQ(Get("CHOSEN"), "A$NEWLINE$C$NEWLINE$");
  C(*form_, "Radio2").set_boolean("Checked", true);  // the model clears Radio1
  C(*form_, "Radio2").fire("OnClick");
  EXPECT_EQ(Get("FIRST"), "FALSE");
  EXPECT_EQ(Get("SECOND"), "TRUE");
  C(*form_, "Check1").set_boolean("Checked", true);
  C(*form_, "Check1").fire("OnClick");
  EXPECT_EQ(Get("AGREE"), "TRUE");
}

// A display condition sets a property as the control's own setter does, so the handler it raises writes the
// bound variable: the tick a condition gives is the variable's too.
TEST_F(HostFormTest, ConditionsWriteTheVariablesOfTheControlsTheySet) {
  TPoolTemplate& form = Load("1", "cond", R"(object cond: TForm
  object Opt1: TRzCheckBox
    Hint = 'Opt1'
  end
  object Opt2: TRzCheckBox
    Hint = 'Opt2'
  end
  object Choice1: TRzRadioButton
    Hint = 'Choice1'
    Checked = True
  end
  object Choice2: TRzRadioButton
    Hint = 'Choice2'
  end
  object Name1: TEdit
    Hint = 'Name1'
  end
  object Level1: TTrackBar
    Hint = 'Level1'
    Max = 10
  end
end
)",
                               "IF (Opt1.Checked = True)  THEN  Opt2.Checked := True;\r\n"
                               "IF (Opt1.Checked = True)  THEN  Choice2.Checked := True;\r\n"
                               "IF (Opt1.Checked = True)  THEN  Name1.Text := Opt1.Hint;\r\n"
                               "IF (Opt1.Checked = True)  THEN  Level1.Position := 7;\r\n");
  for (const char* v : {"OPT1", "OPT2", "CHOICE2", "NAME1"}) Set(v, "");
  Set("CHOICE1", "TRUE");
  Set("LEVEL1", "0");
  BindDialog(*dialogs_, context_, "1");
  C(form, "Opt1").set_boolean("Checked", true);  // the user ticks Opt1
  C(form, "Opt1").fire("OnClick");
  EXPECT_TRUE(C(form, "Opt2").boolean("Checked"));
  struct Expected {
    const char* variable;
    const char* value;
  } expected[] = {{"OPT1", "TRUE"},    {"OPT2", "TRUE"},  {"CHOICE1", "FALSE"},
                  {"CHOICE2", "TRUE"}, {"NAME1", "Opt1"}, {"LEVEL1", "7"}};
  for (const auto& e : expected) EXPECT_EQ(Get(e.variable), e.value) << e.variable;

  // A property set to the value it has raises nothing: the variable keeps what was written since.
  Set("OPT2", "kept");
  Set("NAME1", "kept");
  C(form, "Opt1").fire("OnClick");
  EXPECT_EQ(Get("OPT2"), "kept");
  EXPECT_EQ(Get("NAME1"), "kept");
}

// Lines that undo each other through the events they raise come to an end.
TEST_F(HostFormTest, ConditionsThatUndoEachOtherStop) {
  TPoolTemplate& form = Load("1", "swing", R"(object swing: TForm
  object A1: TRzCheckBox
    Hint = 'A1'
  end
  object B1: TRzCheckBox
    Hint = 'B1'
  end
end
)",
                               "IF (A1.Checked = True)  THEN  B1.Checked := True;\r\n"
                               "IF (B1.Checked = True)  THEN  A1.Checked := False;\r\n"
                               "IF (A1.Checked = False)  THEN  B1.Checked := False;\r\n"
                               "IF (B1.Checked = False)  THEN  A1.Checked := True;\r\n");
  Set("A1", "");
  Set("B1", "");
  BindDialog(*dialogs_, context_, "1");
  C(form, "A1").set_boolean("Checked", true);
  C(form, "A1").fire("OnClick");
  EXPECT_EQ(form.ConditionDepth, 0);
  // Each variable holds what its box shows.
  EXPECT_EQ(Get("A1"), C(form, "A1").boolean("Checked") ? "TRUE" : "FALSE");
  EXPECT_EQ(Get("B1"), C(form, "B1").boolean("Checked") ? "TRUE" : "FALSE");
}

TEST_F(HostFormTest, FullEditMovesTheFocusToTheNextTabStop) {
  Type("Serial", "1234");
  EXPECT_TRUE(screen_->FocusLog().empty());
  Type("Serial", "12345");
  EXPECT_EQ(screen_->FocusLog(), std::vector<std::string>{"Code"});
}

TEST_F(HostFormTest, MaskEditMovesOnOnceItsMaskIsFilled) {
  TPoolTemplate& form = Load("1", "mask", R"(object mask: TForm
  object Date1: TMaskEdit
    EditMask = '!99/99/0000;1;_'
    TabOrder = 0
  end
  object After: TEdit
    TabOrder = 1
  end
end
)");
  BindDialog(*dialogs_, context_, "1");
  Component& date = C(form, "Date1");
  date.set("Text", "12/0_/____");
  date.fire("OnKeyUp");
  EXPECT_TRUE(screen_->FocusLog().empty());
  date.set("Text", "12/05/2026");
  date.fire("OnKeyUp");
  EXPECT_EQ(screen_->FocusLog(), std::vector<std::string>{"After"});
}

TEST_F(HostFormTest, HandlersDoNothingWhileBinding) {
  dialogs_->Host().BindingInProgress = true;
  Type("Serial", "999");
  form_->DialogResult = 6;
  C(*form_, "Next1").fire("OnClick");
  dialogs_->Host().BindingInProgress = false;
  EXPECT_EQ(Get("SERIAL"), "");
  EXPECT_EQ(form_->DialogResult, -1);  // the click family resets the result first
}

TEST_F(HostFormTest, CloseRequestsAreRefusedWhileTheDialogIsShown) {
  std::string custom;
  dialogs_->ShowDialog(context_, "0", custom, false, false);
  EXPECT_FALSE(dialogs_->Host().FormCloseQuery(*form_));
  dialogs_->HideDialog(context_, "temp");
  EXPECT_TRUE(dialogs_->Host().FormCloseQuery(*form_));
  EXPECT_FALSE(form_->WindowVisible());
}

TEST_F(HostFormTest, LinksStartProgramsOnlyWhenTheUserAgrees) {
  Component& viewer = C(*form_, "Edit1");  // any component stands for the viewer of a page set from text
  boxes_->queueAnswer(ui::IDNO);
  EXPECT_TRUE(dialogs_->Host().HotSpotClick(*form_, viewer, "tool.exe /quiet \"a b\""));
  EXPECT_TRUE(started_.empty());
  boxes_->queueAnswer(ui::IDYES);
  EXPECT_TRUE(dialogs_->Host().HotSpotClick(*form_, viewer, "tool.exe /quiet \"a b\""));
  EXPECT_EQ(started_, (std::vector<std::string>{"C:\\Support\\tool.exe", "/quiet", "a b"}));
  EXPECT_EQ(boxes_->shown().back().text, "Do you want to start the program \"C:\\Support\\tool.exe\"?");

  EXPECT_TRUE(dialogs_->Host().HotSpotClick(*form_, viewer, "http://example.invalid/x"));
  EXPECT_TRUE(dialogs_->Host().HotSpotClick(*form_, viewer, "HTTPS://example.invalid/y"));
  EXPECT_TRUE(dialogs_->Host().HotSpotClick(*form_, viewer, "mailto:a@example.invalid"));
  EXPECT_EQ(opened_, (std::vector<std::string>{"http://example.invalid/x", "HTTPS://example.invalid/y",
                                               "mailto:a@example.invalid"}));
  EXPECT_FALSE(dialogs_->Host().HotSpotClick(*form_, viewer, "page2.htm"));
  EXPECT_FALSE(dialogs_->Host().HotSpotClick(*form_, viewer, "ftp://example.invalid/"));
}

TEST(HostFormLinks, UrlsBecomeLocalFileNames) {
  struct Case {
    const char* url;
    const char* file;
  } cases[] = {
      {"file:///C:/Setup/next%20page.htm", "C:\\Setup\\next page.htm"},
      {"file://C|/a/b.htm", "C:\\a\\b.htm"},
      {"%41bc", "%41bc"},            // a "%" at the very start stops the scan
      {"a%zz%41", "a%zz%41"},        // the first pair that is no number stops it
      {"page.htm", "page.htm"},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlToLocalFileName(c.url), c.file) << c.url;
  EXPECT_EQ(SplitLink("run.exe a b").parameters, "a b");
  EXPECT_EQ(SplitLink("page.htm?x=1").file, "page.htm");
}

}  // namespace
}  // namespace setup

namespace setup {
namespace {

constexpr char kGlassPage[] = R"(object glass: TForm
  ClientWidth = 400
  ClientHeight = 300
  GlassFrame.Enabled = True
  GlassFrame.Left = 5
  GlassFrame.Top = 40
  GlassFrame.Right = 5
  GlassFrame.Bottom = 10
end
)";

// The glass design with one property line changed (or added before the end).
std::string GlassDesign(const std::string& name, const std::string& line = "") {
  std::string design = kGlassPage;
  design.replace(design.find("glass"), 5, name);
  if (!line.empty()) design.insert(design.rfind("end"), "  " + line + "\n");
  return design;
}

class HostFormGlassTest : public testing::WizardTest {};

TEST_F(HostFormGlassTest, TheGlassBandIsTheWindowsCaption) {
  struct Case {
    const char* line;
    int x, y;
    bool caption;
  } cases[] = {
      {"", 200, 20, true},     // the top band
      {"", 200, 150, false},   // inside the margins
      {"", 4, 150, true},      // the left band
      {"", 395, 150, true},    // the right band starts 5 pixels from the edge
      {"", 394, 150, false},
      {"", 200, 290, true},    // the bottom band
      {"", 200, 289, false},
      {"GlassFrame.SheetOfGlass = True", 200, 150, true},
      {"GlassFrame.Enabled = False", 200, 20, false},
  };
  int key = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
    const std::string name = "glass" + std::to_string(key);
    TPoolTemplate& form = Load(std::to_string(key++), name, GlassDesign(name, c.line));
    EXPECT_EQ(dialogs_->Host().IsGlassCaption(form, c.x, c.y), c.caption);
  }
}

TEST_F(HostFormGlassTest, GlassFormsHideTheirCaptionTextAndIconWhereThemesDrawThem) {
  struct Case {
    std::uint32_t major;
    bool themes;
    const char* line;
    bool hidden;
  } cases[] = {
      {6, true, "", true},
      {6, true, "GlassFrame.SheetOfGlass = True", true},
      {6, false, "", false},                     // no themes
      {5, true, "", false},                      // Windows XP has no such attribute
      {6, true, "GlassFrame.Top = 0", false},    // the band does not reach the title bar
      {6, true, "GlassFrame.Enabled = False", false},
  };
  int key = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + " " + std::to_string(c.themes) + " " + c.line);
    platform::machine::Profile profile = platform::machine::currentProfile();
    profile.os.major = c.major;
    profile.themes = c.themes;
    platform::machine::setCurrentProfile(profile);
    const std::string name = "glass" + std::to_string(key);
    Load(std::to_string(key), name, GlassDesign(name, c.line));
    const std::size_t before = screen_->CaptionsHidden().size();
    std::string custom;
    dialogs_->ShowDialog(context_, std::to_string(key++), custom, false, false);
    EXPECT_EQ(screen_->CaptionsHidden().size() > before, c.hidden);
  }
}

// The hidden form as far as minimising asks it: whether its notification-area icon is shown.
struct TrayForm : HiddenForm {
  explicit TrayForm(const bool& visible) : visible_(visible) {}
  bool TrayVisible() const override { return visible_; }
  const bool& visible_;
};

TEST_F(HostFormGlassTest, MinimisingGoesIntoTheNotificationAreaOnlyWhileItsIconIsShown) {
  bool tray = false;
  DialogServices services;
  services.create_hidden_form = [&tray] { return std::make_unique<TrayForm>(tray); };
  auto screen = std::make_unique<HeadlessDialogScreen>();
  dialogs_ = std::make_unique<WizardDialogs>(
      [&screen]() -> std::unique_ptr<DialogScreen> { return std::move(screen); }, services, HostOptions{});
  dialogs_->InitDialogEngine(context_, testing::kSupport);
  TPoolTemplate& form = Load("0", "glass", kGlassPage);
  std::string custom;
  dialogs_->ShowDialog(context_, "0", custom, false, false);
  dialogs_->Host().Minimized(form);
  EXPECT_FALSE(dialogs_->HiddenToTray);  // only minimised
  tray = true;
  dialogs_->Host().Minimized(form);
  EXPECT_TRUE(dialogs_->HiddenToTray);
}

}  // namespace
}  // namespace setup
