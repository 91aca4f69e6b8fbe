// The export files of the ATRRS import: where they may be read from, and their deletion once the transaction
// that imported them commits.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace businessobjects {

// The registry value (of application "Tessaly") naming the folder that import files must lie in; absent or
// empty: the machine's Temp folder.
inline constexpr std::string_view kImportFolderValue = "ImportFolder";
// Errors of the import's own checks (the first interface-defined COM error code).
inline constexpr int32_t kImportError = static_cast<int32_t>(0x80040000);

// The host path of an import file: sFileName (a Windows path of the machine) must name an existing regular file
// inside the import folder, reached without following any link; otherwise kImportError "The file <name> is not
// inside the import folder <folder>." (or "... is not a file ...").
std::filesystem::path CheckedImportFile(std::string_view sFileName);

// Deletes the files when the calling thread's COM+ transaction commits, keeps them when it rolls back; without a
// transaction they are deleted at once.
void DeleteOnCommit(std::vector<std::filesystem::path> files);

}  // namespace businessobjects
