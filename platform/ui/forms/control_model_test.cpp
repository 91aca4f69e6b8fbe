#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/ui/dispatcher.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/property_setter.h"
#include "platform/ui/forms/text_form.h"

namespace platform::ui::forms {
namespace {

const std::string kTestData = std::string(QEL_SOURCE_DIR) + "/platform/ui/forms/testdata/";

LoadedForm load_text(const std::string& text, const LoadOptions& options = {}) {
  return load_form(parse_text_form(text), options);
}

TEST(ControlClasses, InheritanceFollowsTheClassLibrary) {
  const auto& reg = ClassRegistry::standard();
  struct Case {
    const char* cls;
    const char* base;
    bool is;
  } cases[] = {
      {"TBitBtn", "TButton", true},          {"TAeroButton", "TButton", true},
      {"TAeroBackButton", "TAeroPngButton", true}, {"TRzFormShape", "TImage", true},
      {"TFlashFrame", "TPanel", true},       {"TGlowLabel", "TLabel", false},
      {"TRichEdit", "TMemo", false},         {"TCheckListBox", "TListBox", false},
      {"TMaskEdit", "TEdit", false},         {"TEdit", "TWinControl", true},
      {"TLabel", "TWinControl", false},      {"TLabel", "TControl", true},
      {"TTimer", "TControl", false},         {"tbitbtn", "TBUTTON", true},
      {"TPoolTemplate", "TForm", true},
  };
  for (const auto& c : cases) {
    const ClassInfo* info = reg.find(c.cls);
    ASSERT_NE(info, nullptr) << c.cls;
    EXPECT_EQ(info->inherits_from(c.base), c.is) << c.cls << " is a " << c.base;
  }
  for (const auto& name : dialog_host_classes()) EXPECT_NE(reg.find(name), nullptr) << name;
  EXPECT_EQ(dialog_host_classes().size(), 44u);
}

TEST(ControlClasses, PropertyTextForms) {
  struct Case {
    PropertyKind kind;
    const char* in;
    const char* out;  // nullptr: refused
  } cases[] = {
      {PropertyKind::Boolean, "true", "True"},      {PropertyKind::Boolean, "FALSE", "False"},
      {PropertyKind::Boolean, "1", nullptr},        {PropertyKind::Integer, " 42 ", "42"},
      {PropertyKind::Integer, "$10", "16"},         {PropertyKind::Integer, "-7", "-7"},
      {PropertyKind::Integer, "4x", nullptr},       {PropertyKind::Integer, "", nullptr},
      {PropertyKind::Color, "clbtnface", "clBtnFace"}, {PropertyKind::Color, "16777215", "clWhite"},
      {PropertyKind::Color, "-16777201", "clBtnFace"}, {PropertyKind::Color, "$00FF00FF", "clFuchsia"},
      {PropertyKind::Color, "$00123456", "$00123456"}, {PropertyKind::Color, "$FF00000F", "clBtnFace"},
      {PropertyKind::Color, "clNoSuch", nullptr},   {PropertyKind::Set, "[ fsBold , fsItalic ]", "[fsBold,fsItalic]"},
      {PropertyKind::Set, "[]", "[]"},              {PropertyKind::Set, "fsBold", nullptr},
      {PropertyKind::Set, "[a,,b]", nullptr},       {PropertyKind::Enum, "bsDialog", "bsDialog"},
      {PropertyKind::Enum, "bs Dialog", nullptr},   {PropertyKind::String, " keeps  blanks ", " keeps  blanks "},
      {PropertyKind::Float, "1.50", "1.5"},         {PropertyKind::Component, "", ""},
      {PropertyKind::Picture, "x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    if (c.out) {
      EXPECT_EQ(normalize_property_text(c.kind, c.in), c.out);
    } else {
      EXPECT_THROW(normalize_property_text(c.kind, c.in), PropertyError);
    }
  }
}

TEST(ControlModel, LoadsTheFixtureWithOwnersParentsDefaultsAndReferences) {
  LoadedForm loaded = load_form_file(kTestData + "sample_form.dfm");
  Component& form = *loaded.form;
  EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
  EXPECT_EQ(form.name(), "welcome");
  EXPECT_EQ(*form.get("BorderStyle"), "bsDialog");
  EXPECT_EQ(*form.get("Font.Style"), "[fsBold,fsItalic]");
  EXPECT_EQ(form.color("Color"), -16777201);
  EXPECT_EQ(form.event_method("OnShow"), "FormShow");

  std::vector<std::string> names;
  for (Component* c : form.components()) names.push_back(c->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Image1", "Label1", "Edit1", "Memo1", "CheckBox1", "StatusBar1", "Timer1",
                                             "ValueTable", "Holder"}));
  Component* label = form.find_component("label1");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->owner(), &form);
  EXPECT_EQ(label->parent(), &form);
  EXPECT_EQ(form.find_component("Holder")->parent(), form.find_component("ValueTable"));
  EXPECT_EQ(form.find_component("Timer1")->parent(), nullptr);
  EXPECT_EQ(form.find_component("ValueTable")->controls().size(), 1u);

  // Strings: 8-bit text as is, a wide string through Windows-1252 ('?' for what it cannot spell).
  EXPECT_EQ(label->text("Caption"), "Caf\xE9 d'or\r\nsecond line");
  EXPECT_EQ(label->hint(), "Omega ? sign");
  EXPECT_EQ(label->reference("FocusControl"), form.find_component("Edit1"));
  EXPECT_EQ(*label->get("AutoSize"), "True");  // not in the stream: the class default

  Component* edit = form.find_component("Edit1");
  EXPECT_EQ(edit->tag(), 2);
  EXPECT_EQ(edit->integer("MaxLength"), 260);
  EXPECT_FALSE(edit->boolean("ReadOnly"));
  EXPECT_EQ(*edit->get("Color"), "clWindow");

  Component* memo = form.find_component("Memo1");
  ASSERT_EQ(memo->strings("Lines").size(), 4u);
  EXPECT_EQ(memo->strings("Lines")[2], "");
  EXPECT_EQ(memo->text("Lines").substr(0, 12), "First line\r\n");

  const Picture& pic = form.find_component("Image1")->picture("Picture");
  EXPECT_EQ(pic.graphic_class, "TPngImage");
  ASSERT_EQ(pic.data.size(), 77u);
  EXPECT_EQ(std::string(pic.data.begin() + 1, pic.data.begin() + 4), "PNG");

  const FormValue* panels = form.find_component("StatusBar1")->raw("Panels");
  ASSERT_NE(panels, nullptr);
  EXPECT_EQ(panels->collection.size(), 3u);

  EXPECT_TRUE(form.find_component("Timer1")->is("TTimer"));
  EXPECT_EQ(form.find_component("Timer1")->integer("Interval"), 250);
  EXPECT_EQ(form.find_component("CheckBox1")->property_names().front(), "Name");
}

