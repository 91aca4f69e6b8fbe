// The .NET statements: "Generate Native Images", "Run .NET Installer Class", "Register Assembly" and "Remove
// Assemblies". Each runs the tool of the newest installed framework and falls back to the next older one whenever
// a tool exits with a code other than 0 or cannot be started; nothing is reported, and a tool that fails on every
// framework leaves no trace. They act at once in both install modes.
#include "engine/statements/dotnet_statements.h"

#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/platform_mode.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/program_launch.h"
#include "platform/machine/profile.h"
#include "platform/msi/database_api.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace msi = platform::msi;

const char* const kFrameworks[] = {"v4.0.30319", "v2.0.50727", "v1.1.4322"};

std::string WindowsFolder() {
  std::string folder = pm::currentProfile().windowsFolder;
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

std::string FrameworkTool(const char* framework, const char* tool) {
  return WindowsFolder() + "Microsoft.NET\\Framework\\" + framework + "\\" + tool;
}

// The folder part of a path with its trailing backslash; empty when the path has none.
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// A tool started through the shell, hidden and waited for, in `folder`: its exit code, or -1 when it cannot be
// started.
int RunTool(const std::string& tool, const std::string& parameters, const std::string& folder) {
  return pm::ShellRunProgram(tool, parameters, folder, false, true);
}

// Tool fallback: the next (older) tool only when the one before did not answer 0; the last result is dropped.
template <class Attempt>
void WithFallback(Attempt&& attempt) {
  for (int i = 0; i < 3; ++i)
    if (attempt(i) == 0) return;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

void RunGenerateNativeImages(ScriptRun& run, const Statement&) {
  const FsRedirectionScope redirection(run.context);
  std::string path, flag;
  SplitAtSeparator(run.Parameter(1), path, flag, "|");
  const bool install = flag.empty() || ScriptTextToBool(flag);
  WithFallback([&](int i) {
    const std::string assembly = ExpandScriptVariables(path);
    const std::string action = i == 2 ? (install ? "" : "/delete") : (install ? "install" : "uninstall");
    return RunTool(FrameworkTool(kFrameworks[i], "ngen.exe"), action + " " + Quoted(assembly), FolderOf(assembly));
  });
}

void RunNetInstallerClass(ScriptRun& run, const Statement&) {
  const FsRedirectionScope redirection(run.context);
  const std::string uninstall = ScriptTextToBool(ExpandPathVariables(run.Parameter(2))) ? "" : "/u";
  WithFallback([&](int i) {
    const std::string assembly = ExpandScriptVariables(run.Parameter(1));
    return RunTool(FrameworkTool(kFrameworks[i], "installutil.exe"), uninstall + " " + Quoted(assembly),
                   FolderOf(assembly));
  });
}

// "Name, Version=v, Culture=c, PublicKeyToken=t": the first cache folder holding the file, else nothing.
std::string FindInAssemblyCache(const std::string& displayName) {
  const std::string name = displayName.substr(0, displayName.find(','));
  auto part = [&](const std::string& key, bool toComma) {
    const size_t at = displayName.find(key);
    if (at == std::string::npos) return std::string();
    const size_t start = at + key.size();
    const size_t end = toComma ? displayName.find(',', start) : std::string::npos;
    return displayName.substr(start, end == std::string::npos ? std::string::npos : end - start);
  };
  const std::string relative =
      name + "\\" + part("Version=", true) + "__" + part("PublicKeyToken=", false) + "\\" + name + ".dll";
  for (const char* cache : {"GAC_MSIL\\", "GAC_32\\", "GAC_64\\", "GAC\\"}) {
    const std::string candidate = WindowsFolder() + "assembly\\" + cache + relative;
    const uint32_t attributes = pm::GetFileAttributes(candidate);
    if (attributes != pm::kInvalidFileAttributes && !(attributes & pm::kFileAttributeDirectory)) return candidate;
  }
  return {};
}

void RunRegisterAssembly(ScriptRun& run, const Statement&) {
  const FsRedirectionScope redirection(run.context);
  std::string path, rest, registerFlag, codeBaseFlag;
  SplitAtSeparator(run.Parameter(1), path, rest, "|");
  if (rest.empty()) rest = "TRUE";
  SplitAtSeparator(rest, registerFlag, codeBaseFlag, "|");
  if (codeBaseFlag.empty()) codeBaseFlag = "FALSE";
  std::string switches = ScriptTextToBool(registerFlag) ? "/tlb" : "/tlb /unregister";
  if (ScriptTextToBool(codeBaseFlag)) switches += " /codebase";
  std::string assembly = ExpandScriptVariables(path);
  // Without a folder part the text is a display name, looked up in the global assembly cache.
  if (FolderOf(assembly).empty()) {
    const std::string cached = FindInAssemblyCache(assembly);
    if (!cached.empty()) assembly = cached;
  }
  WithFallback([&](int i) {
    const std::string file = ExpandScriptVariables(assembly);
    return RunTool(FrameworkTool(kFrameworks[i], "regasm.exe"), switches + " " + Quoted(file) + " /silent",
                   FolderOf(file));
  });
}

// Field 1 of every row of a query with one string parameter; the view's failures end the rows.
bool ReadColumn(msi::MSIHANDLE database, const std::string& query, const std::vector<std::string>& parameters,
                std::vector<std::string>& out) {
  msi::MSIHANDLE view = 0;
  if (msi::MsiDatabaseOpenView(database, query, &view) != 0) return false;
  msi::MSIHANDLE params = 0;
  if (!parameters.empty()) {
    params = msi::MsiCreateRecord(static_cast<uint32_t>(parameters.size()));
    for (size_t i = 0; i < parameters.size(); ++i)
      msi::MsiRecordSetString(params, static_cast<uint32_t>(i + 1), parameters[i]);
  }
  if (msi::MsiViewExecute(view, params) == 0) {
    msi::MSIHANDLE record = 0;
    while (msi::MsiViewFetch(view, &record) == 0) {
      std::string value;
      msi::MsiRecordGetString(record, 1, &value);
      out.push_back(value.substr(0, 10240));
      msi::MsiCloseHandle(record);
    }
  }
  if (params) msi::MsiCloseHandle(params);
  msi::MsiViewClose(view);
  msi::MsiCloseHandle(view);
  return true;
}

}  // namespace

// Component names reach the queries as parameters; a listed public key token joins name and version.
int RemovePackageAssemblies(const std::string& packagePath, const std::string& tool) {
  msi::MSIHANDLE database = 0;
  if (msi::MsiOpenDatabase(packagePath, msi::kDbOpenReadOnly, &database) != 0) return 0;
  std::vector<std::string> components, names, versions, tokens;
  bool ok = ReadColumn(database, "SELECT * FROM  `MsiAssembly`", {}, components);
  for (size_t i = 0; ok && i < components.size(); ++i) {
    const std::string query = "SELECT `Value` FROM  `MsiAssemblyName` WHERE `Component_`=? AND `Name`=?";
    std::vector<std::string> token;
    ok = ReadColumn(database, query, {components[i], "Name"}, names) &&
         ReadColumn(database, query, {components[i], "Version"}, versions) &&
         ReadColumn(database, query, {components[i], "PublicKeyToken"}, token);
    tokens.push_back(token.empty() ? std::string() : token.front());
  }
  msi::MsiCloseHandle(database);
  if (!ok || names.empty() || names.size() != versions.size()) return 0;
  int result = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string reference = names[i] + ",Version=" + versions[i];
    // A token belongs to its component's name only when each component lists one name.
    if (names.size() == components.size() && !tokens[i].empty()) reference += ",PublicKeyToken=" + tokens[i];
    result = RunTool(tool, "/u " + reference, FolderOf(tool));
  }
  return result;
}

namespace {

void RunRemoveAssemblies(ScriptRun& run, const Statement&) {
  const FsRedirectionScope redirection(run.context);
  RegistrationServices& services = run.context.registration();
  const std::string support = ExpandPathVariables("$SUPPORTDIR$");
  const std::string package = run.context.MsiPath;
  if (RemovePackageAssemblies(package, services.ExtractGacUtil40(support)) == 0) return;
  if (RemovePackageAssemblies(package, services.ExtractGacUtil20(support)) == 0) return;
  RemovePackageAssemblies(package, FrameworkTool(kFrameworks[2], "gacutil.exe"));
}

}  // namespace

void RegisterDotNetStatements(StatementRegistry& registry) {
  registry.Register("Generate Native Images", RunGenerateNativeImages);
  registry.Register("Run .NET Installer Class", RunNetInstallerClass);
  registry.Register("Register Assembly", RunRegisterAssembly);
  registry.Register("Remove Assemblies", RunRemoveAssemblies);
}

}  // namespace engine
