#include "engine/statements/dotnet_statements.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/assembly_cache.h"
#include "platform/machine/file_system.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/database_api.h"
#include "platform/msi/msi_test_support.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace msi = platform::msi;

constexpr const char* kClsid = "{0D1C2B3A-4958-6776-8594-A3B2C1D0E0F1}";
constexpr const char* kToken = "31bf3856ad364e35";

pm::Profile withFrameworks(std::vector<std::string> versions) {
  pm::Profile p;
  p.dotNetVersions = std::move(versions);
  return p;
}

// An assembly file of ours; also copied into the given cache folders.
std::string MakeAssembly(const std::string& name, const std::string& runtime, const std::string& version = "1.0.0.0",
                         std::vector<std::string> caches = {}) {
  pm::AssemblyManifest m;
  m.name = name;
  m.version = version;
  m.publicKeyToken = kToken;
  m.runtime = runtime;
  m.classes.push_back({name + ".Bridge", kClsid, name + ".Bridge"});
  m.installerActions.push_back({"HKLM\\SOFTWARE\\Rostvale\\" + name, "Installed", "yes"});
  const auto bytes = buildAssemblyImage(m);
  auto write = [&](const std::string& path) {
    pm::SHCreateDirectoryEx(path.substr(0, path.rfind('\\')));
    std::ofstream(*pm::resolveWindowsPath(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  const std::string path = "C:\\Program Files (x86)\\Tessaly\\" + name + ".dll";
  write(path);
  for (const auto& cache : caches)
    write("C:\\Windows\\assembly\\" + cache + "\\" + name + "\\" + version + "__" + kToken + "\\" + name + ".dll");
  return path;
}

bool Exists(const std::string& path) { return pm::GetFileAttributes(path) != pm::kInvalidFileAttributes; }

std::optional<std::string> ClassValue(const std::string& name) {
  return pm::readRegistryText(pm::HKEY_CLASSES_ROOT, std::string("CLSID\\") + kClsid + "\\InprocServer32", name,
                              pm::kKeyWow64_32Key);
}

// The cache tools of the frameworks stand for the ones the program carries.
class FrameworkCacheTools : public NoRegistrationServices {
 public:
  std::string ExtractGacUtil40(const std::string&) override {
    return "C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\gacutil.exe";
  }
  std::string ExtractGacUtil20(const std::string&) override {
    return "C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\gacutil.exe";
  }
};

class DotNetStatements : public ::testing::Test {
 protected:
  void Start(const pm::Profile& profile) {
    machine_ = std::make_unique<pm::TestMachine>(profile);
    ClearScriptVariables();
    context_ = std::make_unique<EngineContext>();
    context_->SetRegistration(std::make_unique<FrameworkCacheTools>());
    RegisterDotNetStatements(registry_);
  }
  void Exec(const std::string& command, std::vector<std::string> parameters) {
    testing::RunStatement(*context_, registry_, command, std::move(parameters));
  }

  std::unique_ptr<pm::TestMachine> machine_;
  std::unique_ptr<EngineContext> context_;
  StatementRegistry registry_;
};

TEST_F(DotNetStatements, NativeImagesFallBackToTheInstalledFramework) {
  Start(withFrameworks({"2.0"}));  // no 4.0 tool: it cannot start, the 2.0 one runs
  const std::string a = MakeAssembly("Tessaly.Interop", "v2.0.50727");
  const std::string image = std::string("C:\\Windows\\assembly\\NativeImages_v2.0.50727_32\\Tessaly.Interop\\1.0.0.0__") +
                            kToken + "\\Tessaly.Interop.ni.dll";
  Exec("Generate Native Images", {a});  // no flag: install
  EXPECT_TRUE(Exists(image));
  Exec("Generate Native Images", {a + "|FALSE"});
  EXPECT_FALSE(Exists(image));
  Exec("Run .NET Installer Class", {a, "TRUE"});
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Tessaly.Interop", "Installed",
                                 pm::kKeyWow64_32Key),
            "yes");
  Exec("Run .NET Installer Class", {a, "FALSE"});
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Tessaly.Interop", "Installed",
                                 pm::kKeyWow64_32Key),
            std::nullopt);
}

