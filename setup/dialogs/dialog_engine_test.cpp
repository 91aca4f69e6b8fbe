#include "setup/dialogs/dialog_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/comma_text.h"
#include "platform/ui/forms/binary_form.h"
#include "platform/ui/forms/form_file.h"
#include "platform/ui/forms/text_form.h"
#include "setup/dialogs/dialog_conditions.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
namespace forms = platform::ui::forms;

constexpr char kSupport[] = "C:\\Support\\";

std::string FixtureText(const char* name) {
  const auto bytes = forms::read_file_bytes(fs::path(QEL_SOURCE_DIR) / "setup/dialogs/testdata" / name);
  return std::string(bytes.begin(), bytes.end());
}

class DialogEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    support_ = *platform::machine::resolveWindowsPath(kSupport);
    fs::create_directories(support_);
  }

  // Writes "<name>.dfm" in the binary layout from a text form, and its condition file unless `conditions` is
  // nullopt. Returns the design file's Windows path.
  std::string Write(const std::string& name, const std::string& text_form,
                    std::optional<std::string> conditions = std::string()) {
    const auto binary = forms::write_binary_form(forms::parse_text_form(text_form));
    forms::write_file_atomically(support_ / (name + ".dfm"), std::string(binary.begin(), binary.end()));
    if (conditions) forms::write_file_atomically(support_ / (name + ".dfm.qelf"), *conditions);
    return std::string(kSupport) + name + ".dfm";
  }
  std::string WriteLicense() { return Write("license", FixtureText("license.txt"), FixtureText("license.dfm.qelf")); }

  platform::machine::TestMachine machine_;
  fs::path support_;
};

constexpr char kSmall[] =
    "object small: TForm\r\n"
    "  Caption = 'Small'\r\n"
    "  object Label1: TLabel\r\n"
    "  end\r\n"
    "end\r\n";

TEST_F(DialogEngineTest, InitialisationResetsTheCancelRequestAndCentresTheFirstDialog) {
  engine::SetScriptVariable("VOSK_IsCancelled", "TRUE", "test");
  WizardDialogEngine dialogs;
  dialogs.InitDialogEngine("C:\\Support");
  EXPECT_EQ(engine::GetScriptVariable("VOSK_IsCancelled"), "FALSE");
  EXPECT_TRUE(dialogs.CentreNextDialog);
  EXPECT_EQ(dialogs.DialogFolder, "C:\\Support");
  EXPECT_EQ(dialogs.MetaRefreshBase, "C:\\Support\\");
  EXPECT_EQ(dialogs.GetCurrentDialogKey(), "");
  EXPECT_TRUE(dialogs.Keys().empty());
}

TEST_F(DialogEngineTest, LoadedDesignBecomesAHiddenHostForm) {
  WizardDialogEngine dialogs;
  dialogs.InitDialogEngine(kSupport);
  dialogs.LoadDialog("12", WriteLicense());
  TPoolTemplate* d = dialogs.FindDialog("12");
  ASSERT_NE(d, nullptr);
  const forms::Component& form = d->Form();
  EXPECT_EQ(d->RootClass(), "TLicenseForm");
  EXPECT_EQ(form.class_name(), "TPoolTemplate");
  EXPECT_EQ(form.name(), "license");
  EXPECT_EQ(form.hint(), "license.dfm");
  // The design's properties over the host's own defaults.
  EXPECT_EQ(*form.get("Caption"), "License Agreement");
  EXPECT_EQ(*form.get("BorderStyle"), "bsSingle");
  EXPECT_EQ(*form.get("Position"), "poScreenCenter");
  EXPECT_EQ(*form.get("OnShow"), "FormShow");
  EXPECT_EQ(*form.get("OnMouseDown"), "FormMouseDown");
  // Component order: the host's own, the design's in stream order, the two timers.
  std::vector<std::string> names;
  for (const forms::Component* c : d->Components()) names.push_back(c->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Designer", "ShellResources", "Memo1", "CheckBox1", "Panel1", "Button1",
                                             "Button2", "StaticText1", "", ""}));
  EXPECT_EQ(*d->FindComponent("Designer")->get("ShowNonVisual"), "False");
  EXPECT_EQ(*d->FindComponent("Designer")->get("ClearBeforeLoad"), "False");
  EXPECT_EQ(d->FindComponent("Button1")->parent(), d->FindComponent("Panel1"));
  EXPECT_EQ(*d->MetaTimer->get("Enabled"), "False");
  EXPECT_EQ(*d->ProgressTimer->get("Enabled"), "True");
  EXPECT_EQ(*d->ProgressTimer->get("Interval"), "1000");
  EXPECT_EQ(*d->ProgressTimer->get("OnTimer"), "Timer1Timer");
  // Hidden, with a window from load time on, and its condition lines as comma text.
  EXPECT_TRUE(d->HandleAllocated());
  EXPECT_FALSE(d->WindowVisible());
  EXPECT_EQ(platform::text::FromCommaText(d->ConditionText),
            (std::vector<std::string>{"IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;",
                                      "IF (CheckBox1.Checked <> True)  THEN  Button1.Enabled := False;",
                                      "IF (Memo1.MaxLength = 2147483647)  THEN  CheckBox1.Enabled := True;"}));
}

