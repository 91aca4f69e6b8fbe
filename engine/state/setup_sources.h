// Where the setup's sources are: the folder of the installed product's setup program (its uninstall entry), the
// data folder, and the user's choice when neither holds them. Used by "Apply Changes" and plug-in commands.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class EngineContext;

inline constexpr char kLocateSourcesPrompt[] = "Please locate your original setup sources to continue operation";
inline constexpr char kSourcesNotFoundText[] = "Original setup sources required to complete operation, sources not found";

// The folder of the setup program that the product's uninstall entry starts (trailing backslash); empty when
// there is none.
std::string UninstallEntryFolder();
// DATADIR, the start-up data folder and the installer state's copy := `folder`.
void SetDataFolder(EngineContext& context, const std::string& folder, std::string_view reason);
// The copy of DATADIR that the media services read (the installer state's, else the start-up data folder).
std::string DataFolderCopy(EngineContext& context);
// Asks for a folder until the user cancels or chooses one that holds `marker` directly or in "data\"; the
// folder found (trailing backslash) goes to `folder`. False when given up; at once when silent.
bool BrowseForSetupSources(EngineContext& context, const std::string& marker, std::string& folder);

}  // namespace engine
