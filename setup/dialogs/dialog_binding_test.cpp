#include "setup/dialogs/dialog_binding.h"

#include "engine/variables/script_variables.h"
#include "engine/run_services.h"
#include "engine/system/file_utils.h"

#include <gtest/gtest.h>

#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/text_form.h"

#include "engine/engine_errors.h"
#include "platform/machine/profile.h"
#include "setup/dialogs/wizard_test_support.h"

namespace setup {
namespace {

using platform::ui::forms::Component;

constexpr char kPage[] = R"(object page: TForm
  Caption = 'Install $PRODUCT$'
  object Label1: TLabel
    Caption = 'Hello $USER$'
  end
  object Edit1: TEdit
    Hint = 'InstallDir'
    Tag = 2
  end
  object EditTarget: TEdit
    Tag = 2
  end
  object EditPlain: TEdit
    Hint = 'Pattern'
  end
  object EditUser: TEdit
    Tag = 3
  end
  object Check1: TRzCheckBox
    Hint = 'Desktop'
    Caption = 'Icon'
    WordWrap = True
  end
  object Radio1: TRzRadioButton
    Hint = 'Typical'
  end
  object List1: TListBox
    Hint = 'Pick'
    Items.Strings = (
      'A'
      ''
      'B')
  end
  object Combo1: TComboBox
    Hint = 'Kind'
    Style = csDropDownList
    Items.Strings = (
      'Full'
      'Small')
  end
  object Combo2: TComboBox
    Hint = 'Free'
  end
  object Track1: TTrackBar
    Hint = 'Level'
  end
  object Bar1: TProgressBar
    Tag = 1
  end
  object Gauge1: TGauge
    Tag = 1
  end
  object Static1: TStaticText
    Tag = 1
  end
  object Dir1: TDirectoryListBox
    Tag = 1
  end
  object Next1: TButton
    Tag = 1
    Caption = '&Next >'
  end
  object Bit1: TBitBtn
    Tag = 2
  end
  object Shape1: TShape
  end
  object Checks1: TCheckListBox
    Hint = 'Parts'
    Items.Strings = (
      'One'
      'Two'
      'Three')
  end
end
)";

constexpr char kSupportFolder[] = "C:\\Support\\";

class DialogBindingTest : public testing::WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    Set("PRODUCT", "Demo");
    Set("USER", "Ann");
    Set("TARGETDIR", "C:\\Missing\\Deep\\");
    Set("INSTALLDIR", "C:\\Apps\\\\Demo");
    Set("PATTERN", "a\\\\b");
    Set("USERNAME", "ann");
    Set("DESKTOP", "true");
    Set("TYPICAL", "-1");
    Set("PICK", "b");
    Set("KIND", "small");
    Set("FREE", "anything");
    Set("LEVEL", "7");
    Set("PROGRESS", "250");
    Set("PROGRESSTEXT", "Copying $PRODUCT$");
    Set("PARTS", "Two$NEWLINE$Three");
  }
};

TEST_F(DialogBindingTest, EachClassTakesItsValuesAndHandlers) {
  TPoolTemplate& form = Load("0", "page", kPage);
  BindDialog(*dialogs_, context_, "0");
  struct Row {
    const char* control;
    const char* property;
    std::string expected;
  } rows[] = {
      {"Label1", "Caption", "Hello Ann"},
      {"Edit1", "Text", "C:\\Apps\\Demo"},            // doubled backslash of a path collapsed
      {"EditTarget", "Text", "C:\\Missing\\Deep\\"},  // Tag 2, empty: the target folder
      {"EditPlain", "Text", "a\\\\b"},                 // not a path: shown as stored
      {"EditUser", "Text", "ann"},                     // Tag 3, empty: the user name
      {"Check1", "Checked", "True"},
      {"Check1", "WordWrap", "False"},
      {"Radio1", "Checked", "True"},
      {"List1", "Items", "A\r\nB\r\n"},
      {"List1", "ItemIndex", "1"},
      {"Combo1", "ItemIndex", "1"},  // drop-down list: the item equal ignoring case
      {"Combo2", "Text", "anything"},
      {"Track1", "Position", "7"},
      {"Bar1", "Position", "100"},  // clamped
      {"Gauge1", "Progress", "100"},
      {"Static1", "Caption", "Copying Demo"},
      {"Dir1", "Directory", "C:"},  // nearest existing folder of TARGETDIR
      {"Next1", "Caption", "&Next >"},
  };
  for (const Row& r : rows) EXPECT_EQ(C(form, r.control).text(r.property), r.expected) << r.control << "." << r.property;

  struct Handler {
    const char* control;
    const char* event;
  } handlers[] = {{"Label1", "OnClick"},  {"Edit1", "OnChange"},  {"Check1", "OnClick"}, {"Radio1", "OnClick"},
                  {"List1", "OnClick"},   {"Combo1", "OnChange"}, {"Combo1", "OnClick"}, {"Combo2", "OnClick"},
                  {"Track1", "OnChange"}, {"Dir1", "OnChange"},   {"Next1", "OnClick"},  {"Bit1", "OnClick"},
                  {"Shape1", "OnMouseUp"}, {"Checks1", "OnClick"}, {"Checks1", "OnClickCheck"}};
  for (const Handler& h : handlers) EXPECT_TRUE(C(form, h.control).has_handler(h.event)) << h.control << "." << h.event;

  // The check list ticks the lines of its variable, and the handler run after binding writes them back.
  Component& checks = C(form, "Checks1");
  EXPECT_FALSE(checks.item_checked(0));
  EXPECT_TRUE(checks.item_checked(1));
  EXPECT_TRUE(checks.item_checked(2));
  EXPECT_EQ(Get("PARTS"), "Two$NEWLINE$Three$NEWLINE$");

  UnbindDialog(*dialogs_, context_, "0");
  for (const Handler& h : handlers) EXPECT_FALSE(C(form, h.control).has_handler(h.event)) << h.control << "." << h.event;
}

