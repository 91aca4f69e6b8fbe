#include "configinstaller/actions/error_dialog.h"

#include <gtest/gtest.h>

#include <sstream>

#include "configinstaller/actions/form_hosts.h"
#include "configinstaller/actions/run_context.h"

namespace configinstaller {
namespace {

TEST(ErrorDialogTest, ResizeNumbersInTwips) {
  struct Case {
    int W, H;
    int failedStep;
    int sourceWidth, descWidth, descHeight, buttonWidth, copyLeft, okLeft, top;
  };
  const Case cases[] = {
      {8000, 3000, 0, 6558, 6558, 1192, 3229, 1092, 4421, 2250},
      {7620, 2565, 0, 6178, 6178, 757, 3039, 1092, 4231, 1815},
      // Too low for the description box: steps 1 to 4 stay applied, step 5 fails.
      {8000, 1500, 5, 6558, 6558, 1080, 2475, 1092, 5040, 750},
      // Too narrow for the source label: nothing changes.
      {1000, 3000, 1, 6468, 6435, 1080, 2475, 1092, 5040, 2184},
  };
  for (const auto& c : cases) {
    ErrorDialogLayout l;
    EXPECT_EQ(ResizeErrorDialog(l, c.W, c.H), c.failedStep) << c.W << "x" << c.H;
    EXPECT_EQ(l.lblSourceWidth, c.sourceWidth);
    EXPECT_EQ(l.txtDescriptionWidth, c.descWidth);
    EXPECT_EQ(l.txtDescriptionHeight, c.descHeight);
    EXPECT_EQ(l.cmdOkWidth, c.buttonWidth);
    EXPECT_EQ(l.cmdCopyWidth, c.buttonWidth);
    EXPECT_EQ(l.cmdCopyLeft, c.copyLeft);
    EXPECT_EQ(l.cmdOkLeft, c.okLeft);
    EXPECT_EQ(l.cmdOkTop, c.top);
    EXPECT_EQ(l.cmdCopyTop, c.top);
  }
}

TEST(ErrorDialogTest, ReportHasFiveLinesEachEndedByCrLf) {
  const std::string text = ErrorReportText("/opt/plinth", "Plinth", 1, 2, "-2147221504", "*modPlinth.Main - x 100",
                                           "Need to pass an action!");
  EXPECT_EQ(text,
            "Error in application: /opt/plinth\\Plinth\r\nVersion: 1.2\r\nNumber: -2147221504\r\n"
            "Source: *modPlinth.Main - x 100\r\nDescription: Need to pass an action!\r\n");
}

TEST(ErrorDialogTest, ShowsTheErrorBeepsTwiceAndCopiesToTheClipboard) {
  std::ostringstream transcript;
  HeadlessHost host(platform::ui::forms::AnswerScript::parse("form frmError\n press cmdCopyToClipboard\n press cmdOk\n"),
                    &transcript);
  RunContext context(host);
  modErr::ShowError(context, platform::com::ComError(static_cast<int32_t>(0x80040000), "*Src 1", "line one\r\nline two"));
  EXPECT_EQ(host.beeper().beeps(), 2u);
  EXPECT_EQ(context.errorsShown, 1);
  const std::string clip = host.clipboard().text();
  EXPECT_NE(clip.find("\r\nNumber: -2147221504\r\nSource: *Src 1\r\nDescription: line one\r\nline two\r\n"),
            std::string::npos)
      << clip;
  EXPECT_EQ(clip.rfind("Error in application: ", 0), 0u);
  EXPECT_NE(clip.find("\r\nVersion: "), std::string::npos) << clip;
  ASSERT_EQ(host.recorder().shown().size(), 1u);
  EXPECT_EQ(host.recorder().shown()[0].caption, "Error Message Copied to Clipboard.");
  EXPECT_EQ(host.recorder().shown()[0].text,
            "The following text has been placed on your clipboard.  You can now paste the information into a "
            "document or email.\r\n\r\n" + clip);
  EXPECT_NE(transcript.str().find("lblNumber: -2147221504"), std::string::npos);
  EXPECT_NE(transcript.str().find("closed frmError (unloaded)"), std::string::npos);
}

TEST(ErrorDialogTest, TooSmallAWindowShowsTheResizeMessage) {
  HeadlessHost host(platform::ui::forms::AnswerScript(), nullptr);
  RunContext context(host);
  frmError dialog(context);
  // With its frame the window is 400 x 60 pixels, 6000 x 900 twips: the description box would be negative.
  dialog.form().set_integer("ClientWidth", 392);
  dialog.form().set_integer("ClientHeight", 30);
  dialog.Form_Resize();
  ASSERT_EQ(host.recorder().shown().size(), 1u);
  EXPECT_EQ(host.recorder().shown()[0].text, "Invalid property value\r\n\r\n*frmError.Form_Resize Line #: 108");
  EXPECT_EQ(dialog.layout().lblSourceWidth, 6000 - 1092 - 350);
}

}  // namespace
}  // namespace configinstaller