TEST_F(DotNetStatements, RegisterAssemblyByDisplayNameUsesTheMsilCopy) {
  Start(withFrameworks({"2.0"}));
  MakeAssembly("Tessaly.Interop", "v2.0.50727", "1.0.0.0", {"GAC_64", "GAC_MSIL"});
  const std::string display = std::string("Tessaly.Interop, Version=1.0.0.0, Culture=neutral, PublicKeyToken=") + kToken;
  Exec("Register Assembly", {display + "|TRUE|TRUE"});
  EXPECT_EQ(ClassValue("CodeBase"), std::string("file:///C:/Windows/assembly/GAC_MSIL/Tessaly.Interop/1.0.0.0__") +
                                        kToken + "/Tessaly.Interop.dll");
  Exec("Register Assembly", {display + "|FALSE"});
  EXPECT_EQ(ClassValue("Class"), std::nullopt);
  // Only in the 64-bit cache: that copy; without the code-base flag no CodeBase.
  pm::DeleteFile(std::string("C:\\Windows\\assembly\\GAC_MSIL\\Tessaly.Interop\\1.0.0.0__") + kToken +
                 "\\Tessaly.Interop.dll");
  Exec("Register Assembly", {display});
  EXPECT_EQ(ClassValue("Class"), "Tessaly.Interop.Bridge");
  EXPECT_EQ(ClassValue("CodeBase"), std::nullopt);
}

TEST_F(DotNetStatements, AnAssemblyTooNewForEveryToolLeavesNothing) {
  Start(withFrameworks({"2.0"}));
  const std::string a = MakeAssembly("Tessaly.Four", "v4.0.30319");
  Exec("Register Assembly", {a + "|TRUE|TRUE"});
  Exec("Generate Native Images", {a});
  Exec("Run .NET Installer Class", {a, "TRUE"});
  EXPECT_EQ(ClassValue("Class"), std::nullopt);
  EXPECT_FALSE(Exists("C:\\Windows\\assembly\\NativeImages_v2.0.50727_32"));
  EXPECT_FALSE(Exists("C:\\Program Files (x86)\\Tessaly\\Tessaly.Four.tlb"));
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Tessaly.Four", "Installed",
                                 pm::kKeyWow64_32Key),
            std::nullopt);
}

// A wixl package with the assembly tables added.
std::string PackageWithAssemblies(const std::vector<std::pair<std::string, std::string>>& assemblies) {
  const auto out = pm::testTempFolder() / "packages" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string path = msi::testing::placeInMachine(msi::testing::buildPackage("basic", out), "C:\\setup\\basic.msi");
  msi::testing::addAssemblyTables(path, assemblies);
  return path;
}

TEST_F(DotNetStatements, RemoveAssembliesRemovesWhatThePackageLists) {
  Start(withFrameworks({"2.0"}));  // the 4.0 tool cannot start: the 2.0 one removes them
  for (const char* name : {"Tessaly.Interop", "Tessaly.Bridge", "Other"})
    ASSERT_EQ(pm::addToAssemblyCache(MakeAssembly(name, "v2.0.50727")), 0u);
  context_->MsiPath = PackageWithAssemblies({{"Tessaly.Interop", "1.0.0.0"}, {"Tessaly.Bridge", "1.0.0.0"}});
  Exec("Remove Assemblies", {});
  const auto left = pm::listAssemblyCache();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].manifest.name, "Other");
  // Nothing left to remove: the tool's last removal fails.
  EXPECT_NE(RemovePackageAssemblies(context_->MsiPath, "C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\gacutil.exe"), 0);
}

TEST_F(DotNetStatements, RemoveAssembliesWithoutAssembliesRunsNoTool) {
  Start(withFrameworks({"2.0"}));
  const auto out = pm::testTempFolder() / "packages" / "plain";
  const std::string plain = msi::testing::placeInMachine(msi::testing::buildPackage("basic", out), "C:\\setup\\p.msi");
  // A tool that cannot start would give -1: 0 says none ran.
  EXPECT_EQ(RemovePackageAssemblies(plain, "C:\\nowhere\\gacutil.exe"), 0);
  EXPECT_EQ(RemovePackageAssemblies("C:\\setup\\missing.msi", "C:\\nowhere\\gacutil.exe"), 0);
  const std::string listed = PackageWithAssemblies({{"Tessaly.Interop", "1.0.0.0"}});
  EXPECT_EQ(RemovePackageAssemblies(listed, "C:\\nowhere\\gacutil.exe"), -1);
}

}  // namespace
}  // namespace engine
