#include "actions/msi/installer_runner.h"

#include "actions/services/shortcut_pins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <set>
#include <thread>

#include "actions/msi/engine_log.h"
#include "actions/msi/installer_messages.h"
#include "actions/msi/package_edits.h"
#include "platform/machine/file_system.h"
#include "platform/machine/process_token.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/database_api.h"
#include "platform/msi/installer.h"
#include "platform/msi/package_database.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/worker.h"
#include "platform/machine/root_file.h"

namespace actions::msi {

namespace m = platform::machine;
namespace pm = platform::msi;
using platform::text::AnsiUpperCase;

namespace {

constexpr const char* kReservedNames[] = {
    "MSIDISABLEEEUI", "MSIUNINSTALLSUPERSEDEDCOMPONENTS", "MSIRESTARTMANAGERCONTROL", "MSIARPSETTINGSIDENTIFIER",
    "MsiLogging", "MsiLogFileLocation", "MsiSystemRebootPending", "MsiRunningElevated", "MsiRestartManagerSessionKey",
    "MSIDISABLERMRESTART", "MSIRMSHUTDOWN", "MSIUSEREALADMINDETECTION", "MinorUpdateTargetRTM", "MSIDISABLELUAPATCHING",
    "MSIENFORCEUPGRADECOMPONENTRULES", "MSIPATCHREMOVE", "MsiPatchRemovalList", "MsiUISourceResOnly", "MsiUIHideCancel",
    "MsiUIProgressOnly", "ACTION", "ALLUSERS", "ARPAUTHORIZEDCDFPREFIX", "ARPCOMMENTS", "ARPCONTACT",
    "ARPINSTALLLOCATION", "ARPNOMODIFY", "ARPNOREMOVE", "ARPNOREPAIR", "ARPPRODUCTICON", "ARPREADME", "ARPSIZE",
    "ARPSYSTEMCOMPONENT", "ARPURLINFOABOUT", "ARPURLUPDATEINFO", "AVAILABLEFREEREG", "CCP_DRIVE", "DEFAULTUIFONT",
    "DISABLEADVTSHORTCUTS", "DISABLEMEDIA", "DISABLEROLLBACK", "EXECUTEACTION", "EXECUTEMODE", "FASTOEM",
    "INSTALLLEVEL", "LIMITUI", "LOGACTION", "MEDIAPACKAGEPATH", "MSINODISABLEMEDIA", "PRIMARYFOLDER", "PRIVILEGED",
    "PROMPTROLLBACKCOST", "REBOOT", "REBOOTPROMPT", "ROOTDRIVE", "SEQUENCE", "SHORTFILENAMES", "TRANSFORMS",
    "TRANSFORMSATSOURCE", "TRANSFORMSSECURE", "DATE", "TIME", "ADDDEFAULT", "ADDLOCAL", "ADDSOURCE", "ADVERTISE",
    "COMPADDLOCAL", "COMPADDSOURCE", "FILEADDDEFAULT", "FILEADDLOCAL", "FILEADDSOURCE", "PATCH", "REINSTALL",
    "REINSTALLMODE", "REMOVE", "ALPHA", "BORDERSIDE", "BORDERTOP", "CAPTIONHEIGHT", "COLORBITS", "INTEL", "INTEL64",
    "MSIAMD64", "PHYSICALMEMORY", "SCREENX", "SCREENY", "TEXTHEIGHT", "VIRTUALMEMORY", "AFTERREBOOT",
    "COSTINGCOMPLETE", "INSTALLED", "MSICHECKCRCS", "MSIUIHIDECANCEL", "MSIUIPROGRESSONLY", "MSIUISOURCERESONLY",
    "NOCOMPANYNAME", "NOUSERNAME", "OUTOFDISKSPACE", "OUTOFNORBDISKSPACE", "PRESELECTED", "PRIMARYVOLUMEPATH",
    "PRIMARYVOLUMESPACEAVAILABLE", "PRIMARYVOLUMESPACEREMAINING", "PRIMARYVOLUMESPACEREQUIRED", "PRODUCTLANGUAGE",
    "REPLACEINUSEFILES", "RESUME", "ROLLBACKDISABLED", "UILEVEL", "UPDATESTARTED", "UPGRADINGPRODUCTCODE", "VERSIONMSI",
    "ADMINPROPERTIES", "COMPANYNAME", "LOGONUSER", "MSIHIDDENPROPERTIES", "PIDKEY", "PRODUCTID", "USERLANGUAGEID",
    "USERNAME", "USERSID", "ADMINTOOLSFOLDER", "APPDATAFOLDER", "COMMONAPPDATAFOLDER", "COMMONFILES64FOLDER",
    "COMMONFILESFOLDER", "DESKTOPFOLDER", "FAVORITESFOLDER", "FONTSFOLDER", "LOCALAPPDATAFOLDER", "MYPICTURESFOLDER",
    "PERSONALFOLDER", "PROGRAMFILES64FOLDER", "PROGRAMFILESFOLDER", "PROGRAMMENUFOLDER", "SENDTOFOLDER",
    "STARTMENUFOLDER", "STARTUPFOLDER", "SYSTEM16FOLDER", "SYSTEM64FOLDER", "SYSTEMFOLDER", "TEMPFOLDER",
    "TEMPLATEFOLDER", "WINDOWSFOLDER", "WINDOWSVOLUME", "PATCHNEWPACKAGECODE", "PATCHNEWSUMMARYCOMMENTS",
    "PATCHNEWSUMMARYSUBJECT", "ARPHELPLINK", "ARPHELPTELEPHONE", "DISKPROMPT", "ISADMINPACKAGE", "LEFTUNI",
    "MANUFACTURER", "MediaSourceDir", "MSIINSTANCEGUID", "MSINEWINSTANCE", "PIDTEMPLATE", "PRODUCTCODE", "PRODUCTNAME",
    "PRODUCTSTATE", "PRODUCTVERSION", "UPGRADECODE", "ADMINUSER", "COMPUTERNAME", "MSINTPRODUCTTYPE",
    "MSINTSUITEBACKOFFICE", "MSINTSUITEDATACENTER", "MSINTSUITEENTERPRISE", "MSINTSUITESMALLBUSINESS",
    "MSINTSUITESMALLBUSINESSRESTRICTED", "MSINTSUITEWEBSERVER", "MSINTSUITEPERSONAL", "MSINETASSEMBLYSUPPORT",
    "MSIWIN32ASSEMBLYSUPPORT", "OLEADVTSUPPORT", "REDIRECTEDDLLSUPORT", "REMOTEADMINTS", "SERVICEPACKLEVEL",
    "SERVICEPACKLEVELMINOR", "SHAREDWINDOWS", "SHELLADVTSUPPORT", "SYSTEMLANGUAGEID", "TERMINALSERVER", "TTCSUPPORT",
    "VERSION9X", "VERSIONDATABASE", "VERSIONNT", "VERSIONNT64", "WINDOWSBUILD", "ORIGINALDATABASE", "SourceDir",
    "SRCDIR", "CLEANUPUNINSTALLROLLBACK", "CLIENTPROCESSID", "CLIENTUILEVEL", "CURRENTDIRECTORY", "DATABASE",
    "SUPPORTDIR", "PACKAGECODE", "PACKAGECODECHANGING", "SOURCEDIRPRODUCT"};

const std::set<std::string>& reservedNames() {
  static const std::set<std::string>* names = [] {
    auto* s = new std::set<std::string>;
    for (const char* n : kReservedNames) s->insert(AnsiUpperCase(n));
    return s;
  }();
  return *names;
}

std::string withSlash(std::string p) {
  if (!p.empty() && p.back() != '\\') p.push_back('\\');
  return p;
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool exists(const std::string& path) { return m::GetFileAttributes(path) != 0xFFFFFFFF; }
bool isFolder(const std::string& path) {
  uint32_t a = m::GetFileAttributes(path);
  return a != 0xFFFFFFFF && (a & m::kFileAttributeDirectory);
}

// name="value" with quotes inside the value doubled, so that a value can never add properties.
std::string property(const std::string& name, const std::string& value, bool quoted) {
  if (!quoted) return name + "=" + value + " ";
  std::string out = name + "=\"";
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\" ";
}

bool hasDriveOrShare(const std::string& v) {
  return (v.size() >= 2 && std::isalpha(static_cast<unsigned char>(v[0])) && v[1] == ':') || v.rfind("\\\\", 0) == 0;
}

// The error text of a code without its trailing blanks, control characters and periods.
std::string systemText(uint32_t code) {
  std::string t = pm::installerErrorText(code);
  while (!t.empty() && (static_cast<unsigned char>(t.back()) <= ' ' || t.back() == '.')) t.pop_back();
  return t;
}

struct RunState {
  MsiRunInputs inputs;
  bool failed = false, rebootNeeded = false, skippedByCancel = false;
  std::string errorText;
};

// The hand-over file: deleted on every way out.
// The lock a hand-over file's run holds on it (an open file description lock on its first byte): a file
// nobody holds is left over from a run that was killed.
bool lockHandOver(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

class HandOverFile {
 public:
  explicit HandOverFile(std::string path) : path_(std::move(path)) {}
  ~HandOverFile() { remove(); }
  void remove() {
    if (!path_.empty() && exists(path_)) m::DeleteFile(path_);
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }
  bool write(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string text;
    for (const auto& [name, value] : records) text += name + "\r\n" + value + "\r\n$ex\r\n";
    // Private to the user, and never written through a link at its name.
    const int fd = m::openWindowsFileInRoot(path_, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool written = ::fchmod(fd, 0600) == 0 && m::writeAllBytes(fd, text);
    // Held for as long as this run lives, so the next start of a setup can tell it from a killed run's.
    if (lockHandOver(fd)) lockFd_ = fd;
    else ::close(fd);
    return written;
  }

 private:
  std::string path_;
  int lockFd_ = -1;
};

}  // namespace

size_t RemoveStaleHandOverFiles(const std::string& tempFolder) {
  // Named by a product code, without extension, beginning with the "SourceDir" record, and held by no run.
  size_t removed = 0;
  m::FindData data;
  const std::string folder = withSlash(tempFolder);
  m::FindHandle find = m::FindFirstFile(folder + "{*}", &data);
  if (find == m::kInvalidHandleValue) return 0;
  std::vector<std::string> names;
  do {
    if (!(data.attributes & m::kFileAttributeDirectory) && data.fileName.size() == 38) names.push_back(data.fileName);
  } while (m::FindNextFile(find, &data));
  m::FindClose(find);
  for (const std::string& name : names) {
    const int fd = m::openWindowsFileInRoot(folder + name, O_RDWR, 0600);
    if (fd < 0) continue;
    char head[11] = {};
    const bool handOver = ::pread(fd, head, 11, 0) == 11 && std::string_view(head, 11) == "SourceDir\r\n";
    // Our own lock on it is let go with the descriptor.
    if (handOver && lockHandOver(fd) && m::DeleteFile(folder + name)) ++removed;
    ::close(fd);
  }
  return removed;
}

namespace {

bool holdsRecordEnd(const std::string& value) {
  size_t start = 0;
  for (;;) {
    size_t end = value.find('\n', start);
    std::string line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "$ex") return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

std::set<std::string> hiddenNames(const std::string& packagePath) {
  std::set<std::string> hidden;
  auto host = m::resolveWindowsPath(packagePath);
  if (!host) return hidden;
  uint32_t error = 0;
  auto db = pm::PackageDatabase::open(*host, pm::OpenMode::ReadOnly, &error);
  if (!db) return hidden;
  for (const pm::Row& r : db->select("SELECT `Value` FROM `Property` WHERE `Property`='MsiHiddenProperties'")) {
    std::string list = r[0].str();
    size_t start = 0;
    while (start <= list.size()) {
      size_t semi = list.find(';', start);
      std::string n = list.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      if (!n.empty()) hidden.insert(AnsiUpperCase(n));
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
  }
  return hidden;
}

// The comma text with the values of secret names masked.
std::string masked(const std::string& commaText, const std::set<std::string>& hidden) {
  std::vector<std::string> items = platform::text::FromCommaText(commaText);
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    std::string upper = AnsiUpperCase(items[i]);
    if (upper.find("PASSWORD") != std::string::npos || hidden.count(upper)) items[i + 1] = "**********";
  }
  return platform::text::ToCommaText(items);
}

void updateSourceList(const std::string& productCode, const std::string& msiFolder, const std::string& dataFolder,
                      const std::string& mediaFolder) {
  std::string packed = pm::packGuid(productCode);
  if (packed.empty()) return;
  struct Place {
    m::HKEY root;
    std::string key;
  } places[] = {{m::HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Installer\\Products\\" + packed},
                {m::HKEY_CLASSES_ROOT, "Installer\\Products\\" + packed}};
  auto setText = [](m::HKEY key, const std::string& name, const std::string& value) {
    std::string data = value + std::string(1, '\0');
    m::RegSetValueEx(key, name, m::RegType::ExpandSz, reinterpret_cast<const uint8_t*>(data.data()),
                     static_cast<uint32_t>(data.size()));
  };
  auto readText = [](m::HKEY key, const std::string& name) -> std::optional<std::string> {
    uint32_t size = 0;
    m::RegType type;
    if (m::RegQueryValueEx(key, name, &type, nullptr, &size) != 0) return std::nullopt;
    std::string data(size, '\0');
    if (m::RegQueryValueEx(key, name, &type, reinterpret_cast<uint8_t*>(data.data()), &size) != 0) return std::nullopt;
    data.resize(size);
    while (!data.empty() && data.back() == '\0') data.pop_back();
    return data;
  };
  for (const Place& p : places) {
    m::HKEY product = 0;
    if (m::RegOpenKeyEx(p.root, p.key, 0, m::kKeyAllAccess | m::kKeyWow64_64Key, &product) != 0) continue;
    m::HKEY h = 0;
    if (m::RegOpenKeyEx(product, "SourceList", 0, m::kKeyAllAccess, &h) == 0) {
      if (auto last = readText(h, "LastUsedSource")) {
        size_t semi = last->rfind(';');
        setText(h, "LastUsedSource", semi == std::string::npos ? msiFolder : last->substr(0, semi + 1) + msiFolder);
      }
      m::RegCloseKey(h);
    }
    if (m::RegOpenKeyEx(product, "SourceList\\Media", 0, m::kKeyAllAccess, &h) == 0) {
      if (readText(h, "MediaPackage")) setText(h, "MediaPackage", mediaFolder);
      m::RegCloseKey(h);
    }
    if (m::RegOpenKeyEx(product, "SourceList\\Net", 0, m::kKeyAllAccess, &h) == 0) {
      long highest = 0;
      std::string name;
      m::RegType type;
      std::vector<uint8_t> data;
      for (uint32_t i = 0; m::RegEnumValue(h, i, &name, &type, &data) == 0; ++i) {
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
          highest = std::max(highest, std::atol(name.c_str()));
      }
      setText(h, std::to_string(highest + 1), msiFolder);
      setText(h, std::to_string(highest + 2), dataFolder);
      m::RegCloseKey(h);
    }
    m::RegCloseKey(product);
  }
}

std::string nowStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tm);
  return buf;
}

// TMSIThread.Execute: the worker's whole run.
class TMSIThread {
 public:
  TMSIThread(RunState& state, MsiRunEnvironment& env) : s_(state), env_(env) {}

  void Execute(platform::ui::WorkerContext& worker) {
    const MsiRunInputs& in = s_.inputs;
    clearTempPackages(in.productCode);
    // Folders.
    std::string msiFolder = withSlash(folderOf(in.packagePath));
    bool quoteA = false, quoteB = false;
    std::string shortMsi = m::GetShortPathName(msiFolder);
    if (shortMsi.empty() || shortMsi.find(' ') != std::string::npos) quoteA = true;
    if (!shortMsi.empty()) msiFolder = withSlash(shortMsi);
    bool patchFile = AnsiUpperCase(in.packagePath).size() >= 4 &&
                     AnsiUpperCase(in.packagePath).substr(in.packagePath.size() - 4) == ".MSP";
    std::string setupFolder = withSlash(env_.setupFolder());
    std::string dataFolder = withSlash(env_.dataFolder());
    auto shortOf = [&](std::string& folder) {
      if (!isFolder(folder)) return;
      std::string s = m::GetShortPathName(folder);
      if (s.empty()) quoteB = true;
      else folder = withSlash(s);
    };
    if (!patchFile) {
      uint32_t rc = m::SHCreateDirectoryEx(dataFolder);
      if (rc != 0 && rc != 183) quoteB = true;
    } else {
      shortOf(setupFolder);
    }
    shortOf(dataFolder);
    if (dataFolder.find(' ') != std::string::npos) quoteB = true;
    std::string dataParent = folderOf(dataFolder.substr(0, dataFolder.size() > 0 ? dataFolder.size() - 1 : 0));
    std::string mediaFolder = dataParent;
    if (mediaFolder.size() >= 2 && mediaFolder[1] == ':') mediaFolder = mediaFolder.substr(2);
    else if (mediaFolder.rfind("\\\\", 0) == 0) {
      size_t share = mediaFolder.find('\\', mediaFolder.find('\\', 2) + 1);
      mediaFolder = share == std::string::npos ? "\\" : mediaFolder.substr(share);
    }
    std::string sourceList = msiFolder + ";" + dataFolder;
    if (quoteA || quoteB) sourceList = "\"" + sourceList + "\"";
    env_.setThreadProgress("Windows Installer", 0, 100, 0);

    // The hand-over file.
    std::vector<std::pair<std::string, std::string>> records;
    records.emplace_back("SourceDir", in.isPatch ? setupFolder : dataFolder);
    if (in.isPatch) records.emplace_back("SRCDIREX", setupFolder);
    else records.emplace_back("MEDIAPACKAGEPATH", mediaFolder);
    bool removal = !in.isPatch && !in.install;
    std::vector<std::string> changes = platform::text::FromCommaText(in.changeList);
    for (size_t i = 0; i + 1 < changes.size(); i += 2) {
      std::string value = env_.expandPath(changes[i + 1]);
      if (removal && hasDriveOrShare(value) && !exists(value)) value = dataFolder;
      records.emplace_back(changes[i], value);
    }
    std::vector<std::string> vars = platform::text::FromCommaText(in.variables);
    for (size_t i = 0; i + 1 < vars.size(); i += 2) {
      std::string upper = AnsiUpperCase(vars[i]);
      if (upper == "SILENT") MsiHandler().silent = AnsiUpperCase(vars[i + 1]) == "TRUE";
      if (upper == "TITLE") MsiHandler().caption = vars[i + 1];
      if (IsReservedInstallerProperty(vars[i])) continue;
      records.emplace_back(vars[i], env_.expandPath(vars[i + 1]));
    }
    // A value holding a record end line would forge records: it is left out.
    std::vector<std::pair<std::string, std::string>> safe;
    for (auto& r : records) {
      if (holdsRecordEnd(r.second) || holdsRecordEnd(r.first)) WriteLog("Hand-over record left out: " + r.first);
      else safe.push_back(std::move(r));
    }
    HandOverFile handOver(withSlash(env_.tempFolder()) + in.productCode);
    handOver.write(safe);
    env_.setThreadProgress("Windows Installer", 50, 100, 0);
    if (!in.isPatch) env_.applyPropertyQueue(in.packagePath);
    env_.setThreadProgress("Windows Installer", 100, 100, 0);
    SetPackagePlatform(in.packagePath, env_.platformMode());
    SetPackageWordCount(in.packagePath);
    bool installed = pm::MsiQueryProductState(in.productCode) == pm::kInstallStateDefault;

    if (env_.variable("VOSK_thCancelled") == "TRUE") {
      s_.skippedByCancel = true;
    } else {
      run(worker, msiFolder, dataFolder, mediaFolder, setupFolder, sourceList, quoteB, installed);
    }
    if (s_.failed && s_.errorText.empty()) {
      s_.errorText = MsiHandler().lastMessage;
      if (s_.errorText.empty()) s_.errorText = env_.generalFailureText();
    }
    size_t dot = s_.errorText.find('.');
    if (dot != std::string::npos && dot + 1 == s_.errorText.size()) s_.errorText.pop_back();
    handOver.remove();
    // The handler stays registered, but its relay belongs to this run.
    pm::MsiSetExternalUI(MsiExternalUIHandler, 32735, nullptr);
    worker.synchronize([this] { env_.setVariable("VOSK_thFinished", "TRUE"); });
  }

 private:
  // The account of this process: the token's domain and user joined by a backslash (Windows 9x: the log-on name).
  static std::string currentAccountName() {
    if (m::currentProfile().os.platformId == 1) return m::currentProfile().userName;
    const m::ProcessToken token = m::currentProcessToken();
    return token.domain + "\\" + token.userName;
  }

  void clearTempPackages(const std::string& productCode) {
    m::HKEY h = 0;
    if (m::RegOpenKeyEx(m::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages", 0,
                        m::kKeyAllAccess | m::kKeyWow64_64Key, &h) != 0)
      return;
    std::vector<std::string> names;
    std::string name;
    m::RegType type;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; m::RegEnumValue(h, i, &name, &type, &data) == 0; ++i) names.push_back(name);
    std::string code = AnsiUpperCase(productCode);
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      if (!code.empty() && it->find(code) != std::string::npos) m::RegDeleteValue(h, *it);
    m::RegCloseKey(h);
  }

  void run(platform::ui::WorkerContext& worker, const std::string& msiFolder, const std::string& dataFolder,
           const std::string& mediaFolder, const std::string& setupFolder, const std::string& sourceList, bool quoteB,
           bool installed) {
    const MsiRunInputs& in = s_.inputs;
    EngineLog& log = engineLog();
    if (!log.path().empty()) {
      std::set<std::string> hidden = hiddenNames(in.packagePath);
      log.writeBlock({"=== " + env_.wizardCaption() + ": Applying Changes @" + nowStamp() + " ===", "",
                      "*** Variables ***", masked(in.variables, hidden), "",
                      "*** Properties ***", masked(in.changeList, hidden), "",
                      "*** MSI Database ***", in.packagePath, "",
                      "*** GUID ***", in.productCode, "",
                      "*** Data Directory ***", dataFolder, "",
                      "*** Media Directory ***", mediaFolder, "",
                      "*** MSI Directory ***", msiFolder, "", ""});
      pm::MsiEnableLog(16351, log.path(), 3);
    }
    pm::MsiSetInternalUI(pm::kUiLevelNone | pm::kUiLevelSourceResOnly, nullptr);
    pm::MsiSetExternalUI(MsiExternalUIHandler, 32735, &relay_);
    if (!in.isPatch && !in.install) updateSourceList(in.productCode, msiFolder, dataFolder, mediaFolder);

    MsiCommandLineParts parts;
    parts.allUsers = env_.variable("ALLUSERS") == "TRUE";
    parts.disableRollback = env_.variable("VOSK_DISABLE_ROLLBACK") == "TRUE";
    parts.disableRestartManager = env_.variable("VOSK_DISABLE_VISTA_RESTART_MANAGER") == "TRUE";
    parts.isPatch = in.isPatch;
    parts.install = in.install;
    parts.advertise = in.advertise;
    parts.installed = installed;
    parts.advertisedBefore = isFolder(withSlash(env_.engineCacheFolder(parts.allUsers)) + env_.revisionCode() + "\\__ad");
    parts.quoteB = quoteB;
    parts.installLocation = in.installLocation;
    parts.dataFolder = dataFolder;
    parts.sourceList = sourceList;
    parts.mediaFolder = mediaFolder;
    parts.setupFolder = setupFolder;
    std::string commandLine = ComposeMsiCommandLine(parts);

    // The pins of the previous installation come off first; which pins go on afterwards depends on the outcome.
    const std::vector<std::string> recorded = env_.recordedPins(), requested = env_.requestedPins();
    auto pinStep = [&](const std::vector<std::string>& pins, bool pin) {
      worker.synchronize([&] { RunPinStep(env_, pins, pin); });
    };
    pinStep(recorded, false);
    if (in.isPatch) {
      // The setup folder becomes a source of the product, for a per-machine and for this account's installation.
      pm::MsiSourceListAddSource(in.productCode, "", setupFolder);
      pm::MsiSourceListAddSource(in.productCode, currentAccountName(), setupFolder);
    }
    const bool nineX = !in.isPatch && m::currentProfile().os.platformId == 1 && !in.install;
    const uint32_t rc = runInstaller(commandLine, parts, dataFolder, mediaFolder, sourceList, quoteB, nineX);
    const bool succeeded = rc == pm::kErrorSuccess || rc == pm::kErrorSuccessRebootRequired ||
                           rc == pm::kErrorSuccessRebootInitiated;
    if (in.isPatch || in.install) {
      if (succeeded) pinStep(requested, true);
    } else if (!succeeded) {
      pinStep(nineX ? requested : recorded, true);
    }
  }

  uint32_t runInstaller(const std::string& commandLine, const MsiCommandLineParts& parts, const std::string& dataFolder,
                        const std::string& mediaFolder, const std::string& sourceList, bool quoteB, bool nineX) {
    const MsiRunInputs& in = s_.inputs;
    uint32_t rc;
    if (in.isPatch) {
      rc = pm::MsiApplyPatch(in.packagePath, "", 0, commandLine);
    } else {
      // Windows 9x removes through a package session with the properties set one by one.
      pm::MSIHANDLE package = 0;
      if (nineX) {
        if (pm::MsiOpenPackage(in.packagePath, &package) == pm::kErrorSuccess) {
          auto quoted = [&](const std::string& v) { return quoteB ? "\"" + v + "\"" : v; };
          pm::MsiSetProperty(package, "ALLUSERS", parts.allUsers ? "1" : "");
          pm::MsiSetProperty(package, "REMOVE", "ALL");
          pm::MsiSetProperty(package, "SRCDIR", quoted(dataFolder));
          pm::MsiSetProperty(package, "SOURCELIST", sourceList);
          pm::MsiSetProperty(package, "MEDIAPACKAGEPATH", quoted(mediaFolder));
          pm::MsiSetProperty(package, "REBOOT", "R");
        }
      }
      int dots = 0;
      for (;;) {
        if (nineX) rc = package ? pm::MsiDoAction(package, "INSTALL") : pm::kErrorInstallPackageOpenFailed;
        else rc = pm::MsiInstallProduct(in.packagePath, commandLine);
        if (rc != pm::kErrorInstallAlreadyRunning || env_.variable("VOSK_thCancelled") == "TRUE") break;
        dots = dots % 3 + 1;
        env_.setThreadProgress("Windows Installer" + std::string(static_cast<size_t>(dots), '.'), 100, 100, 0);
        for (int slice = 0; slice < 3141 / 50 && env_.variable("VOSK_thCancelled") != "TRUE"; ++slice)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (env_.variable("VOSK_thCancelled") == "TRUE") break;
      }
      if (nineX) {
        if (rc == pm::kErrorSuccess)
          s_.rebootNeeded = pm::MsiGetMode(package, pm::kRunModeRebootAtEnd) || pm::MsiGetMode(package, pm::kRunModeRebootNow);
        pm::MsiCloseHandle(package);
        if (rc != pm::kErrorSuccess) {
          s_.failed = true;
          s_.errorText = systemText(rc);
        }
        return rc;
      }
    }
    if (rc == pm::kErrorSuccessRebootRequired || rc == pm::kErrorSuccessRebootInitiated) s_.rebootNeeded = true;
    else if (rc != pm::kErrorSuccess) {
      s_.failed = true;
      s_.errorText = systemText(rc);
    }
    return rc;
  }

  RunState& s_;
  MsiRunEnvironment& env_;
  MsiProgressRelay relay_ = [this](const std::string& text, int64_t position, int64_t maximum, int64_t minimum) {
    env_.setVariable("VOSK_thProgress", std::to_string(position));
    env_.setVariable("VOSK_thMax", std::to_string(maximum));
    env_.setVariable("VOSK_thMin", std::to_string(minimum));
    env_.setVariable("VOSK_thProgressText", text);
    return env_.variable("VOSK_thCancelled") == "FALSE";
  };
};

}  // namespace

void RunPinStep(MsiRunEnvironment& environment, const std::vector<std::string>& pins, bool pin) {
  const ShortcutPinLists lists{environment.shortcutAppIds(), environment.shortcutsNotNew(), {}, {}};
  ApplyShortcutPins(lists, pins, pin, [&](const std::string& verb, int position, int minimum, int maximum) {
    environment.setThreadProgress(verb, position, maximum, minimum);
  });
}

bool IsReservedInstallerProperty(std::string_view name) { return reservedNames().count(AnsiUpperCase(name)) > 0; }

std::string ComposeMsiCommandLine(const MsiCommandLineParts& p) {
  std::string head = p.allUsers ? "ALLUSERS=1 " : "ALLUSERS=\"\" ";
  if (p.disableRollback) head += "DISABLEROLLBACK=1 ";
  if (p.disableRestartManager) head += "MSIRESTARTMANAGERCONTROL=Disable ";
  if (p.isPatch) {
    return "ADDLOCAL=ALL " + head + property("SRCDIR", p.setupFolder, p.quoteB) + property("SRCDIREX", p.setupFolder, p.quoteB);
  }
  if (p.install) {
    std::string tail = "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 " +
                       property("ARPINSTALLLOCATION", p.installLocation, true);
    std::string front;
    if (p.installed) front = (!p.advertise && p.advertisedBefore) ? "ADDLOCAL=ALL ADVERTISE=\"\" " : "REINSTALL=ALL REINSTALLMODE=vomus ";
    else front = p.advertise ? "ADVERTISE=ALL " : "ADDLOCAL=ALL ";
    return front + head + tail + property("SRCDIR", p.dataFolder, p.quoteB) + "SOURCELIST=" + p.sourceList + " " +
           property("MEDIAPACKAGEPATH", p.mediaFolder, p.quoteB) + "REBOOT=R ";
  }
  return "REMOVE=ALL " + head + property("SRCDIR", p.dataFolder, p.quoteB) + "SOURCELIST=" + p.sourceList + " " +
         property("MEDIAPACKAGEPATH", p.mediaFolder, p.quoteB) + "REBOOT=R ";
}

bool IsSamePackageCode(std::string_view productCode, std::string_view packageCode) {
  std::string installed;
  if (pm::MsiGetProductInfo(productCode, "PackageCode", &installed) != pm::kErrorSuccess) return false;
  if (installed.size() >= 260) installed.resize(259);
  return platform::text::LowerCase(installed) == platform::text::LowerCase(packageCode);
}

void MsiRunEnvironment::waitStep(platform::ui::Dispatcher& dispatcher, const platform::ui::Worker* worker,
                                 bool silent) {
  dispatcher.waitForWorkerStep(worker, silent);
}

int RunWindowsInstaller(const MsiRunInputs& inputs, MsiRunEnvironment& env, platform::ui::Dispatcher& dispatcher,
                        std::string* errorText) {
  std::string previousFolder = m::GetCurrentDirectory();
  if (!inputs.progressDesignPath.empty()) m::SetCurrentDirectory(folderOf(inputs.progressDesignPath));
  MsiHandler().ownerWindow = env.currentDialogWindow();
  auto state = std::make_shared<RunState>();
  state->inputs = inputs;
  if (state->inputs.advertise) state->inputs.install = true;
  env.setVariable("VOSK_thFinished", "FALSE");
  env.setVariable("VOSK_thCancelled", "FALSE");
  MsiHandler().lastMessage.clear();
  env.setThreadProgress("", -1, 0, 0);
  // The progress dialog's timer copies a confirmed cancel into VOSK_thCancelled; the wait below does the same,
  // first before the worker starts, so a request already present is seen at the worker's check.
  auto copyCancel = [&env] {
    std::string cancel = platform::text::AnsiUpperCase(env.variable("VOSK_IsCancelled"));
    if (cancel != "TRUE" && cancel != "-1") return false;
    env.setVariable("VOSK_thCancelled", "TRUE");
    return true;
  };
  copyCancel();
  platform::ui::Worker worker(dispatcher);
  auto thread = std::make_shared<TMSIThread>(*state, env);
  worker.start([thread, state](platform::ui::WorkerContext& context) { thread->Execute(context); });
  bool silent = env.silent();
  while (env.variable("VOSK_thFinished") != "TRUE") {
    env.waitStep(dispatcher, &worker, silent);
    // The worker does not look at the stop request: the cancel reaches the installer as VOSK_thCancelled.
    if (copyCancel()) worker.requestStop();
    if (worker.threadEnded() && env.variable("VOSK_thFinished") != "TRUE") dispatcher.pumpAll();
    if (worker.threadEnded() && worker.finished() && env.variable("VOSK_thFinished") != "TRUE") break;
  }
  while (!worker.threadEnded()) dispatcher.waitForWorkerStep(&worker, true);
  m::SetCurrentDirectory(previousFolder);
  if (errorText) *errorText = state->errorText;
  bool cancelled = env.variable("VOSK_thCancelled") == "TRUE";
  if (state->skippedByCancel) return 0;  // nothing ran: a cancel, not a completed run
  if (cancelled && state->failed) return 0;
  if (state->failed) return -1;
  if (state->rebootNeeded) return 2;
  return 1;
}

}  // namespace actions::msi
