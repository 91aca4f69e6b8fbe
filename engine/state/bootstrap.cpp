#include "engine/state/bootstrap.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "engine/engine_context.h"
#include "engine/engine_texts.h"
#include "engine/interpreter_texts.h"
#include "engine/state/state_texts.h"
#include "engine/system/file_utils.h"
#include "engine/system/system_helpers.h"
#include "engine/variables/script_variables.h"
#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/root_file.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr int kCsidlDesktop = 0;
constexpr int kCsidlPersonal = 5;
constexpr int kCsidlAppData = 26;
constexpr int kCsidlLocalAppData = 28;
constexpr int kCsidlCommonAppData = 35;
constexpr int kCsidlProgramFiles = 38;
constexpr int kCsidlProgramFilesCommon = 43;
constexpr int kProductUnknown = -1;
constexpr std::int32_t kWebMediaLayout = 2;
constexpr std::int32_t kPatchMediaLayout = 3;
constexpr std::uint32_t kCacheLookupLifetimeMs = 1000;

bool IsNtPlatform() {
  try {
    return pm::currentProfile().os.platformId == 2;
  } catch (const std::exception&) {
    return true;
  }
}

std::string SpecialFolder(int csidl) {
  std::string path;
  if (!GetFolderPathSafe(csidl, path)) return {};
  return path;
}

void SetBootstrapVariable(std::string_view name, std::string_view value) {
  SetScriptVariable(name, value, texts::kReasonBootstrap);
}

std::string RegistryDefault(pm::HKEY root, const std::string& key) {
  try {
    return pm::readRegistryText(root, key, "").value_or("");
  } catch (const std::exception&) {
    return {};
  }
}

bool RegistryKeyExists(pm::HKEY root, const std::string& key) {
  pm::HKEY handle = 0;
  if (pm::RegOpenKeyEx(root, key, 0, 0x20019 /* KEY_READ */, &handle) != 0) return false;
  pm::RegCloseKey(handle);
  return true;
}

// The registered cache folder: HKLM first; HKCU when the HKLM key is missing or names no existing folder (and
// HKCU has the key).
std::string IdentCacheValue(const std::string& product_code) {
  const std::string key = texts::kIdentCacheKey + product_code;
  const bool lm_key = RegistryKeyExists(pm::HKEY_LOCAL_MACHINE, key);
  std::string value = lm_key ? RegistryDefault(pm::HKEY_LOCAL_MACHINE, key) : std::string();
  if (!lm_key || value.empty() || !DirectoryExistsAnsi(value)) {
    if (RegistryKeyExists(pm::HKEY_CURRENT_USER, key)) value = RegistryDefault(pm::HKEY_CURRENT_USER, key);
  }
  return value;
}

std::string LastComponent(std::string_view path) { return ExtractFileName(ExcludeBackslash(path)); }

std::string UninstallProgram(const std::string& title, bool machine) {
  std::string value;
  try {
    value = pm::readRegistryText(machine ? pm::HKEY_LOCAL_MACHINE : pm::HKEY_CURRENT_USER,
                                 texts::kUninstallKey + title, "UninstallString")
                .value_or("");
  } catch (const std::exception&) {
    return {};
  }
  // The first double quote goes, and everything from the next one on.
  if (const auto first = value.find('"'); first != std::string::npos) value.erase(first, 1);
  if (const auto next = value.find('"'); next != std::string::npos) value.erase(next);
  return value;
}

std::string RevisionForState(EngineContext& context) {
  return context.script.media_layout == kPatchMediaLayout ? context.script.patched_revision_code
                                                          : context.script.revision_code;
}

std::vector<std::string> ReadListFile(const std::string& path) {
  if (!FileExistsAnsi(path)) return {};
  return ReadStateLines(path);
}

}  // namespace

std::string RegisteredCacheFolder(EngineContext& context) { return IdentCacheValue(context.script.product_code); }

