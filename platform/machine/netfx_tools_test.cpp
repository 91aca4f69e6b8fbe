// The .NET tools of the machine (stand_ins/netfx_main.cpp), run as a setup runs them: the launchers that machine
// initialisation puts into the framework folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/assembly_cache.h"
#include "platform/machine/file_system.h"
#include "platform/machine/process.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFramework2 = "C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\";
constexpr const char* kFramework4 = "C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\";
constexpr const char* kClsid = "{0D1C2B3A-4958-6776-8594-A3B2C1D0E0F1}";

struct ToolRun {
  uint32_t code = 0;
  std::string out;
};

ToolRun run(const std::string& program, const std::vector<std::string>& args) {
  const fs::path out = testTempFolder() / ("netfx-" + std::to_string(::getpid()) + ".out");
  LaunchOptions options;
  options.stdoutFile = out;
  options.stderrFile = out;
  auto p = Process::start(program, args, options);
  if (!p) return {0xFFFFFFFF, "not started"};
  p->wait(kInfinite);
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  return {p->exitCode(), s.str()};
}

std::string assembly(const std::string& name, const std::string& runtime) {
  AssemblyManifest m;
  m.name = name;
  m.publicKeyToken = "31bf3856ad364e35";
  m.runtime = runtime;
  m.classes.push_back({name + ".Bridge", kClsid, name + ".Bridge"});
  m.installerActions.push_back({"HKLM\\SOFTWARE\\Rostvale\\" + name, "Installed", "yes"});
  const std::string path = "C:\\Program Files (x86)\\Tessaly\\" + name + ".dll";
  SHCreateDirectoryEx("C:\\Program Files (x86)\\Tessaly");
  const auto bytes = buildAssemblyImage(m);
  std::ofstream(*resolveWindowsPath(path), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

std::optional<std::string> value(HKEY root, const std::string& key, const std::string& name, uint32_t view) {
  return readRegistryText(root, key, name, view);
}

TEST(NetFxTools, GacutilInstallsListsAndRemovesByDisplayName) {
  TestMachine machine;
  const std::string a2 = assembly("Tessaly.Interop", "v2.0.50727"), a4 = assembly("Tessaly.Four", "v4.0.30319");
  EXPECT_EQ(run(std::string(kFramework2) + "gacutil.exe", {"/i", a2}).code, 0u);
  EXPECT_NE(run(std::string(kFramework2) + "gacutil.exe", {"/i", a4}).code, 0u);  // too new for the 2.0 tool
  EXPECT_EQ(listAssemblyCache().size(), 1u);
  EXPECT_EQ(run(std::string(kFramework4) + "gacutil.exe", {"/i", a4}).code, 0u);
  const ToolRun list = run(std::string(kFramework2) + "gacutil.exe", {"/l"});
  EXPECT_NE(list.out.find("Number of items = 2"), std::string::npos) << list.out;

  EXPECT_NE(run(std::string(kFramework2) + "gacutil.exe", {"/u", "Tessaly.Four,Version=1.0.0.0"}).code, 0u);
  EXPECT_EQ(run(std::string(kFramework4) + "gacutil.exe", {"/u", "Tessaly.Four,Version=1.0.0.0"}).code, 0u);
  const ToolRun removed = run(std::string(kFramework2) + "gacutil.exe", {"/u", "Tessaly.Interop,Version=1.0.0.0"});
  EXPECT_EQ(removed.code, 0u) << removed.out;
  EXPECT_NE(removed.out.find("Number of assemblies uninstalled = 1"), std::string::npos);
  EXPECT_TRUE(listAssemblyCache().empty());
  EXPECT_NE(run(std::string(kFramework2) + "gacutil.exe", {"/u", "Tessaly.Interop,Version=1.0.0.0"}).code, 0u);
  EXPECT_NE(run(std::string(kFramework2) + "gacutil.exe", {"/x"}).code, 0u);
}

TEST(NetFxTools, RegasmRegistersForComWithCodeBaseAndTypeLibrary) {
  TestMachine machine;
  const std::string a = assembly("Tessaly.Interop", "v2.0.50727");
  const std::string regasm = std::string(kFramework2) + "regasm.exe";
  ASSERT_EQ(run(regasm, {"/tlb", "/codebase", a, "/silent"}).code, 0u);
  const std::string server = std::string("CLSID\\") + kClsid + "\\InprocServer32";
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, server, "", kKeyWow64_32Key), "mscoree.dll");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, server, "CodeBase", kKeyWow64_32Key),
            "file:///C:/Program Files (x86)/Tessaly/Tessaly.Interop.dll");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, server, "Assembly", kKeyWow64_32Key),
            "Tessaly.Interop, Version=1.0.0.0, Culture=neutral, PublicKeyToken=31bf3856ad364e35");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, server, "RuntimeVersion", kKeyWow64_32Key), "v2.0.50727");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, server + "\\1.0.0.0", "Class", kKeyWow64_32Key), "Tessaly.Interop.Bridge");
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, "Tessaly.Interop.Bridge\\CLSID", "", 0), kClsid);
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, server, "", kKeyWow64_64Key), std::nullopt);  // a 32-bit tool
  EXPECT_NE(GetFileAttributes("C:\\Program Files (x86)\\Tessaly\\Tessaly.Interop.tlb"), kInvalidFileAttributes);

  ASSERT_EQ(run(regasm, {"/tlb", "/unregister", a, "/silent"}).code, 0u);
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, server, "", kKeyWow64_32Key), std::nullopt);
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, "Tessaly.Interop.Bridge\\CLSID", "", 0), std::nullopt);
  EXPECT_EQ(GetFileAttributes("C:\\Program Files (x86)\\Tessaly\\Tessaly.Interop.tlb"), kInvalidFileAttributes);

  // Failures that make a setup fall back to an older framework, leaving nothing.
  const std::string a4 = assembly("Tessaly.Four", "v4.0.30319");
  EXPECT_EQ(run(regasm, {"/tlb", a4, "/silent"}).code, 100u);
  EXPECT_EQ(run(regasm, {"/tlb", "C:\\missing.dll", "/silent"}).code, 100u);
  EXPECT_EQ(run(regasm, {"/bogus", a, "/silent"}).code, 100u);
  EXPECT_EQ(value(HKEY_CLASSES_ROOT, server, "", kKeyWow64_32Key), std::nullopt);
  EXPECT_EQ(run(std::string(kFramework4) + "regasm.exe", {"/tlb", a4, "/silent"}).code, 0u);
}

