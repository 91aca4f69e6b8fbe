// The install road with the real qelstub and the real Windows Installer stand-in: a setup beside a wixl-built
// package (tests/demo/product) installs it silently, a second run is a maintenance run, the Uninstall entry's
// command removes it (the cache it runs from moves to ~0), and after the restart the machine is as it was before.
// Also with the real programs: an advertisement and the installation after it, a removal that keeps the data, a
// silent maintenance run without its sources, and "Apply Patch" under the native engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/machine/file_version.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

constexpr char kProduct[] = "{0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F50}";
constexpr char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo Product";

// Headers 10, 11, 12 are the ones the package's components wait for. ADVERTISE=TRUE advertises instead of
// installing.
constexpr char kSource[] = R"([setup]
title = Demo Product
publisher = Rostvale
version = 1.0
product-code = {0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F50}
revision-code = {0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F5F}

[script]
Set Variable(MENUFOLDER, "C:\ProgramData\Microsoft\Windows\Start Menu\Programs\$STARTMENU$")
Is MSI Setup Installed({0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F50}, BEFORE)
Install Files(*.txt, "", "$TARGETDIR$", FALSE, FALSE, FALSE, FALSE, "", FALSE, FALSE, FALSE, FALSE) @header=10
Write Registry(0, 2, SOFTWARE\Rostvale\Demo, Folder, "$TARGETDIR$", TRUE, FALSE) @header=11
Create Shortcut("$TARGETDIR$readme.txt", Read Me, "$MENUFOLDER$", "Notes", "", "$TARGETDIR$", "", "", "") @header=12
If(REMOVE, 0, TRUE, FALSE)
  Apply Changes(progress, RESULT, FALSE, TRUE)
Else
  If(ADVERTISE, 0, TRUE, FALSE)
    Apply Changes(progress, RESULT, FALSE, FALSE)
  Else
    Apply Changes(progress, RESULT, TRUE, FALSE)
  End
End
Set Variable(OUTCOME$VOSK$VOSK$TRUE, "$RESULT$ $MAINTENANCE$ $BEFORE$ $LASTERROR$")
Save Feature Selections("C:\Setup\results.dat")
)";

class InstallRoad : public SetupScenario {
 protected:
  void SetUp() override {
    SetupScenario::SetUp();
    BuildSetup(kSource);
    BuildResources({{"readme.txt", "support"}});
    const std::string package = (setup_dir_ / "setup.msi").string();
    const std::string command = std::string(QEL_SOURCE_DIR) + "/tests/demo/product/build-package '" + package + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::copy_file(std::string(QEL_BIN_DIR) + "/qel.lib", setup_dir_ / "qel.lib");
    // The product's marker beside the setup: its data folder holds the setup's sources.
    fs::create_directories(setup_dir_ / "data");
    std::ofstream(setup_dir_ / "data" / kProduct);
  }

