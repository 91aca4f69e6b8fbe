#include "platform/ui/forms/answer_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/forms/form_loader.h"
#include "platform/ui/forms/text_form.h"

namespace platform::ui::forms {
namespace {

constexpr std::string_view kForm = R"(object frmLogin: TForm
  Caption = 'Login'
  object lblInfo: TLabel
    Caption = 'Who are you?'
  end
  object Label1: TLabel
    Caption = 'Name:'
  end
  object txtName: TEdit
    Text = 'sa'
  end
  object txtPassword: TEdit
    PasswordChar = '*'
    Text = 'old secret'
  end
  object optSql: TRadioButton
    Caption = 'SQL'
  end
  object cmdOk: TButton
    Caption = 'Ok'
    OnClick = cmdOkClick
  end
  object cmdOff: TButton
    Enabled = False
  end
end
)";

TEST(AnswerScriptTest, ParsesFormsStepsAndBoxes) {
  auto script = AnswerScript::parse(
      "# answers\r\nform frmLogin\r\n  type txtName  two blanks\r\n  type txtPassword\r\n  check optSql\r\n"
      "  press cmdOk\r\nbox Yes\r\nform frmError\r\nbox tryagain\r\nbox YesToAll\r\nbox notoall\r\n");
  EXPECT_EQ(script.boxes(), (std::vector<int>{IDYES, IDTRYAGAIN, IDYESTOALL, IDNOTOALL}));
  EXPECT_FALSE(script.take("frmError"));  // not the next one
  auto login = script.take("FRMLOGIN");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->steps.size(), 4u);
  EXPECT_EQ(login->steps[0].value, " two blanks");
  EXPECT_EQ(login->steps[1].value, "");
  EXPECT_EQ(login->steps[2].kind, AnswerStep::Kind::Check);
  EXPECT_EQ(login->steps[3].line, 6);
  EXPECT_TRUE(script.take("frmError"));
  EXPECT_EQ(script.pendingForms(), 0u);

  // By name: each form takes the first unused block of its own name, as every program of a setup reads the
  // whole script again.
  auto named = AnswerScript::parse("match by-name\nform frmLogin\n press cmdOk\nform frmRole\nform frmLogin\n");
  EXPECT_FALSE(named.take("frmError"));
  EXPECT_TRUE(named.take("frmRole"));
  EXPECT_EQ(named.take("frmLogin")->line, 2);
  EXPECT_EQ(named.take("frmLogin")->line, 5);
  EXPECT_FALSE(named.take("frmLogin"));

  for (const char* bad : {"match shown\n", "press cmdOk\n", "form\n", "box maybe\n", "form f\n click x\n", "form f\n press\n",
                          "form f\n size 10\n", "form f\n size 0 10\n", "form f\n size 4294967297 -4294967200\n",
                          "form f\n size 4294967306 10\n", "form f\n size 10 99999999999\n", "form f\n size 10 10 x\n",
                          "form f\n size 10,10\n"})
    EXPECT_THROW(AnswerScript::parse(bad), AnswerScriptError) << bad;
  auto sized = AnswerScript::parse("form f\n size 640\t2147483647 \n");
  EXPECT_EQ(sized.take("f")->steps.at(0).value, "640\t2147483647");
}

