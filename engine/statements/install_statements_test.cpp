#include "engine/statements/install_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_errors.h"
#include "engine/structure_check.h"
#include "engine/testing/install_doubles.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/wow64.h"

namespace engine {
namespace {

namespace pm = platform::machine;
using testing::InterpreterHarness;
using testing::Line;
using Strings = std::vector<std::string>;

// Runs one script whose statement i has the header "H<i>" (eight digits), with both doubles installed.
class InstallStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    // The change list lives for one run: keep a copy of it from the run's last statement.
    h.context.statements().Register("Changes", [this](ScriptRun& run, const Statement&) {
      changes = run.context.ChangeList;
    });
    testing::InstallDoubles doubles(h.context);
    msi = doubles.msi;
    native = doubles.native;
  }

  void Run(std::vector<Line> lines, bool native_mode = false, bool delay = false) {
    if (native_mode) lines.insert(lines.begin(), Line{"Set", {"NATIVE_ENGINE", "TRUE"}});
    if (delay) lines.insert(lines.begin(), Line{"Set", {"DELAYUNTIL_APPLYCHANGES", "TRUE"}});
    Strings headers;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      headers.push_back(Header(i));
      headers.push_back(std::to_string(i));
    }
    h.context.model = StatementModel(headers, {});
    lines.push_back(Line{"Changes", {}});
    h.Run(lines);
  }
  static std::string Header(std::size_t i) {
    char text[16];
    std::snprintf(text, sizeof text, "%08zX", 0xFA170000 + i);
    return text;
  }
  // The queue without the "FALSE" entries of the start of the run.
  Strings Queued() const {
    Strings out;
    for (const auto& e : msi->queue)
      if (e.size() < 6 || e.compare(e.size() - 6, 6, "=FALSE") != 0 || e[0] != 'A') out.push_back(e);
    return out;
  }

  InterpreterHarness h;
  testing::RecordingInstaller* msi = nullptr;
  testing::NativeDouble* native = nullptr;
  Strings changes;
};

TEST_F(InstallStatements, WindowsInstallerModeQueuesTheTableValues) {
  const std::string h0 = Header(1), h1 = Header(2), h2 = Header(3), h3 = Header(4), h4 = Header(5), h5 = Header(6);
  Run({Line{"Set", {"TARGETDIR", "C:\\Program Files\\Acme\\"}},
       Line{"Write Registry", {"0", "2", "SOFTWARE\\Acme", "Path", "plain", "TRUE", "FALSE"}},
       Line{"Write Registry", {"0", "2", "SOFTWARE\\Acme", "Path", "$TARGETDIR$\\bin", "TRUE", "FALSE"}},
       Line{"Install Files", {"*.dll", "", "$TARGETDIR$"}},
       Line{"Install Service", {"", "$TARGETDIR$", "", "svc", "Service", "Runs", "0", "FALSE", "x", "a~b~C",
                                "0", "1", "acct", "pw", "-run"}},
       Line{"Edit INI File", {"$TARGETDIR$", "a.ini", "0", "Sect", "Key", "Line1\r\nLine2"}},
       Line{"Create ODBC DSN", {"dsn", "driver", "TRUE", "A=[B]"}}});
  const std::string t = "C:\\Program Files\\Acme\\";
  EXPECT_EQ(Queued(), (Strings{
      // No "$" anywhere: the package holds the values.
      "A" + h0 + "=TRUE",
      "A" + h1 + "=TRUE", "P" + h1 + "_3=C:\\Program Files\\Acme\\bin",
      "A" + h2 + "=TRUE", "P" + h2 + "_1=" + t,
      "A" + h3 + "=TRUE", "P" + h3 + "_1=" + t, "P" + h3 + "_2=svc", "P" + h3 + "_3=Service", "P" + h3 + "_4=x",
      "P" + h3 + "_5=a$NULL$b$NULL$C", "P" + h3 + "_6=acct", "P" + h3 + "_7=pw", "P" + h3 + "_8=-run",
      "P" + h3 + "_9=Runs",
      "A" + h4 + "=TRUE", "P" + h4 + "_1=" + t, "P" + h4 + "_2=Sect", "P" + h4 + "_3=Key",
      "P" + h4 + "_4=Line1\r\nLine2",
      "A" + h5 + "=TRUE"}));
  // The "FALSE" of the start comes first, so the package sees "TRUE".
  EXPECT_EQ(msi->queue.front(), "A" + Header(0) + "=FALSE");
  // The change list keeps a line break as "$NEWLINE$".
  EXPECT_NE(std::find(changes.begin(), changes.end(), "Line1$NEWLINE$Line2"), changes.end());
  EXPECT_TRUE(native->calls.empty());
}