TEST(ControlModel, UnknownClassesFailAndUnknownPropertiesWarn) {
  try {
    load_text("object F: TForm\n  object X: TNoSuchControl\n  end\nend\n");
    ADD_FAILURE();
  } catch (const UnknownClassError& e) {
    EXPECT_EQ(e.class_name(), "TNoSuchControl");
    EXPECT_STREQ(e.what(), "class TNoSuchControl not found (component X)");
  }
  // The dialog host's own list leaves out classes it does not register.
  LoadOptions only_host;
  only_host.allowed_classes = &dialog_host_classes();
  EXPECT_THROW(load_text("object F: TForm\n  object S: TStatusBar\n  end\nend\n", only_host), UnknownClassError);
  EXPECT_THROW(load_text("object F: TButton\nend\n"), FormError);
  EXPECT_THROW(load_text("object F: TForm\n  object A: TLabel\n  end\n  object a: TEdit\n  end\nend\n"), FormError);

  LoadedForm l = load_text(
      "object F: TForm1\n"
      "  Shiny = True\n"
      "  object L: TLabel\n    Caption = 5\n    FocusControl = Missing\n    Enabled = False\n  end\n"
      "  object E: TEdit\n    Color = clNotAColour\n  end\n"
      "end\n");
  EXPECT_EQ(l.root_class, "TForm1");
  EXPECT_EQ(l.form->class_name(), "TForm");
  ASSERT_EQ(l.warnings.size(), 4u);
  EXPECT_EQ(l.warnings[0], "F: unknown property Shiny of TForm skipped");
  EXPECT_EQ(l.warnings[1], "L: Caption expects a string, found an integer; skipped");
  EXPECT_EQ(l.warnings[2], "E: Color: 'clNotAColour' is not a colour (a colour name or $00BBGGRR); skipped");
  EXPECT_EQ(l.warnings[3], "L: FocusControl names Missing, which is no component of the form");
  EXPECT_FALSE(l.form->find_component("L")->boolean("Enabled"));  // the rest of the object still loads
}