TEST_F(DialogEngineTest, KeysIgnoreCaseAndEveryKeyHasItsOwnForm) {
  WizardDialogEngine dialogs;
  dialogs.InitDialogEngine(kSupport);
  const std::string design = Write("small", kSmall);
  dialogs.LoadDialog("abc", design);
  dialogs.LoadDialog("4", design);
  EXPECT_EQ(dialogs.Keys(), (std::vector<std::string>{"ABC", "4"}));
  EXPECT_EQ(dialogs.FindDialog("ABC"), dialogs.FindDialog("abc"));
  EXPECT_NE(dialogs.FindDialog("abc"), dialogs.FindDialog("4"));
  EXPECT_NE(dialogs.FindDialog("abc")->Handle(), dialogs.FindDialog("4")->Handle());
  EXPECT_EQ(dialogs.FindDialog("temp"), nullptr);
}

TEST_F(DialogEngineTest, ReloadingAKeyReplacesItsForm) {
  WizardDialogEngine dialogs;
  dialogs.InitDialogEngine(kSupport);
  dialogs.LoadDialog("3", Write("small", kSmall));
  TPoolTemplate* first = dialogs.FindDialog("3");
  first->SetWindowVisible(true);
  dialogs.ShownDialog = first;
  dialogs.LoadDialog("3", WriteLicense());
  EXPECT_EQ(dialogs.Keys(), std::vector<std::string>{"3"});
  EXPECT_EQ(dialogs.FindDialog("3")->Form().hint(), "license.dfm");
  EXPECT_EQ(dialogs.ShownDialog, nullptr);  // no reference to the freed form is left
}

