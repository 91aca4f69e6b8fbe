#include "platform/machine/machine_init.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/machine/accounts.h"
#include "platform/machine/security.h"
#include "platform/machine/file_system.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/registry.h"
#include "platform/machine/registry_store.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"

namespace platform::machine {
namespace {

// Writes values, failing loudly: a root that cannot be laid out is not a machine.
class Writer {
 public:
  explicit Writer(bool machine64) : machine64_(machine64) {}

  // Views: 0 writes where the process's default view lands; kBoth writes the 64-bit and the 32-bit copy.
  static constexpr uint32_t kBoth = kKeyWow64_64Key | kKeyWow64_32Key;

  void key(HKEY root, std::string_view path, uint32_t views = kBoth) {
    forViews(views, [&](uint32_t view) { close(open(root, path, view)); });
  }
  void sz(HKEY root, std::string_view path, std::string_view name, std::string_view utf8, uint32_t views = kBoth) {
    writeText(root, path, name, RegType::Sz, utf8, views);
  }
  void expand(HKEY root, std::string_view path, std::string_view name, std::string_view utf8,
              uint32_t views = kBoth) {
    writeText(root, path, name, RegType::ExpandSz, utf8, views);
  }
  void multi(HKEY root, std::string_view path, std::string_view name, const std::vector<std::string>& items,
             uint32_t views = kBoth) {
    std::string bytes;
    for (const auto& item : items) bytes += text::Utf8ToAnsi(item) + '\0';
    bytes += '\0';
    raw(root, path, name, RegType::MultiSz, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()),
        views);
  }
  void dword(HKEY root, std::string_view path, std::string_view name, uint32_t value, uint32_t views = kBoth) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    raw(root, path, name, RegType::Dword, bytes, 4, views);
  }

 private:
  void writeText(HKEY root, std::string_view path, std::string_view name, RegType type, std::string_view utf8,
            uint32_t views) {
    std::string ansi = text::Utf8ToAnsi(utf8);
    raw(root, path, name, type, reinterpret_cast<const uint8_t*>(ansi.c_str()), uint32_t(ansi.size() + 1), views);
  }
  void raw(HKEY root, std::string_view path, std::string_view name, RegType type, const uint8_t* data,
           uint32_t size, uint32_t views) {
    forViews(views, [&](uint32_t view) {
      HKEY key = open(root, path, view);
      long status = RegSetValueEx(key, name, type, data, size);
      close(key);
      check(status, root, path);
    });
  }
  template <typename F>
  void forViews(uint32_t views, F&& f) {
    if (views == kBoth && machine64_) {
      f(kKeyWow64_64Key);
      f(kKeyWow64_32Key);
    } else {
      f(views == kBoth ? kKeyWow64_64Key : views);
    }
  }
  HKEY open(HKEY root, std::string_view path, uint32_t view) {
    HKEY key = 0;
    check(RegCreateKeyEx(root, path, 0, kKeyAllAccess | view, &key), root, path);
    return key;
  }
  static void close(HKEY key) { RegCloseKey(key); }
  static void check(long status, HKEY root, std::string_view path) {
    if (status == kErrorSuccess) return;
    std::string detail = store::lastError();
    throw std::runtime_error("cannot write " + rootName(root) + "\\" + std::string(path) + " (status " +
                             std::to_string(status) + (detail.empty() ? "" : ": " + detail) + ")");
  }
  bool machine64_;
};

std::string hex4(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X", value);
  return buffer;
}

const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char* kNtCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* kUserShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

