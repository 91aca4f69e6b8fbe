// The ten IIS statements: they gather and convert their parameters and hand them to the context's web-server
// service. Every one is silent: a failure (a parameter that is not a number, a machine without IIS) ends the
// statement without effect, and only the query statements store an answer.
#include <exception>
#include <optional>
#include <string>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/process.h"
#include "platform/machine/profile.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

namespace pm = platform::machine;

// The strict decimal conversion of the statements: anything else ends the statement.
struct NotANumber : std::exception {};

int Number(std::string_view text) {
  if (const auto value = StrictInt(text)) return *value;
  throw NotANumber();
}

std::string Expanded(std::string_view raw) { return ExpandPathVariables(ExpandScriptVariables(raw)); }

// A translatable parameter: its translation `t` while a language is chosen, then expanded.
std::string Translated(ScriptRun& run, const Statement& statement, std::string_view raw, std::size_t t) {
  return Expanded(LocalizedParameter(run, statement, raw, t));
}

std::string Reason(const Statement& statement) { return std::string(statement.command) + " Action"; }

// The answer of "Get IIS Site List", "Get IIS Site Index" and "Get IIS Property": "$NAME$" or NAME, stored
// upper-cased.
void StoreNamed(std::string_view parameter, std::string_view value, const Statement& statement) {
  std::string name = GetReferencedVariableName(parameter);
  if (name.empty() && parameter.find('$') == std::string_view::npos) name = std::string(parameter);
  if (name.empty()) return;
  SetScriptVariable(platform::text::AnsiUpperCase(name), value, Reason(statement));
}

// Runs a statement's body with the host set and every failure swallowed.
template <class F>
void Silently(ScriptRun& run, F&& body) {
  run.context.iis().SetHostName(GetScriptVariable("IISHOST"));
  try {
    body(run.context.iis());
  } catch (const std::exception&) {
  }
}

struct SiteAndExtended {
  std::string site;
  bool extended = false;
};

SiteAndExtended SplitSite(std::string_view parameter) {
  std::string head, tail;
  SplitAtSeparator(parameter, head, tail, "|");
  return {head, ScriptTextToBool(tail.empty() ? "FALSE" : tail)};
}

void GetSiteList(ScriptRun& run, const Statement& statement) {
  Silently(run, [&](IisService& iis) { StoreNamed(run.Parameter(1), iis.GetSiteList(), statement); });
}

void GetSiteIndex(ScriptRun& run, const Statement& statement) {
  Silently(run, [&](IisService& iis) {
    const std::string description = Translated(run, statement, run.Parameter(1), 1);
    StoreNamed(run.Parameter(2), std::to_string(iis.GetSiteIndex(description)), statement);
  });
}

void GetProperty(ScriptRun& run, const Statement& statement) {
  const FsRedirectionScope redirection(run.context);
  std::string value = "!ERROR!";
  Silently(run, [&](IisService& iis) {
    const bool site_level = ScriptTextToBool(run.Parameter(1));
    const SiteAndExtended site = SplitSite(run.Parameter(3));
    const int number = Number(site.site);
    if (!iis.GetProperty(number, site_level, Expanded(run.Parameter(4)), Expanded(run.Parameter(5)), value,
                         site.extended))
      value = "!ERROR!";
  });
  StoreNamed(run.Parameter(6), value, statement);
}

void SetProperty(ScriptRun& run, const Statement&) {
  const FsRedirectionScope redirection(run.context);
  Silently(run, [&](IisService& iis) {
    const bool site_level = ScriptTextToBool(run.Parameter(1));
    const SiteAndExtended site = SplitSite(run.Parameter(3));
    iis.SetProperty(Number(site.site), site_level, Expanded(run.Parameter(4)), Expanded(run.Parameter(5)),
                    Expanded(run.Parameter(6)), site.extended);
  });
}

void CreateSite(ScriptRun& run, const Statement& statement) {
  Silently(run, [&](IisService& iis) {
    IisSiteRequest r;
    r.description = Translated(run, statement, run.Parameter(1), 1);
    r.site_number = ExpandPathVariables(run.Parameter(2));
    r.ip = ExpandPathVariables(run.Parameter(3));
    r.host_header = ExpandPathVariables(run.Parameter(4));
    r.port = ExpandPathVariables(run.Parameter(5));
    r.ssl_port = ExpandPathVariables(run.Parameter(6));
    r.connection_timeout = Number(run.Parameter(7));
    r.allow_keep_alive = ScriptTextToBool(run.Parameter(8));
    r.logging = ScriptTextToBool(run.Parameter(9));
    r.enable_asp = ScriptTextToBool(run.Parameter(10));
    r.enable_exe = ScriptTextToBool(run.Parameter(11));
    r.unlimited = ScriptTextToBool(run.Parameter(12));
    r.flag13 = ScriptTextToBool(run.Parameter(13));
    r.max_connections = Number(run.Parameter(14));
    r.server_size = Number(run.Parameter(15));
    iis.CreateSite(r);
  });
}