TEST_F(DialogBindingTest, CaptionsAreReExpandedAndTheSuffixAddedOnce) {
  TPoolTemplate& form = Load("0", "page", kPage);
  BindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(form.Form().text("Caption"), "Install Demo - Quillon Wizard");
  Set("PRODUCT", "Other");
  Set("USER", "Bob");
  BindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(form.Form().text("Caption"), "Install Other - Quillon Wizard");
  EXPECT_EQ(C(form, "Label1").text("Caption"), "Hello Bob");

  context_.OwnLogo = true;
  form.Form().set("Caption", "x");  // what is shown does not matter: the stored text is used
  BindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(form.Form().text("Caption"), "Install Other");
}

TEST_F(DialogBindingTest, LanguageListsGiveTheTexts) {
  context_.script.title = "Demo";
  WriteSupportFile("translations.Map", "page.dfm\r\npage.dfm\r\nother.dfm\r\n");
  WriteSupportFile("Demo.mtx", "page.dfm\r\nlabel1\r\nLabel1\r\n");
  WriteSupportFile("translations.German", "Installiere $PRODUCT$\r\nHallo $USER$\r\nfalsch\r\n");
  TPoolTemplate& form = Load("0", "page", kPage);
  context_.CurrentLanguage = "German";
  BindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(form.Form().text("Caption"), "Installiere Demo - Quillon Wizard");
  EXPECT_EQ(C(form, "Label1").text("Caption"), "Hallo Ann");
  // A control without a language line keeps its own text.
  EXPECT_EQ(C(form, "Check1").text("Caption"), "Icon");
}

// A frame with a movie on a screen without a player: the language's failure text becomes its caption; the
// shipped control's copy stays in the system folder although it did not register, the probe copy goes.
TEST_F(DialogBindingTest, AFlashMovieShowsTheLanguagesFailureText) {
  struct German : engine::EnglishLanguage {
    std::string Message(std::string_view english) override {
      return english == "Unable to play Flash movie" ? "Flash-Film kann nicht abgespielt werden" : std::string(english);
    }
  };
  context_.SetLanguage(std::make_unique<German>());
  WriteSupportFile("movie.swf", "FWS\x0a\x00\x00\x00\x00");
  WriteSupportFile("flash.ocx", "not a control of this machine");
  TPoolTemplate& form = Load("0", "flash", "object flash: TForm\n  object Flash1: TFlashFrame\n    Tag = 1\n  end\nend\n");
  BindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(C(form, "Flash1").text("Caption"), "Flash-Film kann nicht abgespielt werden");
  EXPECT_FALSE(engine::FileExistsAnsi(engine::SystemFolder() + "myflash.ocx"));
  EXPECT_TRUE(engine::FileExistsAnsi(engine::SystemFolder() + "flash.ocx"));
  UnbindDialog(*dialogs_, context_, "0");
  EXPECT_TRUE(form.FlashFrames.empty());
}

