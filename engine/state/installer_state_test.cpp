#include "engine/state/installer_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/component_model.h"
#include "engine/engine_errors.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

fs::path Host(const std::string& path) { return *platform::machine::resolveWindowsPath(path); }

std::string ReadHost(const std::string& path) {
  std::ifstream in(Host(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteHost(const std::string& path, const std::string& text) {
  fs::create_directories(Host(path).parent_path());
  std::ofstream(Host(path), std::ios::binary) << text;
}

class InstallerStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearScriptVariables();
    SetSilentMode(false);
    fs::create_directories(Host("C:\\Cache"));
    components.DefineComponent("VOSK-PREDEF-COMPONENT", "", true);
    components.DefineComponent("Docs", "The manuals", false);
    components.DeletedComponents = {"Old"};
    components.HiddenComponents = {"Secret"};
    components.LockedComponents = {"Core"};
    components.ComponentSizes = {"VOSK-PREDEF-COMPONENT", "100", "Docs", "2048"};
    Set("TARGETDIR", "C:\\Program Files\\Acme\\");
    Set("ALLUSERS", "TRUE");
    Set("STARTMENU", "Acme");
    Set("NOTE", "line one\r\nline two");
    Set("OVERRIDECACHE", "");
    Set("NATIVE_ENGINE", "FALSE");
    state.MarkPersisted("NOTE");
  }
  static void Set(std::string_view name, std::string_view value) { SetScriptVariable(name, value, "Test"); }

  platform::machine::TestMachine machine;
  InstallerState state;
  ComponentModel components;
};

constexpr char kExpected[] =
    "VOSK-PREDEF-COMPONENT\r\nDocs\r\n$\r\n"
    "TRUE\r\nFALSE\r\n$\r\n"
    "Old\r\n$\r\n"
    "Secret\r\n$\r\n"
    "Core\r\n$\r\n"
    "VOSK-PREDEF-COMPONENT\r\n100\r\nDocs\r\n2048\r\n$\r\n"
    "C:\\Program Files\\Acme\\\r\nTRUE\r\nAcme\r\n\r\n"
    "NOTE\r\nline one$NEWLINE$line two\r\n"
    "VOSK64WOW\r\nx64\r\nOVERRIDECACHE\r\n\r\nNATIVE_ENGINE\r\nFALSE\r\n";

TEST_F(InstallerStateFile, FullSaveWritesTheFileByteForByteOwnerOnly) {
  SaveInstallerState(state, components, "x64", "C:\\Setup\\data\\", "C:\\Cache\\setup.dat", true, true);
  EXPECT_EQ(ReadHost("C:\\Cache\\setup.dat"), kExpected);
  struct stat info {};
  ASSERT_EQ(::stat(Host("C:\\Cache\\setup.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(Host("C:\\Cache\\setup.dat.dat")));
}

TEST_F(InstallerStateFile, DataFolderLineIsTheShortPathUnlessLeftOut) {
  fs::create_directories(Host("C:\\Setup\\data"));
  SaveInstallerState(state, components, "Win32", "C:\\Setup\\data\\", "C:\\Cache\\setup.dat", false, true);
  const std::string text = ReadHost("C:\\Cache\\setup.dat");
  EXPECT_NE(text.find("\r\nAcme\r\nC:\\Setup\\data"), std::string::npos);
}

TEST_F(InstallerStateFile, LoadRestoresComponentsVariablesAndPlatform) {
  WriteHost("C:\\Cache\\setup.dat", kExpected);
  ClearScriptVariables();
  InstallerState loaded;
  ComponentModel loaded_components;
  loaded_components.DefineComponent("Existing", "", true);
  std::string platform_text = "Win32";
  LoadInstallerState(loaded, loaded_components, platform_text, "C:\\Cache\\setup.dat", false, false);
  EXPECT_EQ(loaded_components.ComponentNames, (std::vector<std::string>{"Existing", "VOSK-PREDEF-COMPONENT", "Docs"}));
  EXPECT_EQ(loaded_components.ComponentSelections, (std::vector<std::string>{"TRUE", "TRUE", "FALSE"}));
  EXPECT_EQ(loaded_components.ComponentSizes.size(), 6u);  // "Existing", "0" first
  EXPECT_EQ(loaded_components.LockedComponents, std::vector<std::string>{"Core"});
  EXPECT_EQ(GetScriptVariable("TARGETDIR"), "C:\\Program Files\\Acme\\");
  EXPECT_EQ(GetScriptVariable("STARTMENU"), "Acme");
  EXPECT_EQ(GetScriptVariable("NOTE"), "line one$NEWLINE$line two");  // the token stays
  EXPECT_EQ(GetScriptVariable("NATIVE_ENGINE"), "FALSE");
  EXPECT_EQ(platform_text, "x64");
  EXPECT_EQ(loaded.persisted, std::vector<std::string>{"NOTE"});  // not the two after the platform
  EXPECT_EQ(loaded_components.SelectedSize(), 100);

  InstallerState without_sizes;
  ComponentModel without_sizes_components;
  LoadInstallerState(without_sizes, without_sizes_components, platform_text, "C:\\Cache\\setup.dat", false, true);
  EXPECT_TRUE(without_sizes_components.ComponentSizes.empty());
}

// A selections file may come from anywhere: it changes choices, folders and variables, but never where the
// engine keeps (and on removal deletes) its cache and logs.
TEST_F(InstallerStateFile, MergeChangesOnlyTheFlagsOfExistingComponents) {
  components.DefineComponent("\xDC" "ber", "", false);
  WriteHost("C:\\Cache\\choices.dat",
            "docs\r\nMissing\r\n\xFC" "ber\r\n$\r\nTRUE\r\nTRUE\r\nTRUE\r\n$\r\nGone\r\n$\r\n$\r\n$\r\nDocs\r\n999\r\n$\r\n"
            "C:\\T\\\r\nFALSE\r\nS\r\n\r\n"
            "NATIVE_LOGGING\r\nC:\\Elsewhere\\\r\nCOLOR\r\nred\r\n"
            "VOSK64WOW\r\nx64\r\nOVERRIDECACHE\r\nC:\\Windows\\\r\nNATIVE_ENGINE\r\nTRUE\r\n");
  std::string platform_text;
  std::vector<std::string> skipped;
  LoadInstallerState(state, components, platform_text, "C:\\Cache\\choices.dat", true, false, &skipped);
  EXPECT_EQ(components.ComponentNames, (std::vector<std::string>{"VOSK-PREDEF-COMPONENT", "Docs", "\xDC" "ber"}));
  // ASCII letters only are matched ignoring case: the file's lower-case u-umlaut is another name.
  EXPECT_EQ(components.ComponentSelections, (std::vector<std::string>{"TRUE", "TRUE", "FALSE"}));
  EXPECT_EQ(components.DeletedComponents, std::vector<std::string>{"Gone"});
  EXPECT_TRUE(components.HiddenComponents.empty());
  EXPECT_EQ(components.GetComponentSize("docs"), 2048);  // sizes stay
  EXPECT_EQ(GetScriptVariable("TARGETDIR"), "C:\\T\\");
  EXPECT_EQ(GetScriptVariable("COLOR"), "red");
  EXPECT_EQ(GetScriptVariable("NATIVE_ENGINE"), "TRUE");
  EXPECT_EQ(platform_text, "x64");
  EXPECT_EQ(GetScriptVariable("OVERRIDECACHE"), "");
  EXPECT_FALSE(ScriptVariableExists("NATIVE_LOGGING"));
  EXPECT_EQ(skipped, (std::vector<std::string>{"NATIVE_LOGGING", "OVERRIDECACHE"}));
  EXPECT_EQ(state.persisted, (std::vector<std::string>{"NOTE", "COLOR"}));
}

TEST_F(InstallerStateFile, PartialSaveKeepsTheChoicesAndRefreshesTheVariables) {
  SaveInstallerState(state, components, "Win32", "", "C:\\Cache\\setup.dat", true, true);
  components.ClearComponents();  // a later run's lists do not matter for a partial save
  Set("TARGETDIR", "C:\\Elsewhere\\");
  Set("NOTE", "changed");
  Set("COLOR", "blue");
  state.MarkPersisted("COLOR");
  Set("NATIVE_ENGINE", "TRUE");
  SaveInstallerState(state, components, "x64", "", "C:\\Cache\\setup.dat", false, false);
  const std::string text = ReadHost("C:\\Cache\\setup.dat");
  const std::string expected = std::string(kExpected).substr(0, std::string(kExpected).find("NOTE\r\n")) +
                               "NOTE\r\nchanged\r\nCOLOR\r\nblue\r\n"
                               "VOSK64WOW\r\nx64\r\nOVERRIDECACHE\r\n\r\nNATIVE_ENGINE\r\nTRUE\r\n";
  EXPECT_EQ(text, expected);
}

TEST_F(InstallerStateFile, PartialSaveWithoutAFileWritesNothingAndMissingFilesLoadNothing) {
  SaveInstallerState(state, components, "Win32", "", "C:\\Cache\\none.dat", false, false);
  EXPECT_FALSE(fs::exists(Host("C:\\Cache\\none.dat")));
  InstallerState empty;
  ComponentModel empty_components;
  std::string platform_text = "Win32";
  LoadInstallerState(empty, empty_components, platform_text, "C:\\Cache\\none.dat", false, false);
  EXPECT_TRUE(empty_components.ComponentNames.empty());
  EXPECT_EQ(platform_text, "Win32");
}

TEST_F(InstallerStateFile, AFileThatCannotBeWrittenRaises) {
  fs::create_directories(Host("C:\\Cache\\setup.dat"));  // a folder holds the name
  EXPECT_THROW(SaveInstallerState(state, components, "Win32", "", "C:\\Cache\\setup.dat", true, true), EngineError);
  EXPECT_TRUE(fs::is_directory(Host("C:\\Cache\\setup.dat")));
  EXPECT_EQ(std::distance(fs::directory_iterator(Host("C:\\Cache")), {}), 1);  // no temporary file left
  // A full save makes the missing folders of its path, unless a file stands in the way.
  SaveInstallerState(state, components, "x64", "", "C:\\New\\Folder\\setup.dat", true, true);
  EXPECT_EQ(ReadHost("C:\\New\\Folder\\setup.dat"), kExpected);
  EXPECT_THROW(SaveInstallerState(state, components, "Win32", "", "C:\\New\\Folder\\setup.dat\\x\\setup.dat", true, true),
               EngineError);
}

// A link planted at the state file's name is replaced by the new file, never written through.
TEST_F(InstallerStateFile, ALinkAtTheNameIsReplacedNotFollowed) {
  const fs::path outside = machine.root().parent_path() / (machine.root().filename().string() + "-outside");
  fs::create_directories(outside);
  fs::create_symlink(outside / "planted", Host("C:\\Cache\\setup.dat"));
  SaveInstallerState(state, components, "x64", "", "C:\\Cache\\setup.dat", true, true);
  EXPECT_FALSE(fs::exists(outside / "planted"));
  EXPECT_FALSE(fs::is_symlink(Host("C:\\Cache\\setup.dat")));
  EXPECT_EQ(ReadHost("C:\\Cache\\setup.dat"), kExpected);
  fs::remove_all(outside);
}

}  // namespace
}  // namespace engine
