#include "engine/state/product_registration.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/engine_errors.h"
#include "engine/state/bootstrap.h"
#include "engine/state/installer_state.h"
#include "engine/state/state_texts.h"
#include "engine/statements/install_statements.h"
#include "engine/system/file_utils.h"
#include "engine/variables/script_variables.h"
#include "engine/version_compare.h"
#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/system_error_text.h"
#include "platform/text/ansi_case.h"

namespace engine {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr char kAdvertisedMarker[] = "__ad";
constexpr char kRemovePresets[] = " REMOVE=TRUE MODIFY=FALSE";
constexpr char kArchiveLibrary[] = "qel.lib";
constexpr char kSplashPicture[] = "setup.bmp";
constexpr std::uint32_t kKeyAllAccess = 0xF003F;
constexpr int kWebMediaLayout = 2;
// The "Install Service" parameter whose property carries the account's password.
constexpr std::size_t kServicePasswordProperty = 7;

bool IsWindows9x() { return pm::currentProfile().os.platformId != 2; }

bool Flag(std::string_view name) { return ScriptTextToBool(GetScriptVariable(name)); }

std::string FileNameWithoutExt(std::string_view path) { return ExtractFileNameNoExt(ExtractFileName(path)); }

// A registry key opened for writing (created when missing); a failed write raises.
class WritableKey {
 public:
  WritableKey(pm::HKEY root, const std::string& key) : key_(key) {
    if (pm::RegCreateKeyEx(root, key, 0, kKeyAllAccess, &handle_, nullptr) != 0) handle_ = 0;
  }
  ~WritableKey() {
    if (handle_ != 0) pm::RegCloseKey(handle_);
  }
  WritableKey(const WritableKey&) = delete;
  WritableKey& operator=(const WritableKey&) = delete;

