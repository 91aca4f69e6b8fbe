#include "engine/state/bootstrap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/testing/script_fixture.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/registry.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
using Strings = std::vector<std::string>;

constexpr char kProduct[] = "{11111111-2222-3333-4444-555555555555}";
constexpr char kRevision[] = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";

fs::path Host(const std::string& path) { return *pm::resolveWindowsPath(path); }

void WriteHost(const std::string& path, const std::string& text) {
  fs::create_directories(Host(path).parent_path());
  std::ofstream(Host(path), std::ios::binary) << text;
}

void SetRegistryText(pm::HKEY root, const std::string& key, const std::string& name, const std::string& value) {
  pm::HKEY handle = 0;
  ASSERT_EQ(pm::RegCreateKeyEx(root, key, 0, 0xF003F, &handle, nullptr), 0);
  ASSERT_EQ(pm::RegSetValueEx(handle, name, pm::RegType::Sz, reinterpret_cast<const std::uint8_t*>(value.c_str()),
                              static_cast<std::uint32_t>(value.size() + 1)),
            0);
  pm::RegCloseKey(handle);
}

class Bootstrap : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    SetSilentMode(false);
    context.script.product_code = kProduct;
    context.script.revision_code = kRevision;
    context.script.title = "Acme";
    context.startup.program_folder = "C:\\Setup\\";
    context.startup.program_path = "C:\\Setup\\setup.exe";
    context.startup.data_folder = "C:\\Setup\\data\\";
    context.MsiPath = "C:\\Windows\\Temp\\qel1\\setup.msi";
    auto bootstrap = std::make_unique<InstallerBootstrap>();
    bootstrap_ = bootstrap.get();
    context.SetBootstrap(std::move(bootstrap));
  }

  // What an installation leaves: the product registered with the Windows Installer for the machine.
  void RegisterProduct(const std::string& package_code) {
    SetRegistryText(pm::HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Classes\\Installer\\Products\\") + PackGuid(kProduct),
                    "PackageCode", package_code);
  }

  // Runs one statement of the setup instance family in this context.
  void Exec(const testing::Line& line) {
    StatementRegistry registry;
    RegisterStateStatements(registry);
    testing::ScriptFixture script({line});
    const ScriptLists lists = script.lists();
    ScriptRun run(context, lists);
    run.Pointer = 1;
    (*registry.Find(line.command))(run, run.Current());
  }

  pm::TestMachine machine;
  EngineContext context;
  InstallerBootstrap* bootstrap_ = nullptr;
};

TEST_F(Bootstrap, CacheFolderRule) {
  EXPECT_EQ(GetEngineCacheFolder(context, true), "C:\\ProgramData\\");
  EXPECT_EQ(GetEngineCacheFolder(context, false), "C:\\Users\\Administrator\\AppData\\Local\\");

  // A registration that names another revision's folder is ignored.
  fs::create_directories(Host("C:\\Cache\\{OTHER}"));
  SetRegistryText(pm::HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\") + kProduct, "",
                  "C:\\Cache\\{OTHER}\\");
  EXPECT_EQ(GetEngineCacheFolder(context, true), "C:\\ProgramData\\");
  // One that names this revision's folder gives its parent.
  fs::create_directories(Host(std::string("C:\\Cache\\") + kRevision));
  SetRegistryText(pm::HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\") + kProduct, "",
                  std::string("C:\\Cache\\") + kRevision + "\\");
  EXPECT_EQ(GetEngineCacheFolder(context, true), "C:\\Cache\\");

  SetScriptVariable("OVERRIDECACHE", "D:\\Override\\", "Test");
  EXPECT_EQ(GetEngineCacheFolder(context, false), "D:\\Override\\");
}

TEST_F(Bootstrap, FirstInstallationSetsDefaultsAndRestoresAnUnfinishedRunsState) {
  const std::string state_file = std::string("C:\\ProgramData\\") + kRevision + "\\setup.dat";
  WriteHost(state_file, "$\r\n$\r\n$\r\n$\r\n$\r\n$\r\nC:\\Chosen\\\r\nTRUE\r\nAcme\r\n\r\nCOLOR\r\nblue\r\n");
  context.bootstrap().Bootstrap(context);
  EXPECT_EQ(GetScriptVariable("MAINTENANCE"), "FALSE");
  EXPECT_EQ(GetScriptVariable("NEEDSUPGRADE"), "FALSE");
  EXPECT_EQ(GetScriptVariable("NEWINSTANCE"), "FALSE");
  EXPECT_EQ(GetScriptVariable("PRODUCTCODE"), kProduct);
  EXPECT_EQ(GetScriptVariable("ENGINECACHE"), std::string("C:\\ProgramData\\") + kRevision + "\\");
  EXPECT_EQ(GetScriptVariable("UNINSTALLLINK"), std::string("C:\\ProgramData\\") + kRevision + "\\setup.exe");
  EXPECT_EQ(GetScriptVariable("DATADIR"), "C:\\Setup\\data\\");
  EXPECT_EQ(GetScriptVariable("TARGETDIR"), "C:\\Chosen\\");
  EXPECT_EQ(GetScriptVariable("COLOR"), "blue");
  EXPECT_EQ(context.components.ComponentNames, std::vector<std::string>{"VOSK-PREDEF-COMPONENT"});
  EXPECT_EQ(bootstrap_->state().persisted, std::vector<std::string>{"COLOR"});
}