TEST(ControlModel, SettersValidateAndNotifyObservers) {
  LoadedForm l = load_text(
      "object F: TForm\n  object B: TBitBtn\n  end\n  object Box: TListBox\n    Items.Strings = (\n      'a')\n"
      "  end\nend\n");
  Component* b = l.form->find_component("B");
  std::vector<std::string> heard;
  int id = b->add_observer([&](Component& c, const std::string& p) { heard.push_back(c.name() + "." + p); });
  b->set("Caption", "&Next");
  b->set("caption", "&Next");  // unchanged: no notice
  b->set("Enabled", "false");
  b->set_boolean("Visible", false);
  EXPECT_EQ(*b->get("Enabled"), "False");
  EXPECT_EQ(b->integer("Width"), 75);  // TButton's default, inherited by TBitBtn
  EXPECT_THROW(b->set("Enabled", "maybe"), PropertyError);
  EXPECT_THROW(b->set("NoSuch", "1"), PropertyError);
  EXPECT_THROW(b->strings("Caption"), PropertyError);
  EXPECT_FALSE(b->get("NoSuch").has_value());
  b->remove_observer(id);
  b->set("Caption", "Other");
  EXPECT_EQ(heard, (std::vector<std::string>{"B.Caption", "B.Enabled", "B.Visible"}));

  Component* box = l.form->find_component("Box");
  std::vector<std::string> box_heard;
  box->add_observer([&](Component&, const std::string& p) { box_heard.push_back(p); });
  box->set("Items", "x\r\ny\r\nz\r\n");
  EXPECT_EQ(box->strings("Items"), (std::vector<std::string>{"x", "y", "z"}));
  box->set_item_selected(2, true);
  EXPECT_TRUE(box->item_selected(2));
  EXPECT_THROW(box->set_item_selected(3, true), PropertyError);
  box->set_integer("ItemIndex", 1);
  EXPECT_EQ(box_heard, (std::vector<std::string>{"Items", "Selected", "ItemIndex"}));

  b->set("Name", "Next1");
  EXPECT_EQ(l.form->find_component("Next1"), b);
  EXPECT_THROW(b->set("Name", "Box"), PropertyError);
}

TEST(ControlModel, RadioButtonsOfOneParentAreExclusive) {
  LoadedForm l = load_text(
      "object F: TForm\n"
      "  object A: TRzRadioButton\n    Checked = True\n  end\n"
      "  object B: TRzRadioButton\n  end\n"
      "  object P: TPanel\n    object C: TRzRadioButton\n      Checked = True\n    end\n  end\n"
      "end\n");
  Component& f = *l.form;
  f.find_component("B")->set_boolean("Checked", true);
  EXPECT_FALSE(f.find_component("A")->boolean("Checked"));
  EXPECT_TRUE(f.find_component("B")->boolean("Checked"));
  EXPECT_TRUE(f.find_component("C")->boolean("Checked"));  // another parent
}

