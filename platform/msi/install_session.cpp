#include "platform/msi/install_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/process.h"
#include "platform/machine/registry_store.h"
#include "platform/machine/restart.h"
#include "platform/machine/profile.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/shell_link.h"
#include "platform/machine/system_error_text.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/cabinet.h"
#include "platform/msi/condition.h"
#include "platform/msi/format.h"
#include "platform/msi/installer.h"
#include "platform/msi/ui_channel.h"
#include "platform/text/ansi_case.h"
#include "platform/text/string_utils.h"
#include "platform/machine/root_file.h"

namespace platform::msi {

namespace m = platform::machine;
using platform::text::AnsiUpperCase;
using platform::text::SameText;

namespace {

std::string withSlash(std::string p) {
  if (!p.empty() && p.back() != '\\') p.push_back('\\');
  return p;
}

std::string withoutSlash(std::string p) {
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  return p;
}

std::string longName(const std::string& name) {
  size_t bar = name.find('|');
  return bar == std::string::npos ? name : name.substr(bar + 1);
}

// A name of the package's tables that stays inside its folder: no separator of a path, no drive or stream
// colon, and not a name of dots and blanks only (".", "..", which Windows reads as this folder or its parent).
// `dotAllowed`: "." is the Directory table's "the parent folder itself".
bool plainFileName(const std::string& name, bool dotAllowed) {
  if (dotAllowed && name == ".") return true;
  if (name.find_first_of("\\/:") != std::string::npos) return false;
  return name.find_first_not_of(". ") != std::string::npos;
}

std::string folder(int csidl) {
  std::string path;
  if (m::SHGetFolderPath(csidl, &path) < 0) return {};
  return withSlash(path);
}

std::string nowText(const char* fmt) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    std::string item = platform::text::Trim(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string dword(uint32_t v) {
  std::string d(4, '\0');
  for (int i = 0; i < 4; ++i) d[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return d;
}

std::string sz(const std::string& s) { return s + std::string(1, '\0'); }

// The disk of a Windows path: its drive ("C:") or its share ("\\server\share").
std::string diskOf(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (path.rfind("\\\\", 0) == 0) {
    const size_t share = path.find('\\', 2), end = share == std::string::npos ? share : path.find('\\', share + 1);
    return path.substr(0, end);
  }
  return path;
}

// What the user is told after "Error writing to file: <path>.": the full disk by its name, else the access hint.
std::string writeFailureHint(const std::string& path, uint32_t rc) {
  if (rc != m::kErrorDiskFull) return "Verify that you have access to that directory.";
  std::string text = m::SysErrorMessage(m::kErrorDiskFull);  // "There is not enough space on the disk."
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text + " " + diskOf(path) + ".";
}

std::string writeFailureText(const std::string& path, uint32_t rc) {
  return "Error writing to file: " + path + ".  " + writeFailureHint(path, rc);
}

// The first registry write of a registration step that failed (a full disk refuses them all alike).
struct FirstFailure {
  long rc = 0;
  HKEY root = 0;
  std::string key, name;
  void note(HKEY r, const std::string& k, const std::string& n, long code) {
    if (code == 0 || rc != 0) return;
    rc = code, root = r, key = k, name = n;
  }
  std::string text() const {
    return "Error 1406. Could not write value " + name + " to key " + m::rootName(root) + "\\" + key + ".  " +
           m::SysErrorMessage(static_cast<uint32_t>(rc));
  }
};

// Standard action descriptions for ACTIONSTART messages (the ActionText table overrides them).
const std::map<std::string, std::string>& actionDescriptions() {
  static const std::map<std::string, std::string> d = {
      {"CostInitialize", "Computing space requirements"}, {"FileCost", "Computing space requirements"},
      {"CostFinalize", "Computing space requirements"}, {"InstallValidate", "Validating install"},
      {"InstallInitialize", ""}, {"ProcessComponents", "Updating component registration"},
      {"UnpublishFeatures", "Unpublishing Product Features"}, {"RemoveRegistryValues", "Removing system registry values"},
      {"RemoveFiles", "Removing files"}, {"RemoveFolders", "Removing folders"}, {"CreateFolders", "Creating folders"},
      {"InstallFiles", "Copying new files"}, {"WriteRegistryValues", "Writing system registry values"},
      {"RegisterUser", "Registering user"}, {"RegisterProduct", "Registering product"},
      {"PublishFeatures", "Publishing Product Features"}, {"PublishProduct", "Publishing product information"},
      {"InstallFinalize", ""}, {"CreateShortcuts", "Creating shortcuts"}, {"RemoveShortcuts", "Removing shortcuts"},
      {"LaunchConditions", "Evaluating launch conditions"}, {"AppSearch", "Searching for installed applications"},
      {"FindRelatedProducts", "Searching for related applications"}, {"ValidateProductID", ""},
      {"RemoveExistingProducts", "Removing applications"}, {"MigrateFeatureStates", "Migrating feature states from related applications"},
      {"UnpublishProduct", "Unpublishing product information"}, {"UnregisterProduct", "Unregistering product"}};
  return d;
}

}  // namespace

InstallSession::InstallSession(std::shared_ptr<PackageDatabase> db, std::string packagePath,
                               const PropertyList& commandLine)
    : db_(std::move(db)), packagePath_(std::move(packagePath)), commandLine_(commandLine) {
  addMachineProperties();
  for (const Row& r : db_->select("SELECT `Property`, `Value` FROM `Property`")) props_[r[0].str()] = r[1].str();
  for (const auto& [name, value] : commandLine) props_[name] = value;
  // The folders that depend on the installation context, unless the package or the caller set them.
  bool machine = !property("ALLUSERS").empty();
  const std::pair<const char*, std::pair<int, int>> contextFolders[] = {
      {"ProgramMenuFolder", {m::kCsidlCommonPrograms, m::kCsidlPrograms}},
      {"StartMenuFolder", {m::kCsidlCommonStartMenu, m::kCsidlStartMenu}},
      {"StartupFolder", {m::kCsidlCommonStartup, m::kCsidlStartup}},
      {"DesktopFolder", {m::kCsidlCommonDesktopDirectory, m::kCsidlDesktopDirectory}},
      {"AdminToolsFolder", {m::kCsidlCommonAdminTools, m::kCsidlAdminTools}}};
  for (const auto& [name, csidl] : contextFolders)
    if (property(name).empty()) props_[name] = folder(machine ? csidl.first : csidl.second);
  productCode_ = property("ProductCode");
  packageCode_ = db_->summaryString(9);
  std::string platformName = db_->summaryString(7);
  platformName = platformName.substr(0, platformName.find(';'));
  package64_ = platformName == "x64" || platformName == "Intel64" || platformName == "Itanium" || platformName == "AMD64";
  packedProduct_ = packGuid(productCode_);
  std::optional<ProductContext> installed = installedContext(productCode_);
  wasInstalled_ = installed.has_value();
  std::string allUsers = property("ALLUSERS");
  if (installed) {
    context_ = *installed;
    installedPackageCode_ = readText(context_.classesRoot, kInstallerView,
                                     context_.productsKey + "\\" + packedProduct_, "PackageCode").value_or("");
  }
  else if (auto adv = advertisedContext(productCode_)) context_ = *adv;
  else context_ = (allUsers.empty() ? userContext() : machineContext());
  if (!context_.perMachine && wasInstalled_) props_["ALLUSERS"] = "";
  if (wasInstalled_) {
    props_["Installed"] = "1";
    props_["ProductState"] = "5";
  } else {
    props_.erase("Installed");
    props_["ProductState"] = advertisedContext(productCode_) ? "1" : "-1";
  }
  reinstallMode_ = property("REINSTALLMODE");
  if (reinstallMode_.empty()) reinstallMode_ = "omus";
  reinstallMode_ = platform::text::LowerCase(reinstallMode_);
  mode_ = parseReinstallMode(reinstallMode_);
  std::set<std::string> hidden;
  for (const std::string& n : splitList(platform::text::StringReplace(property("MsiHiddenProperties"), ";", ",", true)))
    hidden.insert(n);
  UiChannel::setHiddenProperties(hidden);
}

std::string InstallSession::property(const std::string& name) const {
  auto it = props_.find(name);
  return it == props_.end() ? std::string() : it->second;
}

void InstallSession::setProperty(const std::string& name, std::string value) {
  if (value.empty()) props_.erase(name);
  else props_[name] = std::move(value);
}

void InstallSession::addMachineProperties() {
  m::Profile profile = m::currentProfile();
  std::string drive = profile.systemDrive.empty() ? "C:" : profile.systemDrive;
  std::string windows = withSlash(profile.windowsFolder);
  bool x64 = profile.machine64Bit;
  auto& p = props_;
  p["ROOTDRIVE"] = drive + "\\";
  p["WindowsVolume"] = drive + "\\";
  p["WindowsFolder"] = windows;
  p["SystemFolder"] = windows + (x64 ? "SysWOW64\\" : "System32\\");
  if (x64) p["System64Folder"] = windows + "System32\\";
  p["ProgramFilesFolder"] = drive + (x64 ? "\\Program Files (x86)\\" : "\\Program Files\\");
  p["CommonFilesFolder"] = p["ProgramFilesFolder"] + "Common Files\\";
  if (x64) {
    p["ProgramFiles64Folder"] = drive + "\\Program Files\\";
    p["CommonFiles64Folder"] = drive + "\\Program Files\\Common Files\\";
  }
  p["TempFolder"] = withSlash(m::GetTempPath());
  p["FontsFolder"] = windows + "Fonts\\";
  p["AppDataFolder"] = folder(m::kCsidlAppData);
  p["LocalAppDataFolder"] = folder(m::kCsidlLocalAppData);
  p["CommonAppDataFolder"] = folder(m::kCsidlCommonAppData);
  p["PersonalFolder"] = folder(m::kCsidlPersonal);
  p["SendToFolder"] = folder(m::kCsidlSendTo);
  p["TemplateFolder"] = folder(m::kCsidlTemplates);
  p["FavoritesFolder"] = folder(m::kCsidlFavorites);
  p["MyPicturesFolder"] = folder(m::kCsidlMyPictures);
  int nt = profile.os.major * 100 + profile.os.minor;
  if (profile.os.platformId == 2) p["VersionNT"] = std::to_string(nt);
  else p["Version9X"] = std::to_string(profile.os.major * 100 + profile.os.minor);
  if (x64) {
    p["VersionNT64"] = std::to_string(nt);
    p["Msix64"] = "6";
    p["MsiAMD64"] = "6";
  }
  p["Intel"] = "6";
  p["WindowsBuild"] = std::to_string(profile.os.build);
  p["ServicePackLevel"] = std::to_string(profile.os.servicePackMajor);
  p["ServicePackLevelMinor"] = std::to_string(profile.os.servicePackMinor);
  p["ComputerName"] = profile.computerName;
  p["LogonUser"] = profile.userName;
  p["UserSID"] = profile.userSid;
  if (profile.administrator) p["AdminUser"] = "1";
  if (profile.elevated) {
    p["Privileged"] = "1";
    p["MsiRunningElevated"] = "1";
  }
  p["VersionMsi"] = "5.00";
  p["VersionDatabase"] = "200";
  p["Date"] = nowText("%m/%d/%Y");
  p["Time"] = nowText("%H:%M:%S");
  p["UILevel"] = std::to_string(UiChannel::uiLevel() & 0xFF);
  p["SystemLanguageID"] = std::to_string(profile.languageId);
  p["UserLanguageID"] = std::to_string(profile.languageId);
  p["OriginalDatabase"] = packagePath_;
  p["DATABASE"] = packagePath_;
  size_t slash = packagePath_.rfind('\\');
  p["SourceDir"] = slash == std::string::npos ? std::string() : packagePath_.substr(0, slash + 1);
  p["SOURCEDIR"] = p["SourceDir"];
  p["ACTION"] = "INSTALL";
  p["EXECUTEACTION"] = "INSTALL";
}

std::string InstallSession::format(const std::string& text) const {
  if (text.find_first_of("[{") == std::string::npos) return text;
  FormatContext c;
  c.property = [this](std::string_view n) { return property(std::string(n)); };
  c.environment = [](std::string_view n) {
    for (const auto& [k, v] : m::machineEnvironment())
      if (SameText(k, n)) return v;
    return std::string();
  };
  c.filePath = [this](std::string_view key) {
    auto it = fileIndex_.find(std::string(key));
    return it == fileIndex_.end() ? std::string() : filePath(files_[it->second]);
  };
  c.componentDirectory = [this](std::string_view name) {
    auto it = components_.find(std::string(name));
    return it == components_.end() ? std::string() : directoryPath(it->second.directory);
  };
  return formatText(text, c);
}

bool InstallSession::condition(const std::string& text) const {
  ConditionContext c;
  c.property = [this](std::string_view n) { return property(std::string(n)); };
  c.environment = [](std::string_view n) {
    for (const auto& [k, v] : m::machineEnvironment())
      if (SameText(k, n)) return v;
    return std::string();
  };
  c.componentState = [this](std::string_view n, bool action) {
    auto it = components_.find(std::string(n));
    if (it == components_.end()) return -1;
    if (action) return it->second.action;
    return it->second.installed ? kInstallStateLocal : kInstallStateAbsent;
  };
  c.featureState = [this](std::string_view n, bool action) {
    auto it = features_.find(std::string(n));
    if (it == features_.end()) return -1;
    return action ? it->second.request : it->second.installed;
  };
  ConditionResult r = evaluateCondition(text, c);
  return r == ConditionResult::True || r == ConditionResult::None;
}

void InstallSession::loadTables() {
  for (const Row& r : db_->select("SELECT `Feature`, `Feature_Parent`, `Level`, `Directory_`, `Attributes` FROM `Feature`")) {
    SessionFeature f;
    f.name = r[0].str();
    f.parent = r[1].str();
    f.level = r[2].toInt() == kMsiNullInteger ? 0 : r[2].toInt();
    f.directory = r[3].str();
    f.attributes = r[4].toInt() == kMsiNullInteger ? 0 : r[4].toInt();
    featureOrder_.push_back(f.name);
    features_[f.name] = f;
  }
  for (const Row& r : db_->select("SELECT `Component`, `ComponentId`, `Directory_`, `Attributes`, `Condition`, `KeyPath` FROM `Component`")) {
    SessionComponent c;
    c.name = r[0].str();
    c.id = AnsiUpperCase(r[1].str());
    c.directory = r[2].str();
    c.attributes = r[3].toInt() == kMsiNullInteger ? 0 : r[3].toInt();
    c.condition = r[4].str();
    c.keyPath = r[5].str();
    componentOrder_.push_back(c.name);
    components_[c.name] = c;
  }
  for (const Row& r : db_->select("SELECT `Feature_`, `Component_` FROM `FeatureComponents`"))
    featureComponents_.emplace(r[0].str(), r[1].str());
  for (const Row& r : db_->select("SELECT `File`, `Component_`, `FileName`, `FileSize`, `Attributes`, `Sequence`, "
                                  "`Version`, `Language` FROM `File`")) {
    SessionFile f;
    f.key = r[0].str();
    f.component = r[1].str();
    f.fileName = r[2].str();
    f.name = longName(f.fileName);
    f.size = std::max<int64_t>(0, r[3].toInt() == kMsiNullInteger ? 0 : r[3].toInt());
    f.attributes = r[4].toInt() == kMsiNullInteger ? 0 : r[4].toInt();
    f.sequence = r[5].toInt() == kMsiNullInteger ? 0 : r[5].toInt();
    f.version = r[6].str();
    const std::string language = r[7].str();
    if (!language.empty() && std::isdigit(static_cast<unsigned char>(language[0]))) f.language = std::atoi(language.c_str());
    fileIndex_[f.key] = files_.size();
    files_.push_back(std::move(f));
  }
  if (db_->hasTable("MsiFileHash")) {
    for (const Row& r : db_->select("SELECT `File_`, `HashPart1`, `HashPart2`, `HashPart3`, `HashPart4` FROM `MsiFileHash`")) {
      std::array<uint32_t, 4> parts{};
      for (size_t i = 0; i < 4; ++i) parts[i] = static_cast<uint32_t>(r[i + 1].toInt());
      fileHashes_[r[0].str()] = parts;
    }
  }
  loadPlacedFiles();
}

uint32_t InstallSession::checkNames() {
  auto refuse = [this](const std::string& table, const std::string& column, const std::string& name) {
    message(kMessageError | 0x10, "Error 1620. The installation package is invalid: the " + column + " '" + name +
                                      "' of its " + table + " table is not a plain file name.");
    return kErrorInstallPackageInvalid;
  };
  // Each part of a short|long pair, each side of the Directory table's target:source.
  auto parts = [](const std::string& text, bool directory) {
    std::vector<std::string> out;
    std::vector<std::string> sides{text};
    if (directory && text.find(':') != std::string::npos) sides = {text.substr(0, text.find(':')), text.substr(text.find(':') + 1)};
    for (const std::string& side : sides) {
      const size_t bar = side.find('|');
      out.push_back(side.substr(0, bar));
      if (bar != std::string::npos) out.push_back(side.substr(bar + 1));
    }
    return out;
  };
  for (const SessionFile& f : files_)
    for (const std::string& part : parts(f.fileName, false))
      if (!plainFileName(part, false)) return refuse("File", "FileName", f.fileName);
  for (const Row& r : db_->select("SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`")) {
    // A root folder's DefaultDir names its source only (SourceDir, a property), never a folder on disk.
    if (r[1].str().empty() || r[1].str() == r[0].str()) continue;
    for (const std::string& part : parts(r[2].str(), true))
      if (!plainFileName(part, true)) return refuse("Directory", "DefaultDir", r[2].str());
  }
  for (const Row& r : db_->select("SELECT `Name` FROM `Shortcut`"))
    for (const std::string& part : parts(r[0].str(), false))
      if (!plainFileName(part, false)) return refuse("Shortcut", "Name", r[0].str());
  return kErrorSuccess;
}

void InstallSession::resolveDirectories() {
  struct Dir {
    std::string parent, target;
  };
  std::map<std::string, Dir> dirs;
  for (const Row& r : db_->select("SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`")) {
    std::string def = r[2].str();
    size_t colon = def.find(':');
    std::string target = longName(colon == std::string::npos ? def : def.substr(0, colon));
    if (target == ".") target.clear();
    std::string parent = r[1].str();
    if (parent == r[0].str()) parent.clear();
    dirs[r[0].str()] = {parent, target};
  }
  std::map<std::string, std::string> resolved;
  std::function<std::string(const std::string&, int)> resolve = [&](const std::string& name, int depth) -> std::string {
    auto done = resolved.find(name);
    if (done != resolved.end()) return done->second;
    auto it = dirs.find(name);
    std::string path;
    auto explicitValue = props_.find(name);
    bool hasValue = explicitValue != props_.end() && !explicitValue->second.empty();
    bool isExplicit = hasValue && (standardFolders_.count(name) || directories_.find(name) == directories_.end() ||
                                   directories_[name] != explicitValue->second);
    if (isExplicit) {
      path = withSlash(explicitValue->second);
      standardFolders_.insert(name);
    } else if (it == dirs.end() || it->second.parent.empty() || depth > 64) {
      path = withSlash(property(name == "TARGETDIR" ? "TARGETDIR" : name));
      if (path.empty()) path = property("ROOTDRIVE");
      standardFolders_.insert(name);
    } else {
      path = resolve(it->second.parent, depth + 1);
      if (!it->second.target.empty()) path += it->second.target + "\\";
    }
    resolved[name] = path;
    return path;
  };
  std::map<std::string, std::string> previous = directories_;
  for (const auto& [name, d] : dirs) resolve(name, 0);
  for (const auto& [name, path] : resolved) {
    directories_[name] = path;
    props_[name] = path;
  }
}

std::string InstallSession::directoryPath(const std::string& directory) const {
  auto it = directories_.find(directory);
  return it == directories_.end() ? std::string() : it->second;
}

std::string InstallSession::filePath(const SessionFile& f) const {
  auto c = components_.find(f.component);
  if (c == components_.end()) return {};
  return directoryPath(c->second.directory) + f.name;
}

bool InstallSession::removingProduct() const {
  std::string remove = property("REMOVE");
  return SameText(remove, "ALL");
}

void InstallSession::selectFeatures() {
  // Installed states from the registration.
  std::string userDataFeatures = context_.userDataKey + "\\Products\\" + packedProduct_ + "\\Features";
  std::map<std::string, std::string> registered;
  for (const auto& [name, value] : readTextValues(m::HKEY_LOCAL_MACHINE, kInstallerView, userDataFeatures))
    registered[name] = value;
  bool advertisedProduct = !wasInstalled_ && advertisedContext(productCode_).has_value();
  for (auto& [name, f] : features_) {
    auto it = registered.find(name);
    if (wasInstalled_) f.installed = it == registered.end() ? kInstallStateAbsent
                                                        : (it->second.empty() ? kInstallStateAdvertised : kInstallStateLocal);
    else f.installed = advertisedProduct ? kInstallStateAdvertised : kInstallStateAbsent;
  }
  // Conditions may change levels.
  for (const Row& r : db_->select("SELECT `Feature_`, `Level`, `Condition` FROM `Condition`")) {
    auto it = features_.find(r[0].str());
    if (it != features_.end() && condition(r[2].str()) && !r[2].str().empty()) it->second.level = r[1].toInt();
  }
  int installLevel = property("INSTALLLEVEL").empty() ? 1 : std::atoi(property("INSTALLLEVEL").c_str());
  std::string addLocal = property("ADDLOCAL"), remove = property("REMOVE"), reinstall = property("REINSTALL"),
              advertise = property("ADVERTISE"), addDefault = property("ADDDEFAULT");
  bool any = !addLocal.empty() || !remove.empty() || !reinstall.empty() || !advertise.empty() || !addDefault.empty();
  auto apply = [&](const std::string& list, auto&& fn) {
    if (list.empty()) return;
    if (SameText(list, "ALL")) {
      for (auto& [n, f] : features_) fn(f);
      return;
    }
    for (const std::string& n : splitList(list)) {
      auto it = features_.find(n);
      if (it != features_.end()) fn(it->second);
    }
  };
  if (!any && !wasInstalled_ && !advertisedProduct) {
    for (auto& [n, f] : features_)
      if (f.level > 0 && f.level <= installLevel) f.request = kInstallStateLocal;
  }
  auto enabled = [&](const SessionFeature& f) { return f.level > 0; };
  apply(advertise, [&](SessionFeature& f) {
    if (enabled(f)) f.request = kInstallStateAdvertised;
  });
  apply(addDefault, [&](SessionFeature& f) {
    if (enabled(f)) f.request = kInstallStateLocal;
  });
  apply(addLocal, [&](SessionFeature& f) {
    if (enabled(f)) f.request = kInstallStateLocal;
  });
  apply(reinstall, [&](SessionFeature& f) {
    if (f.installed == kInstallStateLocal) {
      f.request = kInstallStateLocal;
      f.reinstall = true;
    }
  });
  apply(remove, [&](SessionFeature& f) {
    if (f.installed != kInstallStateAbsent || f.request != -1) f.request = kInstallStateAbsent;
  });
  // A feature being installed installs its parents too.
  for (auto& [n, f] : features_) {
    if (f.request != kInstallStateLocal) continue;
    std::string parent = f.parent;
    for (int guard = 0; !parent.empty() && guard < 64; ++guard) {
      auto p = features_.find(parent);
      if (p == features_.end()) break;
      if (p->second.request == -1 && p->second.installed != kInstallStateLocal) p->second.request = kInstallStateLocal;
      parent = p->second.parent;
    }
  }
  for (const std::string& n : featureOrder_) {
    const SessionFeature& f = features_[n];
    UiChannel::log("MSI (s): Feature: " + n + "; Installed: " + std::to_string(f.installed) + ";   Request: " +
                   std::to_string(f.request));
  }
}

void InstallSession::selectComponents() {
  std::string componentsKey = context_.userDataKey + "\\Components";
  // The run after a restart that ForceReboot asked for, of a product that stopped before its registration: the
  // components the stopped run registered are installed again, so that what it left undone is done now.
  const bool resuming = !wasInstalled_ && !property("AFTERREBOOT").empty();
  for (auto& [name, c] : components_) {
    std::string packedComponent = packGuid(c.id);
    if (!packedComponent.empty()) {
      auto clients = readTextValues(m::HKEY_LOCAL_MACHINE, kInstallerView, componentsKey + "\\" + packedComponent);
      for (const auto& [client, path] : clients) {
        if (client == packedProduct_) c.installed = c.installed || !resuming;
        else c.shared = true;
      }
      // Clients in the other context count as sharing too.
      ProductContext other = context_.perMachine ? userContext() : machineContext();
      if (!readTextValues(m::HKEY_LOCAL_MACHINE, kInstallerView, other.userDataKey + "\\Components\\" + packedComponent).empty())
        c.shared = true;
    } else {
      c.installed = wasInstalled_;
    }
    bool wantLocal = false, keep = false, reinstall = false;
    for (auto it = featureComponents_.begin(); it != featureComponents_.end(); ++it) {
      if (it->second != name) continue;
      const SessionFeature& f = features_[it->first];
      int state = f.request != -1 ? f.request : f.installed;
      if (state == kInstallStateLocal) {
        wantLocal = true;
        if (f.request == -1) keep = true;
        if (f.reinstall) reinstall = true;
      }
    }
    bool conditionTrue = c.condition.empty() || condition(c.condition);
    if (wantLocal && conditionTrue) {
      if (!c.installed || reinstall) c.action = kInstallStateLocal;
      c.reinstall = c.installed && reinstall;
      if (c.installed && keep && !reinstall) c.action = -1;
    } else if (c.installed && (!wantLocal || !conditionTrue)) {
      c.action = (c.attributes & 16) ? -1 : kInstallStateAbsent;  // permanent components stay
    }
    UiChannel::log("MSI (s): Component: " + name + "; Installed: " + (c.installed ? "Local" : "Absent") +
                   ";   Action: " + std::to_string(c.action));
  }
}

bool InstallSession::installing(const SessionComponent& c) const { return c.action == kInstallStateLocal; }
bool InstallSession::removing(const SessionComponent& c) const { return c.action == kInstallStateAbsent; }

HKEY InstallSession::registryRoot(int root) const {
  switch (root) {
    case -1: return context_.perMachine ? m::HKEY_LOCAL_MACHINE : m::HKEY_CURRENT_USER;
    case 0: return m::HKEY_CLASSES_ROOT;
    case 1: return m::HKEY_CURRENT_USER;
    case 2: return m::HKEY_LOCAL_MACHINE;
    case 3: return m::HKEY_USERS;
    default: return 0;
  }
}

uint32_t InstallSession::view(const SessionComponent& c) const {
  return c.win64() ? m::kKeyWow64_64Key : m::kKeyWow64_32Key;
}

std::string InstallSession::componentKeyPath(const SessionComponent& c) const {
  if (c.keyPath.empty()) return directoryPath(c.directory);
  if (c.attributes & 4) {
    for (const Row& r : db_->select("SELECT `Root`, `Key`, `Name` FROM `Registry` WHERE `Registry`=?", {Field::of(c.keyPath)})) {
      int root = r[0].toInt();
      if (root == -1) root = context_.perMachine ? 2 : 1;
      std::string prefix = (c.win64() ? "2" : "0") + std::to_string(root);
      return prefix + ":\\" + format(r[1].str()) + "\\" + format(r[2].str());
    }
    return {};
  }
  auto f = fileIndex_.find(c.keyPath);
  return f == fileIndex_.end() ? directoryPath(c.directory) : filePath(files_[f->second]);
}

int InstallSession::message(uint32_t type, const std::string& text) {
  int answer = UiChannel::send(type, text);
  if (answer == kIdCancel) cancelled_ = true;
  return answer;
}

bool InstallSession::progress(int64_t ticks) {
  message(kMessageProgress, "1: 2 2: " + std::to_string(ticks) + " ");
  return !cancelled_;
}

void InstallSession::actionData(const std::string& text) { message(kMessageActionData, text); }

uint32_t InstallSession::askError(int number, const std::string& text) {
  int answer = message(kMessageError | 0x02 | 0x10, "Error " + std::to_string(number) + ". " + text);
  if (answer == kIdRetry) return 0;
  if (answer == kIdIgnore) return 1;
  if (answer == kIdCancel) return kErrorInstallUserExit;
  return kErrorInstallFailure;
}

uint32_t InstallSession::launchConditions() {
  for (const Row& r : db_->select("SELECT `Condition`, `Description` FROM `LaunchCondition`")) {
    if (condition(r[0].str())) continue;
    message(kMessageError | 0x10, format(r[1].str()));
    return kErrorInstallFailure;
  }
  return kErrorSuccess;
}

std::string InstallSession::placedFilesKey() const {
  return context_.userDataKey + "\\Products\\" + packedProduct_ + "\\InstalledFiles";
}

namespace {

std::string recordName(const SessionComponent& c) {
  std::string packed = packGuid(c.id);
  return packed.empty() ? c.name : packed;
}

constexpr int64_t kEpochDelta = 11644473600LL;  // seconds from 1601 to 1970

uint64_t fileTimeOf(const struct timespec& ts) {
  return static_cast<uint64_t>((ts.tv_sec + kEpochDelta) * 10000000LL + ts.tv_nsec / 100);
}

uint64_t nowFileTime() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return fileTimeOf(ts);
}

std::string hashText(const std::array<uint32_t, 4>& h) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", h[0], h[1], h[2], h[3]);
  return text;
}

}  // namespace

// Each record value is a multi-string of "<size>|<FILETIME placed>|<MD5 parts in hex>|<target path>".
void InstallSession::loadPlacedFiles() {
  placed_.clear();
  for (const auto& [name, data] : readTextValues(m::HKEY_LOCAL_MACHINE, kInstallerView, placedFilesKey())) {
    size_t start = 0;
    while (start < data.size()) {
      size_t end = data.find('\0', start);
      if (end == std::string::npos) end = data.size();
      const std::string entry = data.substr(start, end - start);
      start = end + 1;
      const size_t a = entry.find('|'), b = entry.find('|', a + 1), c = entry.find('|', b + 1);
      if (c == std::string::npos || c - b != 33) continue;
      PlacedFile p;
      p.size = std::strtoll(entry.c_str(), nullptr, 10);
      p.placed = std::strtoull(entry.c_str() + a + 1, nullptr, 10);
      for (size_t i = 0; i < 4; ++i)
        p.hash[i] = static_cast<uint32_t>(std::strtoul(entry.substr(b + 1 + 8 * i, 8).c_str(), nullptr, 16));
      placed_[AnsiUpperCase(entry.substr(c + 1))] = p;
    }
  }
}

bool InstallSession::replaces(const SessionFile& f, const std::string& target) {
  PresentFile present;
  if (mode_.a) return true;
  // Whether the target's folder exists is asked once per folder: the targets of a new folder are all missing.
  const std::string folder = target.substr(0, target.rfind('\\'));
  auto [seen, fresh] = foldersSeen_.try_emplace(AnsiUpperCase(folder), false);
  if (fresh) seen->second = journal_.existingEntry(folder).has_value();
  if (!seen->second || !journal_.existingEntry(target)) return true;
  m::FileAttributeData data;
  present.exists = m::GetFileAttributesEx(target, &data);
  if (!present.exists || (data.attributes & m::kFileAttributeDirectory)) return true;  // placing it reports a folder
  IncomingFile incoming;
  incoming.version = parseFileVersion(f.version);
  incoming.language = f.language;
  incoming.checksum = (f.attributes & 1024) != 0;
  if (auto h = fileHashes_.find(f.key); h != fileHashes_.end()) incoming.hash = h->second;
  auto host = m::resolveWindowsPath(target);
  if (host) {
    if (auto info = m::readFileVersionInfo(*host); info && info->readable) {
      present.version = static_cast<FileVersion>(info->fileVersionMS) << 32 | info->fileVersionLS;
      if (!info->translations.empty()) present.language = static_cast<int>(info->translations[0] & 0xFFFF);
    }
  }
  auto record = placed_.find(AnsiUpperCase(target));
  std::optional<std::array<uint32_t, 4>> hash;
  if (host && (record != placed_.end() || incoming.hash)) hash = fileHashParts(host->string());
  if (record != placed_.end()) {
    // Created when this product placed it; a later write, or other content, is the user's change.
    present.changedSinceInstalled = static_cast<int64_t>(data.fileSize) != record->second.size || !hash ||
                                    *hash != record->second.hash;
    present.modified = data.lastWriteTime > record->second.placed || present.changedSinceInstalled;
  } else {
    present.modified = data.lastWriteTime > data.creationTime;
  }
  if (incoming.hash) present.hash = hash;
  const bool replace = replacesPresentFile(mode_, incoming, present, std::atoi(property("ProductLanguage").c_str()));
  UiChannel::log("MSI (s): File: " + target + ";\t" + (replace ? "Overwrite" : "Won't Overwrite") + ";\t" +
                 (present.version ? "Existing file version " + fileVersionText(*present.version)
                                  : std::string(present.modified ? "Existing file is modified" : "Existing file is unversioned")) +
                 ";\t" + (incoming.version ? "New file version " + fileVersionText(*incoming.version) : std::string("New file is unversioned")));
  return replace;
}

void InstallSession::recordPlacedFiles(const SessionComponent& c, const std::vector<const SessionFile*>& files,
                                       const std::unordered_map<std::string, PlacedFile>& copied) {
  std::string entries;
  for (const SessionFile* file : files) {
    const SessionFile& f = *file;
    const std::string target = filePath(f);
    const std::string folded = AnsiUpperCase(target);
    std::optional<PlacedFile> record;
    std::optional<std::filesystem::path> host;
    if (auto placed = copied.find(folded); placed != copied.end()) {
      record = placed->second;
    } else if (auto old = placed_.find(folded); old != placed_.end()) {
      record = old->second;
    } else if (auto row = fileHashes_.find(f.key); row != fileHashes_.end() && (host = journal_.existingEntry(target))) {
      // Left in place because it already is the package's file: from now on it is this product's.
      m::FileAttributeData data;
      auto hash = fileHashParts(host->string());
      if (hash && *hash == row->second && m::GetFileAttributesEx(target, &data))
        record = PlacedFile{static_cast<int64_t>(data.fileSize), nowFileTime(), *hash};
    }
    if (!record) continue;
    placed_[folded] = *record;
    entries += std::to_string(record->size) + "|" + std::to_string(record->placed) + "|" + hashText(record->hash) + "|" +
               target + std::string(1, '\0');
  }
  if (entries.empty()) {
    journal_.deleteValue(m::HKEY_LOCAL_MACHINE, kInstallerView, placedFilesKey(), recordName(c));
    return;
  }
  journal_.setValue(m::HKEY_LOCAL_MACHINE, kInstallerView, placedFilesKey(), recordName(c), RegType::MultiSz,
                    entries + std::string(1, '\0'));
}

bool InstallSession::rewritesRegistry(int root) const {
  if (root == -1) root = context_.perMachine ? 2 : 1;
  return (root == 1 || root == 3) ? mode_.u : mode_.m;
}

uint32_t InstallSession::installFiles() {
  // The files to copy by the file rules; a companion file follows the file it names.
  std::vector<const SessionFile*> wanted, companions;
  std::set<std::string> chosen;
  foldersSeen_.clear();
  for (const SessionFile& f : files_) {
    auto c = components_.find(f.component);
    if (c == components_.end() || !installing(c->second)) continue;
    if (!f.version.empty() && !parseFileVersion(f.version) && fileIndex_.count(f.version)) {
      companions.push_back(&f);
      continue;
    }
    if (!replaces(f, filePath(f))) continue;
    wanted.push_back(&f);
    chosen.insert(f.key);
  }
  for (const SessionFile* f : companions) {
    if (mode_.a || chosen.count(f->version) || m::GetFileAttributes(filePath(*f)) == 0xFFFFFFFF) wanted.push_back(f);
  }
  std::unordered_map<std::string, PlacedFile> copied;
  if (uint32_t rc = placeFiles(wanted, &copied); rc != kErrorSuccess) return rc;
  std::map<std::string, std::vector<const SessionFile*>> byComponent;
  for (const SessionFile& f : files_) byComponent[f.component].push_back(&f);
  return registrySteps([&] {
    for (const std::string& name : componentOrder_)
      if (installing(components_[name])) recordPlacedFiles(components_[name], byComponent[name], copied);
    return kErrorSuccess;
  });
}

uint32_t InstallSession::placeFiles(const std::vector<const SessionFile*>& wanted,
                                    std::unordered_map<std::string, PlacedFile>* copied) {
  if (wanted.empty()) return kErrorSuccess;
  std::vector<Row> media = db_->select("SELECT `DiskId`, `LastSequence`, `Cabinet` FROM `Media` ORDER BY `LastSequence`");
  // The run's work folder: a cabinet entry that replaces a file waits here until it is moved over the old one.
  std::string work = journal_.folder() + "cab\\";
  journal_.createFolder(work);
  auto hostWork = m::resolveWindowsPath(work);
  if (!hostWork) return kErrorInstallFailure;
  ::chmod(hostWork->c_str(), 0700);
  std::map<std::string, std::vector<const SessionFile*>> byCabinet;
  for (const SessionFile* f : wanted) {
    std::string cabinet;
    for (const Row& r : media)
      if (r[1].toInt() >= f->sequence) {
        cabinet = r[2].str();
        break;
      }
    if (f->attributes & 0x2000) cabinet.clear();  // uncompressed
    byCabinet[cabinet].push_back(f);
  }
  // One file: its action data, its placement (with the retry box), its record, attributes and progress. `put`
  // places it at the target and gives the last write its source had.
  auto placeOne = [&](const SessionFile& f, const std::function<uint32_t(const std::string&, uint64_t*)>& put,
                      std::optional<PlacedFile> record) -> uint32_t {
    const std::string target = filePath(f);
    const std::string dir = target.substr(0, target.rfind('\\') + 1);
    actionData("File: " + f.name + ",  Directory: " + dir + ",  Size: " + std::to_string(f.size));
    if (cancelled_) return kErrorInstallUserExit;
    for (;;) {
      uint64_t sourceWritten = 0;
      const uint32_t rc = put(target, &sourceWritten);
      if (rc == kErrorSuccess) {
        // A source dated later than now keeps its date, so the placed time is the later of the two.
        if (record) {
          record->placed = std::max(nowFileTime(), sourceWritten);
          (*copied)[AnsiUpperCase(target)] = *record;
        }
        break;
      }
      uint32_t answer = askError(1310, writeFailureText(target, rc));
      if (answer == 0) continue;
      if (answer == 1) break;
      return answer;
    }
    uint32_t attrs = 0;
    if (f.attributes & 1) attrs |= m::kFileAttributeReadOnly;
    if (f.attributes & 2) attrs |= m::kFileAttributeHidden;
    if (f.attributes & 4) attrs |= m::kFileAttributeSystem;
    if (attrs) m::SetFileAttributes(target, attrs);
    if (!progress(std::max<int64_t>(1, f.size))) return kErrorInstallUserExit;
    return kErrorSuccess;
  };
  // The package's MsiFileHash row is the hash of the file it carries; files without one are hashed here.
  auto hashOf = [&](const SessionFile& f, const std::function<std::optional<std::array<uint32_t, 4>>()>& compute) {
    auto row = fileHashes_.find(f.key);
    return row != fileHashes_.end() ? std::optional(row->second) : compute();
  };
  for (auto& [cabinet, list] : byCabinet) {
    if (cabinet.empty()) {
      // Uncompressed files beside the package are copied.
      for (const SessionFile* f : list) {
        const std::string source = property("SourceDir") + f->name;
        std::optional<PlacedFile> record;
        struct stat st{};
        auto from = m::resolveWindowsPath(source);
        if (from && ::stat(from->c_str(), &st) == 0)
          if (auto hash = hashOf(*f, [&] { return fileHashParts(from->string()); }))
            record = PlacedFile{static_cast<int64_t>(st.st_size), 0, *hash};
        const uint32_t rc = placeOne(*f, [&](const std::string& target, uint64_t* written) {
          *written = fileTimeOf(st.st_mtim);
          return journal_.placeFile(source, target, false);
        }, record);
        if (rc != kErrorSuccess) return rc;
      }
      continue;
    }
    std::optional<std::string> data;
    if (cabinet[0] == '#') {
      data = db_->readStream("SELECT `Data` FROM `_Streams` WHERE `Name`=?", {Field::of(cabinet.substr(1))});
    } else if (auto host = m::resolveWindowsPath(property("SourceDir") + cabinet)) {
      std::ifstream in(*host, std::ios::binary);
      if (in) data = std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::unordered_map<std::string, const SessionFile*> byKey;
    std::unordered_set<std::string> keys;
    for (const SessionFile* f : list) {
      byKey.emplace(f->key, f);
      keys.insert(f->key);
    }
    // Each entry is written straight to its target when that is a new file; one that replaces a file goes into
    // the work folder first and then over the old file, which is kept for the rollback.
    const int workFolder = ::open(hostWork->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (workFolder < 0) return kErrorInstallFailure;
    std::unordered_set<std::string> placed;
    uint32_t stop = kErrorSuccess;
    const CabinetResult got = !data ? CabinetResult::Unreadable : extractCabinet(*data, keys, [&](const CabinetEntry& entry) {
      const SessionFile& f = *byKey.at(std::string(entry.name));
      placed.insert(f.key);
      const PlacedFile record{static_cast<int64_t>(entry.bytes.size()), 0,
                              *hashOf(f, [&] { return std::optional(bytesHashParts(entry.bytes)); })};
      stop = placeOne(f, [&](const std::string& target, uint64_t* written) {
        struct timespec date{};
        uint32_t rc = journal_.createFile(target, [&](int folder, const std::string& name) {
          return writeEntryAt(folder, name, entry, &date);
        });
        if (rc == m::kErrorFileExists) {
          const std::string staged = "e" + std::to_string(++stagedEntries_);
          const int failure = writeEntryAt(workFolder, staged, entry, &date);
          rc = failure == 0 ? journal_.placeFile(work + staged, target, true)
               : failure == ENOSPC || failure == EDQUOT ? m::kErrorDiskFull : m::kErrorAccessDenied;
        }
        *written = fileTimeOf(date);
        return rc;
      }, record);
      return stop == kErrorSuccess;
    });
    ::close(workFolder);
    if (got == CabinetResult::Stopped) return stop;
    if (got != CabinetResult::Extracted) {
      message(kMessageError | 0x10, "Error 1335. The cabinet file '" + cabinet +
                                        "' required for this installation is corrupt and cannot be used.");
      return kErrorInstallPackageInvalid;
    }
    for (const SessionFile* f : list) {
      if (placed.count(f->key)) continue;
      message(kMessageError | 0x10, "Error 1334. The file '" + f->name + "' cannot be installed because the file "
                                    "cannot be found in cabinet file '" + cabinet + "'.");
      return kErrorInstallPackageInvalid;
    }
  }
  return kErrorSuccess;
}

uint32_t InstallSession::removeFiles() {
  for (const std::string& name : componentOrder_) {
    if (!removing(components_[name])) continue;
    journal_.deleteValue(m::HKEY_LOCAL_MACHINE, kInstallerView, placedFilesKey(), recordName(components_[name]));
    const std::string key = placedFilesKey();
    journal_.pruneEmptyKeys(m::HKEY_LOCAL_MACHINE, kInstallerView, key,
                            static_cast<size_t>(std::count(key.begin(), key.end(), '\\')));
  }
  for (const SessionFile& f : files_) {
    auto c = components_.find(f.component);
    if (c == components_.end() || !removing(c->second) || c->second.shared) continue;
    std::string path = filePath(f);
    actionData("File: " + f.name + ", Directory: " + path.substr(0, path.rfind('\\') + 1));
    if (cancelled_) return kErrorInstallUserExit;
    journal_.deleteFile(path);
    if (!progress(1)) return kErrorInstallUserExit;
  }
  // RemoveFile rows: install mode 1 on install, 2 on removal, 3 both.
  for (const Row& r : db_->select("SELECT `Component_`, `FileName`, `DirProperty`, `InstallMode` FROM `RemoveFile`")) {
    auto c = components_.find(r[0].str());
    if (c == components_.end()) continue;
    int mode = r[3].toInt();
    bool now = (installing(c->second) && (mode & 1)) || (removing(c->second) && (mode & 2));
    if (!now) continue;
    std::string dir = withSlash(property(r[2].str()));
    if (dir.size() < 3) continue;
    std::string mask = longName(r[1].str());
    if (mask.empty()) {
      journal_.removeFolder(dir);
      continue;
    }
    m::FindData fd;
    m::FindHandle h = m::FindFirstFile(dir + mask, &fd);
    std::vector<std::string> matches;
    if (h != m::kInvalidHandleValue) {
      do {
        if (!(fd.attributes & m::kFileAttributeDirectory)) matches.push_back(dir + fd.fileName);
      } while (m::FindNextFile(h, &fd));
      m::FindClose(h);
    }
    for (const std::string& path : matches) journal_.deleteFile(path);
  }
  // The folders emptied here go now; a package without a RemoveFolders action still loses them.
  return removeFolders();
}

uint32_t InstallSession::createShortcuts() {
  // Shortcut rows of the components being installed become .lnk files. An advertised shortcut (its Target a
  // feature) points at its component's key path.
  unsigned count = 0;
  for (const Row& r : db_->select("SELECT `Shortcut`, `Directory_`, `Name`, `Component_`, `Target`, `Arguments`, "
                                  "`Description`, `Hotkey`, `IconIndex`, `ShowCmd`, `WkDir` FROM `Shortcut`")) {
    auto c = components_.find(r[3].str());
    if (c == components_.end() || !installing(c->second)) continue;
    if (c->second.reinstall && !mode_.s) continue;
    m::ShellLink link;
    std::string target = r[4].str();
    link.target = features_.count(target) ? componentKeyPath(c->second) : format(target);
    link.arguments = format(r[5].str());
    link.description = r[6].str();
    if (r[7].toInt() != kMsiNullInteger) link.hotKey = static_cast<uint16_t>(r[7].toInt());
    if (r[8].toInt() != kMsiNullInteger) link.iconIndex = r[8].toInt();
    if (r[9].toInt() != kMsiNullInteger) link.showCommand = static_cast<uint32_t>(r[9].toInt());
    if (!r[10].str().empty()) link.workingDirectory = withoutSlash(directoryPath(r[10].str()));
    std::string file = directoryPath(r[1].str()) + longName(r[2].str()) + ".lnk";
    actionData("Shortcut: " + longName(r[2].str()));
    if (cancelled_) return kErrorInstallUserExit;
    // Written beside the journal first, then placed (journalled) where it belongs.
    std::string staged = journal_.folder() + "link" + std::to_string(++count) + ".lnk";
    std::string error;
    uint32_t rc = m::saveShellLink(staged, link, &error) ? journal_.placeFile(staged, file, true) : m::GetLastError();
    if (rc != kErrorSuccess) {
      uint32_t answer = askError(1310, writeFailureText(file, rc));
      if (answer > 1) return answer;
    }
  }
  return kErrorSuccess;
}

uint32_t InstallSession::removeShortcuts() {
  for (const Row& r : db_->select("SELECT `Directory_`, `Name`, `Component_` FROM `Shortcut`")) {
    auto c = components_.find(r[2].str());
    if (c == components_.end() || !removing(c->second) || c->second.shared) continue;
    journal_.deleteFile(directoryPath(r[0].str()) + longName(r[1].str()) + ".lnk");
  }
  return kErrorSuccess;
}

uint32_t InstallSession::createFolders() {
  for (const Row& r : db_->select("SELECT `Directory_`, `Component_` FROM `CreateFolder`")) {
    auto c = components_.find(r[1].str());
    if (c == components_.end() || !installing(c->second)) continue;
    std::string dir = directoryPath(r[0].str());
    actionData("Folder: " + dir);
    if (uint32_t rc = journal_.createFolder(dir); rc != kErrorSuccess) {
      uint32_t answer = askError(1310, writeFailureText(dir, rc));
      if (answer > 1) return answer;
    }
  }
  return kErrorSuccess;
}

uint32_t InstallSession::removeFolders() {
  // Empty folders that the installer created for this product's components go with them.
  std::string foldersKey = std::string(kInstallerKey) + "\\Folders";
  std::map<std::string, std::string> registered;
  for (const auto& [name, value] : readTextValues(m::HKEY_LOCAL_MACHINE, kInstallerView, foldersKey))
    registered[AnsiUpperCase(withSlash(name))] = name;
  std::set<std::string> candidates;
  for (const auto& [name, c] : components_)
    if (removing(c) && !c.shared) candidates.insert(directoryPath(c.directory));
  for (const char* sql : {"SELECT `Directory_`, `Component_` FROM `CreateFolder`",
                          "SELECT `Directory_`, `Component_` FROM `Shortcut`"}) {
    for (const Row& r : db_->select(sql)) {
      auto c = components_.find(r[1].str());
      if (c != components_.end() && removing(c->second)) candidates.insert(directoryPath(r[0].str()));
    }
  }
  // Deepest first, then each one's parents while they are empty and ours.
  std::vector<std::string> ordered(candidates.begin(), candidates.end());
  std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (std::string dir : ordered) {
    while (dir.size() > 3) {
      auto it = registered.find(AnsiUpperCase(withSlash(dir)));
      if (it == registered.end()) break;
      std::string path = withoutSlash(dir);
      uint32_t attrs = m::GetFileAttributes(path);
      if (attrs != 0xFFFFFFFF) {
        if (journal_.removeFolder(path) != kErrorSuccess) break;
      }
      journal_.deleteValue(m::HKEY_LOCAL_MACHINE, kInstallerView, foldersKey, it->second);
      registered.erase(it);
      dir = dir.substr(0, withoutSlash(dir).rfind('\\') + 1);
    }
  }
  journal_.pruneEmptyKeys(m::HKEY_LOCAL_MACHINE, kInstallerView, foldersKey, 0);
  return kErrorSuccess;
}

namespace {

// A Registry table value as the registry stores it.
void registryData(const std::string& value, RegType* type, std::string* data) {
  if (value.size() >= 2 && value[0] == '#' && (value[1] == 'x' || value[1] == 'X')) {
    *type = RegType::Binary;
    data->clear();
    std::string hex = value.substr(2);
    if (hex.size() % 2) hex = "0" + hex;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) data->push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return;
  }
  if (value.size() >= 2 && value[0] == '#' && value[1] == '%') {
    *type = RegType::ExpandSz;
    *data = sz(value.substr(2));
    return;
  }
  if (value.size() >= 2 && value[0] == '#' && value[1] == '#') {
    *type = RegType::Sz;
    *data = sz(value.substr(1));
    return;
  }
  if (value.size() >= 2 && value[0] == '#') {
    *type = RegType::Dword;
    *data = dword(static_cast<uint32_t>(std::strtol(value.c_str() + 1, nullptr, 10)));
    return;
  }
  if (value.find('\0') != std::string::npos) {
    *type = RegType::MultiSz;
    data->clear();
    size_t start = 0;
    while (start <= value.size()) {
      size_t nul = value.find('\0', start);
      std::string item = value.substr(start, nul == std::string::npos ? std::string::npos : nul - start);
      if (!item.empty()) *data += item + std::string(1, '\0');
      if (nul == std::string::npos) break;
      start = nul + 1;
    }
    data->push_back('\0');
    return;
  }
  *type = RegType::Sz;
  *data = sz(value);
}

}  // namespace

// The Registry table, read once: costing, RemoveRegistryValues and WriteRegistryValues all go through it.
const std::vector<Row>& InstallSession::registryRows() {
  if (!registryRows_)
    registryRows_ = db_->select("SELECT `Registry`, `Root`, `Key`, `Name`, `Value`, `Component_` FROM `Registry`");
  return *registryRows_;
}

uint32_t InstallSession::writeRegistry() {
  for (const Row& r : registryRows()) {
    auto c = components_.find(r[5].str());
    if (c == components_.end() || !installing(c->second)) continue;
    if (c->second.reinstall && !rewritesRegistry(r[1].toInt())) continue;
    HKEY root = registryRoot(r[1].toInt());
    if (!root) continue;
    std::string key = format(r[2].str());
    std::string name = r[3].isNull() ? std::string() : format(r[3].str());
    uint32_t v = view(c->second);
    if (r[4].isNull() && (name == "+" || name == "*" || name == "-" || name.empty())) {
      if (name != "-") journal_.createKey(root, v, key);
      continue;
    }
    std::string value = format(r[4].str());
    RegType type;
    std::string data;
    registryData(value, &type, &data);
    actionData("Key: " + key + ", Name: " + name + ", Value: " + (UiChannel::hidden(name) ? "**********" : value));
    if (cancelled_) return kErrorInstallUserExit;
    for (;;) {
      long rc = journal_.setValue(root, v, key, name, type, data);
      if (rc == 0) break;
      uint32_t answer = askError(1406, "Could not write value " + name + " to key " + m::rootName(root) + "\\" + key +
                                           ".  Verify that you have sufficient access to that key, or contact your support personnel.");
      if (answer == 0) continue;
      if (answer == 1) break;
      return answer;
    }
    if (!progress(1)) return kErrorInstallUserExit;
  }
  // RemoveRegistry rows of components being installed.
  for (const Row& r : db_->select("SELECT `Root`, `Key`, `Name`, `Component_` FROM `RemoveRegistry`")) {
    auto c = components_.find(r[3].str());
    if (c == components_.end() || !installing(c->second)) continue;
    HKEY root = registryRoot(r[0].toInt());
    if (!root) continue;
    std::string key = format(r[1].str());
    std::string name = r[2].isNull() ? std::string() : format(r[2].str());
    if (name == "-") journal_.deleteTree(root, view(c->second), key);
    else journal_.deleteValue(root, view(c->second), key, name);
  }
  return kErrorSuccess;
}

uint32_t InstallSession::removeRegistry() {
  for (const Row& r : registryRows()) {
    auto c = components_.find(r[5].str());
    if (c == components_.end() || !removing(c->second) || c->second.shared) continue;
    HKEY root = registryRoot(r[1].toInt());
    if (!root) continue;
    std::string key = format(r[2].str());
    std::string name = r[3].isNull() ? std::string() : format(r[3].str());
    uint32_t v = view(c->second);
    if (r[4].isNull() && (name == "-" || name == "*")) {
      journal_.deleteTree(root, v, key);
      continue;
    }
    if (r[4].isNull() && (name == "+" || name.empty())) {
      journal_.pruneEmptyKeys(root, v, key, 0);
      continue;
    }
    actionData("Key: " + key + ", Name: " + name);
    if (cancelled_) return kErrorInstallUserExit;
    journal_.deleteValue(root, v, key, name);
    journal_.pruneEmptyKeys(root, v, key, 0);
    if (!progress(1)) return kErrorInstallUserExit;
  }
  return kErrorSuccess;
}

bool InstallSession::productGoes() const {
  for (const auto& [n, f] : features_) {
    int state = f.request != -1 ? f.request : f.installed;
    if (state == kInstallStateLocal || state == kInstallStateAdvertised || state == kInstallStateSource) return false;
  }
  return true;
}

void InstallSession::cost() {
  resolveDirectories();
  selectFeatures();
  selectComponents();
  totalTicks_ = 0;
  for (const SessionFile& f : files_) {
    auto c = components_.find(f.component);
    if (c != components_.end() && (installing(c->second) || removing(c->second)))
      totalTicks_ += installing(c->second) ? std::max<int64_t>(1, f.size) : 1;
  }
  for (const Row& r : registryRows()) {
    auto c = components_.find(r[5].str());
    if (c != components_.end() && (installing(c->second) || removing(c->second))) totalTicks_ += 1;
  }
  costed_ = true;
}

uint32_t InstallSession::processComponents() {
  std::string componentsKey = context_.userDataKey + "\\Components";
  for (const std::string& name : componentOrder_) {
    const SessionComponent& c = components_[name];
    std::string packed = packGuid(c.id);
    if (packed.empty()) continue;  // unregistered component
    std::string key = componentsKey + "\\" + packed;
    if (installing(c)) {
      journal_.setValue(m::HKEY_LOCAL_MACHINE, kInstallerView, key, packedProduct_, RegType::Sz, sz(componentKeyPath(c)));
    } else if (removing(c)) {
      journal_.deleteValue(m::HKEY_LOCAL_MACHINE, kInstallerView, key, packedProduct_);
      journal_.pruneEmptyKeys(m::HKEY_LOCAL_MACHINE, kInstallerView, key, 0);
    }
  }
  return kErrorSuccess;
}

uint32_t InstallSession::publishFeatures() {
  std::string installerFeatures = context_.featuresKey + "\\" + packedProduct_;
  std::string userDataFeatures = context_.userDataKey + "\\Products\\" + packedProduct_ + "\\Features";
  if (productGoes()) {
    journal_.deleteTree(context_.classesRoot, kInstallerView, installerFeatures);
    journal_.pruneEmptyKeys(context_.classesRoot, kInstallerView, context_.featuresKey, 0);
    journal_.deleteTree(m::HKEY_LOCAL_MACHINE, kInstallerView, userDataFeatures);
    return kErrorSuccess;
  }
  for (const std::string& name : featureOrder_) {
    const SessionFeature& f = features_[name];
    int state = f.request != -1 ? f.request : f.installed;
    if (state == kInstallStateLocal || state == kInstallStateAdvertised) {
      journal_.setValue(context_.classesRoot, kInstallerView, installerFeatures, name, RegType::Sz, sz(f.parent));
      std::string list;
      if (state == kInstallStateLocal) {
        for (auto it = featureComponents_.begin(); it != featureComponents_.end(); ++it)
          if (it->first == name) list += packGuid(components_[it->second].id);
        if (list.empty()) list = ".";
      }
      journal_.setValue(m::HKEY_LOCAL_MACHINE, kInstallerView, userDataFeatures, name, RegType::Sz, sz(list));
    } else {
      journal_.deleteValue(context_.classesRoot, kInstallerView, installerFeatures, name);
      journal_.deleteValue(m::HKEY_LOCAL_MACHINE, kInstallerView, userDataFeatures, name);
    }
  }
  return kErrorSuccess;
}

namespace {
uint32_t versionNumber(const std::string& version) {
  unsigned a = 0, b = 0, c = 0;
  std::sscanf(version.c_str(), "%u.%u.%u", &a, &b, &c);
  return (a & 0xFF) << 24 | (b & 0xFF) << 16 | (c & 0xFFFF);
}
std::string packageName(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

uint32_t InstallSession::publishProduct() {
  HKEY root = context_.classesRoot;
  std::string productKey = context_.productsKey + "\\" + packedProduct_;
  std::string upgrade = property("UpgradeCode");
  std::string upgradeKey = context_.upgradeCodesKey + "\\" + packGuid(upgrade);
  if (productGoes()) {
    journal_.deleteTree(root, kInstallerView, productKey);
    journal_.pruneEmptyKeys(root, kInstallerView, context_.productsKey, 0);
    if (!packGuid(upgrade).empty()) {
      journal_.deleteValue(root, kInstallerView, upgradeKey, packedProduct_);
      journal_.pruneEmptyKeys(root, kInstallerView, upgradeKey, 0);
    }
    return kErrorSuccess;
  }
  FirstFailure failure;
  auto set = [&](const std::string& key, const std::string& name, RegType type, const std::string& data) {
    failure.note(root, key, name, journal_.setValue(root, kInstallerView, key, name, type, data));
  };
  set(productKey, "ProductName", RegType::Sz, sz(property("ProductName")));
  set(productKey, "PackageCode", RegType::Sz, sz(packGuid(packageCode_)));
  set(productKey, "Language", RegType::Dword, dword(static_cast<uint32_t>(std::atoi(property("ProductLanguage").c_str()))));
  set(productKey, "Version", RegType::Dword, dword(versionNumber(property("ProductVersion"))));
  set(productKey, "Assignment", RegType::Dword, dword(context_.perMachine ? 1 : 0));
  set(productKey, "AdvertiseFlags", RegType::Dword, dword(388));
  set(productKey, "InstanceType", RegType::Dword, dword(0));
  set(productKey, "AuthorizedLUAApp", RegType::Dword, dword(0));
  set(productKey, "Clients", RegType::MultiSz, std::string(":\0\0", 3));
  // The source list is the first installation's; a reinstall or patch keeps it. A new package of the product
  // (a minor upgrade) becomes its source.
  const bool newPackage =
      wasInstalled_ && !installedPackageCode_.empty() && installedPackageCode_ != packGuid(packageCode_);
  if (!wasInstalled_ || newPackage) {
    std::string source = property("SourceDir");
    std::string sourceList = productKey + "\\SourceList";
    set(sourceList, "PackageName", RegType::Sz, sz(packageName(property("OriginalDatabase"))));
    set(sourceList, "LastUsedSource", RegType::ExpandSz, sz("n;1;" + source));
    set(sourceList + "\\Net", "1", RegType::ExpandSz, sz(source));
    set(sourceList + "\\Media", "1", RegType::Sz, sz(";"));
  }
  if (!packGuid(upgrade).empty()) set(upgradeKey, packedProduct_, RegType::Sz, sz(""));
  if (failure.rc == 0) return kErrorSuccess;
  message(kMessageError | 0x10, failure.text());
  return kErrorInstallFailure;
}

uint32_t InstallSession::registerProduct() {
  std::string productData = context_.userDataKey + "\\Products\\" + packedProduct_;
  std::string props = productData + "\\InstallProperties";
  HKEY uninstallRoot = context_.perMachine ? m::HKEY_LOCAL_MACHINE : m::HKEY_CURRENT_USER;
  uint32_t uninstallView = package64_ ? m::kKeyWow64_64Key : m::kKeyWow64_32Key;
  std::string uninstall = std::string(kUninstallKey) + "\\" + productCode_;
  if (productGoes()) {
    if (auto cached = readText(m::HKEY_LOCAL_MACHINE, kInstallerView, props, "LocalPackage")) journal_.deleteFile(*cached);
    journal_.deleteTree(m::HKEY_LOCAL_MACHINE, kInstallerView, productData);
    journal_.pruneEmptyKeys(m::HKEY_LOCAL_MACHINE, kInstallerView, context_.userDataKey + "\\Products", 0);
    journal_.deleteTree(uninstallRoot, uninstallView, uninstall);
    return kErrorSuccess;
  }
  bool anyLocal = false;
  for (const auto& [n, f] : features_) anyLocal = anyLocal || (f.request != -1 ? f.request : f.installed) == kInstallStateLocal;
  if (!anyLocal) return kErrorSuccess;  // advertised only: no installed properties yet
  std::string cached = readText(m::HKEY_LOCAL_MACHINE, kInstallerView, props, "LocalPackage").value_or("");
  bool recache = reinstallMode_.find('v') != std::string::npos;
  if (cached.empty() || recache || m::GetFileAttributes(cached) == 0xFFFFFFFF) {
    if (cached.empty()) {
      std::random_device rd;
      char name[16];
      std::snprintf(name, sizeof name, "%08x.msi", rd());
      cached = withSlash(property("WindowsFolder")) + "Installer\\" + name;
    }
    // Without its cached package the product could be neither repaired nor removed: failing to place it fails
    // the installation.
    if (!SameText(cached, packagePath_)) {
      if (uint32_t rc = journal_.placeFile(packagePath_, cached, false); rc != kErrorSuccess) {
        message(kMessageError | 0x10, "Error 1310. " + writeFailureText(cached, rc));
        return kErrorInstallFailure;
      }
    }
  }
  FirstFailure failure;
  auto write = [&](HKEY root, uint32_t v, const std::string& key) {
    auto set = [&](const std::string& name, RegType type, const std::string& data) {
      failure.note(root, key, name, journal_.setValue(root, v, key, name, type, data));
    };
    std::string version = property("ProductVersion");
    uint32_t number = versionNumber(version);
    set("AuthorizedCDFPrefix", RegType::Sz, sz(property("ARPAUTHORIZEDCDFPREFIX")));
    set("Comments", RegType::Sz, sz(property("ARPCOMMENTS")));
    set("Contact", RegType::Sz, sz(property("ARPCONTACT")));
    set("DisplayName", RegType::Sz, sz(property("ProductName")));
    set("DisplayVersion", RegType::Sz, sz(version));
    set("HelpLink", RegType::ExpandSz, sz(property("ARPHELPLINK")));
    set("HelpTelephone", RegType::Sz, sz(property("ARPHELPTELEPHONE")));
    set("InstallDate", RegType::Sz, sz(nowText("%Y%m%d")));
    set("InstallLocation", RegType::Sz, sz(property("ARPINSTALLLOCATION")));
    if (!wasInstalled_) set("InstallSource", RegType::Sz, sz(property("SourceDir")));
    set("ModifyPath", RegType::ExpandSz, sz("MsiExec.exe /I" + productCode_));
    set("Publisher", RegType::Sz, sz(property("Manufacturer")));
    set("Readme", RegType::ExpandSz, sz(property("ARPREADME")));
    set("Size", RegType::Sz, sz(""));
    int64_t bytes = 0;
    for (const SessionFile& f : files_) bytes += f.size;
    set("EstimatedSize", RegType::Dword, dword(static_cast<uint32_t>((bytes + 1023) / 1024)));
    set("UninstallString", RegType::ExpandSz, sz("MsiExec.exe /X" + productCode_));
    set("URLInfoAbout", RegType::Sz, sz(property("ARPURLINFOABOUT")));
    set("URLUpdateInfo", RegType::Sz, sz(property("ARPURLUPDATEINFO")));
    set("VersionMajor", RegType::Dword, dword(number >> 24));
    set("VersionMinor", RegType::Dword, dword((number >> 16) & 0xFF));
    set("WindowsInstaller", RegType::Dword, dword(1));
    set("Version", RegType::Dword, dword(number));
    set("Language", RegType::Dword, dword(static_cast<uint32_t>(std::atoi(property("ProductLanguage").c_str()))));
    if (!property("ARPNOMODIFY").empty()) set("NoModify", RegType::Dword, dword(1));
    if (!property("ARPNOREMOVE").empty()) set("NoRemove", RegType::Dword, dword(1));
    if (!property("ARPNOREPAIR").empty()) set("NoRepair", RegType::Dword, dword(1));
    if (!property("ARPSYSTEMCOMPONENT").empty()) set("SystemComponent", RegType::Dword, dword(1));
  };
  // The values go in one registry write batch (made again call by call when its commit is lost).
  const uint32_t rc = registrySteps([&] {
    failure = FirstFailure{};
    write(m::HKEY_LOCAL_MACHINE, kInstallerView, props);
    failure.note(m::HKEY_LOCAL_MACHINE, props, "LocalPackage",
                 journal_.setValue(m::HKEY_LOCAL_MACHINE, kInstallerView, props, "LocalPackage", RegType::Sz, sz(cached)));
    write(uninstallRoot, uninstallView, uninstall);
    return failure.rc == 0 ? kErrorSuccess : kErrorInstallFailure;
  });
  if (rc == kErrorSuccess) return kErrorSuccess;
  message(kMessageError | 0x10, failure.text());
  return kErrorInstallFailure;
}

uint32_t InstallSession::runExe(const std::string& program, const std::string& arguments, const std::string& folder,
                                int type) {
  m::LaunchOptions options;
  options.workingDirectory = folder;
  std::vector<std::string> args = m::CommandLineToArgv("x " + arguments);
  if (!args.empty()) args.erase(args.begin());
  std::unique_ptr<m::Process> process = m::Process::start(program, args, options);
  if (!process) {
    if (type & 0x40) return kErrorSuccess;
    message(kMessageError | 0x10, "Error 1721. There is a problem with this Windows Installer package. A program "
                                  "required for this install to complete could not be run.");
    return kErrorInstallFailure;
  }
  if (type & 0x80) return kErrorSuccess;  // asynchronous: not waited for
  while (process->wait(250) == m::kWaitTimeout) {
    if (message(kMessageProgress, "1: 2 2: 0 ") == kIdCancel || cancelled_) {
      // The installer waits for a synchronous action even when cancelled; the run ends after it.
      process->wait(m::kInfinite);
      return kErrorInstallUserExit;
    }
  }
  uint32_t code = process->exitCode();
  if (code != 0 && !(type & 0x40)) {
    message(kMessageError | 0x10, "Error 1722. There is a problem with this Windows Installer package. A program run "
                                  "as part of the setup did not finish as expected.");
    return kErrorInstallFailure;
  }
  return kErrorSuccess;
}

uint32_t InstallSession::runCustomAction(const Row& ca) {
  std::string action = ca[0].str();
  int type = ca[1].toInt();
  std::string source = ca[2].str();
  std::string target = ca[3].str();
  int base = type & 0x3F;
  int kind = base & 7;
  int from = base & 0x30;
  if (type & 0x400) props_["CustomActionData"] = property(action);
  if (base == 51) {
    setProperty(source, format(target));
    return kErrorSuccess;
  }
  if (base == 35) {
    std::string path = withSlash(format(target));
    props_[source] = path;
    directories_.erase(source);
    resolveDirectories();
    return kErrorSuccess;
  }
  if (base == 19) {
    std::string text = format(target);
    int number = std::atoi(text.c_str());
    if (number > 0 && std::to_string(number) == text) {
      for (const Row& r : db_->select("SELECT `Message` FROM `Error` WHERE `Error`=?", {Field::of(number)})) text = format(r[0].str());
    }
    message(kMessageError | 0x10, text);
    return kErrorInstallFailure;
  }
  if (kind == 1) {
    message(kMessageError | 0x10, "Error 1723. There is a problem with this Windows Installer package. A DLL required "
                                  "for this install to complete could not be run.");
    return (type & 0x40) ? kErrorSuccess : kErrorDllCustomActionFailed;
  }
  if (kind == 5 || kind == 6) {
    message(kMessageError | 0x10, "Error 1720. There is a problem with this Windows Installer package. A script "
                                  "required for this install to complete could not be run.");
    return (type & 0x40) ? kErrorSuccess : kErrorScriptCustomActionFailed;
  }
  if (kind == 2) {
    std::string args = format(target);
    if (from == 0x00) {  // the program is a Binary table stream
      auto data = db_->readStream("SELECT `Data` FROM `Binary` WHERE `Name`=?", {Field::of(source)});
      if (!data) return (type & 0x40) ? kErrorSuccess : kErrorInstallFailure;
      std::string exe = journal_.folder() + "ca" + std::to_string(++exeCount_) + ".exe";
      auto host = m::resolveWindowsPath(exe);
      if (!host) return kErrorInstallFailure;
      {
        const int fd = m::openFileInRoot(*host, O_WRONLY | O_CREAT | O_TRUNC, 0700);
        if (fd < 0) return kErrorInstallFailure;
        const bool written = m::writeAllBytes(fd, std::string_view(data->data(), data->size()));
        if (::close(fd) != 0 || !written) return kErrorInstallFailure;
      }
      ::chmod(host->c_str(), 0700);
      uint32_t rc = runExe(exe, args, "", type);
      return rc;
    }
    if (from == 0x10) {  // an installed file
      auto it = fileIndex_.find(source);
      if (it == fileIndex_.end()) return kErrorInstallFailure;
      return runExe(filePath(files_[it->second]), args, "", type);
    }
    if (from == 0x20) {  // a command line, run in a directory
      std::vector<std::string> argv = m::CommandLineToArgv(args);
      if (argv.empty()) return kErrorInstallFailure;
      std::string rest = args.substr(std::min(args.size(), args.find(argv[0]) + argv[0].size() + (args[0] == '"' ? 2 : 0)));
      return runExe(argv[0], rest, withoutSlash(directoryPath(source)), type);
    }
    return runExe(property(source), args, "", type);  // 50: the program a property names
  }
  message(kMessageError | 0x10, "Error 2721. Custom action " + action + " of type " + std::to_string(type) +
                                    " is not supported.");
  return (type & 0x40) ? kErrorSuccess : kErrorInstallFailure;
}

// An action that only changes the registry, its changes journalled one by one as always, has its registry
// writes committed together (store::WriteBatch). A commit that fails (a full disk) loses them: the action then
// runs again call by call, so that the value that cannot be written is the one reported.
uint32_t InstallSession::registrySteps(const std::function<uint32_t()>& action) {
  uint32_t rc;
  {
    // The journal's lines of the batch's changes are written out before each commit of the batch.
    m::store::WriteBatch batch([this] { return journal_.writeDeferred(); });
    journal_.deferBatchedRegistryLines(true);
    rc = action();
    const bool committed = batch.close();
    journal_.deferBatchedRegistryLines(false);
    if (committed || rc != kErrorSuccess) return rc;
  }
  return action();
}

uint32_t InstallSession::runAction(const std::string& action) {
  std::string description;
  auto d = actionDescriptions().find(action);
  if (d != actionDescriptions().end()) description = d->second;
  for (const Row& r : db_->select("SELECT `Description` FROM `ActionText` WHERE `Action`=?", {Field::of(action)}))
    description = r[0].str();
  std::string time = nowText("%H:%M:%S");
  message(kMessageActionStart, "Action " + time + ": " + action + ". " + description);
  if (cancelled_) return kErrorInstallUserExit;
  uint32_t rc = kErrorSuccess;
  bool needsCost = action != "LaunchConditions" && action != "AppSearch" && action != "CostInitialize" &&
                   action != "FileCost" && action != "FindRelatedProducts" && action != "ValidateProductID";
  if (action == "CostFinalize" || (!costed_ && needsCost && !db_->select("SELECT `Action` FROM `CustomAction` WHERE `Action`=?", {Field::of(action)}).size())) {
    cost();
  }
  if (action == "LaunchConditions") rc = launchConditions();
  else if (action == "InstallInitialize") message(kMessageProgress, "1: 0 2: " + std::to_string(totalTicks_) + " 3: 0 4: 1 ");
  else if (action == "ProcessComponents") rc = registrySteps([this] { return processComponents(); });
  else if (action == "RemoveRegistryValues") rc = registrySteps([this] { return removeRegistry(); });
  else if (action == "RemoveFiles") rc = removeFiles();
  else if (action == "RemoveFolders") rc = removeFolders();
  else if (action == "CreateFolders") rc = createFolders();
  else if (action == "InstallFiles") rc = installFiles();
  else if (action == "CreateShortcuts") rc = createShortcuts();
  else if (action == "RemoveShortcuts") rc = removeShortcuts();
  else if (action == "WriteRegistryValues") rc = registrySteps([this] { return writeRegistry(); });
  else if (action == "RegisterProduct") rc = registerProduct();
  else if (action == "PublishFeatures" || action == "UnpublishFeatures") {
    if (action == "PublishFeatures" || productGoes()) rc = registrySteps([this] { return publishFeatures(); });
  } else if (action == "PublishProduct") rc = registrySteps([this] { return publishProduct(); });
  else if (action == "ScheduleReboot") restart_ = std::max(restart_, Restart::AtEnd);
  else if (action == "ForceReboot") restart_ = Restart::Now;
  else {
    auto ca = db_->select("SELECT `Action`, `Type`, `Source`, `Target` FROM `CustomAction` WHERE `Action`=?", {Field::of(action)});
    if (!ca.empty()) rc = runCustomAction(ca[0]);
  }
  if (cancelled_ && rc == kErrorSuccess) rc = kErrorInstallUserExit;
  UiChannel::log("Action ended " + nowText("%H:%M:%S") + ": " + action + ". Return value " +
                 (rc == kErrorSuccess ? "1" : rc == kErrorInstallUserExit ? "2" : "3") + ".");
  return rc;
}

uint32_t InstallSession::run() {
  if (!journal_.begin()) return kErrorInstallFailure;
  message(kMessageInitialize, "");
  message(kMessageCommonData, "1: 0 2: " + property("ProductLanguage") + " 3: 1252 ");
  message(kMessageCommonData, "1: 1 2: " + property("ProductName") + " ");
  if (UiChannel::logs(kLogModePropertyDump)) {
  }
  loadTables();
  if (uint32_t bad = checkNames()) {
    journal_.rollback();
    message(kMessageTerminate, "");
    return bad;
  }
  resolveDirectories();
  std::string tempPackages = std::string(kInstallerKey) + "\\TempPackages";
  std::string tempName = withSlash(property("WindowsFolder")) + "Installer\\" + AnsiUpperCase(productCode_) + ".tmp";
  journal_.setValue(m::HKEY_LOCAL_MACHINE, kInstallerView, tempPackages, tempName, RegType::Dword, dword(1));
  uint32_t rc = kErrorSuccess;
  // REBOOT=ReallySuppress (any value beginning with R, what a setup passes as "R") leaves every restart to the
  // caller: ForceReboot then only says that one is needed.
  const bool suppressed = !property("REBOOT").empty() && (property("REBOOT")[0] == 'R' || property("REBOOT")[0] == 'r');
  bool stoppedForRestart = false;
  for (const Row& r : db_->select("SELECT `Action`, `Condition`, `Sequence` FROM `InstallExecuteSequence` ORDER BY `Sequence`")) {
    if (r[2].toInt() <= 0) continue;
    if (!r[1].str().empty() && !condition(r[1].str())) continue;
    rc = runAction(r[0].str());
    if (rc != kErrorSuccess) break;
    if (restart_ == Restart::Now && !suppressed) {
      // ForceReboot: the installation stops here, keeps what it did, and goes on after the restart.
      stoppedForRestart = true;
      break;
    }
  }
  if (rc == kErrorSuccess && cancelled_) rc = kErrorInstallUserExit;
  if (rc == kErrorSuccess) {
    // Folders made for the product are registered, so that its removal takes them away again.
    std::string foldersKey = std::string(kInstallerKey) + "\\Folders";
    for (const std::string& f : journal_.createdFolders()) {
      if (AnsiUpperCase(f).rfind(AnsiUpperCase(journal_.folder().substr(0, journal_.folder().size() - 1)), 0) == 0) continue;
      journal_.setValue(m::HKEY_LOCAL_MACHINE, kInstallerView, foldersKey, withSlash(f), RegType::Sz, sz(""));
    }
    journal_.deleteValue(m::HKEY_LOCAL_MACHINE, kInstallerView, tempPackages, tempName);
    if (stoppedForRestart) {
      // The log-on after the restart runs the package again with AFTERREBOOT=1 and the same properties; a
      // package conditions its ForceReboot on NOT AFTERREBOOT so that the second run goes to its end.
      PropertyList resume = commandLine_;
      std::erase_if(resume, [](const auto& p) { return AnsiUpperCase(p.first) == "AFTERREBOOT"; });
      resume.emplace_back("AFTERREBOOT", "1");
      const std::string command = "\"" + withSlash(m::currentProfile().windowsFolder) + "System32\\msiexec.exe\" /i \"" +
                                  packagePath_ + "\" /qn " + formatPropertyCommandLine(resume);
      journal_.setValue(m::HKEY_LOCAL_MACHINE, m::kKeyWow64_64Key, m::kRunOnceKey, productCode_, RegType::Sz,
                        sz(command));
      message(kMessageInfo, "Info: the installation goes on after the restart: " + command);
    }
    journal_.commit();
    // Files in use were left for the restart to replace or delete: the installation needs it.
    if (journal_.restartNeeded()) restart_ = std::max(restart_, Restart::AtEnd);
    // A restart the package asked for: suppressed, it is left to the caller (3010); otherwise ForceReboot asks the
    // machine for the restart (1641) and ScheduleReboot needs one.
    if (stoppedForRestart) {
      m::ExitWindowsEx(m::kEwxReboot, 0);
      rc = kErrorSuccessRebootInitiated;
    } else if (restart_ != Restart::None) {
      rc = kErrorSuccessRebootRequired;
    }
  } else {
    journal_.rollback();
  }
  for (const std::string& operation : journal_.restartOperations()) message(kMessageInfo, operation);
  if (UiChannel::logs(kLogModePropertyDump)) {
    for (const auto& [name, value] : props_)
      UiChannel::log("Property(S): " + name + " = " + (UiChannel::hidden(name) ? std::string("**********") : value));
  }
  message(kMessageInfo, "Product: " + property("ProductName") + " -- " +
                            (rc == kErrorSuccess ? std::string("Installation completed successfully.")
                                                 : "Installation failed."));
  message(kMessageTerminate, "");
  return rc;
}

}  // namespace platform::msi
