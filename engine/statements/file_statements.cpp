// The file query and text-file statements: "Delete Files Recursive", "Find All Files", "Get INI File Settings",
// "Check File Version", "Read from Text File", "Write to Text File" and "Get Folder Location".
#include "engine/statements/file_statements.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/engine_context.h"
#include "engine/statement_handlers.h"
#include "engine/statements/variable_statements.h"
#include "engine/system/file_utils.h"
#include "engine/system/platform_mode.h"
#include "engine/system/progress_relay.h"
#include "engine/system/system_helpers.h"
#include "engine/system/worker_protocol.h"
#include "engine/variables/script_variables.h"
#include "engine/version_compare.h"
#include "platform/machine/drives.h"
#include "platform/machine/file_system.h"
#include "platform/machine/ini_file.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/registry.h"
#include "platform/machine/root_file.h"
#include "platform/machine/security.h"
#include "platform/machine/shell_folders.h"
#include "platform/text/ansi_case.h"
#include "platform/text/number_text.h"

namespace engine {

namespace pm = platform::machine;
namespace pt = platform::text;

namespace {

constexpr std::string_view kReadAllPrefix = "#READALL\\";

std::string Reason(const ScriptRun& run) { return run.CurrentCommand + " Action"; }

// Calls `each` for every entry of a listing but "." and "..".
template <typename Each>
bool ForEntries(const std::string& mask, Each each) {
  pm::FindData data;
  const pm::FindHandle handle = pm::FindFirstFile(mask, &data);
  if (handle == pm::kInvalidHandleValue) return false;
  do {
    if (data.fileName == "." || data.fileName == "..") continue;
    if (!each(data)) break;
  } while (pm::FindNextFile(handle, &data));
  pm::FindClose(handle);
  return true;
}

bool IsFolder(const pm::FindData& data) { return (data.attributes & pm::kFileAttributeDirectory) != 0; }

// The search; `report` (may be empty) sees every file found and answers false to stop the whole search.
struct Search {
  bool recurse = false, include_folders = false, enter_links = true;
  std::function<bool(const std::string&)> report;
  std::function<bool()> stopped;
  bool stop = false;

  void Run(const std::string& path_mask, std::vector<std::string>& out) {
    if (stopped && stopped()) stop = true;
    if (stop) return;
    const std::string folder = ExtractFilePath(path_mask);
    const std::string mask = ExtractFileName(path_mask);
    const bool listed = ForEntries(folder + "*.*", [&](const pm::FindData& data) {
      if (!IsFolder(data)) return true;
      const std::string sub = folder + data.fileName;
      if (recurse && (enter_links || !IsSymbolicLink(sub))) Run(sub + "\\" + mask, out);
      if (include_folders) out.push_back(sub);
      return !(stop = stop || (stopped && stopped()));
    });
    if (!listed || stop) return;
    ForEntries(folder + mask, [&](const pm::FindData& data) {
      if (IsFolder(data)) return true;
      const std::string path = folder + data.fileName;
      if (report && !report(path)) stop = true;
      out.push_back(path);
      return !stop;
    });
  }
};

void DeleteFilesRecursive(ScriptRun& run, const Statement&) {
  FsRedirectionScope redirection(run.context);
  const std::string mask = ExpandPathVariables(run.Parameter(1));
  // Never a whole drive or share, nor the current folder of a mask without one.
  if (IsDriveRootOrEmpty(ExtractFilePath(mask))) return;
  auto search = [&] {
    Search s;
    s.recurse = s.include_folders = true;
    s.enter_links = false;  // a linked folder is removed as a link, never emptied through it
    std::vector<std::string> found;
    s.Run(mask, found);
    return found;
  };
  std::vector<std::string> entries = search();
  while (true) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (IsSymbolicLink(*it)) {
        if (const auto host = pm::resolveWindowsPath(*it)) {
          std::error_code ignored;
          std::filesystem::remove(*host, ignored);
        }
        continue;
      }
      pm::SetFileAttributes(*it, pm::kFileAttributeNormal);
      pm::DeleteFile(*it);
    }
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) pm::RemoveDirectory(*it);
    std::vector<std::string> again = search();
    if (again.size() == entries.size()) break;
    entries = std::move(again);
  }
}