TEST_F(DialogEngineTest, FailedLoadsLoseNothingAndRestoreTheWorkingFolder) {
  WizardDialogEngine dialogs;
  dialogs.InitDialogEngine(kSupport);
  dialogs.LoadDialog("3", Write("small", kSmall));
  TPoolTemplate* kept = dialogs.FindDialog("3");
  platform::machine::SetCurrentDirectory("C:\\");
  const std::string before = platform::machine::GetCurrentDirectory();

  struct Case {
    const char* name;
    std::string design;
    const char* message;
  };
  const Case cases[] = {
      {"missing design", std::string(kSupport) + "absent.dfm", "Cannot open file \"C:\\Support\\absent.dfm\""},
      {"missing condition file", Write("noconditions", kSmall, std::nullopt),
       "Cannot open file \"C:\\Support\\noconditions.dfm.qelf\""},
      {"unregistered class",
       Write("unknown", "object x: TForm\r\n  object Grid1: TStringGrid\r\n  end\r\nend\r\n"), "TStringGrid"},
      {"handler the host does not have",
       Write("handler", "object x: TForm\r\n  object B: TButton\r\n    OnClick = Button2Click\r\n  end\r\nend\r\n"),
       "Button2Click"},
      {"duplicate of the host's own component",
       Write("clash", "object x: TForm\r\n  object Designer: TLabel\r\n  end\r\nend\r\n"), "Designer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      dialogs.LoadDialog("3", c.design);
      ADD_FAILURE() << "loaded";
    } catch (const DialogLoadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(dialogs.FindDialog("3"), kept);
    EXPECT_EQ(platform::machine::GetCurrentDirectory(), before);
  }
  // A failed first load leaves no entry.
  fs::path broken = support_ / "broken.dfm";
  forms::write_file_atomically(broken, std::string("TPF0\x07TBroken", 12));
  forms::write_file_atomically(support_ / "broken.dfm.qelf", "");
  EXPECT_THROW(dialogs.LoadDialog("9", std::string(kSupport) + "broken.dfm"), DialogLoadError);
  EXPECT_EQ(dialogs.FindDialog("9"), nullptr);
  EXPECT_EQ(dialogs.Keys(), std::vector<std::string>{"3"});
}

TEST_F(DialogEngineTest, EmptyConditionFileGivesNoConditions) {
  WizardDialogEngine dialogs;
  dialogs.InitDialogEngine(kSupport);
  dialogs.LoadDialog("1", Write("small", kSmall, ""));
  EXPECT_EQ(dialogs.FindDialog("1")->ConditionText, "");
}

TEST_F(DialogEngineTest, FreeingEmptiesTheListAndTheTranslationsButKeepsTheTableUsable) {
  bool hidden_form_alive = false;
  struct Pool : HiddenForm {
    explicit Pool(bool& alive) : alive_(alive) { alive_ = true; }
    ~Pool() override { alive_ = false; }
    bool& alive_;
  };
  DialogServices services;
  services.create_hidden_form = [&] { return std::make_unique<Pool>(hidden_form_alive); };
  WizardDialogEngine dialogs(services);
  dialogs.InitDialogEngine(kSupport);
  EXPECT_TRUE(hidden_form_alive);
  dialogs.LoadDialog("0", Write("small", kSmall));
  dialogs.TranslationTable.AddOrSetValue("small.dfm.Label1", "Hello");
  dialogs.FreeDialogs();
  EXPECT_FALSE(hidden_form_alive);
  EXPECT_FALSE(dialogs.Initialised());
  EXPECT_EQ(dialogs.FindDialog("0"), nullptr);
  EXPECT_EQ(dialogs.TranslationTable.Count(), 0);
  dialogs.TranslationTable.AddOrSetValue("SMALL.DFM.LABEL1", "again");
  std::string text;
  EXPECT_TRUE(dialogs.TranslationTable.TryGetValue("small.dfm.label1", text));
  EXPECT_THROW(dialogs.LoadDialog("0", std::string(kSupport) + "small.dfm"), engine::EngineError);
}

// The published handlers as the dialog host will supply them; here only what the check box and the timers
// need: the click re-applies the display conditions.
class RecordingHandlers : public HostFormHandlers {
 public:
  std::vector<std::string> calls;
  void Run(TPoolTemplate& form, std::string_view method, forms::Component& sender) override {
    calls.push_back(std::string(method) + "(" + sender.name() + ")");
    if (method == "CheckBox1Click") ApplyDialogConditions(form);
  }
};

TEST_F(DialogEngineTest, ConditionFileEnablesNextWhenTheBoxIsTicked) {
  RecordingHandlers handlers;
  forms::ManualTimerService timers;
  DialogServices services;
  services.host.handlers = &handlers;
  services.host.timers = &timers;
  engine::EngineContext context;
  context.SetDialogs(std::make_unique<WizardDialogEngine>(services));
  context.dialogs().InitDialogEngine(context, kSupport);
  context.dialogs().LoadDialog(context, "2", WriteLicense());
  auto& dialogs = static_cast<WizardDialogEngine&>(context.dialogs());
  TPoolTemplate& d = *dialogs.FindDialog("2");
  forms::Component& box = *d.FindComponent("CheckBox1");
  forms::Component& next = *d.FindComponent("Button1");
  auto enabled = [](const forms::Component& c) { return *c.get("Enabled"); };

  ApplyDialogConditions(d);  // as binding does before the dialog is shown
  EXPECT_EQ(enabled(box), "False");
  EXPECT_EQ(enabled(next), "False");

  d.FindComponent("Memo1")->set_integer("MaxLength", 2147483647);  // the licence was read to its end
  ApplyDialogConditions(d);
  EXPECT_EQ(enabled(box), "True");

  box.set_boolean("Checked", true);
  EXPECT_TRUE(box.fire("OnClick"));
  EXPECT_EQ(enabled(next), "True");
  box.set_boolean("Checked", false);
  box.fire("OnClick");
  EXPECT_EQ(enabled(next), "False");

  // Button2 names the same handler as Button1; the timers run theirs from the form's timer service.
  d.FindComponent("Button2")->fire("OnClick");
  timers.advance(2000);
  EXPECT_EQ(handlers.calls, (std::vector<std::string>{"CheckBox1Click(CheckBox1)", "CheckBox1Click(CheckBox1)",
                                                      "Button1Click(Button2)", "Timer1Timer()", "Timer1Timer()"}));
  context.dialogs().FreeDialogs(context);
  EXPECT_EQ(timers.running(), 0u);
}

}  // namespace
}  // namespace setup
