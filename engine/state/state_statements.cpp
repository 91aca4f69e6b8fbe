// The setup instance statements: "Set 64 Bit Mode" chooses the platform the product is installed for;
// "Transform Instance" makes the run install a new, independent instance of the product; "Save Feature
// Selections" writes the whole state (without the data folder) to a file; "Load Feature Selections" takes the
// component choices, folders and persisted variables of such a file for the components this script defines.
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/state/bootstrap.h"
#include "engine/statement_handlers.h"
#include "engine/system/file_utils.h"
#include "engine/system/platform_mode.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"

namespace engine {
namespace {

// The patch file beside the package: MsiPath's folder and base name with ".msp".
std::string PatchBesidePackage(const std::string& msi_path) {
  const std::string name = ExtractFileName(msi_path);
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  return ExtractFilePath(msi_path) + base + ".msp";
}

void TransformInstance(ScriptRun& run, const Statement&) {
  EngineContext& context = run.context;
  if (!ScriptTextToBool(GetScriptVariable("NEWINSTANCE"))) return;
  if (!context.MsiPath.empty() && FileExistsAnsi(PatchBesidePackage(context.MsiPath))) return;
  context.script.product_code = NewGuidStringUpper();
  context.script.revision_code = NewGuidStringUpper();
  context.TransformPending = true;
  context.TransformDone = false;
  // Cache folder, state, PRODUCTCODE, REVISIONCODE and the related variables follow the new codes.
  context.bootstrap().Bootstrap(context);
}

}  // namespace

void RegisterStateStatements(StatementRegistry& registry) {
  // Each parameter compared with "TRUE" exactly; a later one wins, none leaves the mode as it is.
  registry.Register("Set 64 Bit Mode", [](ScriptRun& run, const Statement&) {
    if (run.Parameter(1) == "TRUE") run.context.PlatformText = "Win32";
    if (run.Parameter(2) == "TRUE") run.context.PlatformText = "ia64";
    if (run.Parameter(3) == "TRUE") run.context.PlatformText = "x64";
  });
  registry.Register("Transform Instance", TransformInstance);
  registry.Register("Save Feature Selections", [](ScriptRun& run, const Statement&) {
    const FsRedirectionScope redirection(run.context);
    SaveRunState(run.context, ExpandScriptVariables(run.Parameter(1)), true, true);
  });
  registry.Register("Load Feature Selections", [](ScriptRun& run, const Statement&) {
    const FsRedirectionScope redirection(run.context);
    const std::string path = ExpandScriptVariables(run.Parameter(1));
    if (!FileExistsAnsi(path)) return;
    std::vector<std::string> skipped;
    LoadRunState(run.context, path, true, false, &skipped);
    for (const std::string& name : skipped)
      run.context.WriteLog("Load Feature Selections: " + name + " not taken from " + path);
  });
}

}  // namespace engine
