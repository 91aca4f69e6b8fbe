// "Run Program", "Run Program As", "Run Light Mode Setup" and "Extract 7Zip Archive": outside work started on a
// worker thread and waited for on the main thread, its result written into the statement's variable.
#include "engine/statements/program_statements.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>
#include <memory>
#include <string>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/file_utils.h"
#include "engine/system/platform_mode.h"
#include "engine/system/progress_relay.h"
#include "engine/system/worker_protocol.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/root_file.h"
#include "platform/machine/windows_path.h"
#include "platform/machine/program_launch.h"
#include "platform/machine/wow64.h"
#include "platform/text/number_text.h"

namespace engine {

namespace pm = platform::machine;

namespace {

constexpr int kCancelledExitCode = -314;
constexpr std::string_view kDesktopUser = "$VOSK_UAC$";

// The current folder changed for a statement and put back afterwards (errors ignored both ways).
struct CurrentFolderScope {
  std::string previous;
  bool active = false;
  void Enter(const std::string& folder) {
    previous = pm::GetCurrentDirectory();
    active = true;
    pm::SetCurrentDirectory(folder);
  }
  ~CurrentFolderScope() {
    if (active) pm::SetCurrentDirectory(previous);
  }
};

// The script's own progress, relayed before each wait step of a program run.
void RelayScriptProgress() {
  SetThreadProgress(GetScriptVariable("PROGRESSTEXT"), platform::text::StrToIntDef(GetScriptVariable("PROGRESS"), 0),
                    100, 0);
}

// Runs `start` (which returns the program's exit code) on a program worker and waits; a cancel makes the exit
// code -314 unless the program ends by itself first. False when the cancel record ends the run.
bool RunProgramOnWorker(ScriptRun& run, const WorkerKind& kind, std::function<int()> start, int& exit_code) {
  auto result = std::make_shared<int>(0);
  WorkerWait worker(run.context, kind);
  worker.SetBeforeStep(RelayScriptProgress);
  worker.SetOnCancel([result] { *result = kCancelledExitCode; });
  worker.Start([result, start = std::move(start), platform = run.context.PlatformText](
                   platform::ui::WorkerContext& context) {
    pm::FsRedirectionOff redirection(platform, true);  // the worker's own thread
    const int code = start();
    context.synchronize([result, code] { *result = code; });
  });
  worker.Wait();
  exit_code = *result;
  return worker.RecordCancel(run);
}

void StoreExitCode(ScriptRun& run, std::string_view name, int code) {
  StoreResult(name, std::to_string(code), run.CurrentCommand + " Action");
}

void RunProgram(ScriptRun& run, const Statement&) {
  FsRedirectionScope redirection(run.context);
  const std::string program = ExpandPathVariables(run.Parameter(1));
  const bool hidden = ScriptTextToBool(run.Parameter(2));
  const std::string parameters = ExpandArgumentText(run.Parameter(3));
  const bool wait = ScriptTextToBool(run.Parameter(4));
  const std::string folder = ExtractFilePath(program);
  CurrentFolderScope current;
  current.Enter(folder);
  int code = 0;
  RunProgramOnWorker(
      run, kRunAppKind, [=] { return pm::ShellRunProgram(program, parameters, folder, !hidden, wait); }, code);
  StoreExitCode(run, run.Parameter(5), code);
}

void RunProgramAs(ScriptRun& run, const Statement&) {
  FsRedirectionScope redirection(run.context);
  const std::string program = ExpandPathVariables(run.Parameter(1));
  const std::string folder = ExpandPathVariables(run.Parameter(2));
  const std::string parameters = ExpandArgumentText(run.Parameter(3));
  const int show_mode = platform::text::StrToInt(run.Parameter(4));  // not a number: the statement fails
  const std::string user = ExpandPathVariables(run.Parameter(5));
  // The password and the environment are taken as written: a doubled backslash in them is data.
  const std::string password = ExpandScriptVariables(run.Parameter(6));
  const std::string domain = ExpandPathVariables(run.Parameter(7));
  const bool wait = ScriptTextToBool(run.Parameter(9));
  const std::string environment = DecodeNewlineToken(ExpandScriptVariables(run.Parameter(10)));
  CurrentFolderScope current;
  if (!folder.empty()) current.Enter(folder);
  const std::string command_line = "\"" + program + "\" " + parameters;
  const int mode = show_mode;
  int code = 0;
  RunProgramOnWorker(
      run, kRunAsKind,
      [=] {
        if (user == kDesktopUser) return pm::RunAsDesktopUser(command_line, folder, environment, wait, mode);
        return pm::RunProgramAs(domain, user, password, command_line, folder, environment, wait, mode);
      },
      code);
  StoreExitCode(run, run.Parameter(8), code);
}

// "Run Light Mode Setup": the data file made a setup program of its own for one run, then put back.
void RunLightModeSetup(ScriptRun& run, const Statement&) {
  FsRedirectionScope redirection(run.context);
  const std::string data_file = ExpandPathVariables(run.Parameter(1));
  std::string result = "-1";
  if (BuildLightModeSetup(run.context, data_file)) {
    const std::string folder = ExtractFilePath(data_file);
    const std::string own_library = run.context.startup.program_folder + "qel.lib";
    const std::string library = folder + "qel.lib";
    // The archive library beside the engine is the setup's own: it is neither copied onto itself nor removed.
    const bool beside_engine = pm::GetFullPathName(library) == pm::GetFullPathName(own_library);
    if (!beside_engine) pm::CopyFile(own_library, library, false);
    const std::string parameters = ExpandArgumentText(run.Parameter(3));
    const bool wait = ScriptTextToBool(run.Parameter(4));
    int code = 0;
    RunProgramOnWorker(
        run, kLightModeKind, [=] { return pm::ShellRunProgram(data_file, parameters, folder, true, wait); }, code);
    if (!beside_engine) pm::DeleteFile(library);
    pm::DeleteFile(data_file);
    pm::MoveFileEx(data_file + ".nox", data_file, 0);
    result = std::to_string(code);
  }
  StoreResult(run.Parameter(2), result, run.CurrentCommand + " Action");
}

}  // namespace

bool BuildLightModeSetup(EngineContext& context, std::string_view data_file) {
  const auto engine_host = pm::resolveWindowsPath(ParamStrSafe(0));
  const auto data_host = pm::resolveWindowsPath(data_file);
  if (!engine_host || !data_host || context.appended_data() == nullptr) return false;
  const std::filesystem::path building = data_host->string() + ".to";
  try {
    std::ifstream engine(*engine_host, std::ios::binary);
    std::ifstream data(*data_host, std::ios::binary);
    if (!engine || !data) return false;
    const std::uint64_t image = context.appended_data()->GetAppendedDataOffset(engine_host->string());
    const int fd = pm::openFileInRoot(pm::machineRoot(), building, O_WRONLY | O_CREAT | O_TRUNC, 0755);
    if (fd < 0) return false;
    bool written = true;
    {
      std::vector<char> buffer(1 << 16);
      std::uint64_t left = image;
      while (written && left > 0) {
        engine.read(buffer.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size())));
        const std::streamsize got = engine.gcount();
        if (got <= 0) written = false;
        else written = pm::writeAllBytes(fd, std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        left -= static_cast<std::uint64_t>(std::max<std::streamsize>(got, 0));
      }
      while (written && data) {
        data.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (data.gcount() > 0)
          written = pm::writeAllBytes(fd, std::string_view(buffer.data(), static_cast<std::size_t>(data.gcount())));
      }
    }
    written = ::close(fd) == 0 && written;
    if (written && pm::MoveFileEx(data_file, std::string(data_file) + ".nox", pm::kMoveFileReplaceExisting) &&
        pm::MoveFileEx(std::string(data_file) + ".to", data_file, 0))
      return true;
    if (!std::filesystem::exists(*data_host)) pm::MoveFileEx(std::string(data_file) + ".nox", data_file, 0);
  } catch (const std::exception&) {
  }
  std::error_code ignored;
  std::filesystem::remove(building, ignored);  // nothing half-written is left behind
  return false;
}

std::string ExpandArgumentText(std::string_view text) {
  const std::string expanded = ExpandScriptVariables(text);
  std::string out;
  out.reserve(expanded.size());
  for (std::size_t i = 0; i < expanded.size(); ++i) {
    const bool pair = expanded[i] == '\\' && i + 1 < expanded.size() && expanded[i + 1] == '\\';
    if (!pair) {
      out += expanded[i];
      continue;
    }
    // A pair that begins an argument is a network path ("/source \\server\share"): kept whole.
    const bool begins = i == 0 || expanded[i - 1] == ' ' || expanded[i - 1] == '\t' || expanded[i - 1] == '"' ||
                        expanded[i - 1] == '=';
    out += begins ? "\\\\" : "\\";
    ++i;
  }
  return out;
}

void RegisterProgramStatements(StatementRegistry& registry) {
  registry.Register("Run Program", RunProgram);
  registry.Register("Run Program As", RunProgramAs);
  registry.Register("Run Light Mode Setup", RunLightModeSetup);
}

}  // namespace engine
