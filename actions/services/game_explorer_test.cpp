#include "actions/services/game_explorer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "actions/services/cache_tools.h"
#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/process.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace actions {
namespace {

namespace machine = platform::machine;

constexpr const char* kGameKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameUX\\Games\\"
                                 "{8B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}";

std::string slurp(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GameExplorer : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameUXHelper();
    SetGameUXImage(slurp(std::string(QEL_BIN_DIR) + "/libgameux.so"));
    support_ = machine::CreatePrivateFolder("C:\\Windows\\Temp", "qel");
    ASSERT_FALSE(support_.empty());
    const std::string gdf =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><GameDefinitionFile "
        "xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\"><GameDefinition "
        "gameID=\"{8B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}\"><Name>Range Trainer</Name><Publisher>Rostvale</Publisher>"
        "<Version><VersionNumber versionNumber=\"2.1.0.0\"/></Version></GameDefinition></GameDefinitionFile>";
    const auto image = machine::buildElfNoteImage({{3, std::vector<uint8_t>(gdf.begin(), gdf.end())}});
    machine::SHCreateDirectoryEx("C:\\Games\\Range");
    std::ofstream(*machine::resolveWindowsPath(binary_), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  void TearDown() override { ResetGameUXHelper(); }

  std::optional<std::string> value(machine::HKEY root, const char* name) {
    return machine::readRegistryText(root, kGameKey, name, machine::kKeyWow64_64Key);
  }

  machine::TestMachine machine_;
  std::string support_;
  const std::string binary_ = "C:\\Games\\Range\\range.exe";
};

TEST_F(GameExplorer, RecordsTheGameByScopeAndRemovesIt) {
  EXPECT_TRUE(ExtractGameUXHelper(support_));
  EXPECT_FALSE(ExtractGameUXHelper(support_));  // once per run
  EXPECT_EQ(GameExplorerInstall(binary_, "C:\\Games\\Range", 3), 0);
  EXPECT_EQ(value(machine::HKEY_LOCAL_MACHINE, "Title"), "Range Trainer");
  EXPECT_EQ(value(machine::HKEY_LOCAL_MACHINE, "Version"), "2.1.0.0");
  EXPECT_EQ(value(machine::HKEY_LOCAL_MACHINE, "ConfigApplicationPath"), "C:\\Games\\Range");
  EXPECT_EQ(value(machine::HKEY_CURRENT_USER, "Title"), std::nullopt);
  EXPECT_EQ(GameExplorerInstall(binary_, "C:\\Games\\Range", 2), 0);
  EXPECT_EQ(value(machine::HKEY_CURRENT_USER, "GDFBinaryPath"), binary_);

  EXPECT_EQ(GameExplorerUninstall(binary_), 0);
  EXPECT_EQ(value(machine::HKEY_LOCAL_MACHINE, "Title"), std::nullopt);
  EXPECT_EQ(value(machine::HKEY_CURRENT_USER, "Title"), std::nullopt);
  EXPECT_EQ(GameExplorerUninstall(binary_), int32_t(0x80070490));
  EXPECT_EQ(GameExplorerInstall("C:\\Games\\none.exe", "C:\\Games", 3), int32_t(0x80070002));
  EXPECT_EQ(GameExplorerInstall(binary_, "C:\\Games", 1), int32_t(0x80070057));
}

TEST_F(GameExplorer, WithoutTheLibraryEveryCallIsUnavailable) {
  EXPECT_EQ(GameExplorerInstall(binary_, "C:\\Games\\Range", 3), kGameUxUnavailable);  // nothing written yet
  // A support folder that others can write is refused; the path stays set, so later calls fail too.
  machine::SHCreateDirectoryEx("C:\\Windows\\Temp\\open");
  ::chmod(machine::resolveWindowsPath("C:\\Windows\\Temp\\open")->c_str(), 0777);
  EXPECT_FALSE(ExtractGameUXHelper("C:\\Windows\\Temp\\open"));
  EXPECT_FALSE(ExtractGameUXHelper(support_));
  EXPECT_EQ(GameExplorerInstall(binary_, "C:\\Games\\Range", 3), kGameUxUnavailable);
  EXPECT_EQ(value(machine::HKEY_LOCAL_MACHINE, "Title"), std::nullopt);
}

TEST_F(GameExplorer, CacheToolsRunFromTheSupportFolder) {
  SetCacheToolImage(slurp(std::string(QEL_BIN_DIR) + "/netfx"));
  const std::string tool40 = ExtractGacUtil40(support_), tool20 = ExtractGacUtil20(support_);
  EXPECT_EQ(tool40, support_ + "mgacy.exe");  // the private folder's name ends in a backslash
  for (const std::string& tool : {tool40, tool20}) {
    auto p = machine::Process::start(tool, {"/l"});
    ASSERT_TRUE(p) << tool;
    p->wait(machine::kInfinite);
    EXPECT_EQ(p->exitCode(), 0u) << tool;
  }
  EXPECT_THROW(ExtractGacUtil40("C:\\Windows\\Temp\\missing"), std::runtime_error);
}

}  // namespace
}  // namespace actions
