#include "engine/statements/media_block.h"

#include <exception>

#include "engine/engine_context.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/ui/message_box.h"

namespace engine {
namespace {

constexpr int kWebMediaLayout = 2;
constexpr char kReasonWeblockAbort[] = "Weblock Abort";

}  // namespace

bool AcquireStatementMedia(ScriptRun& run, const std::string& block) {
  EngineContext& context = run.context;
  if (context.script.media_layout != kWebMediaLayout || block.empty()) return true;
  if (ScriptTextToBool(GetScriptVariable("ABORTEDONERROR"))) return true;
  try {
    context.web_media().PrepareWebMediaBlock(context, run, block);
    return true;
  } catch (const std::exception& error) {
    if (!IsSilentMode()) {
      SetTaskbarProgressState(true, true, false);
      context.ShowMessage(error.what(), platform::ui::MB_ICONERROR, platform::ui::IDOK);
      SetTaskbarProgressState(false, false, false);
    }
    context.WriteLog(error.what());
  }
  context.NoteInstallOutcome(InstallOutcome::Failed);
  if (ScriptTextToBool(GetScriptVariable("ABORTONERROR"))) {
    context.native_engine().RollbackNativeChanges(context);
    return false;
  }
  UpdateScriptVariable("ABORTEDONERROR", "TRUE", kReasonWeblockAbort);
  return true;
}

}  // namespace engine
