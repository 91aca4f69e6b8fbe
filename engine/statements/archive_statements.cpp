// "Extract 7Zip Archive": extracts an archive into a folder on the TDirectExtractMedia worker of the web-media
// service, waited for by the engine's worker protocol (watchdog tdemTimer), with redirection off for the engine.
#include <memory>
#include <string>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/system/platform_mode.h"
#include "engine/system/worker_protocol.h"
#include "engine/variables/script_variables.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

constexpr char kExtract7Zip[] = "Extract 7Zip Archive";
constexpr char kSuccess[] = "SUCCESS";

void RunExtract7Zip(ScriptRun& run, const Statement& statement) {
  EngineContext& context = run.context;
  ArchiveExtraction job;
  job.archive = ExpandPathVariables(run.Parameter(1));
  job.target_folder = ExpandPathVariables(run.Parameter(2));
  const std::string result_variable = run.Parameter(3);
  job.password = ExpandScriptVariables(run.Parameter(4));
  job.overwrite_all = ScriptTextToBool(run.Parameter(5));
  job.keep_folders = ScriptTextToBool(run.Parameter(6));

  FsRedirectionScope redirection(context);
  struct Outcome {
    bool ok = false;
    std::string error;
  };
  auto outcome = std::make_shared<Outcome>();
  WebMedia& media = context.web_media();
  {
    WorkerWait wait(context, kDirectExtractMediaKind);
    wait.Start([&media, job, outcome](platform::ui::WorkerContext& worker) {
      Outcome done;
      done.ok = media.ExtractArchive(job, worker, done.error);
      worker.synchronize([outcome, done] { *outcome = done; });
    });
    wait.Wait();
    if (!wait.RecordCancel(run)) return;
  }
  if (result_variable.empty()) return;
  const std::string reason = std::string(statement.command) + " Action";
  if (!ScriptVariableExists(result_variable))
    SetScriptVariable(platform::text::AnsiUpperCase(result_variable), "", reason);
  UpdateScriptVariable(result_variable, outcome->ok ? std::string(kSuccess) : outcome->error, reason);
}

}  // namespace

void RegisterArchiveStatements(StatementRegistry& registry) { registry.Register(kExtract7Zip, RunExtract7Zip); }

}  // namespace engine
