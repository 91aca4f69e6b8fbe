// XML file statements and Game Explorer registration in a real qelstub run.
#include <fstream>
#include <sstream>

#include "platform/machine/assembly_cache.h"
#include "platform/machine/file_version.h"
#include "platform/machine/machine_init.h"
#include "platform/msi/msi_test_support.h"
#include "platform/machine/profile.h"
#include "platform/machine/shell_folders.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr char kXmlScript[] = R"([setup]
title = XML Setup
publisher = Rostvale
version = 1.0
product-code = {4A1B2C3D-5E6F-4071-8293-A4B5C6D7E8F9}

[script]
Get XML File Settings(KEYS, "C:\App\web.config", "configuration\appSettings\add", "key")
Edit XML File("C:\App\settings.xml", "UTF-8", 2, "configuration\appSettings\add", "", """key,once""", 2, TRUE, FALSE, TRUE)
Edit XML File("C:\App\settings.xml", "UTF-8", 2, "configuration\appSettings\add", "", """key,once""", 2, TRUE, FALSE, TRUE)
Edit XML File("C:\App\settings.xml", "UTF-8", 2, "configuration\appSettings\add", "", """key,twice""", 2, FALSE, FALSE, FALSE)
Edit XML File("C:\App\settings.xml", "UTF-8", 2, "configuration\appSettings\add", "", """key,twice""", 2, FALSE, FALSE, FALSE)
Set Variable(KEYS$VOSK$VOSK$TRUE, "$KEYS$")
Save Feature Selections("$EXEDIR$results.dat")
)";

class RegistrationScenario : public SetupScenario {};

TEST_F(RegistrationScenario, XmlFilesAreReadAndEdited) {
  fs::create_directories(Host("C:\\App"));
  std::ofstream(Host("C:\\App\\web.config"))
      << "<configuration><appSettings><add key=\"a1\"/><add key=\"a2\"/></appSettings></configuration>";
  BuildSetup(kXmlScript);
  BuildResources({{"readme.txt", "hello"}});
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(StateVariable(setup_dir_ / "results.dat", "KEYS"), "a2$NEWLINE$a1");
  // A new file with format 2: the declaration, then two blanks a level; the identical add of the second
  // statement adds nothing, the two adds with parameter 8 false add two.
  EXPECT_EQ(Slurp(Host("C:\\App\\settings.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<configuration>\r\n  <appSettings>\r\n"
            "    <add key=\"once\"/>\r\n    <add key=\"twice\"/>\r\n    <add key=\"twice\"/>\r\n  </appSettings>\r\n"
            "</configuration>\r\n");
  // The first statement found no file (no backup); the second backed up what the first wrote.
  EXPECT_TRUE(fs::exists(Host("C:\\App\\settings.xml.backup. 0")));
  EXPECT_FALSE(fs::exists(Host("C:\\App\\settings.xml.backup. 1")));
}

constexpr char kGamesScript[] = R"([setup]
title = Game Setup
publisher = Rostvale
version = 1.0
product-code = {4A1B2C3D-5E6F-4071-8293-A4B5C6D7E8FA}

[script]
Set Variable(ALLUSERS, "true")
Create Games Explorer("C:\Games\range.exe", "C:\Games")
Create Games Explorer("C:\Games\range.exe", "C:\Games")
Set Variable(ALLUSERS, "FALSE")
Create Games Explorer("C:\Games\range.exe", "C:\Games")
)";

TEST_F(RegistrationScenario, GamesExplorerRecordsTheGameByAllUsers) {
  const std::string gdf =
      "<GameDefinitionFile xmlns=\"urn:schemas-microsoft-com:GameDescription.v1\"><GameDefinition "
      "gameID=\"{8B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}\"><Name>Range Trainer</Name></GameDefinition>"
      "</GameDefinitionFile>";
  const auto image = pm::buildElfNoteImage({{3, std::vector<uint8_t>(gdf.begin(), gdf.end())}});
  fs::create_directories(Host("C:\\Games"));
  std::ofstream(Host("C:\\Games\\range.exe"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  BuildSetup(kGamesScript);
  BuildResources({{"readme.txt", "hello"}});
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameUX\\Games\\"
                          "{8B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}";
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, key, "Title", pm::kKeyWow64_64Key), "Range Trainer");
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_CURRENT_USER, key, "ConfigApplicationPath", pm::kKeyWow64_64Key),
            "C:\\Games");
  EXPECT_TRUE(SupportFolders().empty());  // the library went with the support folder
}