// The framework folder of an ASP.NET version code.
std::string FrameworkFolder(const std::string& code) {
  if (code == "1") return "v1.1.4322";
  if (code == "2") return "v2.0.50727";
  if (code == "3") return "v4.0.30319";
  return code;
}

// Registers ASP.NET for the new folder with the framework's aspnet_regiis. The metabase path is one argument of
// its own, so no text of the script can add a switch; the program is waited for, its exit code not tested.
void RegisterAspNet(const std::string& code, const std::string& site_text, const std::string& folder) {
  const std::string metabase_path = "w3svc/" + site_text + "/" + (folder.empty() ? "Root" : "Root/" + folder);
  std::string windows = pm::currentProfile().windowsFolder;
  if (!windows.empty() && windows.back() != '\\') windows += '\\';
  const std::string program_folder = windows + "Microsoft.NET\\Framework\\" + FrameworkFolder(code);
  pm::LaunchOptions options;
  options.workingDirectory = program_folder;
  options.stdoutFile = "/dev/null";  // run hidden: nothing of it reaches the setup's console
  options.stderrFile = "/dev/null";
  auto process = pm::Process::start(program_folder + "\\aspnet_regiis.exe", {"-s", metabase_path}, options);
  if (process) process->wait(pm::kInfinite);
}

void CreateVirtualFolder(ScriptRun& run, const Statement& statement) {
  const FsRedirectionScope redirection(run.context);
  Silently(run, [&](IisService& iis) {
    IisFolderRequest r;
    r.folder_path = Translated(run, statement, run.Parameter(1), 1);
    r.physical_path = ExpandPathVariables(run.Parameter(2));
    r.access_source = ScriptTextToBool(run.Parameter(3));
    r.access_read = ScriptTextToBool(run.Parameter(4));
    r.access_write = ScriptTextToBool(run.Parameter(5));
    r.dir_browsing = ScriptTextToBool(run.Parameter(6));
    r.log_visits = ScriptTextToBool(run.Parameter(7));
    r.content_indexed = ScriptTextToBool(run.Parameter(8));
    std::string isolation, pool, execute, framework;
    SplitAtSeparator(ExpandPathVariables(run.Parameter(9)), isolation, pool, "|");
    const std::string tenth = ExpandPathVariables(run.Parameter(10));
    SplitAtSeparator(tenth, execute, framework, "|");
    if (framework.empty()) framework = "0";
    r.isolation = Number(isolation);
    r.app_pool = pool;
    r.execute_permissions = Number(execute);
    r.enable_default_doc = ScriptTextToBool(run.Parameter(11));
    r.default_docs = Translated(run, statement, run.Parameter(12), 2);
    r.footer_file = Translated(run, statement, run.Parameter(13), 3);
    r.auth_anonymous = ScriptTextToBool(run.Parameter(14));
    r.auth_ntlm = ScriptTextToBool(run.Parameter(15));
    r.auth_basic = ScriptTextToBool(run.Parameter(16));
    r.mime_map = ExpandPathVariables(run.Parameter(17));
    const std::string site_text = ExpandPathVariables(run.Parameter(18));
    r.site = Number(site_text);
    if (iis.CreateVirtualFolder(r) && framework != "0") RegisterAspNet(framework, site_text, r.folder_path);
  });
}

void DeleteSite(ScriptRun& run, const Statement&) {
  Silently(run, [&](IisService& iis) { iis.DeleteSite(Number(ExpandPathVariables(run.Parameter(1)))); });
}

void DeleteVirtualFolder(ScriptRun& run, const Statement&) {
  const FsRedirectionScope redirection(run.context);
  Silently(run, [&](IisService& iis) {
    iis.DeleteVirtualFolder(Number(ExpandPathVariables(run.Parameter(1))), ExpandPathVariables(run.Parameter(2)));
  });
}

void ControlSite(ScriptRun& run, const Statement&) {
  Silently(run, [&](IisService& iis) {
    iis.ControlSite(Number(ExpandPathVariables(run.Parameter(1))), Number(run.Parameter(2)));
  });
}

void AnonymousUser(ScriptRun& run, const Statement& statement) {
  if (run.Parameter(1).empty()) return;
  std::string user;
  Silently(run, [&](IisService& iis) { user = iis.GetAnonymousUser(); });
  StoreResult(run.Parameter(1), user, Reason(statement));
}

}  // namespace

void RegisterIisStatements(StatementRegistry& registry) {
  registry.Register("Get IIS Site List", GetSiteList);
  registry.Register("Get IIS Site Index", GetSiteIndex);
  registry.Register("Get IIS Property", GetProperty);
  registry.Register("Set IIS Property", SetProperty);
  registry.Register("Create IIS Site", CreateSite);
  registry.Register("Create Virtual Folder", CreateVirtualFolder);
  registry.Register("Delete IIS Site", DeleteSite);
  registry.Register("Delete Virtual Folder", DeleteVirtualFolder);
  registry.Register("Control IIS Site", ControlSite);
  registry.Register("IIS Anonymous User", AnonymousUser);
}

}  // namespace engine
