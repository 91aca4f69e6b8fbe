#include "configinstaller/actions/mod_plinth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "configinstaller/actions/form_hosts.h"
#include "configinstaller/actions/registry_values.h"
#include "configinstaller/actions/status_window.h"
#include "platform/iis/adsi.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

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
    EXPECT_FALSE(context.failed) << c.line;
  }
}

TEST(ModPlinthTest, TheCommandTextFollowsTheProgramName) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"C:\\Program Files\\Plinth.exe\"  AppendXML, a,  b", "AppendXML, a,  b"},
      {"Plinth.exe StopIIS", "StopIIS"},
      {"\"C:\\P x\\Plinth.exe\"StopIIS, x", "StopIIS, x"},  // a quoted name ends at its quote
      {"Plinth.exe", ""},
      {"\"C:\\P\\Plinth.exe", ""},
      {"", ""},
  };
  for (const auto& [raw, text] : cases) EXPECT_EQ(modPlinth::CommandText(raw), text) << raw;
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
  EXPECT_TRUE(context.failed);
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

// Closes the status window with its close box while it shows the text `at`, as a user may at any moment of a
// run: the close arrives in the message processing of the status call.
class ClosingHost : public HeadlessHost {
 public:
  ClosingHost(std::ostream* transcript, std::string at) : HeadlessHost(AnswerScript(), transcript), at_(std::move(at)) {}
  void DoEvents() override {
    if (!context || closed_ || !context->statusWindow || context->statusWindow->Unloaded()) return;
    if (context->statusWindow->GetText("lblStatus", "Caption") != at_) return;
    closed_ = true;
    context->statusWindow->CloseBox();
  }
  RunContext* context = nullptr;

 private:
  std::string at_;
  bool closed_ = false;
};

// The configurator that runs keeps running when the window that made it is closed mid-run: the site being
// configured is finished, later sites get a configurator (and a window) of their own.
TEST(StatusWindowTest, ClosingTheWindowMidRunLetsTheRunningConfiguratorFinish) {
  platform::machine::TestMachine machine;
  const std::string install = "C:\\Program Files\\Tessaly Web Application Folder\\";
  std::filesystem::create_directories(*platform::machine::resolveWindowsPath(install + "Web"));
  modRegistry::SetApplicationRegKey("Path", install, "Tessaly");
  std::string sites;
  for (const char* name : {"First", "Second", "Third"})
    sites += std::string("<Site Name='") + name + "'><LocalPath Type='prompt'/><Options><Read/></Options></Site>";
  std::ofstream(*platform::machine::resolveWindowsPath(install + "AppConfiguration.xml"))
      << "<Application><IIS>" << sites << "</IIS></Application>";

  std::ostringstream transcript, fallback;
  ClosingHost host(&transcript, "Configuring Second web site...");
  RunContext context(host);
  host.context = &context;
  modPlinth::Main(context, "ConfigureIIS, Tessaly", fallback);
  EXPECT_EQ(context.errorsShown, 0) << transcript.str() << fallback.str();
  for (const char* name : {"First", "Second", "Third"}) {
    auto site = platform::iis::AdsObject::bind(std::string("IIS://LocalHost/W3SVC/1/ROOT/") + name);
    EXPECT_EQ(platform::iis::valueText(site->get("Path")), install + "Web") << name;
    EXPECT_EQ(platform::iis::valueText(site->get("AccessRead")), "True") << name;
  }
  // Closed once by the user; the third site's status showed the window again, closed at the end of the run.
  const std::string t = transcript.str();
  EXPECT_NE(t.find("closed frmPlinth"), std::string::npos) << t;
  EXPECT_NE(t.find("form frmPlinth \"\"\n  lblStatus: Configuring Third web site..."), std::string::npos) << t;
}

}  // namespace
}  // namespace configinstaller