TEST_F(Bootstrap, DefaultTargetWithoutState) {
  context.bootstrap().Bootstrap(context);
  EXPECT_EQ(GetScriptVariable("TARGETDIR"), "C:\\Program Files (x86)\\Acme\\");
  EXPECT_EQ(GetScriptVariable("STARTMENU"), "Acme");
  EXPECT_EQ(GetScriptVariable("ALLUSERS"), "TRUE");
}

// Before Windows Vista there is no elevation: an administrator of Windows XP installs for all users.
TEST_F(Bootstrap, AnAdministratorOfWindowsXpNeedsNoElevation) {
  pm::Profile xp = pm::currentProfile();
  xp.os.major = 5;
  xp.os.minor = 1;
  xp.elevated = false;
  pm::setCurrentProfile(xp);
  EXPECT_TRUE(context.bootstrap().IsAdministrator(context));
  context.bootstrap().Bootstrap(context);
  EXPECT_EQ(GetScriptVariable("ALLUSERS"), "TRUE");
  xp.administrator = false;
  pm::setCurrentProfile(xp);
  EXPECT_FALSE(context.bootstrap().IsAdministrator(context));
  pm::Profile vista = xp;
  vista.os.major = 6;
  vista.os.minor = 0;
  vista.administrator = true;
  pm::setCurrentProfile(vista);
  EXPECT_FALSE(context.bootstrap().IsAdministrator(context));
}

TEST_F(Bootstrap, SamePackageCodeIsMaintenanceAnotherIsAnUpgrade) {
  RegisterProduct(kRevision);
  const std::string cache = std::string("C:\\ProgramData\\") + kRevision + "\\";
  WriteHost(cache + "setup.dat",
            "VOSK-PREDEF-COMPONENT\r\nDocs\r\n$\r\nTRUE\r\nTRUE\r\n$\r\n$\r\n$\r\n$\r\nDocs\r\n300\r\n$\r\n"
            "C:\\Installed\\\r\nTRUE\r\nAcme\r\n\r\n");
  WriteHost(cache + "setup.par", "AFF\r\nTRUE\r\n");
  context.bootstrap().Bootstrap(context);
  EXPECT_EQ(GetScriptVariable("MAINTENANCE"), "TRUE");
  EXPECT_EQ(GetScriptVariable("NEEDSUPGRADE"), "FALSE");
  EXPECT_EQ(GetScriptVariable("NEWINSTANCE"), "TRUE");  // no instance file beside the program
  EXPECT_EQ(GetScriptVariable("TARGETDIR"), "C:\\Installed\\");
  EXPECT_EQ(context.components.InstalledComponentSize, 300);
  EXPECT_EQ(context.ChangeList, (std::vector<std::string>{"AFF", "TRUE"}));
  context.bootstrap().Bootstrap(context);  // again, as after a change of OVERRIDECACHE
  EXPECT_EQ(context.components.ComponentNames, (std::vector<std::string>{"VOSK-PREDEF-COMPONENT", "Docs"}));
  EXPECT_EQ(context.components.InstalledComponentSize, 300);

  ClearScriptVariables();
  RegisterProduct("{99999999-0000-0000-0000-000000000000}");
  context.bootstrap().Bootstrap(context);
  EXPECT_EQ(GetScriptVariable("MAINTENANCE"), "FALSE");
  EXPECT_EQ(GetScriptVariable("NEEDSUPGRADE"), "TRUE");
}

TEST_F(Bootstrap, InstanceFileBesideTheProgramNamesTheProduct) {
  WriteHost("C:\\Setup\\instance.dat", "{00000000-0000-0000-0000-00000000000A}\r\n{B}\r\nSecond Instance\r\n");
  context.bootstrap().Bootstrap(context);
  EXPECT_EQ(context.script.revision_code, "{B}");
  EXPECT_EQ(context.script.title, "Second Instance");
  EXPECT_EQ(GetScriptVariable("PRODUCTCODE"), "{00000000-0000-0000-0000-00000000000A}");
  EXPECT_EQ(GetScriptVariable("TARGETDIR"), "C:\\Program Files (x86)\\Second Instance\\");
}