TEST(AnswerScriptTest, StepsRunTheFormsHandlersAndTheTranscriptMasksPasswords) {
  auto loaded = load_form(parse_text_form(kForm));
  Component& form = *loaded.form;
  int clicks = 0;
  form.find_component("cmdOk")->set_handler("OnClick", [&](Component&) { ++clicks; });
  std::ostringstream out;
  Transcript transcript(&out);
  transcript.formShown(form);
  EXPECT_EQ(out.str(), "form frmLogin \"Login\"\n  lblInfo: Who are you?\n  txtName: sa\n  txtPassword: ********\n"
                       "  optSql: ( ) SQL\n");
  AnswerStep type{AnswerStep::Kind::Type, "txtPassword", "n3w", 3};
  ApplyAnswerStep(form, type);
  transcript.step(form, type);
  EXPECT_EQ(form.find_component("txtPassword")->text("Text"), "n3w");
  EXPECT_EQ(out.str().find("n3w"), std::string::npos);
  ApplyAnswerStep(form, {AnswerStep::Kind::Check, "optSql", "", 4});
  EXPECT_TRUE(form.find_component("optSql")->boolean("Checked"));
  ApplyAnswerStep(form, {AnswerStep::Kind::Press, "cmdOk", "", 5});
  EXPECT_EQ(clicks, 1);
  int resized = 0;
  form.set_handler("OnResize", [&](Component&) { ++resized; });
  ApplyAnswerStep(form, {AnswerStep::Kind::Size, "(form)", "533 200", 6});
  EXPECT_EQ(form.integer("ClientWidth"), 533);
  EXPECT_EQ(form.integer("ClientHeight"), 200);
  EXPECT_EQ(resized, 1);
  EXPECT_THROW(ApplyAnswerStep(form, {AnswerStep::Kind::Press, "cmdOff", "", 6}), AnswerScriptError);
  EXPECT_THROW(ApplyAnswerStep(form, {AnswerStep::Kind::Press, "cmdNone", "", 7}), AnswerScriptError);
  EXPECT_THROW(ApplyAnswerStep(form, {AnswerStep::Kind::Press, "txtName", "", 8}), AnswerScriptError);
}

// Typing into a mask edit goes through its mask, as the keys would on screen.
TEST(AnswerScriptTest, TypingIntoAMaskEditFillsItsMask) {
  auto loaded = load_form(parse_text_form(
      "object f: TForm\r\n object Serial: TMaskEdit\r\n  EditMask = '000-000;1;_'\r\n end\r\nend\r\n"));
  std::string changed;
  loaded.form->find_component("Serial")->set_handler("OnChange", [&](Component& c) { changed = c.text("Text"); });
  ApplyAnswerStep(*loaded.form, {AnswerStep::Kind::Type, "Serial", "123456", 2});
  EXPECT_EQ(changed, "123-456");
}

TEST(AnswerScriptTest, OnlyAPrivateFileOfTheUserIsRead) {
  const char* tmp = std::getenv("QEL_TEST_TMP");
  const auto dir = std::filesystem::path(tmp && *tmp ? tmp : std::filesystem::temp_directory_path().c_str()) /
                   ("answer-script-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "answers.txt";
  std::ofstream(file) << "form frmLogin\n press cmdOk\n";
  ::chmod(file.c_str(), 0644);
  EXPECT_THROW(AnswerScript::load(file), AnswerScriptError);
  ::chmod(file.c_str(), 0600);
  EXPECT_EQ(AnswerScript::load(file).pendingForms(), 1u);
  const auto link = dir / "link.txt";
  std::filesystem::remove(link);
  std::filesystem::create_symlink(file, link);
  EXPECT_THROW(AnswerScript::load(link), AnswerScriptError);
  EXPECT_THROW(AnswerScript::load(dir / "missing.txt"), AnswerScriptError);
  std::filesystem::remove_all(dir);
}

TEST(AnswerScriptTest, BoxesAreAnsweredInOrderAndTranscribed) {
  RecordingMessageBoxService recorder;
  recorder.queueAnswer(IDNO);
  std::ostringstream out;
  Transcript transcript(&out);
  TranscribingMessageBoxService boxes(recorder, transcript);
  EXPECT_EQ(boxes.show("Go on?\r\nReally", "Continue?", MB_YESNO), IDNO);
  EXPECT_EQ(boxes.show("Done", "Info", MB_OK), IDOK);  // unanswered: the default button
  EXPECT_EQ(out.str(), "box \"Continue?\": Go on?\\nReally -> No\nbox \"Info\": Done -> Ok\n");
}

}  // namespace
}  // namespace platform::ui::forms
