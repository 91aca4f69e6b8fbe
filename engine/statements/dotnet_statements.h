// The .NET statements (Generate Native Images, Run .NET Installer Class, Register Assembly, Remove Assemblies);
// registered by RegisterDotNetStatements (statement_handlers.h).
#pragma once

#include <string>

namespace engine {

// Removes the assemblies that the package's MsiAssembly and MsiAssemblyName tables list from the global assembly
// cache with the cache tool `tool` ("/u name,Version=v[,PublicKeyToken=t]" per assembly): the exit code of the
// last removal; 0 when the package cannot be opened, lists none, or lists names and versions that do not pair.
int RemovePackageAssemblies(const std::string& packagePath, const std::string& tool);

}  // namespace engine