TEST(ControlModel, FormsKeepOuterAndClientSizesConsistent) {
  // A design gives its client size after its border style; the outer size follows through the frame.
  LoadedForm l = load_text("object F: TForm\n  BorderStyle = bsDialog\n  ClientHeight = 600\n  ClientWidth = 800\nend\n");
  Component& f = *l.form;
  EXPECT_EQ(f.integer("Width"), 806);
  EXPECT_EQ(f.integer("Height"), 628);
  f.set("BorderStyle", "bsSizeable");  // the client size stays
  EXPECT_EQ(f.integer("ClientWidth"), 800);
  EXPECT_EQ(f.integer("Width"), 808);
  EXPECT_EQ(f.integer("Height"), 630);
  f.set_integer("Width", 500);  // the outer size drives the client size
  EXPECT_EQ(f.integer("ClientWidth"), 492);
  f.set("BorderStyle", "bsNone");
  EXPECT_EQ(f.integer("Width"), 492);
  EXPECT_EQ(f.integer("Height"), 600);

  // A design that gives only the outer size, and the class defaults, are consistent too.
  LoadedForm outer = load_text("object G: TForm\n  Width = 300\n  Height = 200\nend\n");
  EXPECT_EQ(outer.form->integer("ClientWidth"), 292);
  EXPECT_EQ(outer.form->integer("ClientHeight"), 170);
  LoadedForm plain = load_text("object H: TForm\nend\n");
  EXPECT_EQ(plain.form->integer("ClientWidth") + form_frame("bsSizeable").width, plain.form->integer("Width"));
  EXPECT_EQ(plain.form->integer("ClientHeight") + form_frame("bsSizeable").height, plain.form->integer("Height"));
}

TEST(ControlModel, EventsAttachFireAndDetach) {
  LoadedForm l = load_text("object F: TForm\n  object B: TButton\n    OnClick = Button1Click\n  end\nend\n");
  Component* b = l.form->find_component("B");
  EXPECT_EQ(b->event_method("OnClick"), "Button1Click");
  EXPECT_FALSE(b->fire("OnClick"));
  int clicks = 0;
  b->set_handler("OnClick", [&](Component& sender) {
    EXPECT_EQ(&sender, b);
    ++clicks;
  });
  EXPECT_TRUE(b->fire("OnClick"));
  b->clear_handler("onclick");
  EXPECT_FALSE(b->fire("OnClick"));
  EXPECT_EQ(clicks, 1);
  EXPECT_THROW(b->set_handler("OnTimer", [](Component&) {}), PropertyError);
}

// Setting a property as its class's setter raises that setter's events, once, and only for a change.
TEST(ControlModel, SettingAsTheSetterRaisesItsEvents) {
  auto loaded = load_text(
      "object f: TForm\r\n object Box: TCheckBox\r\n end\r\n object R1: TRadioButton\r\n  Checked = True\r\n end\r\n"
      " object R2: TRadioButton\r\n end\r\n object E: TMaskEdit\r\n end\r\n object M: TMemo\r\n end\r\n"
      " object L: TLabel\r\n end\r\n object T: TTrackBar\r\n end\r\nend\r\n");
  std::vector<std::string> raised;
  for (Component* c : loaded.form->components())
    for (const char* event : {"OnClick", "OnChange"})
      if (c->has_property(event))
        c->set_handler(event, [&raised, event](Component& sender) { raised.push_back(sender.name() + "." + event); });
  struct Case {
    const char *control, *property, *value, *raised;
  } cases[] = {
      {"Box", "Checked", "True", "Box.OnClick"}, {"Box", "Checked", "True", ""},  // no change, no click
      {"Box", "Checked", "False", "Box.OnClick"}, {"R1", "Checked", "False", ""},  // clearing a radio: none
      {"R2", "Checked", "True", "R2.OnClick"},   {"E", "Text", "123-456", "E.OnChange"},
      {"M", "Lines", "a\r\nb\r\n", "M.OnChange"}, {"T", "Position", "3", "T.OnChange"},
      {"L", "Caption", "new", ""},               {"E", "MaxLength", "5", ""},
  };
  for (const auto& c : cases) {
    raised.clear();
    SetAsSetter(*loaded.form->find_component(c.control), c.property, c.value);
    EXPECT_EQ(raised, *c.raised ? std::vector<std::string>{c.raised} : std::vector<std::string>{})
        << c.control << "." << c.property << " := " << c.value;
  }
  EXPECT_THROW(SetAsSetter(*loaded.form->find_component("Box"), "Checked", "Yes"), PropertyError);
}

