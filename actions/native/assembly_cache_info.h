// The .NET Framework folders of the machine and the global assembly cache object the native engine installs
// assemblies with: each product that installs an assembly leaves an install reference (scheme, identifier, data)
// beside it, and the assembly leaves the cache with its last reference. References are kept where the cache
// keeps them, under HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Fusion\References\<display name>\<scheme>, one value
// per identifier whose data is the reference's data (the engine's name).
#pragma once

#include <string>
#include <string_view>

namespace actions {

// The scheme of the engine's references (an opaque string identifier) and their data.
inline constexpr const char* kAssemblyReferenceScheme = "{2ec93463-b0c3-45e1-8364-327e96aea856}";
inline constexpr const char* kAssemblyReferenceData = "Quillon";
inline constexpr const char* kAssemblyReferencesKey = "SOFTWARE\\Microsoft\\Fusion\\References";

// InstallRoot of SOFTWARE\Microsoft\.NETFramework with a trailing backslash; false when there is none.
bool GetDotNetInstallRoot(std::string& folder);
// Index 0 v1.1.4322, 1 v2.0.50727, 2 v4.0.30319 (each when its policy key exists), 3 the newest of them; empty
// when the framework is missing.
void GetDotNetFrameworkFolder(int version, std::string& folder);

class TAssemblyCacheInfo {
 public:
  // The cache is there when the newest framework's folder exists.
  TAssemblyCacheInfo();
  bool available() const { return available_; }
  // Puts the assembly file into the cache (force refresh replaces a cached copy, refresh keeps one of the same
  // identity) and adds the reference `identifier`. False without the cache or for a file that cannot enter it.
  bool InstallAssembly(std::string_view manifestPath, std::string_view identifier, bool forceRefresh);
  // Removes the reference `identifier` (none with `withoutReference`) of the assembly named by its display name;
  // the assembly's file goes once no reference is left. False without the cache or when nothing matches.
  bool UninstallAssembly(std::string_view assemblyName, std::string_view identifier, bool withoutReference);
  // Whether a cached assembly of that display name still holds the reference `identifier`.
  bool HasReference(std::string_view assemblyName, std::string_view identifier) const;

 private:
  bool available_ = false;
};

}  // namespace actions