TEST_F(InstallStatements, ShortcutsFillTheRenameAndPinLists) {
  Run({Line{"Set", {"STARTMENU", "C:\\Menu"}},
       Line{"Create Shortcut", {"C:\\App\\un.exe", "Uninstall Application", "$STARTMENU$", "Removes it", "/x", "C:\\App",
                                "icon.ico|TRUE", "first|Acme.App", "0|7X"}},
       Line{"Advertised Shortcut", {"C:\\App\\tool.exe", "Setup Tool", "$STARTMENU$", "Tool", "", "", "", "", ""}}});
  const std::string h1 = Header(1), h2 = Header(2);
  EXPECT_EQ(h.context.ShortcutRenameList, (Strings{"P" + h1 + "_1", "Uninst~1|Uninstall Application", "Removes it",
                                                   "P" + h2 + "_1", "Setup~1|Setup Tool", "Tool"}));
  EXPECT_EQ(h.context.ShortcutPinList, (Strings{"C:\\Menu\\Uninstall Application.lnk|7X|C:\\App\\un.exe"}));
  EXPECT_EQ(h.context.ShortcutAppIdList, (Strings{"C:\\Menu\\Uninstall Application.lnk", "Acme.App"}));
  EXPECT_EQ(h.context.ShortcutNoHighlightList, (Strings{"C:\\Menu\\Uninstall Application.lnk"}));
  EXPECT_EQ(Queued(), (Strings{"A" + h1 + "=TRUE", "P" + h1 + "_1=C:\\Menu", "P" + h1 + "_2=C:\\App\\un.exe",
                               "P" + h1 + "_3=/x", "P" + h1 + "_4=C:\\App", "A" + h2 + "=TRUE",
                               "P" + h2 + "_1=C:\\Menu", "P" + h2 + "_2=C:\\App\\tool.exe", "P" + h2 + "_3=",
                               "P" + h2 + "_4="}));
}

TEST_F(InstallStatements, ReachedStatementsMarkTheirActionState) {
  h.context.SetStructureCheck(std::make_unique<ScriptStructureCheck>());
  Run({Line{"Create Folder", {"C:\\A"}}, Line{"Set", {"X", "1"}}, Line{"Create Folder", {"C:\\B"}}});
  // The script check set "FALSE" for install statements and "SKIP" for the others; the reached ones are "TRUE".
  EXPECT_EQ(h.context.StatementActionStates, (Strings{"TRUE", "SKIP", "TRUE", "SKIP"}));
}

TEST_F(InstallStatements, NativeModeHandsStatementsOverInOrder) {
  Run({Line{"Write Registry", {"0", "2", "SOFTWARE\\Acme", "V", "d", "TRUE", "FALSE"}},
       Line{"Install Files", {"*.dll", "", "C:\\App"}},
       Line{"Create Shortcut", {"C:\\App\\a.exe", "App", "C:\\Menu", "Desc", "", "", "", "", ""}},
       Line{"Advertised File Type", {"Acme.Doc", "", "Document"}}},
      /*native_mode=*/true);
  // Statement 1 is the inserted Set; positions are 1-based. The file-bearing one needs its source first.
  EXPECT_EQ(native->calls, (Strings{"run Write Registry 2", "source", "run Install Files 3 [" + Header(2) + "]",
                                    "run Create Shortcut 4 [App,Desc,C:\\Menu,C:\\App\\a.exe,,]"}));
  // The file type has no native form: it only fills the ProgId renames.
  EXPECT_EQ(h.context.ProgIdRenameList, (Strings{"Acme.Doc", "Acme.Doc", "Document"}));
  EXPECT_TRUE(Queued().empty()) << ::testing::PrintToString(Queued());
}

