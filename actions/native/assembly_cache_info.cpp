#include "actions/native/assembly_cache_info.h"

#include "actions/native/native_paths.h"
#include "actions/native/registry_view.h"
#include "platform/machine/assembly_cache.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"

namespace actions {
namespace {

namespace pm = platform::machine;

constexpr const char* kFrameworkKey = "SOFTWARE\\Microsoft\\.NETFramework";

// The policy keys and the registry are read in the process's own view, without the engine's view flag.
bool KeyExists(std::string_view key) {
  pm::HKEY handle = 0;
  if (pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, key, 0, 0x20019, &handle) != 0) return false;
  pm::RegCloseKey(handle);
  return true;
}

std::string ReferenceKey(const pm::AssemblyManifest& manifest) {
  return std::string(kAssemblyReferencesKey) + "\\" + pm::assemblyDisplayName(manifest) + "\\" +
         kAssemblyReferenceScheme;
}

// The references a cached assembly has under any scheme.
bool HasReferences(const pm::AssemblyManifest& manifest) {
  const std::string key = std::string(kAssemblyReferencesKey) + "\\" + pm::assemblyDisplayName(manifest);
  std::string names;
  if (!RegEnumSubKeyNames(pm::HKEY_LOCAL_MACHINE, key, names)) return false;
  for (size_t start = 0; start < names.size();) {
    size_t end = names.find("\r\n", start);
    if (end == std::string::npos) end = names.size();
    std::string values;
    if (RegEnumValueNames(pm::HKEY_LOCAL_MACHINE, key + "\\" + names.substr(start, end - start), values) &&
        !values.empty())
      return true;
    start = end + 2;
  }
  return false;
}

// The reference keys of an assembly go once they are empty (the scheme's, then the assembly's).
void PruneReferenceKeys(const pm::AssemblyManifest& manifest) {
  long error = 0;
  const std::string scheme = ReferenceKey(manifest);
  const std::string assembly = ExtractFilePath(scheme);
  std::string names;
  if (RegEnumValueNames(pm::HKEY_LOCAL_MACHINE, scheme, names) && names.empty() &&
      !RegHasDefaultValue(pm::HKEY_LOCAL_MACHINE, scheme))
    RegDeleteKeyWow(pm::HKEY_LOCAL_MACHINE, scheme, error);
  std::string subKeys, values;
  if (RegEnumSubKeyNames(pm::HKEY_LOCAL_MACHINE, ExcludeBackslash(assembly), subKeys) && subKeys.empty() &&
      RegEnumValueNames(pm::HKEY_LOCAL_MACHINE, ExcludeBackslash(assembly), values) && values.empty())
    RegDeleteKeyWow(pm::HKEY_LOCAL_MACHINE, ExcludeBackslash(assembly), error);
  if (RegEnumSubKeyNames(pm::HKEY_LOCAL_MACHINE, kAssemblyReferencesKey, subKeys) && subKeys.empty() &&
      RegEnumValueNames(pm::HKEY_LOCAL_MACHINE, kAssemblyReferencesKey, values) && values.empty())
    RegDeleteKeyWow(pm::HKEY_LOCAL_MACHINE, kAssemblyReferencesKey, error);
}

}  // namespace

bool GetDotNetInstallRoot(std::string& folder) {
  folder.clear();
  auto root = pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, kFrameworkKey, "InstallRoot");
  if (!root || root->empty()) return false;
  folder = IncludeBackslash(*root);
  return true;
}

void GetDotNetFrameworkFolder(int version, std::string& folder) {
  static const struct {
    const char* policy;
    const char* folder;
  } kVersions[] = {{"v1.1", "v1.1.4322"}, {"v2.0", "v2.0.50727"}, {"v4.0", "v4.0.30319"}};
  folder.clear();
  std::string root;
  if (version < 0 || version > 3 || !GetDotNetInstallRoot(root)) return;
  for (int i = version == 3 ? 2 : version; i >= (version == 3 ? 0 : version); --i)
    if (KeyExists(std::string(kFrameworkKey) + "\\Policy\\" + kVersions[i].policy)) {
      folder = root + kVersions[i].folder + "\\";
      return;
    }
}

TAssemblyCacheInfo::TAssemblyCacheInfo() {
  std::string newest;
  GetDotNetFrameworkFolder(3, newest);
  available_ = !newest.empty() && DirectoryExists(ExcludeBackslash(newest));
}

bool TAssemblyCacheInfo::InstallAssembly(std::string_view manifestPath, std::string_view identifier,
                                         bool forceRefresh) {
  if (!available_) return false;
  auto manifest = pm::readAssemblyManifestAt(manifestPath);
  if (!manifest || manifest->publicKeyToken.empty()) return false;
  const bool cached = FileExists(pm::assemblyCachePath(*manifest));
  if (forceRefresh || !cached) {
    if (pm::addToAssemblyCache(manifestPath) != 0) return false;
  }
  long error = 0;
  return RegWriteString(pm::HKEY_LOCAL_MACHINE, ReferenceKey(*manifest), identifier, error, kAssemblyReferenceData);
}

bool TAssemblyCacheInfo::UninstallAssembly(std::string_view assemblyName, std::string_view identifier,
                                           bool withoutReference) {
  if (!available_) return false;
  auto reference = pm::parseAssemblyReference(assemblyName);
  if (!reference) return false;
  const auto found = pm::findCachedAssemblies(*reference);
  if (found.empty()) return false;
  for (const pm::CachedAssembly& assembly : found) {
    long error = 0;
    if (!withoutReference) RegDeleteValueWow(pm::HKEY_LOCAL_MACHINE, ReferenceKey(assembly.manifest), identifier, error);
    PruneReferenceKeys(assembly.manifest);
    if (!HasReferences(assembly.manifest)) pm::removeFromAssemblyCache(assembly);
  }
  return true;
}

bool TAssemblyCacheInfo::HasReference(std::string_view assemblyName, std::string_view identifier) const {
  if (!available_) return false;
  auto reference = pm::parseAssemblyReference(assemblyName);
  if (!reference) return false;
  for (const pm::CachedAssembly& assembly : pm::findCachedAssemblies(*reference))
    if (RegValueExists(pm::HKEY_LOCAL_MACHINE, ReferenceKey(assembly.manifest), identifier)) return true;
  return false;
}

}  // namespace actions