TEST(PathBackslashes, PairsCollapseLeftToRightAndANetworkPathKeepsItsLead) {
  const std::pair<const char*, const char*> cases[] = {
      {"\\\\server\\\\share\\\\x", "\\\\server\\share\\x"},
      {"C:\\\\a\\\\\\\\b", "C:\\a\\\\b"},  // four give two
      {"C:\\a\\\\\\b", "C:\\a\\\\b"},          // three give two
      {"C:\\a", "C:\\a"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(engine::CollapseDoubledBackslashes(in), out) << in;
}

TEST_F(DialogBindingTest, NearestExistingFolderWalksUp) {
  std::filesystem::create_directories(*platform::machine::resolveWindowsPath("C:\\Program Files\\"));
  EXPECT_EQ(NearestExistingFolder("C:\\Program Files\\Vendor\\App\\"), "C:\\Program Files\\");
  EXPECT_EQ(NearestExistingFolder("C:\\Missing\\Deep"), "C:\\");
  EXPECT_EQ(NearestExistingFolder("C:\\Program Files"), "C:\\Program Files");
  EXPECT_EQ(NearestExistingFolder(""), "");
}

TEST_F(DialogBindingTest, TrackBarWithANonIntegerFailsTheBinding) {
  Set("LEVEL", "high");
  Load("0", "page", kPage);
  EXPECT_THROW(BindDialog(*dialogs_, context_, "0"), engine::EConvertError);
  EXPECT_FALSE(dialogs_->Host().BindingInProgress);
}

TEST_F(DialogBindingTest, SilentBindingChangesNothing) {
  TPoolTemplate& form = Load("0", "page", kPage);
  engine::SetSilentMode(true);
  BindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(form.Form().text("Caption"), "Install $PRODUCT$");
  EXPECT_EQ(C(form, "Edit1").text("Text"), "");
  EXPECT_FALSE(C(form, "Next1").has_handler("OnClick"));
}

constexpr char kMemos[] = R"(object memos: TForm
  object Short1: TMemo
    Tag = 2
    ScrollBars = ssVertical
    Width = 200
    Height = 100
  end
  object Long1: TMemo
    Width = 200
    Height = 60
    Lines.Strings = (
      'l1'
      'l2'
      'l3'
      'l4'
      'l5'
      'l6'
      'l7'
      'l8')
  end
  object Rich1: TRichEdit
    Tag = 1
  end
  object Bound1: TMemo
    Hint = 'Notes'
  end
end
)";

TEST_F(DialogBindingTest, MemosShowSupportFilesAndOnlyTheFirstReadOnlyOneIsWatched) {
  WriteSupportFile("license.txt", "Terms\r\nMore terms\r\n");
  Set("NOTES", "first$NEWLINE$second");
  TPoolTemplate& form = Load("0", "memos", kMemos);
  BindDialog(*dialogs_, context_, "0");
  Component& license = C(form, "Short1");
  EXPECT_EQ(license.strings("Lines"), (std::vector<std::string>{"Terms", "More terms"}));
  EXPECT_TRUE(license.boolean("ReadOnly"));
  EXPECT_EQ(form.HookedMemo, &license);
  EXPECT_EQ(form.HookedMemoName, "Short1");
  // Designed with a vertical bar: read once the end was scrolled into view.
  EXPECT_EQ(license.integer("MaxLength"), 1048576);
  dialogs_->Host().ScrolledToEnd(form, license);
  EXPECT_EQ(license.integer("MaxLength"), 2147483647);

  // The second read-only memo is not watched; its long text gets a vertical bar.
  Component& other = C(form, "Long1");
  EXPECT_EQ(other.text("ScrollBars"), "ssVertical");
  EXPECT_EQ(other.integer("MaxLength"), 0);

  // No readme: the fallback text; with no language the first name has two dots.
  EXPECT_EQ(C(form, "Rich1").strings("Lines")[0],
            "Add a readme..rtf or readme.rtf, or readme..txt or readme.txt file to your project as a support "
            "file/creative to display it here.");
  EXPECT_EQ(form.HookedRichEdit, &C(form, "Rich1"));

  Component& bound = C(form, "Bound1");
  EXPECT_FALSE(bound.boolean("ReadOnly"));
  EXPECT_EQ(bound.strings("Lines"), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(bound.has_handler("OnChange"));

  UnbindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(form.HookedMemo, nullptr);
  EXPECT_FALSE(bound.has_handler("OnChange"));
}

TEST_F(DialogBindingTest, ShortReadOnlyTextWithoutScrollBarCountsAsReadAtOnce) {
  TPoolTemplate& form = Load("0", "memos", R"(object memos: TForm
  object Memo1: TMemo
    Width = 300
    Height = 200
    Lines.Strings = (
      'short')
  end
end
)");
  BindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(C(form, "Memo1").integer("MaxLength"), 2147483647);
}

}  // namespace
}  // namespace setup