void FindAllFilesStatement(ScriptRun& run, const Statement&) {
  FsRedirectionScope redirection(run.context);
  const std::string mask = ExpandPathVariables(run.Parameter(1));
  const bool recurse = run.Parameter(2) == "TRUE";
  const bool include_folders = run.Parameter(3) == "TRUE";
  auto found = std::make_shared<std::vector<std::string>>();
  {
    WorkerWait wait(run.context, kFindAllFilesKind);
    wait.Start([=, platform = run.context.PlatformText](platform::ui::WorkerContext& worker) {
      pm::FsRedirectionOff thread_redirection(platform, true);
      std::vector<std::string> list = FindAllFilesProgress(mask, recurse, include_folders, &worker);
      worker.synchronize([found, &list] { *found = std::move(list); });
    });
    wait.Wait();
    if (!wait.RecordCancel(run)) return;
  }
  std::string name = GetReferencedVariableName(run.Parameter(4));
  if (name.empty()) name = run.Parameter(4);
  StoreResult(name, FileListText(*found), Reason(run));
}

void GetIniFileSettings(ScriptRun& run, const Statement&) {
  FsRedirectionScope redirection(run.context);
  const std::string file = ExpandPathVariables(run.Parameter(2));
  const std::string section = ExpandPathVariables(run.Parameter(3));
  const std::string key = ExpandPathVariables(run.Parameter(4));
  std::string value;
  if (!section.empty() && !key.empty()) {
    try {
      value = pm::GetPrivateProfileString(section, key, "", file);
    } catch (const std::exception&) {
      value.clear();
    }
    if (value.size() > 25999) value.resize(25999);  // what the call's buffer holds
  }
  StoreResult(run.Parameter(1), value, Reason(run));
}

std::array<std::uint32_t, 4> VersionParts(std::string text) {
  std::array<std::uint32_t, 4> parts{};
  for (auto& part : parts) part = static_cast<std::uint32_t>(TakeVersionPart(text));
  return parts;
}

void CheckFileVersion(ScriptRun& run, const Statement&) {
  FsRedirectionScope redirection(run.context);
  const auto a = VersionParts(FileVersionText(ExpandPathVariables(run.Parameter(2))));
  const auto b = run.Parameter(3) == "TRUE" ? VersionParts(FileVersionText(ExpandPathVariables(run.Parameter(4))))
                                            : VersionParts(ExpandScriptVariables(run.Parameter(5)));
  StoreResult(run.Parameter(1), BoolToScriptText(a > b), Reason(run));
}

void CloseTextFile(ScriptRun& run) {
  run.OpenTextFile.reset();
  run.OpenTextFileName.clear();
}