TEST_F(Bootstrap, EndOfRunSavesOnlyAnExistingStateUnlessApplyChangesRan) {
  context.bootstrap().Bootstrap(context);
  bootstrap_->state().MarkPersisted("COLOR");
  SetScriptVariable("COLOR", "green", "Test");
  const std::string file = std::string("C:\\ProgramData\\") + kRevision + "\\setup.dat";
  context.bootstrap().SaveStateAtEnd(context);
  EXPECT_FALSE(fs::exists(Host(file)));
  // Nothing was saved: no empty engine cache folder is left either.
  EXPECT_FALSE(fs::exists(Host(std::string("C:\\ProgramData\\") + kRevision)));

  context.StateSaveFlag = true;
  context.bootstrap().SaveStateAtEnd(context);
  ASSERT_TRUE(fs::exists(Host(file)));
  ClearScriptVariables();
  EngineContext second;
  second.script = context.script;
  second.startup = context.startup;
  second.MsiPath = context.MsiPath;
  second.SetBootstrap(std::make_unique<InstallerBootstrap>());
  second.bootstrap().Bootstrap(second);
  EXPECT_EQ(GetScriptVariable("COLOR"), "green");

  context.KeepNoState = true;
  SetScriptVariable("COLOR", "red", "Test");
  context.bootstrap().SaveStateAtEnd(context);
  ClearScriptVariables();
  second.bootstrap().Bootstrap(second);
  EXPECT_EQ(GetScriptVariable("COLOR"), "green");
}

TEST_F(Bootstrap, RefreshFollowsTheRegistrationOnceItIsForgottenOrChanged) {
  context.bootstrap().Bootstrap(context);
  SetScriptVariable("ALLUSERS", "TRUE", "Test");
  context.bootstrap().RefreshCacheVariables(context);
  EXPECT_EQ(GetScriptVariable("ENGINECACHE"), std::string("C:\\ProgramData\\") + kRevision + "\\");
  const std::string registered = std::string("C:\\Installed\\") + kRevision + "\\";
  fs::create_directories(Host(registered));
  SetRegistryText(pm::HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\") + kProduct, "",
                  registered);
  bootstrap_->ForgetCacheLookup();
  context.bootstrap().RefreshCacheVariables(context);
  EXPECT_EQ(GetScriptVariable("ENGINECACHE"), registered);
  EXPECT_EQ(GetScriptVariable("UNINSTALLLINK"), registered + "setup.exe");
  SetScriptVariable("OVERRIDECACHE", "D:\\Elsewhere\\", "Test");  // a changed input is looked up again
  context.bootstrap().RefreshCacheVariables(context);
  EXPECT_EQ(GetScriptVariable("ENGINECACHE"), std::string("D:\\Elsewhere\\") + kRevision + "\\");
}

TEST_F(Bootstrap, NativeInstallationCountsAsInstalled) {
  EXPECT_EQ(QueryProductState(context, kProduct), -1);
  const std::string cache = std::string("C:\\ProgramData\\") + kRevision + "\\";
  fs::create_directories(Host(cache));
  SetRegistryText(pm::HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\") + kProduct, "",
                  cache);
  EXPECT_EQ(QueryProductState(context, kProduct), -1);  // no logs yet
  ASSERT_TRUE(NativeLogsExist(cache + kProduct, true));
  EXPECT_TRUE(IsNativelyInstalled(context));
  EXPECT_EQ(QueryProductState(context, kProduct), 5);
  EXPECT_FALSE(NativeLogsExist("C:\\Nowhere\\x", true));
}

TEST_F(Bootstrap, FeatureSelectionsAreSavedAndReplayedForTheDefinedComponents) {
  StatementRegistry registry;
  RegisterStateStatements(registry);
  auto exec = [&](const char* command, const std::string& path) {
    testing::ScriptFixture script({testing::Line{command, {path}}});
    const ScriptLists lists = script.lists();
    ScriptRun run(context, lists);
    run.Pointer = 1;
    (*registry.Find(command))(run, run.Current());
  };
  ComponentModel& components = context.components;
  components.DefineComponent("Docs", "", true);
  components.DefineComponent("Tools", "", false);
  bootstrap_->state().MarkPersisted("COLOR");
  SetScriptVariable("COLOR", "blue", "Test");
  SetScriptVariable("TARGETDIR", "C:\\Chosen\\", "Test");
  exec("Save Feature Selections", "C:\\Answers\\choices.dat");  // the folder is made

  components.ComponentSelections = {"FALSE", "TRUE"};
  components.DefineComponent("Extra", "", true);
  SetScriptVariable("COLOR", "red", "Test");
  SetScriptVariable("TARGETDIR", "C:\\Other\\", "Test");
  exec("Load Feature Selections", "C:\\Answers\\choices.dat");
  EXPECT_EQ(components.ComponentNames, (std::vector<std::string>{"Docs", "Tools", "Extra"}));
  EXPECT_EQ(components.ComponentSelections, (std::vector<std::string>{"TRUE", "FALSE", "TRUE"}));
  EXPECT_EQ(GetScriptVariable("COLOR"), "blue");
  EXPECT_EQ(GetScriptVariable("TARGETDIR"), "C:\\Chosen\\");
  exec("Load Feature Selections", "C:\\Answers\\missing.dat");  // nothing happens
  EXPECT_EQ(GetScriptVariable("COLOR"), "blue");
}