TEST_F(InstallStatements, SpooledStatementsNeedNoSource) {
  Run({Line{"Install Files", {"*.dll", "", "C:\\App"}}, Line{"Create Folder", {"C:\\App\\Logs"}}},
      /*native_mode=*/true, /*delay=*/true);
  EXPECT_EQ(native->calls, (Strings{"spool Install Files 3 [" + Header(2) + "]", "spool Create Folder 4 [" +
                                    Header(2) + "]"}));
}

TEST_F(InstallStatements, AFailedNativeActionRollsBackAndEndsTheRun) {
  native->answers = {false};
  Run({Line{"Create Folder", {"C:\\A"}}, Line{"Trace", {"after"}}}, /*native_mode=*/true);
  EXPECT_EQ(native->calls, (Strings{"run Create Folder 2", "run ROLLBACK 0"}));
  EXPECT_TRUE(h.trace.empty());

  // NATIVE_ROLLBACK "FALSE": no rollback; a source not found ends the run before the action.
  native->calls.clear();
  native->source_found = false;
  Run({Line{"Set", {"NATIVE_ROLLBACK", "false"}}, Line{"Install Files", {"*", "", "C:\\A"}}, Line{"Trace", {"x"}}},
      /*native_mode=*/true);
  EXPECT_EQ(native->calls, (Strings{"source"}));
  EXPECT_TRUE(h.trace.empty());
}

TEST_F(InstallStatements, WebMediaBlocksFailClearlyAndFollowAbortOnError) {
  // A web-media setup whose statement names a block: the block cannot be fetched in this build.
  h.context.script.media_layout = 2;
  h.context.startup.silent = false;
  testing::ScriptFixture script({Line{"Set", {"ABORTONERROR", "FALSE"}}, Line{"Install Files", {"*", "", "C:\\A"}},
                                 Line{"Trace", {"$ABORTEDONERROR$"}}});
  HashedStringList folders({"", "BLOCK1\\", ""});
  ScriptLists lists = script.lists();
  lists.folders = &folders;
  h.context.model = StatementModel({"0000000A", "1"}, {});
  h.Run(lists, script.source_references());
  ASSERT_EQ(h.boxes().size(), 1u);
  EXPECT_NE(h.boxes()[0].text.find("Web media are not available"), std::string::npos);
  EXPECT_EQ(h.trace, (Strings{"TRUE"}));
  EXPECT_EQ(Queued(), (Strings{"A0000000A=TRUE", "P0000000A_1=C:\\A"}));
}

TEST_F(InstallStatements, DeleteRegistryAndIsMsiSetupInstalledActAtOnce) {
  auto set = [](const char* key, const char* name) {
    pm::HKEY handle = 0;
    ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_CURRENT_USER, key, 0, 0xF003F, &handle, nullptr), 0);
    pm::RegSetValueEx(handle, name, pm::RegType::Sz, reinterpret_cast<const std::uint8_t*>("x"), 2);
    pm::RegCloseKey(handle);
  };
  set("SOFTWARE\\Acme\\Keep", "a");
  set("SOFTWARE\\Acme\\Keep", "b");
  set("SOFTWARE\\Acme\\Gone\\Sub", "c");
  msi->installed_product = "{P}";
  Run({Line{"Delete Registry", {"1", "SOFTWARE\\Acme\\Keep", "a", "FALSE"}},
       Line{"Delete Registry", {"1", "SOFTWARE\\Acme\\Gone", "", "TRUE"}},
       Line{"Delete Registry", {"1", "SOFTWARE\\Missing", "a", "FALSE"}},
       Line{"Set", {"CODE", "{P}"}},
       Line{"Is MSI Setup Installed", {"$CODE$", "is_installed"}},
       Line{"Is MSI Setup Installed", {"{Q}", "OTHER"}},
       Line{"Trace", {"$IS_INSTALLED$ $OTHER$"}}});
  EXPECT_EQ(h.trace, (Strings{"TRUE FALSE"}));
  EXPECT_FALSE(pm::readRegistryText(pm::HKEY_CURRENT_USER, "SOFTWARE\\Acme\\Keep", "a").has_value());
  EXPECT_TRUE(pm::readRegistryText(pm::HKEY_CURRENT_USER, "SOFTWARE\\Acme\\Keep", "b").has_value());
  pm::HKEY gone = 0;
  EXPECT_NE(pm::RegOpenKeyEx(pm::HKEY_CURRENT_USER, "SOFTWARE\\Acme\\Gone", 0, 0x20019, &gone), 0);
}