bool ReadLine(std::fstream& file, std::string& line) {
  if (!std::getline(file, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void ReadFromTextFile(ScriptRun& run, const Statement&) {
  FsRedirectionScope redirection(run.context);
  std::string path = ExpandPathVariables(run.Parameter(1));
  const bool read_all = path.starts_with(kReadAllPrefix);
  if (read_all) path.erase(0, kReadAllPrefix.size());
  const std::string line_variable = run.Parameter(2), flag_variable = run.Parameter(3);
  const std::string reason = Reason(run);
  for (const std::string& name : {line_variable, flag_variable})
    if (!name.empty() && !ScriptVariableExists(name)) SetScriptVariable(pt::AnsiUpperCase(name), "", reason);
  if (!pt::AnsiSameText(path, run.OpenTextFileName)) {
    CloseTextFile(run);
    // A file the user may not read is as good as missing.
    if (const auto entry = pm::resolveForAccess(path, pm::security::kFileGenericRead);
        entry && std::filesystem::is_regular_file(entry->host)) {
      auto file = std::make_unique<std::fstream>(entry->host, std::ios::in | std::ios::binary);
      if (file->is_open()) run.OpenTextFile = std::move(file);
    }
    run.OpenTextFileName = path;
  }
  std::fstream* file = run.OpenTextFile.get();
  if (file && file->peek() != std::char_traits<char>::eof()) {
    std::string text, line;
    if (read_all) {
      for (bool first = true; ReadLine(*file, line); first = false) text += (first ? "" : "$NEWLINE$") + line;
    } else {
      ReadLine(*file, text);
    }
    UpdateScriptVariable(line_variable, text, reason);
  }
  const bool at_end = !file || file->peek() == std::char_traits<char>::eof();
  if (at_end) CloseTextFile(run);
  if (!flag_variable.empty()) UpdateScriptVariable(flag_variable, BoolToScriptText(at_end), reason);
}

void WriteToTextFile(ScriptRun& run, const Statement&) {
  FsRedirectionScope redirection(run.context);
  const std::string path = ExpandPathVariables(run.Parameter(1));
  const std::string line = ExpandScriptVariables(run.Parameter(2));
  const bool at_top = ScriptTextToBool(ExpandScriptVariables(run.Parameter(3)));
  if (pt::AnsiSameText(path, run.OpenTextFileName)) CloseTextFile(run);
  // The old lines are read and the whole file written again: an existing file needs both rights, a new one adding
  // a file to its folder. A refused file stays as it was.
  const auto entry =
      pm::resolveForAccess(path, pm::security::kFileGenericRead | pm::security::kFileGenericWrite);
  if (!entry) return;
  std::vector<std::string> lines;
  if (std::ifstream in(entry->host, std::ios::binary); in) {
    std::stringstream bytes;
    bytes << in.rdbuf();
    lines = SplitTextLines(bytes.str());
  }
  if (at_top) lines.insert(lines.begin(), line);
  else lines.push_back(line);
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  pm::SetFileAttributes(path, pm::kFileAttributeNormal);
  pm::ReplaceOptions options;
  options.keepMode = true;
  pm::replaceResolvedFileContents(*entry, text, options);  // a file that cannot be saved stays as it was
}

void GetFolderLocation(ScriptRun& run, const Statement&) {
  FsRedirectionScope redirection(run.context);
  PlatformRegistryViewScope view(run.context);
  const int code = pt::StrToInt(run.Parameter(2));  // not a number: the statement fails
  const bool all_users = run.Parameter(3) == "TRUE";
  StoreResult(run.Parameter(1), FolderLocation(code, all_users, run.context.PlatformText), Reason(run));
}

std::string Folder(int csidl) {
  std::string path;
  return GetFolderPathSafe(csidl, path) ? path : std::string();
}

std::string TextValue(pm::HKEY root, std::string_view key, std::string_view name) {
  return pm::readRegistryText(root, key, name, pm::registryViewFlag()).value_or("");
}

std::string BeforeComma(std::string text) { return text.substr(0, text.find(',')); }

}  // namespace

std::vector<std::string> FindAllFiles(std::string_view path_mask, bool recurse, bool include_folders) {
  Search search;
  search.recurse = recurse;
  search.include_folders = include_folders;
  std::vector<std::string> found;
  search.Run(std::string(path_mask), found);
  return found;
}

std::vector<std::string> FindAllFilesProgress(std::string_view path_mask, bool recurse, bool include_folders,
                                              platform::ui::WorkerContext* worker) {
  Search search;
  search.recurse = recurse;
  search.include_folders = include_folders;
  auto counter = std::make_shared<int>(0);
  search.stopped = [worker, counter] {
    // One step of a bar that keeps moving through long searches.
    *counter = *counter >= 100 ? 0 : *counter + 1;
    SetThreadProgress(kRelayKeepText, *counter, 100, 0);
    return worker && worker->stopRequested();
  };
  search.report = [worker](const std::string& path) {
    SetThreadProgress(path, kRelayKeepNumbers, 0, 0);
    return !(worker && worker->stopRequested());
  };
  std::vector<std::string> found;
  search.Run(std::string(path_mask), found);
  return found;
}

std::string FileListText(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) text += '|';
    const std::string& entry = entries[i];
    bool quote = false;
    for (const unsigned char c : entry) quote = quote || c <= 32 || c == '"' || c == '|';
    if (!quote) {
      text += entry;
      continue;
    }
    text += '"';
    for (const char c : entry) text += c == '"' ? std::string("\"\"") : std::string(1, c);
    text += '"';
  }
  return text;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string FolderLocation(int code, bool all_users, std::string_view platform_text) {
  std::string path;
  auto pick = [all_users](int common, int own) { return Folder(all_users ? common : own); };
  switch (code) {
    case 0: path = Folder(pm::kCsidlInternetCache); break;
    case 1: path = Folder(pm::kCsidlCookies); break;
    case 2: path = pick(pm::kCsidlCommonDocuments, pm::kCsidlPersonal); break;
    case 3: path = pick(pm::kCsidlCommonFavorites, pm::kCsidlFavorites); break;
    case 4: path = pick(pm::kCsidlCommonMusic, pm::kCsidlMyMusic); break;
    case 5: path = pick(pm::kCsidlCommonPictures, pm::kCsidlMyPictures); break;
    case 6: path = pick(pm::kCsidlCommonVideo, pm::kCsidlMyVideo); break;
    case 7: path = Folder(pm::kCsidlNetHood); break;
    case 8: path = Folder(pm::kCsidlPrintHood); break;
    case 9:
      path = TextValue(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir");
      break;
    case 10:
      for (char letter = 'A'; letter <= 'Z' && path.empty(); ++letter) {
        const std::string root = std::string(1, letter) + ":\\";
        if (pm::GetDriveType(root) == static_cast<std::uint32_t>(pm::DriveType::CdRom)) path = root;
      }
      break;
    case 11: path = pick(pm::kCsidlCommonAdminTools, pm::kCsidlAdminTools); break;
    case 12: path = pick(pm::kCsidlCommonStartMenu, pm::kCsidlStartMenu); break;
    case 13: path = pick(pm::kCsidlCommonStartup, pm::kCsidlStartup); break;
    case 14: path = pick(pm::kCsidlCommonPrograms, pm::kCsidlPrograms); break;
    case 15: path = pick(pm::kCsidlCommonAppData, pm::kCsidlAppData); break;
    case 16: path = Folder(pm::kCsidlCdBurnArea); break;
    case 17: path = pick(pm::kCsidlCommonDesktopDirectory, pm::kCsidlDesktop); break;
    case 18: path = Folder(pm::kCsidlFonts); break;
    case 19: path = pick(pm::kCsidlProfiles, pm::kCsidlProfile); break;
    case 20: path = pick(pm::kCsidlProgramFilesCommon, pm::kCsidlProgramFiles); break;
    case 21: path = Folder(pm::kCsidlRecent); break;
    case 22: path = Folder(pm::kCsidlSendTo); break;
    case 23: path = pm::underWow64() && platform_text == "Win32" ? GetSystemWow64Folder() : SystemFolder(); break;
    case 24: path = Folder(pm::kCsidlTemplates); break;
    case 25: path = WindowsFolder(); break;
    case 26: {
      const std::string app_data = TextValue(
          pm::HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData");
      if (!app_data.empty()) path = IncludeBackslash(app_data) + "Microsoft\\Internet Explorer\\Quick Launch\\";
      break;
    }
    case 27: {
      path = pm::ExpandEnvironmentStrings(TextValue(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\InetStp", "PathWWWRoot"));
      const std::string roots = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots";
      if (path.empty()) path = BeforeComma(TextValue(pm::HKEY_LOCAL_MACHINE, roots, "/"));
      if (path.empty()) path = BeforeComma(TextValue(pm::HKEY_LOCAL_MACHINE, roots, "/,"));
      break;
    }
    case 28: path = Folder(pm::kCsidlLocalAppData); break;
    case 29: path = pm::startScreenFolder(pm::registryViewFlag()); break;
    default: break;  // a code no row names stores an empty folder
  }
  return path.empty() ? path : IncludeBackslash(path);
}

void RegisterFileStatements(StatementRegistry& registry) {
  registry.Register("Delete Files Recursive", DeleteFilesRecursive);
  registry.Register("Find All Files", FindAllFilesStatement);
  registry.Register("Get INI File Settings", GetIniFileSettings);
  registry.Register("Check File Version", CheckFileVersion);
  registry.Register("Read from Text File", ReadFromTextFile);
  registry.Register("Write to Text File", WriteToTextFile);
  registry.Register("Get Folder Location", GetFolderLocation);
}

}  // namespace engine
