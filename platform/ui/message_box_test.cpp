#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(MessageBox, ButtonsAndDefaultAnswers) {
  struct Case {
    unsigned flags;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},  // beyond the buttons: the first
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_YESNOCANCELTOALL | MB_DEFBUTTON4, IDNOTOALL},
      {0xE, IDOK},  // unknown type
  };
  for (const auto& c : cases) EXPECT_EQ(MessageBoxDefaultAnswer(c.flags), c.answer) << c.flags;
  EXPECT_EQ(MessageBoxButtons(MB_YESNOCANCELTOALL), (std::vector<int>{IDYES, IDNO, IDCANCEL, IDNOTOALL, IDYESTOALL}));
  RecordingMessageBoxService recorder;
  recorder.queueAnswer(IDYESTOALL);
  EXPECT_EQ(recorder.show("x", "Error", MB_YESNOCANCELTOALL | MB_ICONERROR), IDYESTOALL);
}

TEST(MessageBox, RecorderAnswersFromItsScriptThenTheDefault) {
  RecordingMessageBoxService boxes;
  boxes.queueAnswers({IDNO, IDCANCEL});
  EXPECT_EQ(boxes.show("Continue?", "Setup", MB_YESNO), IDNO);
  EXPECT_EQ(boxes.show("Retry?", "Setup", MB_RETRYCANCEL), IDCANCEL);
  EXPECT_EQ(boxes.show("Sure?", "Setup", MB_YESNO | MB_DEFBUTTON2), IDNO);
  boxes.setDefaultAnswer(IDYES);
  EXPECT_EQ(boxes.show("Sure?", "Setup", MB_YESNO | MB_DEFBUTTON2), IDYES);
  const auto shown = boxes.shown();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].text, "Continue?");
  EXPECT_EQ(shown[1].flags, MB_RETRYCANCEL);
  EXPECT_EQ(shown[3].answer, IDYES);
  EXPECT_EQ(boxes.pendingAnswers(), 0u);
}

TEST(MessageBox, AnswerThatIsNoButtonIsAScriptFault) {
  RecordingMessageBoxService boxes;
  boxes.queueAnswer(IDYES);
  EXPECT_THROW(boxes.show("Done", "Setup", MB_OK | MB_ICONINFORMATION), std::logic_error);
  ASSERT_EQ(boxes.shown().size(), 1u);  // still recorded
}

TEST(MessageBox, AnsiTextIsConvertedAtTheEdge) {
  RecordingMessageBoxService boxes;
  ShowAnsiMessageBox(boxes, "Installation annul\xE9" "e \x80", "Caf\xE9", MB_OK | MB_ICONERROR);
  EXPECT_EQ(boxes.shown().at(0).text, "Installation annul\xC3\xA9" "e \xE2\x82\xAC");
  EXPECT_EQ(boxes.shown().at(0).caption, "Caf\xC3\xA9");
}

}  // namespace
}  // namespace platform::ui