void writeVersion(Writer& w, const Profile& p, const MachineFolders& f) {
  const bool nt = p.os.platformId == 2;
  const std::string version = std::to_string(p.os.major) + "." + std::to_string(p.os.minor);
  const std::string build = std::to_string(p.os.build);
  if (nt) {
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "ProductName", displayProductName(p));
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentVersion", version);
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentBuildNumber", build);
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentBuild", build);
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentType", "Multiprocessor Free");
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "SoftwareType", "System");
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "EditionID",
         p.os.productType == ProductType::Workstation ? "Professional" : "ServerEnterprise");
    if (!p.os.csdVersion.empty()) w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CSDVersion", p.os.csdVersion);
    w.dword(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Windows", "CSDVersion",
            uint32_t(p.os.servicePackMajor) << 8 | p.os.servicePackMinor);
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "RegisteredOwner", p.registeredOwner);
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "RegisteredOrganization", p.registeredOrganization);
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "SystemRoot", f.windows);
    w.sz(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "PathName", f.windows);
    const char* productType = p.os.productType == ProductType::Workstation ? "WinNT"
                              : p.os.productType == ProductType::Server  ? "ServerNT"
                                                                          : "LanmanNT";
    w.sz(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType", productType);
  } else {
    w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProductName", displayProductName(p));
    w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "VersionNumber", version + "." + build);
    w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "RegisteredOwner", p.registeredOwner);
    w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "RegisteredOrganization", p.registeredOrganization);
  }
  w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion + std::string("\\Setup"), "BootDir", p.systemDrive + "\\");
  w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesPath", "%ProgramFiles%");
  w.expand(HKEY_LOCAL_MACHINE, kCurrentVersion, "DevicePath", "%SystemRoot%\\inf");
  // The folders differ between the two views.
  const uint32_t native = kKeyWow64_64Key;
  w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", f.programFiles, native);
  w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir", f.commonFiles, native);
  if (p.machine64Bit) {
    for (uint32_t view : {kKeyWow64_64Key, kKeyWow64_32Key}) {
      w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir (x86)", f.programFilesX86, view);
      w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir (x86)", f.commonFilesX86, view);
      w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramW6432Dir", f.programFiles, view);
      w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonW6432Dir", f.commonFiles, view);
    }
    w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", f.programFilesX86, kKeyWow64_32Key);
    w.sz(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir", f.commonFilesX86, kKeyWow64_32Key);
  }
  for (const char* sub : {"\\Run", "\\RunOnce", "\\Uninstall", "\\SharedDlls", "\\App Paths"})
    w.key(HKEY_LOCAL_MACHINE, kCurrentVersion + std::string(sub));
  for (const char* sub : {"\\Run", "\\RunOnce", "\\Uninstall", "\\Internet Settings"})
    w.key(HKEY_CURRENT_USER, kCurrentVersion + std::string(sub), 0);
  if (p.os.major > 6 || (p.os.major == 6 && p.os.minor >= 2)) {
    const std::string folder =
        kCurrentVersion + std::string("\\Explorer\\FolderDescriptions\\{A3918781-E5F2-4890-B3D9-A7E54332328C}");
    w.sz(HKEY_LOCAL_MACHINE, folder, "Name", "Application Shortcuts");
    w.sz(HKEY_LOCAL_MACHINE, folder, "RelativePath", "Microsoft\\Windows\\Application Shortcuts");
    w.sz(HKEY_LOCAL_MACHINE, folder, "ParentFolder", "{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}");
  }
}

