#include "platform/msi/installer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine/file_system.h"
#include "platform/machine/process.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/shell_link.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/msi_test_support.h"
#include "platform/msi/registration.h"

namespace platform::msi {
namespace {

namespace m = platform::machine;
using testing::buildPackage;
using testing::machineSnapshot;
using testing::placeInMachine;
using testing::snapshotDifference;

constexpr const char* kProduct = "{11111111-2222-3333-4444-555555555555}";

std::string fileText(const std::string& windowsPath) {
  auto host = m::resolveWindowsPath(windowsPath);
  if (!host) return "<no path>";
  std::ifstream in(*host, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string regText(m::HKEY root, const std::string& key, const std::string& name, uint32_t view = m::kKeyWow64_32Key) {
  return readText(root, view, key, name).value_or("<missing>");
}

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path out = m::testTempFolder() / "packages" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    package_ = placeInMachine(buildPackage("basic", out), "C:\\setup\\basic.msi");
  }
  m::TestMachine machine_;
  std::string package_;
};

// A program the package installs runs on the machine as Windows runs any program file it may read; a plain file
// gets no execute bits.
TEST(InstalledProgram, RunsOnTheMachine) {
  m::TestMachine machine;
  const std::string package =
      placeInMachine(buildPackage("program", m::testTempFolder() / "packages" / "program"), "C:\\setup\\program.msi");
  ASSERT_EQ(MsiInstallProduct(package, "ALLUSERS=1"), kErrorSuccess);
  const std::string folder = "C:\\Program Files (x86)\\Program Product\\";
  const auto host = m::resolveWindowsPath(folder + "hello.cmd");
  ASSERT_TRUE(host);
  const auto output = m::testTempFolder() / "hello-output.txt";
  m::LaunchOptions options;
  options.stdoutFile = output;
  auto process = m::Process::start(folder + "hello.cmd", {}, options);
  ASSERT_TRUE(process) << "error " << m::GetLastError();
  process->wait(m::kInfinite);
  EXPECT_EQ(process->exitCode(), 0u);
  std::ifstream in(output);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "installed program ran\n");
  const auto text = std::filesystem::status(*m::resolveWindowsPath(folder + "readme.txt")).permissions();
  EXPECT_EQ(text & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  EXPECT_EQ(MsiConfigureProductEx("{55555555-2222-3333-4444-555555555555}", 0, kInstallStateAbsent, ""), kErrorSuccess);
}

TEST_F(InstallerTest, InstallsRegistersAndRemovesLeavingTheMachineAsItWas) {
  auto before = machineSnapshot();
  ASSERT_EQ(MsiInstallProduct(package_, "ALLUSERS=1 APPNAME=\"Quoted \"\"name\"\"\""), kErrorSuccess);

  EXPECT_EQ(fileText("C:\\Program Files (x86)\\Demo\\bin\\readme.txt"), "read me\r\n");
  EXPECT_EQ(fileText("C:\\Program Files (x86)\\Demo\\bin\\tool.dll"), "tool bytes\n");
  EXPECT_EQ(regText(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo", "Path"), "C:\\Program Files (x86)\\Demo\\");
  EXPECT_EQ(regText(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo", "App"), "Quoted \"name\"");
  EXPECT_EQ(regText(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo\\Counts", "Level"), "7");
  EXPECT_EQ(MsiQueryProductState(kProduct), kInstallStateDefault);

  std::string packed = packGuid(kProduct);
  EXPECT_EQ(regText(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Installer\\Products\\" + packed, "ProductName",
                    kInstallerView), "Demo Product");
  EXPECT_EQ(regText(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Installer\\UpgradeCodes\\" + packGuid("{AAAAAAAA-2222-3333-4444-555555555555}"),
                    packed, kInstallerView), "");
  std::string uninstall = std::string(kUninstallKey) + "\\" + kProduct;
  EXPECT_EQ(regText(m::HKEY_LOCAL_MACHINE, uninstall, "UninstallString"), std::string("MsiExec.exe /X") + kProduct);
  std::string local;
  ASSERT_EQ(MsiGetProductInfo(kProduct, "LocalPackage", &local), kErrorSuccess);
  EXPECT_EQ(local.rfind("C:\\Windows\\Installer\\", 0), 0u) << local;
  EXPECT_NE(m::GetFileAttributes(local), 0xFFFFFFFF);
  std::string component = machineContext().userDataKey + "\\Components\\" + packGuid("{BBBBBBBB-2222-3333-4444-555555555555}");
  EXPECT_EQ(regText(m::HKEY_LOCAL_MACHINE, component, packed, kInstallerView),
            "C:\\Program Files (x86)\\Demo\\bin\\readme.txt");
  std::string version;
  EXPECT_EQ(MsiGetProductInfo(kProduct, "VersionString", &version), kErrorSuccess);
  EXPECT_EQ(version, "1.2.3");

  ASSERT_EQ(MsiConfigureProductEx(kProduct, 0, kInstallStateAbsent, ""), kErrorSuccess);
  EXPECT_EQ(MsiQueryProductState(kProduct), kInstallStateUnknown);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

TEST(InstallerShortcuts, AShortcutRowBecomesALinkFileAndGoesWithTheProduct) {
  m::TestMachine machine;
  std::filesystem::path out = m::testTempFolder() / "packages" / "shortcuts";
  std::string package = placeInMachine(buildPackage("edits", out), "C:\\setup\\edits.msi");
  auto before = machineSnapshot();
  ASSERT_EQ(MsiInstallProduct(package, "ALLUSERS=1"), kErrorSuccess);
  std::string programs;
  m::SHGetFolderPath(m::kCsidlCommonPrograms, &programs);
  std::string error;
  auto link = m::loadShellLink(programs + "\\Edits\\Readme.lnk", &error);
  ASSERT_TRUE(link) << error << " " << programs;
  EXPECT_EQ(link->target, "C:\\Program Files (x86)\\Edits\\readme.txt");
  EXPECT_EQ(link->description, "Read me");
  EXPECT_EQ(link->targetSize, 9u);  // the writer read the installed target
  ASSERT_EQ(MsiConfigureProductEx("{33333333-2222-3333-4444-555555555555}", 0, kInstallStateAbsent, ""), kErrorSuccess);
  EXPECT_EQ(snapshotDifference(before, machineSnapshot()), "");
}

TEST(PackGuid, ReversesEachPartAsTheRegistryKeysDo) {
  EXPECT_EQ(packGuid("{12345678-90AB-CDEF-1234-567890ABCDEF}"), "87654321BA09FEDC2143658709BADCFE");
  EXPECT_EQ(unpackGuid("87654321BA09FEDC2143658709BADCFE"), "{12345678-90AB-CDEF-1234-567890ABCDEF}");
  EXPECT_EQ(packGuid("{12345678-90ab-cdef-1234-567890abcdef}"), "87654321BA09FEDC2143658709BADCFE");
  EXPECT_EQ(packGuid("12345678-90AB-CDEF-1234-567890ABCDEF"), "");
  EXPECT_EQ(packGuid("{12345678-90AB-CDEF-1234-567890ABCDEG}"), "");
}

}  // namespace
}  // namespace platform::msi