std::string GetEngineCacheFolder(EngineContext& context, bool all_users) {
  std::string folder = GetScriptVariable("OVERRIDECACHE");
  if (!folder.empty()) return folder;
  const std::string registered = RegisteredCacheFolder(context);
  if (!registered.empty() && LastComponent(registered) == context.script.revision_code)
    folder = IncludeBackslash(ExtractFilePath(ExcludeBackslash(registered)));
  if (!folder.empty()) return folder;
  if (IsNtPlatform()) {
    if (all_users) {
      folder = SpecialFolder(kCsidlCommonAppData);
    } else {
      folder = SpecialFolder(kCsidlLocalAppData);
      if (folder.empty()) folder = SpecialFolder(kCsidlAppData);
    }
    if (!folder.empty()) return IncludeBackslash(folder);
    const std::string desktop = SpecialFolder(kCsidlDesktop);
    return IncludeBackslash(ExtractFilePath(ExcludeBackslash(desktop))) + "Application Data\\";
  }
  folder = SpecialFolder(kCsidlProgramFilesCommon);
  return folder.empty() ? folder : IncludeBackslash(folder);
}

std::string StateBaseName(EngineContext& context) { return ExtractFileNameNoExt(context.MsiPath); }

bool PerUserStateMissing(EngineContext& context) {
  return !FileExistsAnsi(GetEngineCacheFolder(context, false) + RevisionForState(context) + "\\" +
                         StateBaseName(context) + ".dat");
}

std::string StateFolder(EngineContext& context) {
  return GetEngineCacheFolder(context, PerUserStateMissing(context)) + RevisionForState(context) + "\\";
}