namespace setup {
namespace {

TEST_F(DialogBindingTest, ImagesShowThePictureTheirVariableNames) {
  // A 1 x 1 PNG.
  const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                               0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                               0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                               0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
                               0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  WriteSupportFile("logo.png", std::string(reinterpret_cast<const char*>(png), sizeof png));
  constexpr char kImages[] = R"(object images: TForm
  object Logo: TImage
  end
  object Missing: TImage
  end
end
)";
  Set("LOGO", "$SUPPORTDIR$logo.png");
  Set("SUPPORTDIR", kSupportFolder);
  Set("MISSING", "C:\\nothing.png");
  TPoolTemplate& form = Load("0", "images", kImages);
  BindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(C(form, "Logo").picture("Picture").graphic_class, "TPngImage");
  EXPECT_EQ(C(form, "Logo").picture("Picture").data.size(), sizeof png);
  EXPECT_TRUE(C(form, "Missing").picture("Picture").empty());
  EXPECT_TRUE(C(form, "Logo").has_handler("OnClick"));
}

// A glass form on a system without glass: with themes but no composition a sizeable border that refuses sizing
// and a blue line under the band; without themes a button-face form where it was white and a grey line;
// with composition nothing changes.
TEST_F(DialogBindingTest, GlassFormsAdaptToASystemWithoutGlass) {
  constexpr char kGlass[] = R"(object glass: TForm
  BorderStyle = bsSingle
  Color = clWhite
  ClientWidth = 400
  ClientHeight = 300
  GlassFrame.Enabled = True
  GlassFrame.Top = 40
end
)";
  struct Case {
    bool themes, composition;
    const char* border;
    std::int64_t width_more;
    std::int64_t line;  // the separator's colour; -1: none
    const char* colour;
  } cases[] = {
      {true, false, "bsSizeable", 10, 14073769, "clWhite"},
      {false, false, "bsSingle", 0, 14671839, "clBtnFace"},
      {true, true, "bsSingle", 0, -1, "clWhite"},
  };
  int key = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.themes) + std::to_string(c.composition));
    platform::machine::Profile profile = platform::machine::currentProfile();
    profile.themes = c.themes;
    profile.composition = c.composition;
    platform::machine::setCurrentProfile(profile);
    const std::string name = "glass" + std::to_string(key);
    std::string design = kGlass;
    design.replace(design.find("glass"), 5, name);
    TPoolTemplate& form = Load(std::to_string(key), name, design);
    const std::int64_t width = form.Form().integer("Width");
    BindDialog(*dialogs_, context_, std::to_string(key));
    BindDialog(*dialogs_, context_, std::to_string(key));  // a second binding changes nothing more
    EXPECT_EQ(form.Form().text("BorderStyle"), c.border);
    if (c.width_more) {
      // The sizeable frame is its own width wider; the 10 pixels come on top of it.
      auto sizeable = platform::ui::forms::load_form(platform::ui::forms::parse_text_form(
          "object s: TForm\r\n BorderStyle = bsSizeable\r\n ClientWidth = 400\r\n ClientHeight = 300\r\nend\r\n"));
      EXPECT_EQ(form.Form().integer("Width"), sizeable.form->integer("Width") + 10);
    } else {
      EXPECT_EQ(form.Form().integer("Width"), width);
    }
    EXPECT_EQ(form.Form().text("Color"), c.colour);
    Component* line = form.FindComponent("VoskSmartShape");
    EXPECT_EQ(line != nullptr, c.line >= 0);
    EXPECT_EQ(form.SmartShape, line);
    if (line) {
      EXPECT_EQ(line->integer("Top"), 40);
      EXPECT_EQ(line->integer("Height"), 1);
      EXPECT_EQ(line->integer("Width"), form.Form().integer("Width"));
      EXPECT_EQ(line->color("Pen.Color"), c.line);
      EXPECT_EQ(line->color("Brush.Color"), c.line);
    }
    if (c.width_more) {
      EXPECT_TRUE(form.Form().has_handler("OnCanResize"));
    }
    ++key;
  }
}

TEST_F(DialogBindingTest, GlowLabelsTurnBoldWithoutThemes) {
  constexpr char kGlow[] = R"(object glow: TForm
  Font.Name = 'Tahoma'
  Font.Height = -13
  object Glow1: TGlowLabel
    Caption = 'Step'
    Glow = True
  end
  object Plain1: TGlowLabel
    Caption = 'Plain'
  end
end
)";
  TPoolTemplate& form = Load("0", "glow", kGlow);
  BindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(C(form, "Glow1").text("Font.Style"), "[]");
  platform::machine::Profile profile = platform::machine::currentProfile();
  profile.themes = false;
  platform::machine::setCurrentProfile(profile);
  BindDialog(*dialogs_, context_, "0");
  EXPECT_EQ(C(form, "Glow1").text("Font.Style"), "[fsBold]");
  // The bold font is the label's own now: the form's font, made bold.
  EXPECT_FALSE(C(form, "Glow1").boolean("ParentFont"));
  EXPECT_EQ(C(form, "Glow1").text("Font.Name"), "Tahoma");
  EXPECT_EQ(C(form, "Glow1").integer("Font.Height"), -13);
  EXPECT_EQ(C(form, "Plain1").text("Font.Style"), "[]");
  EXPECT_TRUE(C(form, "Plain1").boolean("ParentFont"));
}

}  // namespace
}  // namespace setup
