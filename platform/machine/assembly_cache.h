// Assemblies of the emulated machine and the global assembly cache that holds them.
//
// An assembly here is a file carrying our assembly manifest: an ELF note (owner "QEL", type 2, in the section
// ".note.qel.assembly") whose description is UTF-8 text, one "key=value" per line:
//
//   name=Tessaly.Interop                 the simple name (also the file's base name in the cache)
//   version=1.0.0.0                      four numbers
//   culture=neutral
//   publicKeyToken=31bf3856ad364e35      16 hex digits; empty: not strong-named (cannot enter the cache)
//   architecture=MSIL                    MSIL, x86, amd64 or none (a 1.x assembly)
//   runtime=v2.0.50727                   the runtime it was built for: v1.1.4322, v2.0.50727 or v4.0.30319
//   class=ProgID|{CLSID}|Namespace.Class  one line per COM-visible class (regasm registers them)
//   installer=KEY|VALUE NAME|DATA        one line per installer-class action (installutil sets the value,
//                                         "/u" deletes it); KEY is a full registry path, HKLM\SOFTWARE\...
//
// The same image carries a version note (version_note.h) with the assembly's version, so file-version queries
// see it. `buildAssemblyImage` writes such a file; `machine assembly FILE KEY=VALUE...` makes one from the shell.
//
// The cache is the folder layout Windows uses, %windir%\assembly\<GAC_MSIL|GAC_32|GAC_64|GAC>\<name>\<version>
// _<culture, empty when neutral>_<token>\<name>.dll, the folder chosen by the architecture (MSIL, x86, amd64,
// none). Native images lie in %windir%\assembly\NativeImages_<runtime>_32\<name>\<version>__<token>\<name>.ni.dll
// (the same version folder name). `machine gac` lists the cache.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

struct AssemblyComClass {
  std::string progId, clsid, className;
};

struct AssemblyInstallerAction {
  std::string key, valueName, data;
};

struct AssemblyManifest {
  std::string name;
  std::string version = "1.0.0.0";
  std::string culture = "neutral";
  std::string publicKeyToken;
  std::string architecture = "MSIL";
  std::string runtime = "v2.0.50727";
  std::vector<AssemblyComClass> classes;
  std::vector<AssemblyInstallerAction> installerActions;
};

// The manifest as note text and back; nullopt (and the reason) for text that names no assembly or has a bad line.
std::string assemblyManifestText(const AssemblyManifest& manifest);
std::optional<AssemblyManifest> parseAssemblyManifestText(std::string_view text, std::string* error = nullptr);
// Sets one manifest field from "key=value" (class and installer lines add an entry); false for a bad key or value.
bool setAssemblyManifestField(AssemblyManifest& manifest, std::string_view line, std::string* error = nullptr);

// A small ELF file holding the manifest note and the version note.
std::vector<uint8_t> buildAssemblyImage(const AssemblyManifest& manifest);
// The manifest of a host file; nullopt when it carries none.
std::optional<AssemblyManifest> readAssemblyManifest(const std::filesystem::path& hostFile);
// The same for a Windows path of the machine.
std::optional<AssemblyManifest> readAssemblyManifestAt(std::string_view windowsPath);

// "Name, Version=1.0.0.0, Culture=neutral, PublicKeyToken=..., processorArchitecture=MSIL".
std::string assemblyDisplayName(const AssemblyManifest& manifest);

// A reference to assemblies by display name: the name, then any of Version, Culture, PublicKeyToken and
// processorArchitecture (ignoring case and blanks around the parts); an absent part matches every value.
struct AssemblyReference {
  std::string name, version, culture, publicKeyToken, architecture;
};
std::optional<AssemblyReference> parseAssemblyReference(std::string_view displayName);
bool assemblyMatches(const AssemblyManifest& manifest, const AssemblyReference& reference);

// The runtime's rank: 1 for v1.1.4322, 2 for v2.0.50727, 4 for v4.0.30319, 0 for anything else.
int runtimeRank(std::string_view runtime);
// The runtime folder name of a framework version of the profile ("2.0", "3.5" -> "v2.0.50727").
std::string runtimeOfFrameworkVersion(std::string_view frameworkVersion);

// Cache folders (Windows paths): %windir%\assembly, the architecture's folder, an assembly's own folder and file.
std::string assemblyCacheRoot();
std::string assemblyCacheFolderName(std::string_view architecture);  // GAC_MSIL, GAC_32, GAC_64 or GAC
std::string assemblyCacheFolder(const AssemblyManifest& manifest);
std::string assemblyCachePath(const AssemblyManifest& manifest);
std::string nativeImagePath(const AssemblyManifest& manifest, std::string_view runtime);

struct CachedAssembly {
  AssemblyManifest manifest;
  std::string path;  // the cached file (Windows path)
};
// Every assembly in the cache, by cache folder, name and version folder.
std::vector<CachedAssembly> listAssemblyCache();
std::vector<CachedAssembly> findCachedAssemblies(const AssemblyReference& reference);

// Copies an assembly file (Windows path) into its cache folder, replacing a copy there. 0, or the Windows error:
// 2 no such file, 11 (bad format) for a file without a manifest or without a public key token.
uint32_t addToAssemblyCache(std::string_view windowsPath, AssemblyManifest* added = nullptr);
// Deletes a cached assembly's file and its folder (and the name's folder once empty); false when it is not there.
bool removeFromAssemblyCache(const CachedAssembly& assembly);

}  // namespace platform::machine