  void Text(std::string_view name, const std::string& value) {
    Set(name, pm::RegType::Sz, reinterpret_cast<const std::uint8_t*>(value.c_str()),
        static_cast<std::uint32_t>(value.size() + 1));
  }
  void Number(std::string_view name, std::uint32_t value) {
    Set(name, pm::RegType::Dword, reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
  }

 private:
  void Set(std::string_view name, pm::RegType type, const std::uint8_t* data, std::uint32_t size) {
    if (handle_ == 0 || pm::RegSetValueEx(handle_, name, type, data, size) != 0)
      throw EngineError("Failed to set data for '" + std::string(name) + "' in \"" + key_ + "\"");
  }

  std::string key_;
  pm::HKEY handle_ = 0;
};

// The first two numbers of the version; a part that is no number counts as 0.
void VersionNumbers(const std::string& version, std::uint32_t& major, std::uint32_t& minor) {
  std::string rest = version;
  major = minor = 0;
  try {
    major = static_cast<std::uint32_t>(TakeVersionPart(rest));
    minor = static_cast<std::uint32_t>(TakeVersionPart(rest));
  } catch (const std::exception&) {
  }
}

// Copies a side file into the cache over an existing copy whatever its attributes; a missing source or a
// failed copy is not reported to the script. The copy is whole or not there: a failed one leaves the old file.
// False when the copy failed.
bool CopyIntoCache(const std::string& source, const std::string& target) {
  if (!FileExistsAnsi(source)) return true;
  if (FileExistsAnsi(target)) pm::SetFileAttributes(target, pm::kFileAttributeNormal);
  return pm::CopyFile(source, target, false);
}

struct Paths {
  std::string cache_root, cache_folder, base_name, program_name, program_folder;
};

Paths PathsOf(EngineContext& context) {
  Paths p;
  p.cache_root = GetEngineCacheFolder(context, Flag("ALLUSERS"));
  p.cache_folder = p.cache_root + context.script.revision_code + "\\";
  p.program_name = ExtractFileName(context.startup.program_path);
  p.base_name = FileNameWithoutExt(context.startup.program_path);
  p.program_folder = IncludeBackslash(GetScriptVariable("EXEDIR"));
  if (p.program_folder == "\\") p.program_folder = context.startup.program_folder;
  return p;
}

pm::HKEY RegistrationRoot() {
  return Flag("ALLUSERS") || IsWindows9x() ? pm::HKEY_LOCAL_MACHINE : pm::HKEY_CURRENT_USER;
}

// Fills the cache folder; false when the engine's own copy is not there (the copy failed and no earlier one
// is left), so that nothing may point at it.
bool FillCache(EngineContext& context, const Paths& p) {
  const bool compress = Flag("VOSK_COMPRESS_INSTALLER_CACHE");
  const std::string& folder = p.cache_folder;
  if (!ForceDirectoriesAnsi(folder)) throw EngineError("Cannot create the engine cache folder \"" + folder + "\"");
  pm::SetCompression(ExcludeBackslash(folder), compress);
  if (context.script.media_layout == kWebMediaLayout) WriteStateLines(folder + context.script.product_code, {});

  const std::string program = folder + p.program_name;
  bool program_in_place = CopyIntoCache(context.startup.program_path, program);
  if (!program_in_place) {
    const uint32_t error = pm::GetLastError();
    context.WriteLog("      < the engine could not be copied to " + program + ": " +
                     pm::SysErrorMessage(error) + " >");
    // An earlier copy left there serves only when it is whole: a cut one (an older engine killed in the middle
    // of its copy) is never taken for the program.
    pm::FileAttributeData running{}, cached{};
    program_in_place = pm::GetFileAttributesEx(context.startup.program_path, &running) &&
                       pm::GetFileAttributesEx(program, &cached) && cached.fileSize == running.fileSize;
  }
  const std::string package = context.TransformedPackagePath.empty()
                                  ? p.program_folder + p.base_name + ".msi"
                                  : context.TransformedPackagePath;
  CopyIntoCache(package, folder + p.base_name + ".msi");
  CopyIntoCache(p.program_folder + p.base_name + ".res", folder + p.base_name + ".res");
  CopyIntoCache(p.program_folder + kArchiveLibrary, folder + kArchiveLibrary);
  CopyIntoCache(p.program_folder + kSplashPicture, folder + kSplashPicture);

  SaveRunState(context, folder + p.base_name + ".dat", /*no_data_folder=*/false, /*full=*/true);
  WriteStateLines(folder + p.base_name + ".par", CachedChangeList(context));
  WriteStateLines(folder + p.base_name + ".lnk", context.ShortcutPinList);

  if (IsNativeEngineOn()) {
    context.native_engine().NativeSpooler(context, "PIN", 0, false);
    context.native_engine().AppendNativeLogs(context, GetNativeLogBase(context));
  }
  const std::string language_file = folder + p.base_name + ".lan";
  if (!context.CurrentLanguage.empty()) WriteStateLines(language_file, {context.CurrentLanguage});
  else if (FileExistsAnsi(language_file)) pm::DeleteFile(language_file);

  context.StateSaveFlag = true;
  context.KeepNoState = false;
  return program_in_place;
}

// `program_in_place`: the engine's copy in the cache is there; without it no Uninstall entry is written (it
// would start nothing), while the engine's registration of the cache is.
void WriteRegistration(EngineContext& context, const Paths& p, bool program_in_place) {
  const ScriptInfo& script = context.script;
  const std::string title = GetScriptVariable("TITLE");
  const pm::HKEY root = RegistrationRoot();
  std::uint32_t major = 0, minor = 0;
  VersionNumbers(script.version, major, minor);

  if (!program_in_place)
    context.WriteLog("      < no Uninstall entry: the engine is missing from " + p.cache_folder +
                     "; a repair from the setup media writes it >");
  // Without a product code or a title the key would be the Uninstall or Ident.Cache key itself.
  if (program_in_place && !script.product_code.empty() && pm::currentProfile().os.major >= 5) {
    WritableKey(root, texts::kUninstallKey + script.product_code)
        .Text("UninstallString", p.cache_folder + FileNameWithoutExt(context.MsiPath) + ".exe");
  }
  if (program_in_place && !title.empty()) {
    WritableKey entry(root, texts::kUninstallKey + title);
    const std::string program = p.cache_folder + p.program_name;
    entry.Text("DisplayIcon", program);
    entry.Text("DisplayName", title);
    entry.Text("UninstallString", "\"" + program + "\"" + kRemovePresets);
    entry.Text("ModifyPath", program);
    entry.Text("Publisher", script.publisher);
    entry.Text("Contact", script.contact);
    entry.Text("HelpLink", script.support_url);
    entry.Text("URLUpdateInfo", script.update_url);
    entry.Text("Comments", script.comments);
    entry.Text("DisplayVersion", script.version);
    entry.Number("VersionMajor", major);
    entry.Number("VersionMinor", minor);
    entry.Text("InstallLocation", ExpandPathVariables(GetScriptVariable("TARGETDIR")));
  }
  if (!script.product_code.empty()) {
    WritableKey ident(root, texts::kIdentCacheKey + script.product_code);
    ident.Number("VersionMajor", major);
    ident.Number("VersionMinor", minor);
    ident.Text("", p.cache_root + script.revision_code + "\\");
  }
  if (auto* bootstrap = dynamic_cast<InstallerBootstrap*>(&context.bootstrap())) bootstrap->ForgetCacheLookup();
  WriteStateLines(p.cache_folder + texts::kInstanceFile, {script.product_code, script.revision_code, title});
}

void RemoveCache(EngineContext& context, const Paths& p) {
  const bool native = IsNativeEngineOn();
  const bool logs_loaded = IsNativelyInstalled(context);
  if (logs_loaded) context.native_engine().LoadNativeLogs(context);
  const std::string& folder = p.cache_folder;
  if (context.script.media_layout == kWebMediaLayout) pm::DeleteFile(folder + context.script.product_code);
  DeleteFolderContents(folder, true);
  pm::RemoveDirectory(ExcludeBackslash(folder));
  if (DirectoryExistsAnsi(folder)) {
    // The running program lies in it: move the folder aside and delete what is left at the next restart.
    const std::string parent = IncludeBackslash(ExtractFilePath(ExcludeBackslash(folder)));
    int n = 0;
    while (DirectoryExistsAnsi(parent + "~" + std::to_string(n))) ++n;
    const std::string moved = parent + "~" + std::to_string(n) + "\\";
    if (pm::MoveFile(ExcludeBackslash(folder), ExcludeBackslash(moved))) {
      DeleteFileOnReboot(moved + p.program_name);
      DeleteFileOnReboot(moved + kArchiveLibrary);
      DeleteFileOnReboot(ExcludeBackslash(moved));
    }
  }
  context.KeepNoState = true;
  // The logs outlive the cache, except those of a native installation at the default place, which go with it.
  if (logs_loaded && !(native && GetScriptVariable("NATIVE_LOGGING").empty()))
    context.native_engine().SaveNativeLogs(context);
}

// After a new revision of the product registered its own cache folder, the folder of the revision it replaced
// goes. Only a folder that is another revision's cache of this product (its instance file names the product)
// is removed, and not while it holds native undo logs, which a later removal of that revision still needs.
void RemovePreviousRevision(EngineContext& context, const std::string& previous, const Paths& p) {
  if (previous.empty() || pt::AnsiSameText(IncludeBackslash(previous), p.cache_folder)) return;
  const std::string folder = IncludeBackslash(previous);
  if (pt::AnsiSameText(ExtractFileName(ExcludeBackslash(folder)), context.script.revision_code)) return;
  if (!FileExistsAnsi(folder + texts::kInstanceFile)) return;
  std::vector<std::string> instance;
  try {
    instance = ReadStateLines(folder + texts::kInstanceFile);
  } catch (const std::exception&) {
    return;
  }
  if (instance.empty() || !pt::AnsiSameText(instance.front(), context.script.product_code)) return;
  if (NativeLogsExist(folder + context.script.product_code, false)) return;
  const std::string program_folder = pt::AnsiUpperCase(IncludeBackslash(ExtractFilePath(context.startup.program_path)));
  if (program_folder.rfind(pt::AnsiUpperCase(folder), 0) == 0) return;  // the running program lies in it
  RemoveFolderTree(folder);
}

// Deletes `key` and then each parent up to (not including) `stop` while it holds no sub-key and no value.
void DeleteEmptyKeys(pm::HKEY root, std::string key, std::string_view stop) {
  while (key.size() > stop.size()) {
    pm::HKEY handle = 0;
    if (pm::RegOpenKeyEx(root, key, 0, 0x20019 /* KEY_READ */, &handle) != 0) return;
    pm::RegKeyInfo info{};
    const bool empty = pm::RegQueryInfoKey(handle, &info) == 0 && info.subKeys == 0 && info.values == 0;
    pm::RegCloseKey(handle);
    if (!empty || pm::RegDeleteKeyEx(root, key, 0) != 0) return;
    key.resize(key.rfind('\\'));
  }
}

void DeleteRegistration(EngineContext& context) {
  const std::string title = GetScriptVariable("TITLE");
  const std::string& product = context.script.product_code;
  const std::string ident = ExcludeBackslash(texts::kIdentCacheKey);
  for (pm::HKEY root : {pm::HKEY_LOCAL_MACHINE, pm::HKEY_CURRENT_USER}) {
    // An empty name would take the whole Uninstall or Ident.Cache key with it.
    if (!title.empty()) pm::RegDeleteTree(root, texts::kUninstallKey + title);
    if (!product.empty()) pm::RegDeleteTree(root, texts::kIdentCacheKey + product);
    // The product code's entry holds the engine's UninstallString (beside what an installer keeps there).
    if (!product.empty() && pm::currentProfile().os.major >= 5) {
      pm::HKEY handle = 0;
      if (pm::RegOpenKeyEx(root, texts::kUninstallKey + product, 0, 0xF003F, &handle) == 0) {
        pm::RegDeleteValue(handle, "UninstallString");
        pm::RegCloseKey(handle);
        DeleteEmptyKeys(root, texts::kUninstallKey + product, ExcludeBackslash(texts::kUninstallKey));
      }
    }
    // The engine's own keys go with its last product (SOFTWARE\Rostvale\Quillon\Ident.Cache and its parents).
    DeleteEmptyKeys(root, ident, "SOFTWARE");
  }
  if (auto* bootstrap = dynamic_cast<InstallerBootstrap*>(&context.bootstrap())) bootstrap->ForgetCacheLookup();
}

}  // namespace

std::vector<std::string> CachedChangeList(EngineContext& context) {
  std::vector<std::string> list = context.ChangeList;
  const ScriptRun* run = context.CurrentRun;
  if (run == nullptr || run->lists.commands == nullptr) return list;
  std::vector<std::string> secret_names;
  for (std::size_t i = 0; i < run->lists.size(); ++i) {
    if (run->lists.commands->At(static_cast<std::ptrdiff_t>(i)) != "Install Service") continue;
    try {
      const std::string header = context.model.GetCommandHeader(*run->lists.commands, i);
      if (!header.empty()) secret_names.push_back("P" + header + "_" + std::to_string(kServicePasswordProperty));
    } catch (const std::exception&) {
    }
  }
  for (std::size_t i = 0; i + 1 < list.size(); i += 2)
    for (const auto& name : secret_names)
      if (pt::AnsiSameText(list[i], name)) list[i + 1].clear();
  return list;
}

void UpdateProductRegistration(EngineContext& context, bool install, bool uninstall) {
  const Paths p = PathsOf(context);
  const bool native = IsNativeEngineOn();
  const std::string advertised = p.cache_folder + kAdvertisedMarker;
  if (!native) {
    if (install || uninstall) {
      pm::RemoveDirectory(advertised);
    } else if (ForceDirectoriesAnsi(advertised)) {
      pm::SetCompression(advertised, Flag("VOSK_COMPRESS_INSTALLER_CACHE"));
    }
  }
  if (install || !uninstall) {
    const std::string previous = RegisteredCacheFolder(context);
    const bool program_in_place = FillCache(context, p);
    WriteRegistration(context, p, program_in_place);
    RemovePreviousRevision(context, previous, p);
    return;
  }
  const bool keep = pt::AnsiSameText(GetScriptVariable("SAVEDATA"), "TRUE") ||
                    (native && pt::AnsiSameText(GetScriptVariable("MODIFY"), "TRUE"));
  if (!keep) RemoveCache(context, p);
  DeleteRegistration(context);
}

}  // namespace engine
