// Plug-in commands: a statement whose command name is in the script's plug-in list runs its plug-in library
// (qel_plugin.h) in a host process of ours, on a worker of the engine's protocol, and replaces every script
// variable by the text the library returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_services.h"

namespace engine {

class EngineContext;

namespace plugins {

inline constexpr char kMissingLibrary[] =
    "Unable to load plug-in library. Please rebuild your project and make sure all required plug-ins are "
    "installed.\r\rAction skipped";

// The values of one call.
struct PluginCall {
  std::filesystem::path library;  // host path of the library file
  std::int32_t owner_window = 0;
  std::string variables, parameter;
};

// What a call gave: the first call's length (-1: failed; the output is then empty) and the result text.
struct PluginResult {
  std::int32_t length = -1;
  std::string output;
  std::string error;  // why the host could not run the library, for the log
};

// Runs one call in a host process (posix_spawn of `host`, a fixed environment, no inherited descriptors but the
// socket). `progress` gets each callback and answers whether to go on; `started` receives the host's process id
// (so that a watchdog can kill it). A host that crashes or is killed gives a failed call.
// The plug-in host program and its leading arguments (the socket's descriptor number follows them).
struct PluginHost {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

PluginResult RunPluginLibrary(const PluginHost& host, const PluginCall& call,
                              const std::function<bool(std::int32_t, const std::string&)>& progress,
                              const std::function<void(int)>& started = {});

// The plug-in host: QEL_PLUGIN_HOST when set, else the one the program installed (qelstub: itself with
// "--plugin-host"), else qelplughost beside the running program.
PluginHost PluginHostProgram();
void SetPluginHost(PluginHost host);

// Parameter 2 of a plug-in statement as a path below its base folder: no "..", no root, drive or UNC part.
bool IsContainedRelativePath(std::string_view relative);
// The host file of `windows_path` when it is a regular file whose real location stays below `base_folder`'s
// (a link inside the folder is followed; one that leads out is refused).
std::optional<std::filesystem::path> ContainedLibraryFile(const std::string& base_folder, const std::string& windows_path);

}  // namespace plugins

// The engine's plug-in runner (the context's PluginRunner in the setup program).
class PluginCommandRunner : public PluginRunner {
 public:
  void RunPluginCommand(ScriptRun& run, const Statement& statement) override;
};

}  // namespace engine
