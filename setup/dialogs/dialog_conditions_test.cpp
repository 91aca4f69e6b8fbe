#include "setup/dialogs/dialog_conditions.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text/comma_text.h"
#include "platform/ui/forms/text_form.h"
#include "setup/dialogs/pool_template.h"

namespace setup {
namespace {

TEST(ParseDialogCondition, PiecesOfWellFormedAndMalformedLines) {
  struct Case {
    const char* line;
    bool not_equal;
    const char* test_control;
    const char* test_property;
    const char* test_value;
    const char* target_control;
    const char* target_property;
    const char* target_value;
  };
  const Case cases[] = {
      {"IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;", false, "CheckBox1", "Checked", "True",
       "Button1", "Enabled", "True"},
      {"IF (CheckBox1.Checked <> True)  THEN  Button1.Enabled := False;", true, "CheckBox1", "Checked", "True",
       "Button1", "Enabled", "False"},
      // References on both sides; blanks belong to the pieces.
      {"IF (Edit1.Text = Edit2.Text)  THEN  Label1.Caption := Edit1.Text;", false, "Edit1", "Text", "Edit2.Text",
       "Label1", "Caption", "Edit1.Text"},
      {"IF ( Edit1.Text =  x )  THEN  Label1.Caption :=  y ;", false, " Edit1", "Text", " x ", "Label1", "Caption",
       " y "},
      // The first four characters are skipped unread, whatever they are.
      {"XXXXEdit1.Text = a)  THEN  B.C := d;", false, "Edit1", "Text", "a", "B", "C", "d"},
      // " <> " anywhere after the first four characters selects "differs", here only in the target value, so
      // the test property runs to the first " <> " instead.
      {"IF (A.B = c)  THEN  D.E := f <> g;", true, "A", "B = c)  THEN  D.E := f", "", "", "", ""},
      // A single blank on each side of THEN: no ")  THEN  ", so the test value is empty and the separator's
      // length in characters is cut from the rest.
      {"IF (CheckBox1.Checked = True) THEN Button1.Enabled := True;", false, "CheckBox1", "Checked", "",
       "N Button1", "Enabled", "True"},
      // No " := ": the target property is empty and four characters go.
      {"IF (A.B = c)  THEN  D.Enabled True;", false, "A", "B", "c", "D", "", "led True"},
      // Shorter than the prefix, and empty.
      {"IF (", false, "", "", "", "", "", ""},
      {"", false, "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const DialogCondition d = ParseDialogCondition(c.line);
    EXPECT_EQ(d.IsNotEqual, c.not_equal);
    EXPECT_EQ(d.TestControl, c.test_control);
    EXPECT_EQ(d.TestProperty, c.test_property);
    EXPECT_EQ(d.TestValue, c.test_value);
    EXPECT_EQ(d.TargetControl, c.target_control);
    EXPECT_EQ(d.TargetProperty, c.target_property);
    EXPECT_EQ(d.TargetValue, c.target_value);
  }
}

constexpr char kDesign[] =
    "object test: TForm\r\n"
    "  Caption = 'Conditions'\r\n"
    "  object CheckBox1: TRzCheckBox\r\n"
    "  end\r\n"
    "  object Button1: TButton\r\n"
    "    Enabled = False\r\n"
    "  end\r\n"
    "  object Edit1: TEdit\r\n"
    "    Text = 'C:\\Apps'\r\n"
    "  end\r\n"
    "  object Label1: TLabel\r\n"
    "    Caption = 'before'\r\n"
    "    Font.Size = 12\r\n"
    "  end\r\n"
    "  object Memo1: TMemo\r\n"
    "    ReadOnly = True\r\n"
    "  end\r\n"
    "  object Info2: TStaticText\r\n"
    "    Caption = 'i2'\r\n"
    "    Tag = 2\r\n"
    "  end\r\n"
    "  object Info3: TGlowLabel\r\n"
    "    Caption = 'i3'\r\n"
    "    Tag = 3\r\n"
    "  end\r\n"
    "  object Info4: TStaticText\r\n"
    "    Caption = 'i4'\r\n"
    "    Tag = 4\r\n"
    "  end\r\n"
    "  object Info5: TStaticText\r\n"
    "    Caption = 'i5'\r\n"
    "    Tag = 5\r\n"
    "  end\r\n"
    "  object Info6: TGlowLabel\r\n"
    "    Caption = 'i6'\r\n"
    "    Tag = 6\r\n"
    "  end\r\n"
    "  object Progress1: TStaticText\r\n"
    "    Caption = 'progress'\r\n"
    "    Tag = 1\r\n"
    "  end\r\n"
    "  object LabelTag2: TLabel\r\n"
    "    Caption = 'plain label'\r\n"
    "    Tag = 2\r\n"
    "  end\r\n"
    "end\r\n";

std::unique_ptr<TPoolTemplate> Dialog(const std::vector<std::string>& conditions, HostFormServices services = {}) {
  auto d = TPoolTemplate::CreateFromObject(platform::ui::forms::parse_text_form(kDesign), "C:\\support\\test.dfm",
                                           services);
  d->ConditionText = platform::text::ToCommaText(conditions);
  return d;
}

std::string Prop(const TPoolTemplate& d, const char* control, const char* property) {
  return *d.FindComponent(control)->get(property);
}

TEST(ApplyDialogConditions, CheckBoxPairSwitchesButtonBothWays) {
  auto d = Dialog({"IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;",
                   "IF (CheckBox1.Checked <> True)  THEN  Button1.Enabled := False;"});
  ApplyDialogConditions(*d);
  EXPECT_EQ(Prop(*d, "Button1", "Enabled"), "False");
  d->FindComponent("CheckBox1")->set_boolean("Checked", true);
  ApplyDialogConditions(*d);
  EXPECT_EQ(Prop(*d, "Button1", "Enabled"), "True");
  d->FindComponent("CheckBox1")->set_boolean("Checked", false);
  ApplyDialogConditions(*d);
  EXPECT_EQ(Prop(*d, "Button1", "Enabled"), "False");
}

TEST(ApplyDialogConditions, OneLineNeverUndoesWhatItSet) {
  auto d = Dialog({"IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;"});
  d->FindComponent("CheckBox1")->set_boolean("Checked", true);
  ApplyDialogConditions(*d);
  d->FindComponent("CheckBox1")->set_boolean("Checked", false);
  ApplyDialogConditions(*d);
  EXPECT_EQ(Prop(*d, "Button1", "Enabled"), "True");
}

TEST(ApplyDialogConditions, MemoReadToTheEndByItsMaximumLength) {
  auto d = Dialog({"IF (Memo1.MaxLength = 2147483647)  THEN  Button1.Enabled := True;"});
  ApplyDialogConditions(*d);
  EXPECT_EQ(Prop(*d, "Button1", "Enabled"), "False");
  d->FindComponent("Memo1")->set_integer("MaxLength", 2147483647);
  ApplyDialogConditions(*d);
  EXPECT_EQ(Prop(*d, "Button1", "Enabled"), "True");
}

TEST(ApplyDialogConditions, WhatTheLinesDo) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* control;
    const char* property;
    const char* expected;
  };
  const Case cases[] = {
      {"a target value naming a control property copies it",
       {"IF (CheckBox1.Checked = False)  THEN  Label1.Caption := Edit1.Text;"}, "Label1", "Caption", "C:\\Apps"},
      {"names of controls and properties ignore case",
       {"IF (checkbox1.CHECKED = False)  THEN  button1.enabled := True;"}, "Button1", "Enabled", "True"},
      {"values compare exactly", {"IF (CheckBox1.Checked = false)  THEN  Button1.Enabled := True;"}, "Button1",
       "Enabled", "False"},
      {"a single blank around THEN sets nothing",
       {"IF (CheckBox1.Checked = False) THEN Button1.Enabled := True;"}, "Button1", "Enabled", "False"},
      {"a compared value with a dot is a reference: 1.0 reads as empty text",
       {"IF (Label1.Caption = 1.0)  THEN  Button1.Enabled := True;"}, "Button1", "Enabled", "False"},
      {"so 1.0 matches an empty text",
       {"IF (Memo1.Hint = 1.0)  THEN  Button1.Enabled := True;"}, "Button1", "Enabled", "True"},
      {"an unknown control reads as empty text",
       {"IF (Nobody.Checked = )  THEN  Button1.Enabled := True;"}, "Button1", "Enabled", "True"},
      {"sub-object properties are not listed", {"IF (Label1.Font.Size = 12)  THEN  Button1.Enabled := True;"},
       "Button1", "Enabled", "False"},
      {"the form itself is not searched", {"IF (test.Caption = Conditions)  THEN  Button1.Enabled := True;"},
       "Button1", "Enabled", "False"},
      {"later lines see what earlier lines set",
       {"IF (CheckBox1.Checked = False)  THEN  Button1.Enabled := True;",
        "IF (Button1.Enabled = True)  THEN  Label1.Caption := chained;"},
       "Label1", "Caption", "chained"},
      {"a value the property refuses sets nothing and the next line still runs",
       {"IF (CheckBox1.Checked = False)  THEN  Button1.Enabled := Yes;",
        "IF (CheckBox1.Checked = False)  THEN  Label1.Caption := after;"},
       "Label1", "Caption", "after"},
      {"quotes and commas survive the comma text",
       {"IF (CheckBox1.Checked = False)  THEN  Label1.Caption := say \"hi\", twice;"}, "Label1", "Caption",
       "say \"hi\", twice"},
      {"no lines, nothing happens", {}, "Button1", "Enabled", "False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Dialog(c.lines);
    ApplyDialogConditions(*d);
    EXPECT_EQ(Prop(*d, c.control, c.property), c.expected);
  }
}

TEST(ControlProperty, ReadsAndWritesPublishedPropertiesOnly) {
  auto d = Dialog({});
  EXPECT_EQ(GetControlProperty(*d, "EDIT1", "text"), "C:\\Apps");
  EXPECT_EQ(GetControlProperty(*d, "Edit1", "Nothing"), "");
  EXPECT_EQ(GetControlProperty(*d, "Label1", "Font.Size"), "");
  EXPECT_TRUE(SetControlProperty(*d, "label1", "caption", "new"));
  EXPECT_EQ(Prop(*d, "Label1", "Caption"), "new");
  EXPECT_FALSE(SetControlProperty(*d, "Label1", "Font.Size", "20"));
  EXPECT_EQ(Prop(*d, "Label1", "Font.Size"), "12");
  EXPECT_FALSE(SetControlProperty(*d, "Nobody", "Caption", "x"));
  EXPECT_FALSE(SetControlProperty(*d, "Button1", "Enabled", "maybe"));
  std::string text = "Edit1.Text";
  ResolveControlReference(*d, text);
  EXPECT_EQ(text, "C:\\Apps");
  text = "no reference";
  ResolveControlReference(*d, text);
  EXPECT_EQ(text, "no reference");
}

class FakeComponents : public ComponentTexts {
 public:
  std::string asked;
  bool fail_required = false;
  std::string GetComponentDescription(const std::string& name) override {
    asked = name;
    return "first$NEWLINE$second";
  }
  std::string GetComponentSizeText(const std::string& name) override { return "size of " + name; }
  std::string GetRequiredDiskSpaceText() override {
    if (fail_required) throw std::runtime_error("drive not ready");
    return "12 MB";
  }
  std::string GetAvailableDiskSpaceText() override { return "40 GB"; }
  std::string GetRemainingDiskSpaceText() override { return "39 GB"; }
};

TEST(UpdateDialogInfoTexts, TagsTwoToSixOfStaticTextsAndGlowLabels) {
  FakeComponents list;
  HostFormServices services;
  services.components = &list;
  auto d = Dialog({}, services);
  d->SelectedFeature = "Main\\Help";
  UpdateDialogInfoTexts(*d);
  EXPECT_EQ(list.asked, "Main\\Help");
  EXPECT_EQ(Prop(*d, "Info2", "Caption"), "first\r\nsecond");
  EXPECT_EQ(Prop(*d, "Info3", "Caption"), "size of Main\\Help");
  EXPECT_EQ(Prop(*d, "Info4", "Caption"), "12 MB");
  EXPECT_EQ(Prop(*d, "Info5", "Caption"), "40 GB");
  EXPECT_EQ(Prop(*d, "Info6", "Caption"), "39 GB");
  EXPECT_EQ(Prop(*d, "Progress1", "Caption"), "progress");
  EXPECT_EQ(Prop(*d, "LabelTag2", "Caption"), "plain label");

  list.fail_required = true;
  UpdateDialogInfoTexts(*d);
  EXPECT_EQ(Prop(*d, "Info4", "Caption"), "");
  EXPECT_EQ(Prop(*d, "Info5", "Caption"), "40 GB");
}

TEST(UpdateDialogInfoTexts, WithoutAComponentListNothingChanges) {
  auto d = Dialog({});
  UpdateDialogInfoTexts(*d);
  EXPECT_EQ(Prop(*d, "Info2", "Caption"), "i2");
  EXPECT_EQ(Prop(*d, "Info5", "Caption"), "i5");
}

}  // namespace
}  // namespace setup