  // Files (with sizes) and registry values of the machine, leaving out the setup media, temporary folders and
  // what every start of the engine leaves (the program's compatibility mark, the per-user work folder).
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> lines;
    const fs::path drives = machine_.root() / "drives";
    for (auto it = fs::recursive_directory_iterator(drives); it != fs::recursive_directory_iterator(); ++it) {
      const std::string path = fs::relative(it->path(), drives).string();
      if (path == "C/Setup" || it->path().filename() == "Temp" || it->path().filename() == "Crossmere") {
        it.disable_recursion_pending();
        continue;
      }
      lines[path] = it->is_regular_file() ? std::to_string(it->file_size()) : "folder";
    }
    for (pm::HKEY root : {pm::HKEY_LOCAL_MACHINE, pm::HKEY_USERS}) Walk(root, "", lines);
    return lines;
  }
  void Walk(pm::HKEY root, const std::string& key, std::map<std::string, std::string>& lines) {
    if (key == "SOFTWARE\\Classes\\Applications" || key.ends_with("\\Classes\\Applications")) return;
    pm::HKEY handle = 0;
    if (pm::RegOpenKeyEx(root, key, 0, 0x20019, &handle) != 0) return;
    std::string name;
    pm::RegType type{};
    std::vector<std::uint8_t> data;
    for (std::uint32_t i = 0; pm::RegEnumValue(handle, i, &name, &type, &data) == 0; ++i)
      lines[pm::rootName(root) + "\\" + key + " : " + name] = std::string(data.begin(), data.end());
    std::vector<std::string> subkeys;
    for (std::uint32_t i = 0; pm::RegEnumKeyEx(handle, i, &name) == 0; ++i) subkeys.push_back(name);
    pm::RegCloseKey(handle);
    lines[pm::rootName(root) + "\\" + key] = "key";
    for (const auto& sub : subkeys) Walk(root, key.empty() ? sub : key + "\\" + sub, lines);
  }
  static std::string Difference(const std::map<std::string, std::string>& a,
                                const std::map<std::string, std::string>& b) {
    std::string text;
    for (const auto& [k, v] : a)
      if (!b.count(k)) text += "- " + k + "\n";
      else if (b.at(k) != v) text += "~ " + k + "\n";
    for (const auto& [k, v] : b)
      if (!a.count(k)) text += "+ " + k + "\n";
    return text;
  }
  std::string Outcome() { return StateVariable(setup_dir_ / "results.dat", "OUTCOME"); }
  std::string CacheFolder() {
    return Text(pm::HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\") + kProduct, "");
  }
  // The Uninstall entry's command run with /s and extra presets; its exit code.
  std::uint32_t Uninstall(const std::vector<std::string>& presets) {
    const std::string command = Text(pm::HKEY_LOCAL_MACHINE, kEntry, "UninstallString");
    const std::string program = command.substr(1, command.find('"', 1) - 1);
    std::vector<std::string> arguments{"/s", "REMOVE=TRUE", "MODIFY=FALSE"};
    arguments.insert(arguments.end(), presets.begin(), presets.end());
    auto removal = pm::Process::start(program, arguments, pm::LaunchOptions{});
    if (!removal) return 9999;
    removal->wait(pm::kInfinite);
    return removal->exitCode();
  }
  static bool KeyExists(pm::HKEY root, const std::string& key) {
    pm::HKEY handle = 0;
    if (pm::RegOpenKeyEx(root, key, 0, 0x20019, &handle) != 0) return false;
    pm::RegCloseKey(handle);
    return true;
  }
  static std::string Text(pm::HKEY root, const std::string& key, const std::string& name) {
    return pm::readRegistryText(root, key, name).value_or("<missing>");
  }
};