TEST_F(InstallStatements, SetEnvironmentIsHandedOverWithRedirectionOffFor64BitPlatforms) {
  Run({Line{"Set Environment", {"PATH", "a"}}, Line{"Set 64 Bit Mode", {"FALSE", "FALSE", "TRUE"}},
       Line{"Set Environment", {"PATH", "b"}}, Line{"Create Folder", {"C:\\x"}}},
      true);
  EXPECT_EQ(native->redirection_off, (std::vector<bool>{false, true, false}));
  EXPECT_FALSE(pm::fsRedirectionSwitchedOff());
}

// HKLM\SOFTWARE has a 64-bit and a 32-bit view: the platform mode picks the one the statement changes.
TEST_F(InstallStatements, DeleteRegistryWorksInThePlatformsView) {
  auto set = [](const char* key, std::uint32_t view) {
    pm::HKEY handle = 0;
    ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, key, 0, 0xF003F | view, &handle, nullptr), 0);
    pm::RegSetValueEx(handle, "v", pm::RegType::Sz, reinterpret_cast<const std::uint8_t*>("x"), 2);
    pm::RegCloseKey(handle);
  };
  auto exists = [](const char* key, std::uint32_t view) {
    pm::HKEY handle = 0;
    if (pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, key, 0, 0x20019 | view, &handle) != 0) return false;
    pm::RegCloseKey(handle);
    return true;
  };
  for (std::uint32_t view : {pm::kKeyWow64_64Key, pm::kKeyWow64_32Key}) {
    set("SOFTWARE\\Acme\\Leaf", view);
    set("SOFTWARE\\Acme\\Tree\\Sub", view);
    set("SOFTWARE\\Acme\\Value", view);
  }
  Run({Line{"Set 64 Bit Mode", {"FALSE", "FALSE", "TRUE"}},
       Line{"Delete Registry", {"2", "SOFTWARE\\Acme\\Leaf", "", "TRUE"}},
       Line{"Delete Registry", {"2", "SOFTWARE\\Acme\\Tree", "", "TRUE"}},
       Line{"Delete Registry", {"2", "SOFTWARE\\Acme\\Value", "v", "FALSE"}}});
  EXPECT_FALSE(exists("SOFTWARE\\Acme\\Leaf", pm::kKeyWow64_64Key));
  EXPECT_TRUE(exists("SOFTWARE\\Acme\\Leaf", pm::kKeyWow64_32Key));
  EXPECT_TRUE(exists("SOFTWARE\\Acme\\Tree\\Sub", pm::kKeyWow64_64Key));  // the 64-bit deletion keeps a key with sub-keys
  EXPECT_FALSE(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme\\Value", "v", pm::kKeyWow64_64Key));
  EXPECT_TRUE(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme\\Value", "v", pm::kKeyWow64_32Key));
  EXPECT_EQ(pm::registryViewFlag(), pm::kRegistryView32);  // the default view again

  // The 32-bit platform deletes the whole key of its own view.
  Run({Line{"Delete Registry", {"2", "SOFTWARE\\Acme\\Tree", "", "TRUE"}}});
  EXPECT_FALSE(exists("SOFTWARE\\Acme\\Tree", pm::kKeyWow64_32Key));
  EXPECT_TRUE(exists("SOFTWARE\\Acme\\Tree\\Sub", pm::kKeyWow64_64Key));
}

TEST(ForceFolders, CreatesOutermostFirstAndRefusesAnEmptyPath) {
  pm::TestMachine machine;
  std::vector<std::string> created;
  EXPECT_TRUE(ForceFolders("C:\\One\\Two\\", created));
  EXPECT_EQ(created, (Strings{"C:\\One", "C:\\One\\Two"}));
  created.clear();
  EXPECT_TRUE(ForceFolders("C:\\One", created));
  EXPECT_TRUE(created.empty());
  EXPECT_THROW(ForceFolders("", created), EngineError);
}

}  // namespace
}  // namespace engine
