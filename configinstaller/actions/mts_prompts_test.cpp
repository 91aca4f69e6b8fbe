// The package identity and role dialogs on the model, headless: what each answer stores in the kept values.
#include <gtest/gtest.h>

#include <sstream>

#include "configinstaller/actions/form_hosts.h"
#include "configinstaller/actions/run_context.h"
#include "configinstaller/actions/status_window.h"
#include "platform/machine/test_support.h"

namespace configinstaller {
namespace {

using platform::ui::forms::AnswerScript;

struct Answer {
  std::string script;
  std::string login, password;  // the kept values afterwards
  std::string boxCaption;       // a check message shown, or empty
};

TEST(MtsPromptsTest, PackageIdentityChecksAndStoresTheLogin) {
  platform::machine::TestMachine machine;
  const auto form = [](const std::string& login, const std::string& pw, const std::string& confirm) {
    return "form frmConfigureMTSPackage\n type txtLogin " + login + "\n type txtPassword " + pw +
           "\n type txtPasswordConfirm " + confirm + "\n press cmdOk\n";
  };
  const Answer cases[] = {
      {form("corp\\svc", "", ""), "CORP\\svc", "", ""},
      {form("corp\\svc\\extra", "p", "p"), "CORP\\svc", "p", ""},
      {form("corp\\", "p", "p"), "CORP\\", "p", ""},
      {form("nodomain", "p", "p"), "", "", "Invalid Login"},
      {form("\\svc", "p", "p"), "", "", "Invalid Login"},
      {form("nodomain", "Pw", "pw"), "", "", "Confirm Password."},  // the match is tested first
  };
  for (const Answer& c : cases) {
    std::ostringstream transcript;
    HeadlessHost host(AnswerScript::parse(c.script), &transcript);
    RunContext context(host);
    frmConfigureMTSPackage dialog(context);
    dialog.ShowModal();
    EXPECT_EQ(context.gsPackageLogin, c.login) << c.script;
    EXPECT_EQ(context.gsPackagePassword, c.password) << c.script;
    if (c.boxCaption.empty()) {
      EXPECT_EQ(transcript.str().find("box \""), std::string::npos) << transcript.str();
    } else {
      EXPECT_NE(transcript.str().find("box \"" + c.boxCaption + "\""), std::string::npos) << transcript.str();
    }
    EXPECT_EQ(transcript.str().find("type txtPassword p\n"), std::string::npos);
  }
}

TEST(MtsPromptsTest, PromptMessagesAndTheRoleDialog) {
  platform::machine::TestMachine machine;
  std::ostringstream transcript;
  HeadlessHost host(AnswerScript::parse("form frmConfigureMTSPackage\nform frmConfigureMTSRole\n type txtGroup\n"
                                        " press cmdOk\n"),
                    &transcript);
  RunContext context(host);
  context.gsPackageLogin = "CORP\\kept";
  {
    frmConfigureMTSPackage dialog(context);  // an empty message keeps the design's text
    dialog.ShowModal();                      // closed by its close box: nothing stored
  }
  EXPECT_EQ(context.gsPackageLogin, "CORP\\kept");
  EXPECT_NE(transcript.str().find("lblMessage: Enter the NT Login and Password"), std::string::npos) << transcript.str();
  context.gsPromptMessage = "Pick the group.";
  context.gsRoleGroupOrUser = "CORP\\Web";
  frmConfigureMTSRole role(context);
  role.ShowModal();
  EXPECT_EQ(context.gsRoleGroupOrUser, "");  // an empty group is accepted
  EXPECT_NE(transcript.str().find("lblMessage: Pick the group.\n"), std::string::npos) << transcript.str();
}

}  // namespace
}  // namespace configinstaller
