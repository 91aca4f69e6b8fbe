// The IIS statements in a real qelstub run, on an IIS 7.5 machine and on an IIS 6.0 machine: sites, virtual
// folders with the ASP.NET registration of the aspnet_regiis stand-in, properties, site states.
#include <cstdlib>

#include "platform/iis/adsi.h"
#include "platform/machine/machine_init.h"
#include "platform/machine/profile.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

namespace iis = platform::iis;

constexpr char kIisScript[] = R"([setup]
title = Web Setup
publisher = Rostvale
version = 1.0
product-code = {0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F53}

[script]
Create IIS Site("Tessaly Site", "x", "", "", "8080", "", 120, TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, 500, 1)
Get IIS Site Index("Tessaly Site", NEWSITE)
Get IIS Site List($SITES$)
Create Virtual Folder("Tessaly", "C:\Tessaly\Web", FALSE, TRUE, FALSE, FALSE, TRUE, FALSE, "3|TessalyPool", "2|2", TRUE, "default.asp", "", TRUE, TRUE, FALSE, ".pdf=application/pdf", "1")
Create Virtual Folder("Plain", "C:\Plain", FALSE, TRUE, FALSE, FALSE, TRUE, FALSE, "0|", "1", TRUE, "", "", TRUE, FALSE, FALSE, "", "1")
Get IIS Property(FALSE, "", "1", "Tessaly", "AccessExecute", EXE)
Get IIS Property(FALSE, "", "1", "Tessaly", "NoSuchProperty", MISSING)
Get IIS Property(FALSE, "", "1|TRUE", "Tessaly", "system.webServer/defaultDocument/enabled", EXTENDED)
Control IIS Site("1", "1")
Control IIS Site("x", "0")
IIS Anonymous User(ANONUSER)
Set Variable(FACTS$VOSK$VOSK$TRUE, "$NEWSITE$|$SITES$|$EXE$|$MISSING$|$ANONUSER$")
Set Variable(EXTENDED$VOSK$VOSK$TRUE, "$EXTENDED$")
Save Feature Selections("$EXEDIR$results.dat")
)";

class IisScenario : public SetupScenario {
 protected:
  void RunOn(const std::string& iis_version) {
    pm::Profile profile = pm::currentProfile();
    profile.iisVersion = iis_version;
    pm::initializeMachine(profile);
    // The machine tool lays out the web server and the aspnet_regiis stand-in, as `machine init` does.
    ASSERT_EQ(std::system((std::string(QEL_BIN_DIR) + "/machine init >/dev/null").c_str()), 0);
    BuildSetup(kIisScript);
    BuildResources({{"readme.txt", "hello"}});
    ASSERT_EQ(Run({"/s"}).exit_code, 0);
  }

  std::string Prop(const std::string& path, const char* name) {
    try {
      return iis::valueText(iis::AdsObject::bind(path)->get(name));
    } catch (const std::exception&) {
      return "<none>";
    }
  }

  void ExpectTheSameStore() {
    EXPECT_EQ(StateVariable(setup_dir_ / "results.dat", "FACTS"),
              "2|Default Web Site$NEWLINE$Tessaly Site|True|!ERROR!|IUSR_QUILLON-PC");
    EXPECT_EQ(Prop("/LM/W3SVC/2", "ServerBindings"), ":8080:");
    EXPECT_EQ(Prop("/LM/W3SVC/1", "ServerState"), "4");
    EXPECT_EQ(Prop("/LM/W3SVC/1/Root/Tessaly", "AccessScript"), "True");
    EXPECT_EQ(Prop("/LM/W3SVC/1/Root/Tessaly", "AppPoolId"), "TessalyPool");
    EXPECT_NE(Prop("/LM/W3SVC/1/Root/Tessaly", "ScriptMaps").find("\\Framework\\v2.0.50727\\aspnet_isapi.dll"),
              std::string::npos);
    // No "|" in parameter 10: no registration; the folder inherits the root's script maps, if any.
    EXPECT_EQ(Prop("/LM/W3SVC/1/Root/Plain", "ScriptMaps"), "<none>");
    EXPECT_EQ(Prop("/LM/W3SVC/1/Root/Plain", "AccessExecute"), "False");
    EXPECT_TRUE(SupportFolders().empty());
  }
};

// IIS 7.5: the bridge libraries, written into the support folder and gone with it.
TEST_F(IisScenario, Iis75MachineRunsTheWebStatementsThroughTheBridge) {
  RunOn("7.5");
  ExpectTheSameStore();
  EXPECT_EQ(Prop("/LM/W3SVC/1/Root/Tessaly", "AppIsolated"), "3");  // the bridge keeps the script's code
  EXPECT_EQ(StateVariable(setup_dir_ / "results.dat", "EXTENDED"), "True");  // section/attribute names
}

TEST_F(IisScenario, Iis60MachineGivesTheSameStoreThroughTheMetabase) {
  RunOn("6.0");
  ExpectTheSameStore();
  EXPECT_EQ(Prop("/LM/W3SVC/1/Root/Tessaly", "AppIsolated"), "1");  // high isolation: AppCreate2 1
  EXPECT_EQ(StateVariable(setup_dir_ / "results.dat", "EXTENDED"), "!ERROR!");  // no extended names here
}

}  // namespace
}  // namespace scenarios