constexpr char kDotNetScript[] = R"([setup]
title = Assembly Setup
publisher = Rostvale
version = 1.0
product-code = {4A1B2C3D-5E6F-4071-8293-A4B5C6D7E8FB}

[script]
Register Assembly("Tessaly.Interop, Version=1.0.0.0, Culture=neutral, PublicKeyToken=31bf3856ad364e35|TRUE|TRUE")
Register Assembly("C:\Program Files (x86)\Tessaly\Tessaly.Four.dll|TRUE|TRUE")
Generate Native Images("C:\Program Files (x86)\Tessaly\Tessaly.Four.dll")
Remove Assemblies()
)";

// A .NET 2.0 machine: the display name finds the GAC_MSIL copy (also in GAC_64); a 4.0 assembly fails on every
// tool; the carried 4.0 cache tool cannot run here, the carried 2.0 one removes the package's two assemblies.
TEST_F(RegistrationScenario, DotNetOnAFramework20Machine) {
  pm::Profile profile = pm::currentProfile();
  profile.dotNetVersions = {"2.0"};
  pm::initializeMachine(profile);
  const std::string token = "31bf3856ad364e35";
  auto write = [&](const std::string& path, const std::string& name, const std::string& runtime) {
    pm::AssemblyManifest m;
    m.name = name;
    m.publicKeyToken = token;
    m.runtime = runtime;
    m.classes.push_back({name + ".Bridge", "{0D1C2B3A-4958-6776-8594-A3B2C1D0E0F" + std::to_string(name.size() % 10) + "}",
                         name + ".Bridge"});
    fs::create_directories(Host(path).parent_path());
    const auto bytes = pm::buildAssemblyImage(m);
    std::ofstream(Host(path), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  for (const char* cache : {"GAC_MSIL", "GAC_64"})
    write(std::string("C:\\Windows\\assembly\\") + cache + "\\Tessaly.Interop\\1.0.0.0__" + token + "\\Tessaly.Interop.dll",
          "Tessaly.Interop", "v2.0.50727");
  write("C:\\Windows\\assembly\\GAC_MSIL\\Tessaly.Bridge\\1.0.0.0__" + token + "\\Tessaly.Bridge.dll", "Tessaly.Bridge",
        "v2.0.50727");
  write("C:\\Program Files (x86)\\Tessaly\\Tessaly.Four.dll", "Tessaly.Four", "v4.0.30319");
  BuildSetup(kDotNetScript);
  BuildResources({{"readme.txt", "hello"}});
  const fs::path built = platform::msi::testing::buildPackage("basic", setup_dir_ / "built");
  fs::copy_file(built, setup_dir_ / "setup.msi", fs::copy_options::overwrite_existing);
  platform::msi::testing::addAssemblyTables(std::string(kSetupFolder) + "\\setup.msi",
                                            {{"Tessaly.Interop", "1.0.0.0"}, {"Tessaly.Bridge", "1.0.0.0"}});
  const RunResult result = Run({"/s"});
  ASSERT_EQ(result.exit_code, 0) << result.stderr_text;
  const std::string server = "CLSID\\{0D1C2B3A-4958-6776-8594-A3B2C1D0E0F5}\\InprocServer32";  // "Tessaly.Interop"
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_CLASSES_ROOT, server, "CodeBase", pm::kKeyWow64_32Key),
            "file:///C:/Windows/assembly/GAC_MSIL/Tessaly.Interop/1.0.0.0__" + token + "/Tessaly.Interop.dll");
  const std::string four = "CLSID\\{0D1C2B3A-4958-6776-8594-A3B2C1D0E0F2}";  // "Tessaly.Four"
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_CLASSES_ROOT, four + "\\InprocServer32", "", pm::kKeyWow64_32Key), std::nullopt);
  EXPECT_FALSE(fs::exists(Host("C:\\Program Files (x86)\\Tessaly\\Tessaly.Four.tlb")));
  EXPECT_FALSE(fs::exists(Host("C:\\Windows\\assembly\\NativeImages_v2.0.50727_32")));
  // Both listed assemblies left the cache, from every cache folder.
  EXPECT_TRUE(pm::listAssemblyCache().empty());
  EXPECT_TRUE(SupportFolders().empty());
}

}  // namespace
}  // namespace scenarios
