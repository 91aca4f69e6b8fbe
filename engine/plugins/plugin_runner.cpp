#include "engine/plugins/plugin_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/plugins/plugin_channel.h"
#include "engine/plugins/qel_plugin.h"
#include "engine/state/setup_sources.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/file_utils.h"
#include "engine/system/progress_relay.h"
#include "engine/system/system_helpers.h"
#include "engine/system/worker_protocol.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/number_text.h"
#include "platform/ui/message_box.h"

extern char** environ;

namespace engine {
namespace plugins {
namespace {

namespace fs = std::filesystem;
namespace pt = platform::text;


// The host's environment: fixed, nothing inherited but the machine root the platform layers need.
std::vector<std::string> HostEnvironment() {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
  env.push_back(std::string(platform::machine::kMachineRootVariable) + "=" + platform::machine::machineRoot().string());
  return env;
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::optional<PluginHost>& InstalledHost() {
  static auto* host = new std::optional<PluginHost>();
  return *host;
}

}  // namespace

void SetPluginHost(PluginHost host) { InstalledHost() = std::move(host); }

PluginHost PluginHostProgram() {
  if (const char* host = std::getenv("QEL_PLUGIN_HOST"); host && *host) return {host, {}};
  if (InstalledHost()) return *InstalledHost();
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return {self.parent_path() / "qelplughost", {}};
}

PluginResult RunPluginLibrary(const PluginHost& host, const PluginCall& call,
                              const std::function<bool(std::int32_t, const std::string&)>& progress,
                              const std::function<void(int)>& started) {
  PluginResult result;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    result.error = "no socket pair for the plug-in host";
    return result;
  }
  Fd ours{pair[0]}, theirs{pair[1]};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The host gets the socket as descriptor 3 and nothing else beyond 0 to 2 (which go to /dev/null).
  posix_spawn_file_actions_adddup2(&actions, theirs.fd, 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  const std::string program = host.program.string();
  std::vector<std::string> env = HostEnvironment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{program};
  args.insert(args.end(), host.arguments.begin(), host.arguments.end());
  args.push_back("3");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(theirs.fd);
  theirs.fd = -1;
  if (spawned != 0) {
    result.error = "the plug-in host " + program + " cannot start: " + std::system_category().message(spawned);
    return result;
  }
  if (started) started(pid);
  bool sent = SendFrame(ours.fd, 'L', call.library.string()) &&
              SendFrame(ours.fd, 'W', std::to_string(call.owner_window)) && SendFrame(ours.fd, 'V', call.variables) &&
              SendFrame(ours.fd, 'P', call.parameter) && SendFrame(ours.fd, 'G', "");
  std::optional<std::int32_t> length;
  std::optional<std::string> output;
  while (sent) {
    char type = 0;
    std::string payload;
    if (!ReadFrame(ours.fd, type, payload)) break;
    if (type == 'C' && payload.size() >= 4) {
      std::uint32_t p = 0;
      for (int i = 0; i < 4; ++i) p |= std::uint32_t{static_cast<unsigned char>(payload[i])} << (8 * i);
      const bool go_on = progress ? progress(static_cast<std::int32_t>(p), payload.substr(4)) : true;
      sent = SendFrame(ours.fd, 'A', std::string(1, go_on ? '\1' : '\0'));
    } else if (type == 'N') {
      length = pt::TryStrToInt(payload);
    } else if (type == 'R') {
      output = std::move(payload);
    } else if (type == 'E') {
      result.error = payload;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status) && result.error.empty())
    result.error = "the plug-in ended with signal " + std::to_string(WTERMSIG(status));
  // A host that ended by itself without an answer (a sanitizer's report of a crash ends it with a code).
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && result.error.empty() && !length)
    result.error = "the plug-in host ended with exit code " + std::to_string(WEXITSTATUS(status));
  // A call counts only with a length in range and, for a length other than -1, its result text.
  if (!length || *length < -1 || *length > QEL_PLUGIN_MAX_RESULT) {
    if (length && result.error.empty()) result.error = "the plug-in returned the length " + std::to_string(*length);
    return result;
  }
  if (*length == -1) return result;
  if (!output) return result;
  result.length = *length;
  result.output = std::move(*output);
  return result;
}

bool IsContainedRelativePath(std::string_view relative) {
  if (relative.empty()) return false;
  if (relative.front() == '\\' || relative.front() == '/') return false;  // root or UNC
  if (relative.find(':') != std::string_view::npos) return false;          // drive (or a stream)
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = relative.size();
    if (relative.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<fs::path> ContainedLibraryFile(const std::string& base_folder, const std::string& windows_path) {
  const auto base = platform::machine::resolveWindowsPath(base_folder);
  const auto file = platform::machine::resolveWindowsPath(windows_path);
  if (!base || !file) return std::nullopt;
  std::error_code ec;
  const fs::path real_base = fs::canonical(*base, ec);
  if (ec) return std::nullopt;
  const fs::path real_file = fs::canonical(*file, ec);
  if (ec || !fs::is_regular_file(real_file, ec)) return std::nullopt;
  const auto [b, f] = std::mismatch(real_base.begin(), real_base.end(), real_file.begin(), real_file.end());
  if (b != real_base.end()) return std::nullopt;
  return real_file;
}

}  // namespace plugins

namespace {

namespace pt = platform::text;
using plugins::PluginCall;
constexpr int kWebMediaLayout = 2;
constexpr int kPatchMediaLayout = 3;
constexpr char kGeneralFailure[] = "General setup failure";
constexpr char kSpecialLibrary[] = "Trelvane.dll";

using plugins::PluginResult;

bool Flag(std::string_view name) { return ScriptTextToBool(GetScriptVariable(name)); }

// Algorithm of the library path: the support folder for an empty folder entry, else the data folder (after
// locating the setup sources when the file is not there). `base` receives the folder the path must stay in.
std::string LibraryPath(EngineContext& context, const Statement& statement, const std::string& relative,
                        std::string& base) {
  const std::string folder(statement.folder);
  if (folder.empty()) {
    base = context.startup.support_folder;
    return IncludeBackslash(base) + ExtractFileName(relative);
  }
  base = DataFolderCopy(context);
  std::string path = IncludeBackslash(base) + folder + relative;
  // A web-media setup has fetched the statement's block already: there are no setup sources to ask for.
  if (FileExistsAnsi(path) || context.script.media_layout == kWebMediaLayout) return path;
  const std::string& marker = context.script.build_product_code;
  if (context.script.media_layout == kPatchMediaLayout) {
    std::string sources = UninstallEntryFolder();
    if (!context.startup.setup_source_folder.empty()) sources = IncludeBackslash(context.startup.setup_source_folder);
    if (!marker.empty() && FileExistsAnsi(IncludeBackslash(base) + marker)) sources = IncludeBackslash(base);
    SetDataFolder(context, sources, std::string(statement.command) + " Action");
    base = sources;
    path = sources + folder + relative;
  }
  if (FileExistsAnsi(path)) return path;
  std::string chosen;
  if (BrowseForSetupSources(context, marker, chosen)) {
    SetDataFolder(context, chosen, std::string(statement.command) + " Action");
    base = chosen;
    return chosen + folder + relative;
  }
  if (Flag("ABORTONERROR")) throw EngineError(context.language().Message(kSourcesNotFoundText));
  return path;
}

// Shared between the waiting main thread and the worker that talks to the host.
struct CallState {
  std::atomic<int> host_pid{0};
  PluginResult result;
};

}  // namespace

void PluginCommandRunner::RunPluginCommand(ScriptRun& run, const Statement& statement) {
  EngineContext& context = run.context;
  const std::string relative = run.Parameter(2);
  std::string base;
  const std::string path = LibraryPath(context, statement, relative, base);
  PluginCall call;
  call.variables = SaveVariablesToCommaText();
  call.parameter = run.Parameter(1);
  // The library's path must stay below its folder and name a regular file that does not lead out of it.
  std::optional<std::filesystem::path> library;
  if (statement.folder.empty() || plugins::IsContainedRelativePath(std::string(statement.folder) + relative))
    library = plugins::ContainedLibraryFile(base, path);
  if (!library) {
    context.WriteLog("Plug-in " + std::string(statement.command) + ": no library at " + path);
    if (!IsSilentMode()) {
      SetTaskbarProgressState(true, true, false);
      platform::ui::ShowAnsiMessageBox(context.message_boxes(), plugins::kMissingLibrary,
                                       context.language().GetWizardCaption(context),
                                       platform::ui::MB_OK | platform::ui::MB_ICONERROR, context.WizardWindowHandle);
      SetTaskbarProgressState(false, false, false);
    }
    return;
  }
  call.library = *library;
  call.owner_window = static_cast<std::int32_t>(context.WizardWindowHandle);
  const bool special = pt::AnsiSameText(ExtractFileName(path), kSpecialLibrary);
  const bool win7 = IsWindows7OrLater();

  // The worker switches redirection for its own thread only for that library before Windows 7.
  const bool worker_redirection_off = special && !win7 && IsWow64() && context.PlatformText != "Win32";

  auto state = std::make_shared<CallState>();
  bool go_on = true;
  bool killed = false;
  {
    WorkerWait wait(context, kScriptThreadKind);
    wait.SetOnKill([state] {
      if (const int pid = state->host_pid.load(); pid > 0) ::kill(pid, SIGKILL);
    });
    std::optional<FsRedirectionScope> redirection;
    if (!(special && win7)) redirection.emplace(context);
    const plugins::PluginHost host = plugins::PluginHostProgram();
    wait.Start([state, call, host, worker_redirection_off](platform::ui::WorkerContext& worker) {
      void* old = nullptr;
      const bool off = worker_redirection_off && platform::machine::Wow64DisableWow64FsRedirection(&old);
      struct Revert {
        bool off;
        void* old;
        ~Revert() {
          if (off) platform::machine::Wow64RevertWow64FsRedirection(old);
        }
      } revert{off, old};
      state->result = plugins::RunPluginLibrary(
          host, call,
          [&worker](std::int32_t position, const std::string& text) {
            SetThreadProgress(text, position, 100, 1);
            return !worker.stopRequested();
          },
          [state](int pid) { state->host_pid = pid; });
    });
    wait.Wait();
    killed = wait.Killed();
    go_on = wait.RecordCancel(run);
  }
  // A killed call's thread may still be leaving: its result is not read.
  PluginResult result;
  if (!killed) result = std::move(state->result);
  context.WriteLog("Plug-in " + std::string(statement.command) + ": " + path + " (" + relative + ") returned " +
                   std::to_string(result.length) + (killed ? ", ended by its watchdog" : "") +
                   (result.error.empty() ? "" : ": " + result.error));
  if (!go_on) return;
  // A failed call gives the variables back unchanged.
  const std::string output = result.length == -1 ? call.variables : result.output;
  if (output.empty()) {
    if (Flag("ABORTONERROR")) throw EngineError(context.language().Message(kGeneralFailure));
    return;
  }
  // The cancel handled during the call survives the copy-back of the library's variables.
  const bool cancelled = CancelRequested();
  TVariableManager& store = GlobalVariables();
  const std::string cancel = store.GetVariable("VOSK_IsCancelled");
  const std::string aborted = store.GetVariable("ABORTEDONERROR");
  LoadVariablesFromCommaText(output);
  if (cancelled) {
    store.WriteVariable("VOSK_IsCancelled", cancel);
    store.WriteVariable("ABORTEDONERROR", aborted);
  }
}

}  // namespace engine