bool NativeLogsExist(std::string_view log_base, bool create_empty) {
  try {
    int present = 0;
    for (const char* suffix : texts::kNativeLogSuffixes)
      if (FileExistsAnsi(std::string(log_base) + suffix)) ++present;
    if (present == 4) return true;
    if (!create_empty || present != 0) return false;
    for (const char* suffix : texts::kNativeLogSuffixes) {
      const auto host = pm::resolveWindowsPath(std::string(log_base) + suffix);
      if (!host) return false;
      const int fd = pm::openFileInRoot(*host, O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd < 0) return false;
      ::close(fd);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string GetNativeLogBase(EngineContext& context) {
  const std::string logging = GetScriptVariable("NATIVE_LOGGING");
  if (!logging.empty() && !pt::AnsiSameText(logging, texts::kFalse) &&
      DirectoryExistsAnsi(ExtractFilePath(logging)) && NativeLogsExist(logging, false))
    return logging;
  return StateFolder(context) + context.script.product_code;
}

bool IsNativelyInstalled(EngineContext& context) {
  try {
    if (!NativeLogsExist(GetNativeLogBase(context), false)) return false;
    const std::string registered = RegisteredCacheFolder(context);
    return !registered.empty() && LastComponent(registered) == context.script.revision_code;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// The state that the Windows Installer alone reports, whatever the native engine installed.
int MsiQueryProductState(EngineContext& context, std::string_view product_code) {
  try {
    return context.windows_installer().QueryProductState(product_code);
  } catch (const std::exception&) {
    return kProductUnknown;
  }
}

}  // namespace

int QueryProductState(EngineContext& context, std::string_view product_code) {
  if (IsNativelyInstalled(context)) return kProductInstalled;
  return MsiQueryProductState(context, product_code);
}

bool IsSamePackageCode(EngineContext& context, std::string_view product_code, std::string_view package_code) {
  try {
    return context.windows_installer().IsSamePackageCode(product_code, package_code);
  } catch (const std::exception&) {
    return false;
  }
}

std::string InstallerBootstrap::GetDefaultTargetRoot(EngineContext& context) {
  if (!IsNtPlatform() || IsAdministrator(context)) return IncludeBackslash(SpecialFolder(kCsidlProgramFiles));
  return IncludeBackslash(ExtractFilePath(ExcludeBackslash(SpecialFolder(kCsidlPersonal))));
}

bool InstallerBootstrap::IsAdministrator(EngineContext&) {
  return IsNtPlatform() && pm::isElevatedAdmin(pm::currentProfile());
}

void InstallerBootstrap::Bootstrap(EngineContext& context) {
  ForgetCacheLookup();
  ScriptInfo& script = context.script;
  const std::string instance = context.startup.program_folder + texts::kInstanceFile;
  const bool has_instance = FileExistsAnsi(instance);
  if (has_instance) {
    const std::vector<std::string> lines = ReadStateLines(instance);
    auto line = [&lines](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
    script.product_code = line(0);
    script.revision_code = line(1);
    script.title = line(2);
  }
  SetBootstrapVariable("PRODUCTCODE", script.product_code);
  SetBootstrapVariable("REVISIONCODE", script.revision_code);

  const bool admin = IsAdministrator(context);
  const std::string target_root = GetDefaultTargetRoot(context) + script.title + "\\";
  const std::string cache = GetEngineCacheFolder(context, admin) + script.revision_code + "\\";
  SetBootstrapVariable("UNINSTALLLINK", cache + ExtractFileName(context.startup.program_path));
  SetBootstrapVariable("ENGINECACHE", cache);

  state_.data_folder_copy = context.startup.data_folder;
  if (script.media_layout == kWebMediaLayout) {
    // The local media come from the data folder the program body set: after a first bootstrap the current one
    // is the cache, which a second bootstrap (OVERRIDECACHE, Transform Instance) would copy from.
    state_.media_source_folder =
        context.startup.data_folder_start.empty() ? context.startup.data_folder : context.startup.data_folder_start;
    context.startup.data_folder = cache;
    state_.data_folder_copy = cache;
  }
  SetBootstrapVariable("DATADIR", context.startup.data_folder);

  bool load_old_state = false;
  std::string needs_upgrade = texts::kFalse;
  try {
    if (QueryProductState(context, script.product_code) == kProductInstalled &&
        !IsSamePackageCode(context, script.product_code, script.revision_code) &&
        MsiQueryProductState(context, script.product_code) == kProductInstalled)
      needs_upgrade = texts::kTrue;
  } catch (const std::exception&) {
    needs_upgrade = texts::kFalse;
  }
  SetBootstrapVariable("NEEDSUPGRADE", needs_upgrade);
  std::string maintenance = texts::kFalse;
  try {
    if (needs_upgrade == texts::kFalse) {
      if (QueryProductState(context, script.product_code) == kProductInstalled) maintenance = texts::kTrue;
    } else {
      load_old_state = pt::AnsiSameText(context.model.ExpandCompilerVariables(texts::kLoadOldDataVariable), "TRUE");
    }
  } catch (const std::exception&) {
    maintenance = texts::kFalse;
  }
  SetBootstrapVariable("MAINTENANCE", maintenance);

  ComponentModel& components = context.components;
  components.InstalledComponentSize = 0;
  const std::string state_base = StateFolder(context) + StateBaseName(context);
  if (maintenance == texts::kTrue) {
    // The lists hold what the state file says; a second bootstrap (OVERRIDECACHE changed) must not append the
    // file's components a second time. The sizes of the setup script stay first.
    components.ClearComponents();
    LoadInstallerState(state_, components, context.PlatformText, state_base + ".dat", false, false);
    components.InstalledComponentSize = components.SelectedSize();
    if (FileExistsAnsi(state_base + ".lnk")) state_.previous_shortcut_pins = ReadListFile(state_base + ".lnk");
    if (FileExistsAnsi(state_base + ".par")) context.ChangeList = ReadListFile(state_base + ".par");
  } else {
    components.ClearComponents();
    components.DefineComponent(texts::kPredefinedComponent, "", true);
    context.ChangeList.clear();
    SetBootstrapVariable("TARGETDIR", target_root);
    SetBootstrapVariable("STARTMENU", script.title);
    SetBootstrapVariable("ALLUSERS", BoolToScriptText(admin));
    LoadInstallerState(state_, components, context.PlatformText, state_base + ".dat", false, false);
  }

  const std::string old = RegisteredCacheFolder(context);
  std::string old_log;
  if (!old.empty() && NativeLogsExist(IncludeBackslash(old) + script.product_code, false) &&
      LastComponent(old) != script.revision_code)
    old_log = IncludeBackslash(old) + script.product_code;
  SetBootstrapVariable("NATIVE_OLDLOG", old_log);

  if (!old.empty() && DirectoryExistsAnsi(old)) {
    const std::string folder = IncludeBackslash(old);
    std::vector<std::string> candidates;
    for (const std::string& file : ListFilesByMask(folder + "*.dat", false))
      if (!pt::AnsiSameText(ExtractFileName(file), texts::kInstanceFile)) candidates.push_back(file);
    std::string old_state;
    if (candidates.size() == 1) {
      old_state = candidates.front();
    } else {
      for (const std::string& file : candidates) {
        const std::string base = folder + ExtractFileNameNoExt(file);
        if (FileExistsAnsi(base + ".exe") && FileExistsAnsi(base + ".res") && FileExistsAnsi(base + ".msi") &&
            FileExistsAnsi(base + ".par")) {
          old_state = file;
          break;
        }
      }
    }
    if (!old_state.empty()) {
      if (load_old_state) LoadInstallerState(state_, components, context.PlatformText, old_state, false, true);
      const std::string old_pins = folder + ExtractFileNameNoExt(old_state) + ".lnk";
      if (FileExistsAnsi(old_pins)) state_.previous_shortcut_pins = ReadListFile(old_pins);
    }
  }

  SetBootstrapVariable("RECOMMENDEDUPGRADE", BoolToScriptText(!old_log.empty()));
  SetScriptVariable("NEWINSTANCE", texts::kFalse, texts::kReasonInitialization);
  if (!has_instance && (maintenance == texts::kTrue || needs_upgrade == texts::kTrue))
    SetScriptVariable("NEWINSTANCE", texts::kTrue, texts::kReasonInitialization);
}

void InstallerBootstrap::LoadPatchedProductState(EngineContext& context) {
  ScriptInfo& script = context.script;
  const std::string saved = script.revision_code;
  try {
    script.revision_code.clear();
    std::string program = UninstallProgram(GetScriptVariable("TITLE"), false);
    if (program.empty()) program = UninstallProgram(GetScriptVariable("TITLE"), true);
    script.revision_code = LastComponent(ExtractFilePath(program));
    script.patched_revision_code = script.revision_code;
    const std::string folder = GetEngineCacheFolder(context, PerUserStateMissing(context)) + script.revision_code + "\\";
    const std::string base = folder + StateBaseName(context);
    LoadInstallerState(state_, context.components, context.PlatformText, base + ".dat", false, false);
    context.components.InstalledComponentSize += context.components.SelectedSize();
    if (FileExistsAnsi(base + ".lnk")) state_.previous_shortcut_pins = ReadListFile(base + ".lnk");
    if (FileExistsAnsi(base + ".par")) context.ChangeList = ReadListFile(base + ".par");
  } catch (...) {
    script.revision_code = saved;
    throw;
  }
  script.revision_code = saved;
}

void InstallerBootstrap::RefreshCacheVariables(EngineContext& context) {
  if (context.script.media_layout != kPatchMediaLayout) {
    const bool all_users = ScriptTextToBool(GetScriptVariable("ALLUSERS"));
    const std::string override_cache = GetScriptVariable("OVERRIDECACHE");
    const std::uint32_t now = GetTickCount();
    CacheLookup& last = refresh_;
    if (!last.valid || now - last.tick > kCacheLookupLifetimeMs || last.all_users != all_users ||
        last.override_cache != override_cache || last.product_code != context.script.product_code ||
        last.revision_code != context.script.revision_code) {
      last = CacheLookup{true, override_cache, context.script.product_code, context.script.revision_code,
                         GetEngineCacheFolder(context, all_users), all_users, now};
    }
    const std::string cache = last.folder + context.script.revision_code + "\\";
    SetScriptVariable("UNINSTALLLINK", cache + ExtractFileName(context.startup.program_path),
                      texts::kReasonInitialization);
    SetScriptVariable("ENGINECACHE", cache, texts::kReasonInitialization);
    return;
  }
  const bool machine = ScriptTextToBool(GetScriptVariable("ALLUSERS")) || !IsNtPlatform();
  const std::string program = UninstallProgram(GetScriptVariable("TITLE"), machine);
  SetScriptVariable("UNINSTALLLINK", program, texts::kReasonInitialization);
  SetScriptVariable("ENGINECACHE", program.empty() ? std::string() : IncludeBackslash(ExtractFilePath(program)),
                    texts::kReasonInitialization);
}

void InstallerBootstrap::SaveStateAtEnd(EngineContext& context) {
  try {
    const std::string cache_sources = context.model.ExpandCompilerVariables(texts::kCacheSourcesVariable);
    if (!cache_sources.empty() && pt::AnsiUpperCase(cache_sources) == "FALSE" &&
        context.script.media_layout == kWebMediaLayout) {
      const std::string folder = GetEngineCacheFolder(context, PerUserStateMissing(context)) +
                                 context.script.revision_code + "\\";
      for (const std::string& sub : ListSubFolders(folder, true)) {
        if (pt::AnsiSameText(ExtractFileName(sub), "OFFLINE")) continue;
        RemoveFolderTree(sub);
      }
    }
  } catch (const std::exception&) {
  }
  const std::string folder = StateFolder(context);
  // A run that left nothing in its engine cache folder (a first installation cancelled or failed) leaves no
  // empty folder either; one that holds anything is refused by the removal.
  struct RemoveWhenEmpty {
    std::string folder;
    ~RemoveWhenEmpty() {
      if (DirectoryExistsAnsi(folder)) pm::RemoveDirectory(ExcludeBackslash(folder));
    }
  } remove_when_empty{folder};
  if (context.KeepNoState) return;
  const bool compress = ScriptTextToBool(GetScriptVariable("VOSK_COMPRESS_INSTALLER_CACHE"));
  const std::uint32_t attributes = pm::GetFileAttributes(folder);
  if (attributes != 0xFFFFFFFFu) pm::SetFileAttributes(folder, attributes | pm::kFileAttributeHidden);
  pm::SetCompression(folder, compress);
  if (state_.persisted.empty() || !ForceDirectoriesAnsi(folder)) return;
  pm::SetCompression(folder, compress);
  SaveInstallerState(state_, context.components, context.PlatformText, context.startup.data_folder,
                     folder + StateBaseName(context) + ".dat", false, context.StateSaveFlag);
}

InstallerState* FindInstallerState(EngineContext& context) {
  auto* bootstrap = dynamic_cast<InstallerBootstrap*>(&context.bootstrap());
  return bootstrap ? &bootstrap->state() : nullptr;
}

std::string SavedLanguage(EngineContext& context) {
  const std::string file = StateFolder(context) + StateBaseName(context) + ".lan";
  if (!FileExistsAnsi(file)) return {};
  const std::vector<std::string> lines = ReadStateLines(file);
  return lines.empty() ? std::string() : lines.front();
}

void LoadRunState(EngineContext& context, const std::string& path, bool merge_selection, bool skip_sizes,
                  std::vector<std::string>* skipped) {
  if (InstallerState* state = FindInstallerState(context))
    LoadInstallerState(*state, context.components, context.PlatformText, path, merge_selection, skip_sizes, skipped);
}

void SaveRunState(EngineContext& context, const std::string& path, bool no_data_folder, bool full) {
  if (InstallerState* state = FindInstallerState(context))
    SaveInstallerState(*state, context.components, context.PlatformText, context.startup.data_folder, path,
                       no_data_folder, full);
}

}  // namespace engine
