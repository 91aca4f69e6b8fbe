#include "setup/forms/retry_forms.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/machine/test_support.h"
#include "platform/ui/forms/timer_service.h"
#include "engine/variables/script_variables.h"

namespace setup {
namespace {

namespace forms = platform::ui::forms;

// Language messages: English defaults unless the map replaces them.
std::function<std::string(std::size_t)> Messages(std::map<std::size_t, std::string> replaced) {
  return [replaced](std::size_t n) {
    auto it = replaced.find(n);
    return it != replaced.end() ? it->second : "message " + std::to_string(n);
  };
}

TEST(EngineForms, DesignsSizesAndTheLanguageTexts) {
  platform::machine::TestMachine machine;
  struct Case {
    EngineFormKind kind;
    int width, height;
    std::vector<std::pair<const char*, std::size_t>> texts;
  } cases[] = {
      {EngineFormKind::RetryDownloadResume, 435, 207,
       {{"Label1", 49}, {"Label2", 50}, {"Resume", 51}, {"NewCopy", 52}, {"Label4", 53}, {"BitBtn1", 38}, {"BitBtn2", 39}}},
      {EngineFormKind::RetryDownloadProxy, 310, 290,
       {{"Label1", 26}, {"GroupBox1", 27}, {"Label2", 28}, {"Label3", 29}, {"Label5", 41}, {"Label6", 42},
        {"Label4", 30}, {"BitBtn1", 31}, {"BitBtn2", 32}}},
      {EngineFormKind::RetryExtraction, 354, 200,
       {{"Label1", 34}, {"Download", 35}, {"Extract", 36}, {"Label4", 37}, {"BitBtn1", 38}, {"BitBtn2", 39}}},
      {EngineFormKind::SetLanguage, 241, 127, {{"Label1", 90}, {"BitBtn1", 38}, {"BitBtn2", 39}}},
  };
  const std::size_t captions[] = {25, 25, 33, 89};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(captions[i]);
    EngineForm form(c.kind, Messages({}), nullptr);
    EXPECT_EQ(form.Form().integer("ClientWidth"), c.width);
    EXPECT_EQ(form.Form().integer("ClientHeight"), c.height);
    EXPECT_EQ(form.Form().text("Font.Name"), "Tahoma");
    form.FormShow();
    EXPECT_EQ(form.Form().text("Caption"), "message " + std::to_string(captions[i++]));
    for (const auto& [control, n] : c.texts) EXPECT_EQ(form.Control(control).text("Caption"), "message " + std::to_string(n));
    form.FormHide();
  }
  // While a retry form is up the taskbar shows the paused state; afterwards the mode it had.
  engine::SetScriptVariable("PROGRESSMODE", "NORMAL", "test");
  EngineForm paused(EngineFormKind::RetryExtraction, Messages({}), nullptr);
  paused.FormShow();
  EXPECT_EQ(engine::GetScriptVariable("PROGRESSMODE"), "PAUSE");
  paused.FormHide();
  EXPECT_EQ(engine::GetScriptVariable("PROGRESSMODE"), "NORMAL");
  // The proxy password is typed masked.
  EngineForm proxy(EngineFormKind::RetryDownloadProxy, Messages({}), nullptr);
  EXPECT_EQ(proxy.Control("Password").text("PasswordChar"), "*");
}

TEST(EngineForms, TheMinuteAnswers) {
  platform::machine::TestMachine machine;
  forms::ManualTimerService clock;
  // Resume form: nobody answers, the download is resumed after 60 seconds.
  EngineForm resume(EngineFormKind::RetryDownloadResume, Messages({}), &clock);
  resume.FormShow();
  clock.advance(59999);
  EXPECT_EQ(resume.ModalResult(), 0);
  clock.advance(1);
  EXPECT_EQ(resume.ModalResult(), kModalOk);
  EXPECT_TRUE(resume.Checked("Resume"));
  resume.FormHide();
  EXPECT_EQ(clock.running(), 0u);

  // Extraction form: a fresh copy after a minute, even when the user had selected extracting again.
  EngineForm untouched(EngineFormKind::RetryExtraction, Messages({}), &clock);
  untouched.FormShow();
  clock.advance(60000);
  EXPECT_EQ(untouched.ModalResult(), kModalOk);
  EXPECT_TRUE(untouched.Checked("Download"));
  untouched.FormHide();
  EngineForm chosen(EngineFormKind::RetryExtraction, Messages({}), &clock);
  chosen.FormShow();
  chosen.Choose("Extract");
  clock.advance(60000);
  EXPECT_EQ(chosen.ModalResult(), kModalOk);
  EXPECT_TRUE(chosen.Checked("Download"));
  EXPECT_FALSE(chosen.Checked("Extract"));
  chosen.FormHide();

  // The proxy form has no timer: it waits for the user.
  EngineForm proxy(EngineFormKind::RetryDownloadProxy, Messages({}), &clock);
  proxy.FormShow();
  clock.advance(600000);
  EXPECT_EQ(proxy.ModalResult(), 0);
  proxy.Press("BitBtn2");
  EXPECT_EQ(proxy.ModalResult(), kModalNo);
}

TEST(EngineForms, HeadlessScreenAnswersFromItsScriptThenByTimerOrGivesUp) {
  platform::machine::TestMachine machine;
  forms::ManualTimerService clock;
  HeadlessEngineFormScreen screen([&clock](const std::function<bool()>& done) {
    while (!done()) clock.advance(1000);
  });
  screen.Queue({"NewCopy", "BitBtn1", {}});
  screen.Queue({"", "BitBtn1", {{"Server", "proxy.local"}, {"Password", "pw"}}});
  EngineForm a(EngineFormKind::RetryDownloadResume, Messages({{25, "Download wiederholen?"}}), &clock);
  EXPECT_EQ(screen.ShowModal(a), kModalOk);
  EXPECT_TRUE(a.Checked("NewCopy"));
  EngineForm b(EngineFormKind::RetryDownloadProxy, Messages({}), &clock);
  EXPECT_EQ(screen.ShowModal(b), kModalYes);
  EXPECT_EQ(b.Control("Server").text("Text"), "proxy.local");
  // No answer left: the extraction form's timer answers; the proxy form is given up.
  EngineForm c(EngineFormKind::RetryExtraction, Messages({}), &clock);
  EXPECT_EQ(screen.ShowModal(c), kModalOk);
  EngineForm d(EngineFormKind::RetryDownloadProxy, Messages({}), &clock);
  EXPECT_EQ(screen.ShowModal(d), kModalNo);
  ASSERT_EQ(screen.shown().size(), 4u);
  EXPECT_EQ(screen.shown()[0].caption, "Download wiederholen?");
  EXPECT_EQ(screen.shown()[2].result, kModalOk);
}

TEST(EngineForms, AnAnswerScriptAnswersByDesignNameWithAMaskedTranscript) {
  platform::machine::TestMachine machine;
  std::ostringstream transcript;
  HeadlessEngineFormScreen screen;
  screen.UseAnswerScript(forms::AnswerScript::parse("form qelProxy\n  type Server proxy.local\n  type Password s3cret\n"
                                                    "  press BitBtn1\nform qelExtract\n  check Extract\n  press BitBtn1\n"
                                                    "form qelProxy\n  press Nowhere\n"),
                         &transcript);
  EngineForm proxy(EngineFormKind::RetryDownloadProxy, Messages({}), nullptr);
  EXPECT_EQ(screen.ShowModal(proxy), kModalYes);
  EXPECT_EQ(proxy.Control("Password").text("Text"), "s3cret");
  // The language form is not the next block's: it takes its preselection and leaves the script as it was.
  EngineForm language(EngineFormKind::SetLanguage, Messages({}), nullptr);
  EXPECT_EQ(screen.ShowModal(language), kModalOk);
  EngineForm extract(EngineFormKind::RetryExtraction, Messages({}), nullptr);
  EXPECT_EQ(screen.ShowModal(extract), kModalOk);
  EXPECT_TRUE(extract.Checked("Extract"));
  EngineForm wrong(EngineFormKind::RetryDownloadProxy, Messages({}), nullptr);
  EXPECT_THROW(screen.ShowModal(wrong), forms::AnswerScriptError);

  const std::string text = transcript.str();
  EXPECT_NE(text.find("form qelProxy \"message 25\""), std::string::npos) << text;
  EXPECT_NE(text.find("  type Password ********\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_NE(text.find("  check Extract\n  press BitBtn1\n  closed qelExtract (modal result 1)"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace setup