TEST(NetFxTools, NgenAndInstallutil) {
  TestMachine machine;
  const std::string a = assembly("Tessaly.Interop", "v2.0.50727");
  const std::string image = "C:\\Windows\\assembly\\NativeImages_v2.0.50727_32\\Tessaly.Interop\\"
                            "1.0.0.0__31bf3856ad364e35\\Tessaly.Interop.ni.dll";
  EXPECT_EQ(run(std::string(kFramework2) + "ngen.exe", {"install", a}).code, 0u);
  EXPECT_NE(GetFileAttributes(image), kInvalidFileAttributes);
  EXPECT_EQ(run(std::string(kFramework2) + "ngen.exe", {"uninstall", a}).code, 0u);
  EXPECT_EQ(GetFileAttributes(image), kInvalidFileAttributes);
  EXPECT_NE(run(std::string(kFramework2) + "ngen.exe", {"uninstall", a}).code, 0u);
  EXPECT_NE(run(std::string(kFramework2) + "ngen.exe", {"/delete", a}).code, 0u);  // the 1.1 form

  const std::string installutil = std::string(kFramework2) + "installutil.exe";
  EXPECT_EQ(run(installutil, {a}).code, 0u);
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Tessaly.Interop", "Installed", kKeyWow64_32Key), "yes");
  EXPECT_EQ(run(installutil, {"/u", a}).code, 0u);
  EXPECT_EQ(value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Tessaly.Interop", "Installed", kKeyWow64_32Key),
            std::nullopt);
  EXPECT_NE(run(installutil, {"C:\\missing.dll"}).code, 0u);
}

TEST(NetFxTools, Framework11AndTheCarriedCacheTool) {
  Profile old;
  old.dotNetVersions = {"1.1"};
  TestMachine machine(old);
  AssemblyManifest m;
  m.name = "Legacy";
  m.publicKeyToken = "0123456789abcdef";
  m.architecture = "none";
  m.runtime = "v1.1.4322";
  const auto bytes = buildAssemblyImage(m);
  std::ofstream(*resolveWindowsPath("C:\\Windows\\Temp\\Legacy.dll"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string ngen = "C:\\Windows\\Microsoft.NET\\Framework\\v1.1.4322\\ngen.exe";
  EXPECT_EQ(run(ngen, {"C:\\Windows\\Temp\\Legacy.dll"}).code, 0u);
  EXPECT_EQ(run(ngen, {"/delete", "C:\\Windows\\Temp\\Legacy.dll"}).code, 0u);
  EXPECT_EQ(GetFileAttributes(kFramework2), kInvalidFileAttributes);  // no 2.0 on this machine

  // The program under the name a setup gives its copy: the runtime from its .config, which must be installed.
  const std::string support = "C:\\Windows\\Temp\\support";
  ASSERT_EQ(SHCreateDirectoryEx(support), 0u);
  const fs::path host = *resolveWindowsPath(support);
  fs::copy_file(fs::path(QEL_BIN_DIR) / "netfx", host / "mgacy.exe");
  EXPECT_NE(run(support + "\\mgacy.exe", {"/l"}).code, 0u);  // no configuration
  std::ofstream(host / "mgacy.exe.config") << "<configuration><startup><supportedRuntime version=\"v4.0.30319\"/>"
                                              "</startup></configuration>";
  std::ofstream(host / "gacutlrc.dll") << "resources";
  EXPECT_NE(run(support + "\\mgacy.exe", {"/l"}).code, 0u);  // no 4.0 runtime on this machine
  std::ofstream(host / "mgacy.exe.config", std::ios::trunc)
      << "<configuration><startup><supportedRuntime version=\"v1.1.4322\"/></startup></configuration>";
  EXPECT_EQ(run(support + "\\mgacy.exe", {"/i", "C:\\Windows\\Temp\\Legacy.dll"}).code, 0u);
  EXPECT_EQ(findCachedAssemblies(*parseAssemblyReference("Legacy")).size(), 1u);
  EXPECT_NE(GetFileAttributes("C:\\Windows\\assembly\\GAC\\Legacy\\1.0.0.0__0123456789abcdef\\Legacy.dll"),
            kInvalidFileAttributes);
}

}  // namespace
}  // namespace platform::machine