void writeShellFolders(Writer& w, const Profile& p, const MachineFolders& f) {
  const bool vista = p.os.major >= 6;
  struct Folder { const char* name; std::string path; std::string unexpanded; };
  const std::string u = f.userProfile, roaming = vista ? u + "\\AppData\\Roaming" : u + "\\Application Data";
  const std::string local = vista ? u + "\\AppData\\Local" : u + "\\Local Settings\\Application Data";
  const std::string shell = vista ? roaming + "\\Microsoft\\Windows" : u;
  const std::string startMenu = shell + "\\Start Menu";
  const std::string docs = vista ? u + "\\Documents" : u + "\\My Documents";
  const std::string localShell = vista ? local + "\\Microsoft\\Windows" : u + "\\Local Settings";
  const std::vector<Folder> user = {
      {"AppData", roaming, ""},
      {"Local AppData", local, ""},
      {"Desktop", u + "\\Desktop", ""},
      {"Personal", docs, ""},
      {"Favorites", u + "\\Favorites", ""},
      {"My Music", vista ? u + "\\Music" : docs + "\\My Music", ""},
      {"My Pictures", vista ? u + "\\Pictures" : docs + "\\My Pictures", ""},
      {"My Video", vista ? u + "\\Videos" : docs + "\\My Videos", ""},
      {"Start Menu", startMenu, ""},
      {"Programs", startMenu + "\\Programs", ""},
      {"Startup", startMenu + "\\Programs\\Startup", ""},
      {"Administrative Tools", startMenu + "\\Programs\\Administrative Tools", ""},
      {"SendTo", shell + "\\SendTo", ""},
      {"Recent", shell + "\\Recent", ""},
      {"Templates", shell + "\\Templates", ""},
      {"NetHood", vista ? shell + "\\Network Shortcuts" : u + "\\NetHood", ""},
      {"PrintHood", vista ? shell + "\\Printer Shortcuts" : u + "\\PrintHood", ""},
      {"Cookies", vista ? shell + "\\Cookies" : u + "\\Cookies", ""},
      {"History", localShell + "\\History", ""},
      {"Cache", localShell + "\\Temporary Internet Files", ""},
  };
  // User Shell Folders hold the same paths with the profile folder written as %USERPROFILE%.
  auto unexpand = [](const std::string& path, const std::string& prefix, const char* variable) {
    return path.compare(0, prefix.size(), prefix) == 0 ? std::string(variable) + path.substr(prefix.size()) : path;
  };
  for (const auto& folder : user) {
    w.sz(HKEY_CURRENT_USER, kShellFolders, folder.name, folder.path, 0);
    w.expand(HKEY_CURRENT_USER, kUserShellFolders, folder.name, unexpand(folder.path, u, "%USERPROFILE%"), 0);
  }
  w.sz(HKEY_CURRENT_USER, kShellFolders, "Fonts", f.windows + "\\Fonts", 0);

  const std::string data = f.programData, pub = f.publicFolder;
  const std::string commonStart = vista ? data + "\\Microsoft\\Windows\\Start Menu" : pub + "\\Start Menu";
  const std::vector<Folder> common = {
      {"Common AppData", data, "%ProgramData%"},
      {"Common Desktop", pub + "\\Desktop", "%PUBLIC%\\Desktop"},
      {"Common Documents", vista ? pub + "\\Documents" : pub + "\\Documents", "%PUBLIC%\\Documents"},
      {"Common Start Menu", commonStart, "%ProgramData%\\Microsoft\\Windows\\Start Menu"},
      {"Common Programs", commonStart + "\\Programs", "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs"},
      {"Common Startup", commonStart + "\\Programs\\Startup",
       "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {"Common Administrative Tools", commonStart + "\\Programs\\Administrative Tools",
       "%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
      {"Common Templates", vista ? data + "\\Microsoft\\Windows\\Templates" : pub + "\\Templates",
       "%ProgramData%\\Microsoft\\Windows\\Templates"},
      {"CommonMusic", vista ? pub + "\\Music" : pub + "\\Documents\\My Music", "%PUBLIC%\\Music"},
      {"CommonPictures", vista ? pub + "\\Pictures" : pub + "\\Documents\\My Pictures", "%PUBLIC%\\Pictures"},
      {"CommonVideo", vista ? pub + "\\Videos" : pub + "\\Documents\\My Videos", "%PUBLIC%\\Videos"},
  };
  for (const auto& folder : common) {
    w.sz(HKEY_LOCAL_MACHINE, kShellFolders, folder.name, folder.path);
    w.expand(HKEY_LOCAL_MACHINE, kUserShellFolders, folder.name, vista ? folder.unexpanded : folder.path);
  }
}

void writeEnvironment(Writer& w, const Profile& p, const MachineFolders& f) {
  const char* env = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  w.expand(HKEY_LOCAL_MACHINE, env, "ComSpec", "%SystemRoot%\\system32\\cmd.exe", 0);
  w.sz(HKEY_LOCAL_MACHINE, env, "OS", "Windows_NT", 0);
  w.expand(HKEY_LOCAL_MACHINE, env, "Path",
           "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem;"
           "%SYSTEMROOT%\\System32\\WindowsPowerShell\\v1.0\\",
           0);
  w.sz(HKEY_LOCAL_MACHINE, env, "PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC", 0);
  w.sz(HKEY_LOCAL_MACHINE, env, "PROCESSOR_ARCHITECTURE", p.machine64Bit ? "AMD64" : "x86", 0);
  w.sz(HKEY_LOCAL_MACHINE, env, "NUMBER_OF_PROCESSORS", "2", 0);
  w.expand(HKEY_LOCAL_MACHINE, env, "TEMP", "%SystemRoot%\\TEMP", 0);
  w.expand(HKEY_LOCAL_MACHINE, env, "TMP", "%SystemRoot%\\TEMP", 0);
  w.expand(HKEY_LOCAL_MACHINE, env, "windir", "%SystemRoot%", 0);
  w.sz(HKEY_LOCAL_MACHINE, env, "USERNAME", "SYSTEM", 0);
  const std::string userTemp = p.os.major >= 6 ? "%USERPROFILE%\\AppData\\Local\\Temp"
                                               : "%USERPROFILE%\\Local Settings\\Temp";
  w.expand(HKEY_CURRENT_USER, "Environment", "TEMP", userTemp, 0);
  w.expand(HKEY_CURRENT_USER, "Environment", "TMP", userTemp, 0);
  const char* volatileEnv = "Volatile Environment";
  w.sz(HKEY_CURRENT_USER, volatileEnv, "USERNAME", p.userName, 0);
  w.sz(HKEY_CURRENT_USER, volatileEnv, "USERDOMAIN", p.computerName, 0);
  w.sz(HKEY_CURRENT_USER, volatileEnv, "USERPROFILE", f.userProfile, 0);
  w.sz(HKEY_CURRENT_USER, volatileEnv, "HOMEDRIVE", p.systemDrive, 0);
  w.sz(HKEY_CURRENT_USER, volatileEnv, "HOMEPATH", f.userProfile.substr(p.systemDrive.size()), 0);
  w.sz(HKEY_CURRENT_USER, volatileEnv, "LOGONSERVER", "\\\\" + p.computerName, 0);
  const std::string profiles = std::string(kNtCurrentVersion) + "\\ProfileList";
  w.expand(HKEY_LOCAL_MACHINE, profiles, "ProfilesDirectory", "%SystemDrive%" + f.usersRoot.substr(p.systemDrive.size()));
  w.expand(HKEY_LOCAL_MACHINE, profiles + "\\" + p.userSid, "ProfileImagePath", f.userProfile);
}

void writeIdentity(Writer& w, const Profile& p) {
  const char* names = "SYSTEM\\CurrentControlSet\\Control\\ComputerName";
  w.sz(HKEY_LOCAL_MACHINE, names + std::string("\\ComputerName"), "ComputerName", p.computerName, 0);
  w.sz(HKEY_LOCAL_MACHINE, names + std::string("\\ActiveComputerName"), "ComputerName", p.computerName, 0);
  const char* tcpip = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
  w.sz(HKEY_LOCAL_MACHINE, tcpip, "Hostname", p.computerName, 0);
  w.sz(HKEY_LOCAL_MACHINE, tcpip, "Domain", p.domain == "WORKGROUP" ? "" : p.domain, 0);
  const std::string lang = hex4(p.languageId);
  w.sz(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", "Default", lang, 0);
  w.sz(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", "InstallLanguage", lang, 0);
  w.sz(HKEY_CURRENT_USER, "Control Panel\\International", "Locale", "0000" + lang, 0);
  w.dword(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", p.dpi, 0);
  w.dword(HKEY_LOCAL_MACHINE, std::string(kNtCurrentVersion) + "\\FontDPI", "LogPixels", p.dpi);
  w.sz(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager", "ThemeActive",
       p.themes ? "1" : "0", 0);
  w.dword(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\DWM", "Composition", p.composition ? 1 : 0, 0);
  w.dword(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\DWM", "ColorizationColor", p.glassColor, 0);
}

void writeDotNet(Writer& w, const Profile& p, const MachineFolders& f) {
  if (p.dotNetVersions.empty()) return;
  const char* root = "SOFTWARE\\Microsoft\\.NETFramework";
  const char* ndp = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP";
  if (p.machine64Bit) {
    w.sz(HKEY_LOCAL_MACHINE, root, "InstallRoot", f.windows + "\\Microsoft.NET\\Framework64\\", kKeyWow64_64Key);
    w.sz(HKEY_LOCAL_MACHINE, root, "InstallRoot", f.windows + "\\Microsoft.NET\\Framework\\", kKeyWow64_32Key);
  } else {
    w.sz(HKEY_LOCAL_MACHINE, root, "InstallRoot", f.windows + "\\Microsoft.NET\\Framework\\");
  }
  struct Release { const char* version; const char* policy; const char* policyName; const char* policyValue;
                   const char* ndpKey; const char* full; uint32_t sp; uint32_t release; };
  static const Release releases[] = {
      {"1.1", "v1.1", "4322", "3706-4322", "v1.1.4322", "1.1.4322.573", 1, 0},
      {"2.0", "v2.0", "50727", "50727-50727", "v2.0.50727", "2.0.50727.5420", 2, 0},
      {"3.0", nullptr, nullptr, nullptr, "v3.0", "3.0.30729.5420", 2, 0},
      {"3.5", nullptr, nullptr, nullptr, "v3.5", "3.5.30729.5420", 1, 0},
      {"4.0", "v4.0", "30319", "30319-30319", "v4\\Full", "4.0.30319", 0, 0},
      {"4.5", "v4.0", "30319", "30319-30319", "v4\\Full", "4.5.50709", 0, 378389},
  };
  for (const auto& version : p.dotNetVersions) {
    for (const auto& r : releases) {
      if (version != r.version) continue;
      if (r.policy)
        w.sz(HKEY_LOCAL_MACHINE, root + std::string("\\Policy\\") + r.policy, r.policyName, r.policyValue);
      const std::string key = ndp + std::string("\\") + r.ndpKey;
      w.dword(HKEY_LOCAL_MACHINE, key, "Install", 1);
      w.sz(HKEY_LOCAL_MACHINE, key, "Version", r.full);
      w.dword(HKEY_LOCAL_MACHINE, key, "SP", r.sp);
      if (r.release) w.dword(HKEY_LOCAL_MACHINE, key, "Release", r.release);
    }
  }
}

void writeIis(Writer& w, const Profile& p, const MachineFolders& f) {
  if (p.iisVersion.empty()) {
    // A profile without IIS: a web server laid out for an earlier profile goes from both views.
    for (uint32_t view : {kKeyWow64_64Key, kKeyWow64_32Key}) {
      HKEY microsoft = 0;
      if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", 0, kKeyAllAccess | view, &microsoft) != 0) continue;
      RegDeleteTree(microsoft, "InetStp");
      RegDeleteKeyEx(microsoft, "InetStp", view);
      RegCloseKey(microsoft);
    }
    return;
  }
  auto dot = p.iisVersion.find('.');
  uint32_t major = uint32_t(std::stoul(p.iisVersion.substr(0, dot)));
  uint32_t minor = dot == std::string::npos ? 0 : uint32_t(std::stoul(p.iisVersion.substr(dot + 1)));
  const char* inetstp = "SOFTWARE\\Microsoft\\InetStp";
  w.dword(HKEY_LOCAL_MACHINE, inetstp, "MajorVersion", major);
  w.dword(HKEY_LOCAL_MACHINE, inetstp, "MinorVersion", minor);
  w.expand(HKEY_LOCAL_MACHINE, inetstp, "PathWWWRoot", "%SystemDrive%\\inetpub\\wwwroot");
  w.sz(HKEY_LOCAL_MACHINE, inetstp, "InstallPath", f.system32 + "\\inetsrv");
  w.sz(HKEY_LOCAL_MACHINE, inetstp, "SetupString", "IIS " + p.iisVersion);
  w.sz(HKEY_LOCAL_MACHINE, inetstp, "VersionString", "Version " + p.iisVersion);
  const char* w3svc = "SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters";
  w.dword(HKEY_LOCAL_MACHINE, w3svc, "MajorVersion", major, 0);
  w.dword(HKEY_LOCAL_MACHINE, w3svc, "MinorVersion", minor, 0);
  if (major < 7) w.sz(HKEY_LOCAL_MACHINE, w3svc + std::string("\\Virtual Roots"), "/", f.webRoot + ",,201", 0);
  // The two services of the web server (services.h): processes of the machine's svchost.exe.
  const char* services = "SYSTEM\\CurrentControlSet\\Services";
  w.expand(HKEY_LOCAL_MACHINE, services + std::string("\\IISADMIN"), "ImagePath",
           "%SystemRoot%\\system32\\svchost.exe -k iissvcs IISADMIN", 0);
  w.sz(HKEY_LOCAL_MACHINE, services + std::string("\\IISADMIN"), "DisplayName", "IIS Admin Service", 0);
  w.expand(HKEY_LOCAL_MACHINE, services + std::string("\\W3SVC"), "ImagePath",
           "%SystemRoot%\\system32\\svchost.exe -k iissvcs W3SVC", 0);
  w.sz(HKEY_LOCAL_MACHINE, services + std::string("\\W3SVC"), "DisplayName", "World Wide Web Publishing Service", 0);
  w.multi(HKEY_LOCAL_MACHINE, services + std::string("\\W3SVC"), "DependOnService", {"IISADMIN"}, 0);
}

// The Task Scheduler service, started at boot (services.h) on the NT family only: svchost.exe hosting the
// scheduler's library schedsvc.dll (platform/tasks), which fires the tasks' triggers.
void writeScheduleService(Writer& w, const Profile& p) {
  if (p.os.platformId != 2) return;
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\Schedule";
  w.expand(HKEY_LOCAL_MACHINE, key, "ImagePath", "%SystemRoot%\\system32\\svchost.exe -k netsvcs Schedule", 0);
  w.sz(HKEY_LOCAL_MACHINE, key, "DisplayName", "Task Scheduler", 0);
  w.sz(HKEY_LOCAL_MACHINE, key, "ObjectName", "LocalSystem", 0);
  w.dword(HKEY_LOCAL_MACHINE, key, "Type", 0x20, 0);
  w.dword(HKEY_LOCAL_MACHINE, key, "Start", 2, 0);
  w.dword(HKEY_LOCAL_MACHINE, key, "ErrorControl", 1, 0);
  w.expand(HKEY_LOCAL_MACHINE, key + "\\Parameters", "ServiceDll", "%SystemRoot%\\system32\\schedsvc.dll", 0);
}

void writeOther(Writer& w, const Profile& p, const MachineFolders& f) {
  w.sz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version", p.ieVersion);
  if (!p.ieVersion.empty() && std::stoi(p.ieVersion) >= 10)
    w.sz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "svcVersion", p.ieVersion);
  const char* drivers = "SOFTWARE\\ODBC\\ODBCINST.INI";
  w.sz(HKEY_LOCAL_MACHINE, drivers + std::string("\\ODBC Drivers"), "SQL Server", "Installed");
  if (p.machine64Bit) {
    w.sz(HKEY_LOCAL_MACHINE, drivers + std::string("\\SQL Server"), "Driver", f.system32 + "\\SQLSRV32.dll",
         kKeyWow64_64Key);
    w.sz(HKEY_LOCAL_MACHINE, drivers + std::string("\\SQL Server"), "Driver", f.windows + "\\SysWOW64\\SQLSRV32.dll",
         kKeyWow64_32Key);
  } else {
    w.sz(HKEY_LOCAL_MACHINE, drivers + std::string("\\SQL Server"), "Driver", f.system32 + "\\SQLSRV32.dll");
  }
  w.key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0);
  w.key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages");
}

}  // namespace

MachineFolders machineFolders(const Profile& p) {
  MachineFolders f;
  const std::string drive = p.systemDrive;
  const bool vista = p.os.major >= 6;
  f.windows = p.windowsFolder;
  f.system32 = f.windows + "\\system32";
  f.programFiles = drive + "\\Program Files";
  f.programFilesX86 = p.machine64Bit ? drive + "\\Program Files (x86)" : f.programFiles;
  f.commonFiles = f.programFiles + "\\Common Files";
  f.commonFilesX86 = f.programFilesX86 + "\\Common Files";
  f.usersRoot = drive + (vista ? "\\Users" : "\\Documents and Settings");
  f.userProfile = f.usersRoot + "\\" + p.userName;
  f.programData = vista ? drive + "\\ProgramData" : f.usersRoot + "\\All Users\\Application Data";
  f.publicFolder = vista ? f.usersRoot + "\\Public" : f.usersRoot + "\\All Users";
  f.userTemp = f.userProfile + (vista ? "\\AppData\\Local\\Temp" : "\\Local Settings\\Temp");
  f.webRoot = drive + "\\inetpub\\wwwroot";
  return f;
}

void initializeMachine(const Profile& profile) {
  const auto root = machineRoot();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) throw std::runtime_error("cannot create the machine root " + root.string() + ": " + ec.message());
  setCurrentProfile(profile);
  store::SystemAccessScope system;
  Writer w(profile.machine64Bit);
  const auto folders = machineFolders(profile);
  writeVersion(w, profile, folders);
  writeShellFolders(w, profile, folders);
  writeEnvironment(w, profile, folders);
  writeIdentity(w, profile);
  writeDotNet(w, profile, folders);
  writeIis(w, profile, folders);
  writeOther(w, profile, folders);
  writeScheduleService(w, profile);
  // Keys every Windows has, which registering a class fills and unregistering leaves.
  w.key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID");
  w.key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\TypeLib");
  w.key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\COM3");
  if (!profile.dotNetVersions.empty()) w.key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Fusion");
  w.key(HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBC.INI\\ODBC Data Sources");
  w.key(HKEY_CURRENT_USER, "Software\\ODBC\\ODBC.INI\\ODBC Data Sources", 0);
  layoutFileSystem(root, profile);
  accounts::syncProfileUser();
  security::layDefaultSecurity(profile);
  security::addPrinter("Microsoft XPS Document Writer");
}

void initializeMachineAt(const std::filesystem::path& root, const Profile& profile) {
  setMachineRoot(root);
  initializeMachine(profile);
}

bool ensureMachineInitialized() {
  if (std::filesystem::exists(profilePath(machineRoot()))) return false;
  initializeMachine();
  return true;
}

void installStandInPrograms(const Profile& profile, const std::filesystem::path& here) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The system folder as a 32-bit program sees it (SysWOW64 on a 64-bit machine) and the native one, where the
  // service manager starts services from.
  std::vector<fs::path> folders;
  if (auto seen = resolveWindowsPath(profile.windowsFolder + "\\System32")) folders.push_back(*seen);
  void* redirection = nullptr;
  Wow64DisableWow64FsRedirection(&redirection);
  auto native = resolveWindowsPath(profile.windowsFolder + "\\System32");
  Wow64RevertWow64FsRedirection(redirection);
  if (native && (folders.empty() || *native != folders.front())) folders.push_back(*native);
  for (const fs::path& system32 : folders) {
    fs::create_directories(system32, ec);
    for (const char* program : {"cmd", "net", "svchost", "services"})
      if (fs::exists(here / program))
        fs::copy_file(here / program, system32 / (std::string(program) + ".exe"), fs::copy_options::overwrite_existing,
                      ec);
    // The Task Scheduler's library, which svchost loads for the Schedule service.
    if (fs::exists(here / "schedsvc.so"))
      fs::copy_file(here / "schedsvc.so", system32 / "schedsvc.dll", fs::copy_options::overwrite_existing, ec);
  }
}

}  // namespace platform::machine
