#include "engine/state/setup_sources.h"

#include "engine/engine_context.h"
#include "engine/state/bootstrap.h"
#include "engine/state/installer_state.h"
#include "engine/state/state_texts.h"
#include "engine/system/file_utils.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/profile.h"
#include "platform/machine/shell_folders.h"

namespace engine {

namespace pm = platform::machine;

std::string UninstallEntryFolder() {
  const bool machine = ScriptTextToBool(GetScriptVariable("ALLUSERS")) || pm::currentProfile().os.platformId != 2;
  try {
    std::string command = pm::readRegistryText(machine ? pm::HKEY_LOCAL_MACHINE : pm::HKEY_CURRENT_USER,
                                               texts::kUninstallKey + GetScriptVariable("TITLE"), "UninstallString")
                              .value_or("");
    if (const auto q = command.find('"'); q != std::string::npos) command.erase(q, 1);
    if (const auto q = command.find('"'); q != std::string::npos) command.erase(q);
    const std::string folder = ExtractFilePath(command);
    return folder.empty() ? folder : IncludeBackslash(folder);
  } catch (const std::exception&) {
    return {};
  }
}

void SetDataFolder(EngineContext& context, const std::string& folder, std::string_view reason) {
  context.startup.data_folder = folder;
  if (InstallerState* state = FindInstallerState(context)) state->data_folder_copy = folder;
  SetScriptVariable("DATADIR", folder, reason);
}

std::string DataFolderCopy(EngineContext& context) {
  if (InstallerState* state = FindInstallerState(context); state && !state->data_folder_copy.empty())
    return state->data_folder_copy;
  return context.startup.data_folder;
}

bool BrowseForSetupSources(EngineContext& context, const std::string& marker, std::string& folder) {
  auto marked = [&marker](const std::string& f) {
    return !f.empty() && !marker.empty() && FileExistsAnsi(IncludeBackslash(f) + marker);
  };
  std::string chosen;
  for (;;) {
    bool confirmed = false;
    if (!IsSilentMode()) {
      SetTaskbarProgressState(true, false, false);
      confirmed = BrowseForFolder(context.language().Message(kLocateSourcesPrompt), u"", chosen, context.WizardWindowHandle);
      SetTaskbarProgressState(false, false, false);
    }
    if (!confirmed) return false;
    chosen = IncludeBackslash(chosen);
    if (marked(chosen)) {
      folder = chosen;
      return true;
    }
    if (marked(chosen + "data\\")) {
      folder = chosen + "data\\";
      return true;
    }
  }
}

}  // namespace engine
