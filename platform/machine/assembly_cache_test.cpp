#include "platform/machine/assembly_cache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {
namespace {

AssemblyManifest sample(std::string name = "Tessaly.Interop", std::string architecture = "MSIL") {
  AssemblyManifest m;
  m.name = std::move(name);
  m.version = "1.2.3.4";
  m.publicKeyToken = "31bf3856ad364e35";
  m.architecture = std::move(architecture);
  m.classes.push_back({"Tessaly.Bridge", "{0D1C2B3A-4958-6776-8594-A3B2C1D0E0F1}", "Tessaly.Interop.Bridge"});
  m.installerActions.push_back({"HKLM\\SOFTWARE\\Tessaly", "Installed", "yes"});
  return m;
}

void writeAssembly(const std::string& windowsPath, const AssemblyManifest& m) {
  auto host = resolveWindowsPath(windowsPath);
  ASSERT_TRUE(host);
  const auto bytes = buildAssemblyImage(m);
  std::ofstream(*host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(AssemblyCache, ImageCarriesTheManifestAndTheVersion) {
  TestMachine machine;
  writeAssembly("C:\\Windows\\Temp\\a.dll", sample());
  auto read = readAssemblyManifestAt("C:\\Windows\\Temp\\a.dll");
  ASSERT_TRUE(read);
  EXPECT_EQ(assemblyManifestText(*read), assemblyManifestText(sample()));
  auto version = readFileVersionInfo(*resolveWindowsPath("C:\\Windows\\Temp\\a.dll"));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->fileVersionMS, 0x00010002u);
  EXPECT_EQ(version->fileVersionLS, 0x00030004u);
  EXPECT_EQ(assemblyDisplayName(*read),
            "Tessaly.Interop, Version=1.2.3.4, Culture=neutral, PublicKeyToken=31bf3856ad364e35, "
            "processorArchitecture=MSIL");
  // A file without the note, and bad manifest lines.
  std::ofstream(*resolveWindowsPath("C:\\Windows\\Temp\\plain.dll")) << "MZ not an assembly";
  EXPECT_FALSE(readAssemblyManifestAt("C:\\Windows\\Temp\\plain.dll"));
  for (const char* bad : {"version=1.2", "publicKeyToken=xyz", "architecture=arm", "runtime=v3.0", "class=A|B|C",
                          "color=red", "name=a\\b"}) {
    AssemblyManifest m;
    std::string error;
    EXPECT_FALSE(setAssemblyManifestField(m, bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(AssemblyCache, AddListFindRemove) {
  TestMachine machine;
  writeAssembly("C:\\Windows\\Temp\\a.dll", sample());
  writeAssembly("C:\\Windows\\Temp\\b64.dll", sample("Tessaly.Native", "amd64"));
  AssemblyManifest unsigned_ = sample("Loose");
  unsigned_.publicKeyToken.clear();
  writeAssembly("C:\\Windows\\Temp\\loose.dll", unsigned_);

  EXPECT_EQ(addToAssemblyCache("C:\\Windows\\Temp\\a.dll"), 0u);
  EXPECT_EQ(addToAssemblyCache("C:\\Windows\\Temp\\b64.dll"), 0u);
  EXPECT_EQ(addToAssemblyCache("C:\\Windows\\Temp\\loose.dll"), 11u);
  EXPECT_EQ(addToAssemblyCache("C:\\Windows\\Temp\\missing.dll"), 2u);
  EXPECT_NE(GetFileAttributes("C:\\Windows\\assembly\\GAC_MSIL\\Tessaly.Interop\\1.2.3.4__31bf3856ad364e35\\"
                              "Tessaly.Interop.dll"),
            kInvalidFileAttributes);
  EXPECT_NE(GetFileAttributes("C:\\Windows\\assembly\\GAC_64\\Tessaly.Native\\1.2.3.4__31bf3856ad364e35\\"
                              "Tessaly.Native.dll"),
            kInvalidFileAttributes);
  EXPECT_EQ(listAssemblyCache().size(), 2u);

  struct Case {
    const char* reference;
    size_t matches;
  } cases[] = {
      {"Tessaly.Interop", 1},
      {"tessaly.interop, Version=1.2.3.4", 1},
      {"Tessaly.Interop,Version=1.2.3.5", 0},
      {"Tessaly.Interop, Version=1.2.3.4, Culture=neutral, PublicKeyToken=31BF3856AD364E35", 1},
      {"Tessaly.Interop, PublicKeyToken=0000000000000000", 0},
      {"Tessaly.Native, processorArchitecture=amd64", 1},
      {"Tessaly.Native, processorArchitecture=MSIL", 0},
  };
  for (const auto& c : cases) {
    auto r = parseAssemblyReference(c.reference);
    ASSERT_TRUE(r) << c.reference;
    EXPECT_EQ(findCachedAssemblies(*r).size(), c.matches) << c.reference;
  }
  EXPECT_FALSE(parseAssemblyReference(", Version=1.0.0.0"));
  EXPECT_FALSE(parseAssemblyReference("A, Version"));

  auto found = findCachedAssemblies(*parseAssemblyReference("Tessaly.Interop"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(removeFromAssemblyCache(found[0]));
  EXPECT_FALSE(removeFromAssemblyCache(found[0]));
  // The name's folder goes with its last version.
  EXPECT_EQ(GetFileAttributes("C:\\Windows\\assembly\\GAC_MSIL\\Tessaly.Interop"), kInvalidFileAttributes);
  EXPECT_EQ(listAssemblyCache().size(), 1u);
}

TEST(AssemblyCache, FoldersOfCulturesRuntimesAndNativeImages) {
  TestMachine machine;
  AssemblyManifest m = sample("Res", "none");
  m.culture = "de";
  EXPECT_EQ(assemblyCachePath(m), "C:\\Windows\\assembly\\GAC\\Res\\1.2.3.4_de_31bf3856ad364e35\\Res.dll");
  EXPECT_EQ(nativeImagePath(sample(), "v2.0.50727"),
            "C:\\Windows\\assembly\\NativeImages_v2.0.50727_32\\Tessaly.Interop\\1.2.3.4__31bf3856ad364e35\\"
            "Tessaly.Interop.ni.dll");
  EXPECT_EQ(runtimeOfFrameworkVersion("3.5"), "v2.0.50727");
  EXPECT_EQ(runtimeOfFrameworkVersion("4.5"), "v4.0.30319");
  EXPECT_LT(runtimeRank("v2.0.50727"), runtimeRank("v4.0.30319"));
  EXPECT_EQ(assemblyDisplayName(m), "Res, Version=1.2.3.4, Culture=de, PublicKeyToken=31bf3856ad364e35");
}

}  // namespace
}  // namespace platform::machine
