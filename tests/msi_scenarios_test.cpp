// qelstub in installer mode: "Apply Changes" runs a real package through the Windows Installer stand-in.
#include "tests/scenario_support.h"

#include "platform/msi/installer.h"
#include "platform/msi/msi_test_support.h"
#include "platform/msi/registration.h"

namespace scenarios {
namespace {

namespace msi = platform::msi;

constexpr const char* kProduct = "{44444444-2222-3333-4444-555555555555}";

class InstallerMode : public SetupScenario {
 protected:
  void BuildPackageSetup(const std::string& applyParameters) {
    BuildSetup(std::string("[setup]\ntitle = Script Product\nproduct-code = ") + kProduct +
               "\nrevision-code = {44444444-CCCC-3333-4444-555555555555}\n[script]\n"
               "Set Variable(ALLUSERS, TRUE)\n"
               "Set Variable(APPVALUE, \"it's $TARGETDIR$\")\n"
               "Write Registry(HKEY_LOCAL_MACHINE, SOFTWARE\\Script Product, Queued, $APPVALUE$, REG_SZ, x, y) @header=1A2B3C4D\n"
               "Apply Changes(Progress, RESULT, " + applyParameters + ")\n"
               "Set Variable(OUTCOME$VOSK$VOSK$TRUE, \"$RESULT$|$LASTERROR$\")\n"
               "Save Feature Selections(\"C:\\outcome.dat\")\n");
    BuildResources({{"readme.txt", "hello"}});
    fs::path built = msi::testing::buildPackage("script", setup_dir_ / "built");
    fs::copy_file(built, setup_dir_ / "setup.msi", fs::copy_options::overwrite_existing);
  }
};

TEST_F(InstallerMode, ApplyChangesInstallsThePackageWithTheQueuedValues) {
  auto before = msi::testing::machineSnapshot();
  BuildPackageSetup("TRUE, FALSE");
  const RunResult result = Run({"/s"});
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "COMPLETE|");
  EXPECT_EQ(msi::MsiQueryProductState(kProduct), msi::kInstallStateDefault);
  EXPECT_EQ(msi::readText(pm::HKEY_LOCAL_MACHINE, pm::kKeyWow64_32Key, "SOFTWARE\\Script Product", "Reached").value_or(""),
            "TRUE");
  EXPECT_EQ(msi::readText(pm::HKEY_LOCAL_MACHINE, pm::kKeyWow64_32Key, "SOFTWARE\\Script Product", "Queued").value_or(""),
            "it$QUOTE$s C:\\Program Files (x86)\\Script Product\\");
  std::ifstream file(Host("C:\\Program Files (x86)\\Script Product\\readme.txt"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "read me\r\n");
  // Again: the installed product is reinstalled.
  EXPECT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "COMPLETE|");

  // The removal takes everything of the product away again.
  BuildPackageSetup("FALSE, TRUE");
  EXPECT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(StateVariable(Host("C:\\outcome.dat"), "OUTCOME"), "COMPLETE|");
  EXPECT_EQ(msi::MsiQueryProductState(kProduct), msi::kInstallStateUnknown);
  auto after = msi::testing::machineSnapshot();
  std::string difference;
  for (const std::string& line : {msi::testing::snapshotDifference(before, after)}) difference = line;
  // What the setup program itself leaves (its folder, its outcome file, the engine's own entries) is not the
  // installer's: only the installer's traces are looked for.
  for (const char* trace : {"Script Product", "Installer\\Products", "UserData", "Config.Msi", "Installer\\Folders",
                            "C/Windows/Installer/", "UpgradeCodes", "44444444"})
    EXPECT_EQ(difference.find(trace), std::string::npos) << trace << "\n" << difference;
}

}  // namespace
}  // namespace scenarios
