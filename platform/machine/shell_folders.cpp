#include "platform/machine/shell_folders.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/machine/file_system.h"
#include "platform/machine/machine_init.h"
#include "platform/text/ansi_case.h"

namespace platform::machine {
namespace {

constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

enum class Base { Profile, Roaming, Local, ProgramData, Public, Windows, None };

// One shell folder: its value name under (User) Shell Folders, whether HKLM holds it, and its default below a
// base folder in the NT 6 and in the older layout.
struct ShellFolder {
  int csidl;
  const char* valueName;
  bool common;
  Base base;
  const char* vista;
  Base xpBase;
  const char* xp;
};

constexpr ShellFolder kShellFolders[] = {
    {kCsidlDesktop, "Desktop", false, Base::Profile, "\\Desktop", Base::Profile, "\\Desktop"},
    {kCsidlDesktopDirectory, "Desktop", false, Base::Profile, "\\Desktop", Base::Profile, "\\Desktop"},
    {kCsidlPrograms, "Programs", false, Base::Roaming, "\\Microsoft\\Windows\\Start Menu\\Programs", Base::Profile,
     "\\Start Menu\\Programs"},
    {kCsidlPersonal, "Personal", false, Base::Profile, "\\Documents", Base::Profile, "\\My Documents"},
    {kCsidlFavorites, "Favorites", false, Base::Profile, "\\Favorites", Base::Profile, "\\Favorites"},
    {kCsidlStartup, "Startup", false, Base::Roaming, "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
     Base::Profile, "\\Start Menu\\Programs\\Startup"},
    {kCsidlRecent, "Recent", false, Base::Roaming, "\\Microsoft\\Windows\\Recent", Base::Profile, "\\Recent"},
    {kCsidlSendTo, "SendTo", false, Base::Roaming, "\\Microsoft\\Windows\\SendTo", Base::Profile, "\\SendTo"},
    {kCsidlStartMenu, "Start Menu", false, Base::Roaming, "\\Microsoft\\Windows\\Start Menu", Base::Profile,
     "\\Start Menu"},
    {kCsidlMyMusic, "My Music", false, Base::Profile, "\\Music", Base::Profile, "\\My Documents\\My Music"},
    {kCsidlMyVideo, "My Video", false, Base::Profile, "\\Videos", Base::Profile, "\\My Documents\\My Videos"},
    {kCsidlMyPictures, "My Pictures", false, Base::Profile, "\\Pictures", Base::Profile,
     "\\My Documents\\My Pictures"},
    {kCsidlNetHood, "NetHood", false, Base::Roaming, "\\Microsoft\\Windows\\Network Shortcuts", Base::Profile,
     "\\NetHood"},
    {kCsidlPrintHood, "PrintHood", false, Base::Roaming, "\\Microsoft\\Windows\\Printer Shortcuts", Base::Profile,
     "\\PrintHood"},
    {kCsidlTemplates, "Templates", false, Base::Roaming, "\\Microsoft\\Windows\\Templates", Base::Profile,
     "\\Templates"},
    {kCsidlAppData, "AppData", false, Base::Roaming, "", Base::Roaming, ""},
    {kCsidlLocalAppData, "Local AppData", false, Base::Local, "", Base::Local, ""},
    {kCsidlInternetCache, "Cache", false, Base::Local, "\\Microsoft\\Windows\\Temporary Internet Files",
     Base::Profile, "\\Local Settings\\Temporary Internet Files"},
    {kCsidlCookies, "Cookies", false, Base::Roaming, "\\Microsoft\\Windows\\Cookies", Base::Profile, "\\Cookies"},
    {kCsidlHistory, "History", false, Base::Local, "\\Microsoft\\Windows\\History", Base::Profile,
     "\\Local Settings\\History"},
    {kCsidlAdminTools, "Administrative Tools", false, Base::Roaming,
     "\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools", Base::Profile,
     "\\Start Menu\\Programs\\Administrative Tools"},
    {kCsidlCdBurnArea, "CD Burning", false, Base::Local, "\\Microsoft\\Windows\\Burn\\Burn", Base::Local,
     "\\Microsoft\\CD Burning"},
    {kCsidlFonts, "Fonts", false, Base::Windows, "\\Fonts", Base::Windows, "\\Fonts"},
    {kCsidlCommonStartMenu, "Common Start Menu", true, Base::ProgramData, "\\Microsoft\\Windows\\Start Menu",
     Base::Public, "\\Start Menu"},
    {kCsidlCommonPrograms, "Common Programs", true, Base::ProgramData,
     "\\Microsoft\\Windows\\Start Menu\\Programs", Base::Public, "\\Start Menu\\Programs"},
    {kCsidlCommonStartup, "Common Startup", true, Base::ProgramData,
     "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", Base::Public, "\\Start Menu\\Programs\\Startup"},
    {kCsidlCommonAdminTools, "Common Administrative Tools", true, Base::ProgramData,
     "\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools", Base::Public,
     "\\Start Menu\\Programs\\Administrative Tools"},
    {kCsidlCommonDesktopDirectory, "Common Desktop", true, Base::Public, "\\Desktop", Base::Public, "\\Desktop"},
    {kCsidlCommonAppData, "Common AppData", true, Base::ProgramData, "", Base::ProgramData, ""},
    {kCsidlCommonTemplates, "Common Templates", true, Base::ProgramData, "\\Microsoft\\Windows\\Templates",
     Base::Public, "\\Templates"},
    {kCsidlCommonDocuments, "Common Documents", true, Base::Public, "\\Documents", Base::Public, "\\Documents"},
    {kCsidlCommonMusic, "CommonMusic", true, Base::Public, "\\Music", Base::Public, "\\Documents\\My Music"},
    {kCsidlCommonPictures, "CommonPictures", true, Base::Public, "\\Pictures", Base::Public,
     "\\Documents\\My Pictures"},
    {kCsidlCommonVideo, "CommonVideo", true, Base::Public, "\\Videos", Base::Public, "\\Documents\\My Videos"},
};

// Shell namespace folders that have no file-system path.
constexpr int kVirtualFolders[] = {0x01, 0x03, 0x04, 0x0A, 0x11, 0x12, 0x31, 0x3D};

const ShellFolder* findShellFolder(int csidl) {
  for (const auto& f : kShellFolders)
    if (f.csidl == csidl) return &f;
  return nullptr;
}

std::string roamingOf(const Profile& p, const MachineFolders& f) {
  return f.userProfile + (p.os.major >= 6 ? "\\AppData\\Roaming" : "\\Application Data");
}
std::string localOf(const Profile& p, const MachineFolders& f) {
  return f.userProfile + (p.os.major >= 6 ? "\\AppData\\Local" : "\\Local Settings\\Application Data");
}

std::string baseFolder(Base base, const Profile& p, const MachineFolders& f) {
  switch (base) {
    case Base::Profile: return f.userProfile;
    case Base::Roaming: return roamingOf(p, f);
    case Base::Local: return localOf(p, f);
    case Base::ProgramData: return f.programData;
    case Base::Public: return f.publicFolder;
    case Base::Windows: return f.windows;
    case Base::None: break;
  }
  return {};
}

bool folderExists(const std::string& windowsPath) {
  uint32_t a = GetFileAttributes(windowsPath);
  return a != kInvalidFileAttributes && (a & kFileAttributeDirectory);
}

bool createFolderTree(const std::string& windowsPath) {
  auto r = currentFileNamespace()->resolve(windowsPath);
  if (!r) return false;
  std::error_code ec;
  std::filesystem::create_directories(r->host, ec);
  return !ec;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// One pass of %NAME% replacement; unknown names stay as written.
std::string expandWith(std::string_view text, const Environment& env) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
    if (close != std::string_view::npos) {
      std::string_view var = text.substr(i + 1, close - i - 1);
      auto it = std::find_if(env.begin(), env.end(), [&](const auto& e) { return text::SameText(e.first, var); });
      if (it != env.end()) {
        out += it->second;
        i = close + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

std::optional<std::string> readRegistryText(HKEY root, std::string_view subKey, std::string_view name,
                                            uint32_t access) {
  HKEY key = 0;
  if (RegOpenKeyEx(root, subKey, 0, kKeyRead | access, &key) != kErrorSuccess) return std::nullopt;
  RegType type = RegType::None;
  uint32_t size = 0;
  std::optional<std::string> result;
  if (RegQueryValueEx(key, name, &type, nullptr, &size) == kErrorSuccess &&
      (type == RegType::Sz || type == RegType::ExpandSz)) {
    std::string data(size, '\0');
    if (RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t*>(data.data()), &size) == kErrorSuccess) {
      data.resize(size);
      while (!data.empty() && data.back() == '\0') data.pop_back();
      result = std::move(data);
    }
  }
  RegCloseKey(key);
  return result;
}

std::string defaultSpecialFolder(int csidl, const Profile& p) {
  const MachineFolders f = machineFolders(p);
  const bool wow64 = runsUnderWow64(p);
  if (const ShellFolder* sf = findShellFolder(csidl)) {
    bool vista = p.os.major >= 6;
    return baseFolder(vista ? sf->base : sf->xpBase, p, f) + (vista ? sf->vista : sf->xp);
  }
  switch (csidl) {
    case kCsidlWindows: return f.windows;
    case kCsidlSystem: return wow64 ? f.windows + "\\SysWOW64" : f.system32;
    case kCsidlSystemX86: return p.machine64Bit ? f.windows + "\\SysWOW64" : f.system32;
    case kCsidlProgramFiles: return wow64 ? f.programFilesX86 : f.programFiles;
    case kCsidlProgramFilesX86: return f.programFilesX86;
    case kCsidlProgramFilesCommon: return wow64 ? f.commonFilesX86 : f.commonFiles;
    case kCsidlProgramFilesCommonX86: return f.commonFilesX86;
    case kCsidlProfile: return f.userProfile;
    case kCsidlProfiles: return f.usersRoot;
    case kCsidlCommonFavorites: return f.publicFolder + "\\Favorites";
    case kCsidlResources: return f.windows + "\\Resources";
    default: return {};
  }
}

long SHGetFolderPath(int csidlWithFlags, std::string* path) {
  int csidl = csidlWithFlags & 0xFF;
  // From NT 6 on the favorites are the user's only: the common number names the user's folder.
  if (csidl == kCsidlCommonFavorites && currentProfile().os.major >= 6) csidl = kCsidlFavorites;
  const bool create = (csidlWithFlags & kCsidlFlagCreate) != 0;
  for (int v : kVirtualFolders)
    if (v == csidl) return kEFail;
  const Profile profile = currentProfile();
  std::string folder;
  if (const ShellFolder* sf = findShellFolder(csidl)) {
    HKEY root = sf->common ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    if (auto v = readRegistryText(root, kUserShellFoldersKey, sf->valueName); v && !v->empty())
      folder = ExpandEnvironmentStrings(*v);
    else if (auto s = readRegistryText(root, kShellFoldersKey, sf->valueName); s && !s->empty())
      folder = *s;
  } else if (csidl == kCsidlProgramFiles || csidl == kCsidlProgramFilesCommon) {
    // Read in the process's own registry view, so a 32-bit process gets the x86 folders.
    const char* name = csidl == kCsidlProgramFiles ? "ProgramFilesDir" : "CommonFilesDir";
    folder = readRegistryText(HKEY_LOCAL_MACHINE, kCurrentVersionKey, name).value_or("");
  }
  if (folder.empty()) folder = defaultSpecialFolder(csidl, profile);
  if (folder.empty()) return kEInvalidArg;
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  *path = folder;
  if (folderExists(folder)) return kSOk;
  if (create && createFolderTree(folder)) return kSOk;
  return kSFalse;
}

std::string startScreenFolder(uint32_t access) {
  std::string local;
  if (SHGetFolderPath(kCsidlLocalAppData, &local) != kSOk) return {};
  local += '\\';
  const std::string shortcuts = local + "Microsoft\\Windows\\Immersive Application Shortcuts";
  if (folderExists(shortcuts)) return shortcuts + '\\';
  const std::string relative =
      readRegistryText(HKEY_LOCAL_MACHINE,
                       std::string(kCurrentVersionKey) +
                           "\\Explorer\\FolderDescriptions\\{A3918781-E5F2-4890-B3D9-A7E54332328C}",
                       "RelativePath", access)
          .value_or("");
  if (relative.empty()) return {};
  return relative.back() == '\\' ? local + relative : local + relative + '\\';
}

namespace {
constexpr const char* kSystemEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kUserEnvironmentKey = "Environment";
}  // namespace

std::vector<std::pair<std::string, std::string>> machineEnvironment() {
  const Profile p = currentProfile();
  const MachineFolders f = machineFolders(p);
  const bool wow64 = runsUnderWow64(p);
  std::vector<std::pair<std::string, std::string>> env = {
      {"ALLUSERSPROFILE", p.os.major >= 6 ? f.programData : f.publicFolder},
      {"APPDATA", roamingOf(p, f)},
      {"CommonProgramFiles", wow64 ? f.commonFilesX86 : f.commonFiles},
      {"COMPUTERNAME", p.computerName},
      {"ComSpec", f.system32 + "\\cmd.exe"},
      {"HOMEDRIVE", p.systemDrive},
      {"HOMEPATH", f.userProfile.substr(p.systemDrive.size())},
      {"LOCALAPPDATA", localOf(p, f)},
      {"OS", "Windows_NT"},
      {"PROCESSOR_ARCHITECTURE", p.machine64Bit && !wow64 ? "AMD64" : "x86"},
      {"ProgramData", f.programData},
      {"ProgramFiles", wow64 ? f.programFilesX86 : f.programFiles},
      {"PUBLIC", f.publicFolder},
      {"SystemDrive", p.systemDrive},
      {"SystemRoot", f.windows},
      {"USERDOMAIN", p.domain == "WORKGROUP" ? p.computerName : p.domain},
      {"USERNAME", p.userName},
      {"USERPROFILE", f.userProfile},
      {"windir", f.windows},
  };
  if (p.machine64Bit) {
    env.push_back({"ProgramFiles(x86)", f.programFilesX86});
    env.push_back({"CommonProgramFiles(x86)", f.commonFilesX86});
    env.push_back({"ProgramW6432", f.programFiles});
  }
  if (wow64) env.push_back({"PROCESSOR_ARCHITEW6432", "AMD64"});
  // TEMP and TMP as the user's environment sets them (expanded against the values above).
  for (const char* name : {"TEMP", "TMP"}) {
    std::string value = readRegistryText(HKEY_CURRENT_USER, "Environment", name).value_or(f.userTemp);
    env.push_back({name, value});
  }
  for (auto& entry : env)
    if (entry.second.find('%') != std::string::npos) entry.second = expandWith(entry.second, env);
  // The variables of the registry, as Windows builds a process's environment: the system's (Session Manager),
  // then the user's over them, except Path, where the user's follows the system's; REG_EXPAND_SZ values
  // expanded. What the machine works out itself above (the folders, the user's names, TEMP) stays.
  std::vector<std::pair<std::string, std::string>> layered;
  for (const auto& [root, key] : {std::pair<HKEY, const char*>{HKEY_LOCAL_MACHINE, kSystemEnvironmentKey},
                                  std::pair<HKEY, const char*>{HKEY_CURRENT_USER, kUserEnvironmentKey}}) {
    HKEY handle = 0;
    if (RegOpenKeyEx(root, key, 0, kKeyRead, &handle) != kErrorSuccess) continue;
    std::string name;
    RegType type{};
    std::vector<uint8_t> data;
    for (uint32_t i = 0; RegEnumValue(handle, i, &name, &type, &data) == kErrorSuccess; ++i) {
      if (type != RegType::Sz && type != RegType::ExpandSz) continue;
      std::string value(data.begin(), data.end());
      while (!value.empty() && value.back() == '\0') value.pop_back();
      if (type == RegType::ExpandSz) value = expandWith(value, env);
      auto it = std::find_if(layered.begin(), layered.end(), [&](const auto& e) { return text::SameText(e.first, name); });
      if (it == layered.end())
        layered.push_back({name, value});
      else if (text::SameText(name, "Path") && root == HKEY_CURRENT_USER)
        it->second += (it->second.empty() || value.empty() ? "" : ";") + value;
      else
        it->second = value;
    }
    RegCloseKey(handle);
  }
  for (auto& entry : layered)
    if (std::none_of(env.begin(), env.end(), [&](const auto& e) { return text::SameText(e.first, entry.first); }))
      env.push_back(std::move(entry));
  return env;
}

std::string ExpandEnvironmentStrings(std::string_view text) { return expandWith(text, machineEnvironment()); }

std::string GetTempPath() {
  const auto env = machineEnvironment();
  std::string path;
  for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
    auto it = std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == name; });
    if (it != env.end() && !it->second.empty()) {
      path = it->second;
      break;
    }
  }
  if (path.empty()) path = machineFolders(currentProfile()).windows;
  if (path.back() != '\\') path += '\\';
  return path;
}

}  // namespace platform::machine