TEST(ControlModel, TimersFollowTTimerRules) {
  ManualTimerService clock;
  LoadOptions opt;
  opt.timers = &clock;
  LoadedForm l = load_text("object F: TForm\n  object T: TTimer\n    Interval = 250\n  end\nend\n", opt);
  Component* t = l.form->find_component("T");
  int ticks = 0;
  clock.advance(1000);
  EXPECT_EQ(clock.running(), 0u);  // no OnTimer handler: not running
  t->set_handler("OnTimer", [&](Component&) { ++ticks; });
  clock.advance(600);
  EXPECT_EQ(ticks, 2);
  t->set_integer("Interval", 100);  // restarts with the new period from now
  clock.advance(100);
  EXPECT_EQ(ticks, 3);
  t->set_boolean("Enabled", false);
  clock.advance(1000);
  EXPECT_EQ(ticks, 3);
  t->set_boolean("Enabled", true);
  t->set_integer("Interval", 0);  // Interval 0 never fires
  clock.advance(1000);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(clock.running(), 0u);
  // A handler that disables its own timer makes it one-shot.
  t->set_integer("Interval", 50);
  t->set_handler("OnTimer", [&](Component& c) {
    ++ticks;
    c.set_boolean("Enabled", false);
  });
  clock.advance(500);
  EXPECT_EQ(ticks, 4);
  t->set_boolean("Enabled", true);
  l.form.reset();  // freeing the form stops its timers
  EXPECT_EQ(clock.running(), 0u);
}

TEST(ControlModel, TimersRunOnTheDispatcher) {
  platform::ui::Dispatcher dispatcher;
  DispatcherTimerService service(dispatcher);
  LoadOptions opt;
  opt.timers = &service;
  LoadedForm l = load_text("object F: TForm\n  object T: TTimer\n    Interval = 5\n  end\nend\n", opt);
  int ticks = 0;
  l.form->find_component("T")->set_handler("OnTimer", [&](Component&) { ++ticks; });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ticks < 2 && std::chrono::steady_clock::now() < until) dispatcher.processOne(std::chrono::milliseconds(50));
  EXPECT_GE(ticks, 2);
}

TEST(ControlModel, PicturesFromFilesAndBitmapData) {
  std::string dir = std::string(std::getenv("QEL_TEST_TMP") ? std::getenv("QEL_TEST_TMP") : "/tmp") + "/forms";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/logo.bmp", std::ios::binary) << "BM\x06\0\0\0";
  std::ofstream(dir + "/notes.txt") << "hello";
  Picture p = Picture::from_file(dir + "/logo.bmp");
  EXPECT_EQ(p.graphic_class, "TBitmap");
  EXPECT_THROW(Picture::from_file(dir + "/notes.txt"), std::runtime_error);

  // A TBitmap glyph is stored with its size first.
  LoadedForm l = load_text("object F: TForm\n  object B: TBitBtn\n    Glyph.Data = {\n      03000000424D00}\n  end\nend\n");
  const Picture& g = l.form->find_component("B")->picture("Glyph");
  EXPECT_EQ(g.graphic_class, "TBitmap");
  EXPECT_EQ(g.data, (std::vector<std::uint8_t>{'B', 'M', 0}));
  LoadedForm bad = load_text("object F: TForm\n  object B: TBitBtn\n    Glyph.Data = {\n      09000000424D00}\n  end\nend\n");
  ASSERT_EQ(bad.warnings.size(), 1u);
  EXPECT_EQ(bad.warnings[0], "B: Glyph.Data: bitmap data shorter than its stated size; skipped");
  EXPECT_THROW(l.form->find_component("B")->set_picture("Glyph", Picture{"TPngImage", {1}}), PropertyError);
}

}  // namespace
}  // namespace platform::ui::forms
