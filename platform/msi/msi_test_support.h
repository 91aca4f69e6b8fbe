// Test helpers of the installer stand-in: packages built with wixl from testdata/*.wxs, and snapshots of the
// whole emulated machine (registry and files) to compare before and after.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::msi::testing {

// Builds testdata/<name>.wxs with wixl (extra arguments appended, e.g. "-a x64") into `folder` (host path);
// returns the package's host path. Throws when wixl fails.
std::filesystem::path buildPackage(const std::string& name, const std::filesystem::path& folder,
                                   const std::string& extraArguments = {});

// Puts a host file into the machine at a Windows path (folders created); returns the Windows path.
std::string placeInMachine(const std::filesystem::path& hostFile, const std::string& windowsPath);

// Adds the assembly tables to a package (Windows path): per assembly a component "Comp'<n>" (with a quote, as
// pasted SQL would break on) in MsiAssembly and its Name, Version, PublicKeyToken and Culture in
// MsiAssemblyName. Throws when the package cannot be changed.
void addAssemblyTables(const std::string& packagePath,
                       const std::vector<std::pair<std::string, std::string>>& namesAndVersions,
                       const std::string& publicKeyToken = "31BF3856AD364E35");

// Runs SQL statements (UPDATE, INSERT, CREATE TABLE) on a package (Windows path) and commits. Throws when one
// fails.
void runSql(const std::string& packagePath, const std::vector<std::string>& statements);

// Every registry key and value (both hives, physical paths) and every file and folder of the drives with
// its content, as text lines keyed by path.
std::map<std::string, std::string> machineSnapshot();
// The lines that differ between two snapshots ("+ path", "- path", "~ path"), for failure messages.
std::string snapshotDifference(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after);

}  // namespace platform::msi::testing
