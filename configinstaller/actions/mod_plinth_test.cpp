#include "configinstaller/actions/mod_plinth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "configinstaller/actions/form_hosts.h"
#include "configinstaller/actions/status_window.h"
#include "platform/machine/test_support.h"

namespace configinstaller {
namespace {

using platform::ui::forms::AnswerScript;

TEST(ModPlinthTest, RunValuesFromTheCommandLine) {
  platform::machine::TestMachine machine;
  std::filesystem::create_directories(machine.root() / "sqlservers" / "local");
  struct Case {
    const char* line;
    const char *app, *server, *login, *password, *database;
  };
  const Case cases[] = {
      {"cnstring, App", "App", "", "", "", "App"},
      {"CNSTRINGOR,App", "App", "", "", "", ""},
      {"SQLLogin, App , srv ,  me , pw, Db, extra", "App", "srv", "me", "pw", "Db"},
  };
  for (const auto& c : cases) {
    std::ostringstream transcript, fallback;
    HeadlessHost host(AnswerScript(), &transcript);
    RunContext context(host);
    modPlinth::Main(context, c.line, fallback);
    EXPECT_EQ(context.gsAppName, c.app) << c.line;
    EXPECT_EQ(context.gsServer, c.server) << c.line;
    EXPECT_EQ(context.gsLogin, c.login) << c.line;
    EXPECT_EQ(context.gsPassword, c.password) << c.line;
    EXPECT_EQ(context.gsDatabase, c.database) << c.line;
    EXPECT_EQ(context.errorsShown, 0) << transcript.str();
  }
}

TEST(ModPlinthTest, ThePasswordElementIsWipedFromTheArguments) {
  std::string a0 = "Plinth", a1 = "SQLLogin,", a2 = "App,", a3 = "srv,", a4 = "me,pa", a5 = "ss,", a6 = "Db";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), a6.data(), nullptr};
  modPlinth::WipeCommandLineElement(7, argv, 4);
  EXPECT_EQ(std::string(argv[4]), "me,**");
  EXPECT_EQ(std::string(argv[5]), "**,");
  EXPECT_EQ(std::string(argv[6]), "Db");
  EXPECT_EQ(std::string(argv[1]), "SQLLogin,");
}

// A host whose dialogs cannot be shown.
class BrokenHost : public HeadlessHost {
 public:
  BrokenHost() : HeadlessHost(AnswerScript(), nullptr) {}
  void ShowModal(PlinthForm&) override { throw std::runtime_error("no window"); }
};

TEST(ModPlinthTest, AFailingErrorDialogWritesTheOriginalErrorAndTheRunEnds) {
  BrokenHost host;
  RunContext context(host);
  std::ostringstream fallback;
  modPlinth::Main(context, "", fallback);
  EXPECT_EQ(context.errorsShown, 1);
  EXPECT_NE(fallback.str().find("Plinth: error -2147221504\n  Source: *modPlinth.Main -"), std::string::npos)
      << fallback.str();
  EXPECT_NE(fallback.str().find("Description: Need to pass an action!"), std::string::npos);
  EXPECT_NE(fallback.str().find("*frmError.HandleError Line #: 110"), std::string::npos) << fallback.str();
}

TEST(StatusWindowTest, TheFirstCaptionStaysAndTextsReplaceEachOther) {
  std::ostringstream transcript;
  HeadlessHost host(AnswerScript(), &transcript);
  RunContext context(host);
  modPlinth::CloseStatusWindow(context);  // never shown: nothing happens
  EXPECT_EQ(transcript.str(), "");
  modPlinth::SetStatus(context, "Stopping World Wide Web Publishing Service...", "");
  modPlinth::SetStatus(context, "second", "Stopping Services");
  ASSERT_TRUE(context.statusWindow);
  EXPECT_EQ(context.statusWindow->form().text("Caption"), "");
  EXPECT_EQ(context.statusWindow->GetText("lblStatus", "Caption"), "second");
  modPlinth::CloseStatusWindow(context);
  EXPECT_EQ(transcript.str(),
            "form frmPlinth \"\"\n  lblStatus: Stopping World Wide Web Publishing Service...\n"
            "  frmPlinth.lblStatus: second\n  closed frmPlinth (unloaded)\n");
}

}  // namespace
}  // namespace configinstaller