TEST_F(InstallRoad, InstallMaintainAndRemoveLeaveTheMachineAsBefore) {
  const auto before = Snapshot();
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE FALSE FALSE ");
  const std::string target = pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, kEntry, "InstallLocation").value_or("");
  ASSERT_FALSE(target.empty());
  EXPECT_TRUE(fs::exists(Host(target + "readme.txt")));
  EXPECT_TRUE(fs::exists(Host(target + "notes.txt")));
  EXPECT_EQ(Text(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Demo", "Folder"), target);
  const std::string cache = Text(pm::HKEY_LOCAL_MACHINE,
                                 std::string("SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\") + kProduct, "");
  for (const char* file : {"setup.exe", "setup.msi", "setup.res", "qel.lib", "setup.dat", "setup.par", "setup.lnk",
                           "instance.dat"})
    EXPECT_TRUE(fs::exists(Host(cache + file))) << cache << file;

  // The same setup again: a maintenance run of the installed product.
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE TRUE TRUE ");

  // The Uninstall entry's command: the cached engine with its presets.
  const std::string command = Text(pm::HKEY_LOCAL_MACHINE, kEntry, "UninstallString");
  ASSERT_EQ(command.front(), '"');
  const std::string program = command.substr(1, command.find('"', 1) - 1);
  EXPECT_EQ(command.substr(program.size() + 2), " REMOVE=TRUE MODIFY=FALSE");
  pm::LaunchOptions options;
  auto removal = pm::Process::start(program, {"/s", "REMOVE=TRUE", "MODIFY=FALSE"}, options);
  ASSERT_TRUE(removal);
  removal->wait(pm::kInfinite);
  EXPECT_EQ(removal->exitCode(), 0u);
  EXPECT_FALSE(fs::exists(Host(target + "readme.txt")));
  EXPECT_FALSE(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, kEntry, "DisplayName").has_value());
  // The removal ran from the cache: its running program could not go, so the cache moved aside until the restart.
  EXPECT_FALSE(fs::exists(Host(cache)));
  EXPECT_TRUE(fs::exists(Host("C:\\ProgramData\\~0\\setup.exe")));
  EXPECT_GE(pm::applyPendingFileRenames(), 2);
  EXPECT_EQ(Difference(before, Snapshot()), "");
}

// An advertisement registers the product and marks its cache with "__ad"; the installation that follows
// installs it and takes the mark away.
TEST_F(InstallRoad, AdvertisingMarksTheCacheUntilTheInstallation) {
  ASSERT_EQ(Run({"/s", "ADVERTISE=TRUE"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE FALSE FALSE ");
  const std::string cache = CacheFolder();
  ASSERT_NE(cache, "<missing>");
  EXPECT_TRUE(fs::is_directory(Host(cache + "__ad")));
  const std::string target = Text(pm::HKEY_LOCAL_MACHINE, kEntry, "InstallLocation");
  ASSERT_NE(target, "<missing>");
  EXPECT_FALSE(fs::exists(Host(target + "readme.txt")));  // advertised, not installed
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(Outcome().substr(0, 9), "COMPLETE ") << Outcome();
  EXPECT_FALSE(fs::exists(Host(cache + "__ad")));
  EXPECT_TRUE(fs::exists(Host(cache + "setup.exe")));
  EXPECT_TRUE(fs::exists(Host(target + "readme.txt")));
}

// A removal with SAVEDATA keeps the cache folder but deletes the product's keys under both roots.
TEST_F(InstallRoad, RemovalWithSaveDataKeepsTheCacheButNotTheKeys) {
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  const std::string cache = CacheFolder();
  ASSERT_NE(cache, "<missing>");
  EXPECT_EQ(Uninstall({"SAVEDATA=TRUE"}), 0u);
  EXPECT_TRUE(fs::exists(Host(cache + "setup.msi")));
  const std::string ident = std::string("SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\") + kProduct;
  for (pm::HKEY root : {pm::HKEY_LOCAL_MACHINE, pm::HKEY_CURRENT_USER}) {
    EXPECT_FALSE(KeyExists(root, kEntry)) << pm::rootName(root);
    EXPECT_FALSE(KeyExists(root, ident)) << pm::rootName(root);
  }
}

// A silent maintenance run whose sources are gone asks nothing: CANCEL, with the message in LASTERROR, and the
// installed product stays.
TEST_F(InstallRoad, SilentMaintenanceWithoutSourcesCancels) {
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  const std::string target = Text(pm::HKEY_LOCAL_MACHINE, kEntry, "InstallLocation");
  fs::remove(setup_dir_ / "data" / kProduct);
  ASSERT_EQ(Run({"/s"}).exit_code, 1602);
  EXPECT_EQ(Outcome(), "CANCEL TRUE TRUE Original setup sources required to complete operation, sources not found");
  EXPECT_TRUE(fs::exists(Host(target + "readme.txt")));
  EXPECT_EQ(Text(pm::HKEY_LOCAL_MACHINE, kEntry, "InstallLocation"), target);
}

// A patch beside the setup: the installed product's file and a new value come from it, the setup folder becomes a
// source of the product, and a repair afterwards still finds its sources.
TEST_F(InstallRoad, APatchBesideTheSetupIsAppliedAndARepairFindsItsSources) {
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  ASSERT_EQ(Outcome(), "COMPLETE FALSE FALSE ");
  const std::string target = Text(pm::HKEY_LOCAL_MACHINE, kEntry, "InstallLocation");
  // The patching setup: the same script with "Apply Patch" in place of "Apply Changes".
  std::string patching = kSource;
  const std::string apply = "If(REMOVE, 0, TRUE, FALSE)";
  patching.replace(patching.find(apply), patching.find("Set Variable(OUTCOME") - patching.find(apply),
                   "Apply Patch(RESULT)\n");
  BuildSetup(patching);
  const std::string command =
      std::string(QEL_SOURCE_DIR) + "/tests/demo/product/build-patch '" + (setup_dir_ / "setup.msp").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto read = [&](const std::string& path) {
    std::ifstream in(Host(path));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };

  const RunResult patched = Run({"/s"});
  EXPECT_EQ(patched.exit_code, 0) << patched.stderr_text;
  EXPECT_EQ(Outcome(), "COMPLETE TRUE TRUE ");
  EXPECT_EQ(read(target + "readme.txt"), "Demo Product\nRead me first: patched to 1.0.1.\n");
  EXPECT_TRUE(fs::exists(Host(target + "notes.txt")));  // the product's file the patch does not hold stays
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Demo", "Patched", pm::kKeyWow64_32Key),
            "1.0.1");
  // The setup folder (the data folder for a patch) is one of the product's registered sources.
  const std::string net = "SOFTWARE\\Classes\\Installer\\Products\\C7A5E3D0F2B1D6C4E8A9B0C1D2E3F405\\SourceList\\Net";
  bool registered = false;
  for (const char* n : {"1", "2", "3"})
    registered |= pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, net, n, pm::kKeyWow64_64Key) == "C:\\Setup\\data\\";
  EXPECT_TRUE(registered);

  BuildSetup(kSource);
  const RunResult repair = Run({"/s"});
  EXPECT_EQ(repair.exit_code, 0) << repair.stderr_text;
  EXPECT_EQ(Outcome(), "COMPLETE TRUE TRUE ");
  // (The stand-in registers no patches, so a repair from the setup's own package does not apply this one again.)
  EXPECT_TRUE(fs::exists(Host(target + "readme.txt")));
}

// The native engine applies no patches: "Apply Patch" answers ERROR at once and nothing is installed.
TEST_F(InstallRoad, ApplyPatchUnderTheNativeEngineIsAnError) {
  std::string patching = kSource;
  const std::string apply = "If(REMOVE, 0, TRUE, FALSE)";
  patching.replace(patching.find(apply), patching.find("Set Variable(OUTCOME") - patching.find(apply),
                   "Set Variable(NATIVE_ENGINE, TRUE)\nApply Patch(RESULT)\n");
  BuildSetup(patching);
  ASSERT_EQ(Run({"/s"}).exit_code, 1603);
  EXPECT_EQ(Outcome(), "ERROR FALSE FALSE ");
  EXPECT_FALSE(KeyExists(pm::HKEY_LOCAL_MACHINE, kEntry));
}

// Two revisions of one product (the demo's product code and title): the package of each is built here with
// wixl, its package code the setup's revision code. Revision 1 ships tool.dll (version 1.0) and settings.ini
// and writes Level = 1; revision 2 ships tool.dll 2.0, the same settings.ini, a new extra.txt in a new
// component, and Level = 2.
constexpr char kRevisionOne[] = "{0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F61}";
constexpr char kRevisionTwo[] = "{0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F62}";

constexpr char kRevisionSource[] = R"([setup]
title = Demo Product
publisher = Rostvale
version = @VERSION@
product-code = {0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F50}
revision-code = @REVISION@

[script]
If(REMOVE, 0, TRUE, FALSE)
  Apply Changes(progress, RESULT, FALSE, TRUE)
Else
  Apply Changes(progress, RESULT, TRUE, FALSE)
End
Set Variable(OUTCOME$VOSK$VOSK$TRUE, "$RESULT$ $MAINTENANCE$ $NEEDSUPGRADE$ $LASTERROR$")
Save Feature Selections("C:\Setup\results.dat")
)";

constexpr char kRevisionPackage[] = R"wxs(<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F50}" Name="Demo Product" Language="1033"
           Version="$(var.Version)" Manufacturer="Rostvale" UpgradeCode="{0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F51}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="data.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="APPDIR" Name="Upgrade Demo">
          <Component Id="Files" Guid="{0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F63}">
            <File Id="tool.dll" Source="tool.dll" KeyPath="yes"/>
            <File Id="settings.ini" Source="settings.ini"/>
          </Component>
          <Component Id="Settings" Guid="{0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F64}">
            <RegistryValue Root="HKLM" Key="SOFTWARE\Rostvale\Upgrade" Name="Level" Type="string"
                           Value="$(var.Level)" KeyPath="yes"/>
          </Component>
          <?if $(var.Level) = 2 ?>
          <Component Id="Extra" Guid="{0D3E5A7C-1B2F-4C6D-8E9A-0B1C2D3E4F65}">
            <File Id="extra.txt" Source="extra.txt" KeyPath="yes"/>
          </Component>
          <?endif?>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1">
      <ComponentRef Id="Files"/>
      <ComponentRef Id="Settings"/>
      <?if $(var.Level) = 2 ?>
      <ComponentRef Id="Extra"/>
      <?endif?>
    </Feature>
  </Product>
</Wix>
)wxs";

std::string VersionedImage(std::uint16_t major) {
  pm::VersionResourceSpec spec;
  spec.major = major;
  const std::vector<std::uint8_t> image = pm::buildVersionPeImage(spec);
  return std::string(image.begin(), image.end());
}

class UpgradeRoad : public InstallRoad {
 protected:
  // setup.exe and setup.msi of revision 1 or 2.
  void BuildRevision(int level) {
    const std::string revision = level == 1 ? kRevisionOne : kRevisionTwo;
    std::string source = kRevisionSource;
    source.replace(source.find("@VERSION@"), 9, level == 1 ? "1.0" : "2.0");
    source.replace(source.find("@REVISION@"), 10, revision);
    BuildSetup(source);
    const fs::path work = setup_dir_ / ("revision" + std::to_string(level));
    fs::create_directories(work);
    std::ofstream(work / "product.wxs") << kRevisionPackage;
    std::ofstream(work / "tool.dll", std::ios::binary) << VersionedImage(static_cast<std::uint16_t>(level));
    std::ofstream(work / "settings.ini", std::ios::binary) << "mode=standard\r\n";
    if (level == 2) std::ofstream(work / "extra.txt", std::ios::binary) << "extra\r\n";
    const std::string package = (work / "product.msi").string();
    const std::string version = level == 1 ? "1.0.0" : "2.0.0";
    const std::string commands =
        "cd '" + work.string() + "' && wixl -D Version=" + version + " -D Level=" + std::to_string(level) +
        " -o product.msi product.wxs && msibuild product.msi -q \"UPDATE \\`File\\` SET \\`Version\\` = '" +
        std::to_string(level) + ".0.0.0' WHERE \\`File\\` = 'tool.dll'\" && msibuild product.msi -s 'Demo Product' "
        "Rostvale 'Intel;1033' '" + revision + "'";
    ASSERT_EQ(std::system(commands.c_str()), 0) << commands;
    fs::copy_file(package, setup_dir_ / "setup.msi", fs::copy_options::overwrite_existing);
  }
  static std::string Content(const std::string& windows_path) {
    std::ifstream in(Host(windows_path), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Revision 2's setup finds revision 1 installed (NEEDSUPGRADE), and the upgrade ends with every file and value
// of revision 2 but the one the user changed; the engine's cache and entries follow revision 2 and revision 1's
// cache goes. The removal through the Uninstall entry leaves the machine as before revision 1.
TEST_F(UpgradeRoad, TheNextRevisionReplacesTheFirstAndItsRemovalLeavesTheMachineAsBefore) {
  BuildRevision(1);
  const auto before = Snapshot();
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE FALSE FALSE ");
  const std::string folder = "C:\\Program Files (x86)\\Upgrade Demo\\";
  ASSERT_EQ(Content(folder + "tool.dll"), VersionedImage(1));
  const std::string firstCache = CacheFolder();
  ASSERT_TRUE(fs::exists(Host(firstCache + "setup.exe"))) << firstCache;
  std::ofstream(Host(folder + "settings.ini"), std::ios::binary) << "mode=mine\r\n";  // the user's change

  BuildRevision(2);
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE FALSE TRUE ");
  EXPECT_EQ(Content(folder + "tool.dll"), VersionedImage(2));
  EXPECT_EQ(Content(folder + "extra.txt"), "extra\r\n");
  EXPECT_EQ(Content(folder + "settings.ini"), "mode=mine\r\n");
  EXPECT_EQ(Text(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Upgrade", "Level"), "2");
  const std::string cache = CacheFolder();
  EXPECT_EQ(cache, std::string("C:\\ProgramData\\") + kRevisionTwo + "\\");
  EXPECT_FALSE(fs::exists(Host(firstCache))) << firstCache;
  EXPECT_EQ(Text(pm::HKEY_LOCAL_MACHINE, kEntry, "DisplayVersion"), "2.0");
  EXPECT_EQ(Text(pm::HKEY_LOCAL_MACHINE, kEntry, "UninstallString"), "\"" + cache + "setup.exe\" REMOVE=TRUE MODIFY=FALSE");
  EXPECT_EQ(Content(cache + "setup.msi"), Content("C:\\Setup\\setup.msi"));

  // The same revision again is a maintenance run.
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE TRUE FALSE ");

  EXPECT_EQ(Uninstall({}), 0u);
  EXPECT_FALSE(fs::exists(Host(folder)));
  EXPECT_GE(pm::applyPendingFileRenames(), 2);
  EXPECT_EQ(Difference(before, Snapshot()), "");
}

// The folder that the product's Ident.Cache names goes with the upgrade only when it is a cache of this
// product: a registration that names any other folder leaves that folder alone.
TEST_F(UpgradeRoad, AnUpgradeDeletesNoFolderButAnotherRevisionsCache) {
  BuildRevision(1);
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  fs::create_directories(Host("C:\\Keep"));
  std::ofstream(Host("C:\\Keep\\mine.txt")) << "mine";
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Rostvale\\Quillon\\Ident.Cache\\") + kProduct,
                             0, 0xF003F, &key), 0);
  const std::string other = "C:\\Keep\\";
  pm::RegSetValueEx(key, "", pm::RegType::Sz, reinterpret_cast<const std::uint8_t*>(other.c_str()),
                    static_cast<std::uint32_t>(other.size() + 1));
  pm::RegCloseKey(key);
  BuildRevision(2);
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE FALSE TRUE ");
  EXPECT_EQ(Content("C:\\Keep\\mine.txt"), "mine");
}

}  // namespace
}  // namespace scenarios