TEST_F(Bootstrap, Set64BitModeTakesTheLastExactTrue) {
  const struct {
    Strings parameters;
    const char* before;
    const char* after;
  } cases[] = {{{"TRUE", "FALSE", "TRUE"}, "Win32", "x64"}, {{"TRUE", "TRUE", "FALSE"}, "x64", "ia64"},
               {{"TRUE", "FALSE", "FALSE"}, "x64", "Win32"}, {{"true", "FALSE", "True"}, "Win32", "Win32"},
               {{"FALSE", "FALSE", "FALSE"}, "ia64", "ia64"}};
  for (const auto& c : cases) {
    context.PlatformText = c.before;
    Exec({"Set 64 Bit Mode", c.parameters});
    EXPECT_EQ(context.PlatformText, c.after) << c.parameters[0] << c.parameters[1] << c.parameters[2];
  }
}

// A 32-bit engine under WOW64 writes System32 paths to SysWOW64 unless the platform mode is 64-bit.
TEST_F(Bootstrap, SaveFeatureSelectionsFollowsThePlatformsRedirection) {
  // The host files of the 64-bit and the 32-bit system folder.
  const auto system64 = [](const char* name) { return Host(std::string("C:\\Windows\\Sysnative\\") + name); };
  const auto system32 = [](const char* name) { return Host(std::string("C:\\Windows\\SysWOW64\\") + name); };
  const auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  context.PlatformText = "x64";
  Exec({"Save Feature Selections", {"C:\\Windows\\System32\\sel.dat"}});
  EXPECT_NE(read(system64("sel.dat")).find("VOSK64WOW\r\nx64\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(system32("sel.dat")));
  EXPECT_FALSE(pm::fsRedirectionDisabledOnThisThread());

  context.PlatformText = "Win32";
  Exec({"Save Feature Selections", {"C:\\Windows\\System32\\sel32.dat"}});
  EXPECT_TRUE(fs::exists(system32("sel32.dat")));
  EXPECT_FALSE(fs::exists(system64("sel32.dat")));
}

TEST_F(Bootstrap, TransformInstanceMakesANewInstanceOnlyWhenAskedAndWithoutAPatch) {
  context.bootstrap().Bootstrap(context);
  SetScriptVariable("NEWINSTANCE", "FALSE", "Test");
  Exec({"Transform Instance", {}});
  EXPECT_EQ(context.script.product_code, kProduct);
  EXPECT_FALSE(context.TransformPending);

  SetScriptVariable("NEWINSTANCE", "TRUE", "Test");
  WriteHost("C:\\Windows\\Temp\\qel1\\setup.msp", "patch");
  Exec({"Transform Instance", {}});
  EXPECT_EQ(context.script.product_code, kProduct);  // a patch beside the package: nothing changes
  fs::remove(Host("C:\\Windows\\Temp\\qel1\\setup.msp"));

  context.TransformDone = true;
  Exec({"Transform Instance", {}});
  const std::string product = context.script.product_code, revision = context.script.revision_code;
  EXPECT_NE(product, kProduct);
  EXPECT_NE(revision, kRevision);
  EXPECT_NE(product, revision);
  EXPECT_EQ(product.size(), 38u);
  EXPECT_EQ(product, platform::text::AnsiUpperCase(product));
  EXPECT_TRUE(context.TransformPending);
  EXPECT_FALSE(context.TransformDone);
  // The bootstrap ran again for the new codes.
  EXPECT_EQ(GetScriptVariable("PRODUCTCODE"), product);
  EXPECT_EQ(GetScriptVariable("REVISIONCODE"), revision);
  EXPECT_EQ(GetScriptVariable("ENGINECACHE"), "C:\\ProgramData\\" + revision + "\\");
  EXPECT_EQ(GetScriptVariable("NEWINSTANCE"), "FALSE");  // the new instance is not installed
}

}  // namespace
}  // namespace engine
