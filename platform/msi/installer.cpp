#include "platform/msi/installer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/machine/file_system.h"
#include "platform/machine/root_file.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/change_journal.h"
#include "platform/msi/command_line.h"
#include "platform/msi/install_session.h"
#include "platform/msi/package_database.h"
#include "platform/msi/package_sessions.h"
#include "platform/msi/registration.h"
#include "platform/msi/ui_channel.h"
#include "platform/text/ansi_case.h"

namespace platform::msi {

namespace m = platform::machine;

namespace {

// The machine-wide installer lock: one installation at a time, across processes. The kernel drops it when the
// holder dies, so a killed run leaves its journal but never a stale lock.
class InstallerLock {
 public:
  bool acquire() {
    std::filesystem::path file = m::machineRoot() / "installer.lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return false;
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    return true;
  }
  ~InstallerLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }

 private:
  int fd_ = -1;
};

uint32_t runPackage(const std::string& packagePath, PropertyList properties, const std::string& originalPath = {}) {
  auto host = m::resolveWindowsPath(packagePath);
  std::error_code ec;
  if (!host || !std::filesystem::is_regular_file(*host, ec)) return kErrorInstallPackageOpenFailed;
  uint32_t error = 0;
  std::shared_ptr<PackageDatabase> db = PackageDatabase::open(*host, OpenMode::ReadOnly, &error);
  if (!db) return error == kErrorInstallPackageInvalid ? kErrorInstallPackageInvalid : kErrorInstallPackageOpenFailed;
  if (!db->hasTable("Property") || !db->hasTable("InstallExecuteSequence")) return kErrorInstallPackageInvalid;
  std::string productCode;
  for (const Row& r : db->select("SELECT `Value` FROM `Property` WHERE `Property`='ProductCode'")) productCode = r[0].str();
  if (packGuid(productCode).empty()) return kErrorInstallPackageInvalid;
  // The package code names this package in the product's registration: a package without one is malformed.
  if (packGuid(db->summaryString(9)).empty()) return kErrorInstallPackageInvalid;
  std::map<std::string, std::string> given(properties.begin(), properties.end());
  // Another package of an installed product (a different package code) is refused unless it is recached.
  if (auto context = installedContext(productCode)) {
    std::string installedCode = readText(context->classesRoot, kInstallerView,
                                         context->productsKey + "\\" + packGuid(productCode), "PackageCode").value_or("");
    std::string mode = platform::text::LowerCase(given["REINSTALLMODE"]);
    bool removing = !given["REMOVE"].empty();
    if (!installedCode.empty() && installedCode != packGuid(db->summaryString(9)) && !removing &&
        mode.find('v') == std::string::npos)
      return kErrorProductVersion;
  }
  if (!originalPath.empty()) properties.emplace_back("OriginalDatabase", originalPath);
  InstallSession session(db, packagePath, properties);
  return session.run();
}

uint32_t locked(const std::function<uint32_t()>& body) {
  InstallerLock lock;
  if (!lock.acquire()) return kErrorInstallAlreadyRunning;
  ChangeJournal::rollbackAbandonedRun();
  return body();
}

// What a killed run left is undone before anyone is told what is installed: its half-made registration would
// otherwise pass for a product that the next run then reinstalls, only to have the replay take it away. The lock
// is taken only when a journal is there, so that questions never keep an installation waiting; a journal of a
// run that still holds the lock is that run's own.
void recoverAbandonedRun() {
  if (!ChangeJournal::journalPresent()) return;
  InstallerLock lock;
  if (lock.acquire()) ChangeJournal::rollbackAbandonedRun();
}

std::string fullPath(std::string_view path) {
  std::string full = m::GetFullPathName(path);
  return full.empty() ? std::string(path) : full;
}

}  // namespace

uint32_t MsiInstallProduct(std::string_view packagePath, std::string_view commandLine) {
  std::optional<PropertyList> properties = parsePropertyCommandLine(commandLine);
  if (!properties) return kErrorInvalidCommandLine;
  std::string path = fullPath(packagePath);
  return locked([&] { return runPackage(path, *properties); });
}

uint32_t MsiConfigureProductEx(std::string_view productCode, int /*installLevel*/, int installState,
                               std::string_view commandLine) {
  std::optional<PropertyList> properties = parsePropertyCommandLine(commandLine);
  if (!properties) return kErrorInvalidCommandLine;
  std::string code(productCode);
  return locked([&]() -> uint32_t {
    std::optional<ProductContext> context = installedContext(code);
    if (!context) {
      std::optional<ProductContext> advertised = advertisedContext(code);
      if (!advertised) return kErrorUnknownProduct;
      if (installState != kInstallStateAbsent) return kErrorUnknownProduct;
      // An advertised product has nothing on the machine but its registration.
      ChangeJournal journal;
      if (!journal.begin()) return kErrorInstallFailure;
      std::string packed = packGuid(code);
      journal.deleteTree(advertised->classesRoot, kInstallerView, advertised->productsKey + "\\" + packed);
      journal.deleteTree(advertised->classesRoot, kInstallerView, advertised->featuresKey + "\\" + packed);
      journal.pruneEmptyKeys(advertised->classesRoot, kInstallerView, advertised->productsKey, 0);
      journal.pruneEmptyKeys(advertised->classesRoot, kInstallerView, advertised->featuresKey, 0);
      journal.deleteTree(m::HKEY_LOCAL_MACHINE, kInstallerView, advertised->userDataKey + "\\Products\\" + packed);
      journal.pruneEmptyKeys(m::HKEY_LOCAL_MACHINE, kInstallerView, advertised->userDataKey + "\\Products", 0);
      for (const std::string& upgrade : subKeys(advertised->classesRoot, kInstallerView, advertised->upgradeCodesKey)) {
        std::string key = advertised->upgradeCodesKey + "\\" + upgrade;
        if (journal.deleteValue(advertised->classesRoot, kInstallerView, key, packed) == 0)
          journal.pruneEmptyKeys(advertised->classesRoot, kInstallerView, key, 0);
      }
      journal.commit();
      return kErrorSuccess;
    }
    std::string props = context->userDataKey + "\\Products\\" + packGuid(code) + "\\InstallProperties";
    std::string cached = readText(m::HKEY_LOCAL_MACHINE, kInstallerView, props, "LocalPackage").value_or("");
    if (cached.empty()) return kErrorBadConfiguration;
    PropertyList list = *properties;
    if (installState == kInstallStateAbsent) list.emplace_back("REMOVE", "ALL");
    else list.emplace_back("ADDLOCAL", "ALL");
    std::string source = readText(m::HKEY_LOCAL_MACHINE, kInstallerView, props, "InstallSource").value_or("");
    uint32_t rc = runPackage(cached, list);
    (void)source;
    return rc;
  });
}

uint32_t MsiReinstallProduct(std::string_view productCode, std::string_view mode) {
  std::string code(productCode);
  std::string letters = mode.empty() ? std::string("omus") : std::string(mode);
  std::optional<ProductContext> context = installedContext(code);
  if (!context) return kErrorUnknownProduct;
  // The package comes from the registered source: the folders of SourceList\Net, LastUsedSource first.
  std::string productKey = context->productsKey + "\\" + packGuid(code);
  std::string name = readText(context->classesRoot, kInstallerView, productKey + "\\SourceList", "PackageName").value_or("");
  std::vector<std::string> folders;
  std::string last = readText(context->classesRoot, kInstallerView, productKey + "\\SourceList", "LastUsedSource").value_or("");
  if (size_t semi = last.rfind(';'); semi != std::string::npos) folders.push_back(last.substr(semi + 1));
  for (const auto& [n, v] : readTextValues(context->classesRoot, kInstallerView, productKey + "\\SourceList\\Net"))
    folders.push_back(v);
  std::string package;
  for (std::string f : folders) {
    if (!f.empty() && f.back() != '\\') f.push_back('\\');
    uint32_t a = m::GetFileAttributes(f + name);
    if (!name.empty() && a != 0xFFFFFFFF && !(a & m::kFileAttributeDirectory)) {
      package = f + name;
      break;
    }
  }
  if (package.empty()) return kErrorNoSource;
  PropertyList list{{"REINSTALL", "ALL"}, {"REINSTALLMODE", letters}};
  return locked([&] { return runPackage(package, list); });
}

namespace {

// The cached package of `productCode` with the patch's rows merged in, written into `folder` (a host folder)
// with the patch's cabinets beside it. Returns the merged package's host path, or nothing.
std::optional<std::filesystem::path> mergePatch(PackageDatabase& patch, const std::string& cachedPackage,
                                                const std::filesystem::path& folder) {
  auto cachedHost = m::resolveWindowsPath(cachedPackage);
  if (!cachedHost) return std::nullopt;
  std::filesystem::path merged = folder / "package.msi";
  std::error_code ec;
  std::filesystem::copy_file(*cachedHost, merged, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return std::nullopt;
  uint32_t error = 0;
  auto db = PackageDatabase::open(merged, OpenMode::Transact, &error);
  if (!db) return std::nullopt;
  int32_t lastSequence = 0, lastDisk = 0;
  for (const Row& r : db->select("SELECT `DiskId`, `LastSequence` FROM `Media`")) {
    lastDisk = std::max(lastDisk, r[0].toInt());
    lastSequence = std::max(lastSequence, r[1].toInt());
  }
  for (const Row& t : patch.select("SELECT `Name` FROM `_Tables`")) {
    std::string table = t[0].str();
    if (table.empty() || table[0] == '_' || !db->hasTable(table)) continue;  // tables the product lacks stay out
    std::vector<std::string> columns = patch.columns(table);
    std::vector<std::string> keys = patch.primaryKeys(table);
    if (columns.empty() || keys.empty()) continue;
    std::string list, marks, where;
    for (size_t i = 0; i < columns.size(); ++i) {
      list += (i ? ", " : "") + quoteName(columns[i]);
      marks += i ? ", ?" : "?";
    }
    std::vector<size_t> keyAt;
    for (const std::string& k : keys) {
      where += (where.empty() ? "" : " AND ") + quoteName(k) + "=?";
      keyAt.push_back(static_cast<size_t>(std::find(columns.begin(), columns.end(), k) - columns.begin()));
    }
    for (Row row : patch.select("SELECT " + list + " FROM " + quoteName(table))) {
      // The patch's media and file sequences go after the product's own.
      for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& c = columns[i];
        if (table == "File" && c == "Sequence") row[i] = Field::of(row[i].toInt() + lastSequence);
        if (table == "Media" && c == "DiskId") row[i] = Field::of(row[i].toInt() + lastDisk);
        if (table == "Media" && c == "LastSequence") row[i] = Field::of(row[i].toInt() + lastSequence);
        if (table == "Media" && c == "Cabinet" && !row[i].str().empty() && row[i].str()[0] == '#') {
          std::string name = row[i].str().substr(1);
          auto data = patch.readStream("SELECT `Data` FROM `_Streams` WHERE `Name`=?", {Field::of(name)});
          if (!data || name.find_first_of("/\\") != std::string::npos) return std::nullopt;
          const int fd = m::openFileInRoot(folder / name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
          if (fd < 0) return std::nullopt;
          const bool written = m::writeAllBytes(fd, *data);
          if (::close(fd) != 0 || !written) return std::nullopt;
          row[i] = Field::of(name);
        }
      }
      Row keyValues;
      for (size_t at : keyAt) keyValues.push_back(at < row.size() ? row[at] : Field::null());
      db->run("DELETE FROM " + quoteName(table) + " WHERE " + where, keyValues);
      if (db->run("INSERT INTO " + quoteName(table) + " (" + list + ") VALUES (" + marks + ")", row) != kErrorSuccess)
        return std::nullopt;
    }
  }
  if (db->commit() != kErrorSuccess) return std::nullopt;
  return merged;
}

}  // namespace

uint32_t MsiApplyPatch(std::string_view patchPackage, std::string_view /*installPackage*/, int /*installType*/,
                       std::string_view commandLine) {
  std::optional<PropertyList> properties = parsePropertyCommandLine(commandLine);
  if (!properties) return kErrorInvalidCommandLine;
  std::string path = fullPath(patchPackage);
  return locked([&]() -> uint32_t {
    auto host = m::resolveWindowsPath(path);
    std::error_code ec;
    if (!host || !std::filesystem::is_regular_file(*host, ec)) return kErrorInstallPackageOpenFailed;
    uint32_t error = 0;
    auto patch = PackageDatabase::open(*host, OpenMode::ReadOnly, &error);
    if (!patch) return kErrorInstallPackageInvalid;
    std::vector<std::string> targets;
    std::string templ = patch->summaryString(7);
    for (size_t start = 0; start <= templ.size();) {
      size_t semi = templ.find(';', start);
      std::string code = templ.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      if (!packGuid(code).empty() && installedContext(code)) targets.push_back(code);
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    if (targets.empty()) return kErrorPatchTargetNotFound;
    std::string windows = m::currentProfile().windowsFolder;
    int restart = 0;  // 1: a restart is needed, 2: one was asked of the machine
    for (const std::string& code : targets) {
      std::optional<ProductContext> context = installedContext(code);
      std::string props = context->userDataKey + "\\Products\\" + packGuid(code) + "\\InstallProperties";
      std::string cached = readText(m::HKEY_LOCAL_MACHINE, kInstallerView, props, "LocalPackage").value_or("");
      if (cached.empty()) return kErrorBadConfiguration;
      std::string work = m::CreatePrivateFolder(windows + "\\Installer", "patch");
      auto workHost = work.empty() ? std::nullopt : m::resolveWindowsPath(work);
      if (!workHost) return kErrorInstallFailure;
      uint32_t rc = kErrorInstallPackageInvalid;
      if (mergePatch(*patch, cached, *workHost)) {
        PropertyList list = *properties;
        list.emplace_back("REINSTALL", "ALL");
        list.emplace_back("REINSTALLMODE", "vamus");
        rc = runPackage(work + "package.msi", list);
      }
      std::filesystem::remove_all(*workHost, ec);
      if (rc != kErrorSuccess && rc != kErrorSuccessRebootRequired && rc != kErrorSuccessRebootInitiated) return rc;
      if (rc != kErrorSuccess) restart = std::max(restart, rc == kErrorSuccessRebootRequired ? 1 : 2);
    }
    // A patched file in use, or the patch's own restart: the caller is told.
    return restart == 2 ? kErrorSuccessRebootInitiated : restart == 1 ? kErrorSuccessRebootRequired : kErrorSuccess;
  });
}

namespace {

struct PackageSession {
  std::string path;
  PropertyList properties;
  bool rebootAtEnd = false;
  bool rebootNow = false;
};

struct PackageSessions {
  std::mutex mutex;
  std::map<MSIHANDLE, PackageSession> sessions;
  MSIHANDLE next = 0x40000000;  // apart from the database handles
};

PackageSessions& packageSessions() {
  static PackageSessions* s = new PackageSessions;
  return *s;
}

}  // namespace

uint32_t MsiOpenPackage(std::string_view packagePath, MSIHANDLE* package) {
  if (!package) return kErrorInvalidParameter;
  *package = 0;
  std::string path = fullPath(packagePath);
  auto host = m::resolveWindowsPath(path);
  std::error_code ec;
  if (!host || !std::filesystem::is_regular_file(*host, ec)) return kErrorInstallPackageOpenFailed;
  uint32_t error = 0;
  if (!PackageDatabase::open(*host, OpenMode::ReadOnly, &error)) return kErrorInstallPackageInvalid;
  PackageSessions& s = packageSessions();
  std::lock_guard lock(s.mutex);
  *package = s.next++;
  s.sessions[*package] = PackageSession{path, {}, false, false};
  return kErrorSuccess;
}

uint32_t MsiSetProperty(MSIHANDLE package, std::string_view name, std::string_view value) {
  PackageSessions& s = packageSessions();
  std::lock_guard lock(s.mutex);
  auto it = s.sessions.find(package);
  if (it == s.sessions.end()) return kErrorInvalidHandle;
  if (name.empty()) return kErrorInvalidParameter;
  it->second.properties.emplace_back(std::string(name), std::string(value));
  return kErrorSuccess;
}

uint32_t MsiDoAction(MSIHANDLE package, std::string_view action) {
  PackageSession session;
  {
    PackageSessions& s = packageSessions();
    std::lock_guard lock(s.mutex);
    auto it = s.sessions.find(package);
    if (it == s.sessions.end()) return kErrorInvalidHandle;
    session = it->second;
  }
  if (action != "INSTALL") return kErrorFunctionFailed;
  uint32_t rc = locked([&] { return runPackage(session.path, session.properties); });
  PackageSessions& s = packageSessions();
  std::lock_guard lock(s.mutex);
  auto it = s.sessions.find(package);
  if (it != s.sessions.end()) {
    it->second.rebootAtEnd = rc == kErrorSuccessRebootRequired;
    it->second.rebootNow = rc == kErrorSuccessRebootInitiated;
  }
  return rc == kErrorSuccessRebootRequired || rc == kErrorSuccessRebootInitiated ? kErrorSuccess : rc;
}

bool closePackageSession(MSIHANDLE handle) {
  PackageSessions& s = packageSessions();
  std::lock_guard lock(s.mutex);
  return s.sessions.erase(handle) > 0;
}

bool MsiGetMode(MSIHANDLE package, int runMode) {
  PackageSessions& s = packageSessions();
  std::lock_guard lock(s.mutex);
  auto it = s.sessions.find(package);
  if (it == s.sessions.end()) return false;
  return (runMode == kRunModeRebootAtEnd && it->second.rebootAtEnd) ||
         (runMode == kRunModeRebootNow && it->second.rebootNow);
}

int MsiQueryProductState(std::string_view productCode) {
  if (packGuid(productCode).empty()) return kInstallStateInvalidArg;
  recoverAbandonedRun();
  if (installedContext(productCode)) return kInstallStateDefault;
  if (advertisedContext(productCode)) return kInstallStateAdvertised;
  return kInstallStateUnknown;
}

uint32_t MsiGetProductInfo(std::string_view productCode, std::string_view property, std::string* value) {
  if (!value) return kErrorInvalidParameter;
  value->clear();
  std::string packed = packGuid(productCode);
  if (packed.empty()) return kErrorInvalidParameter;
  recoverAbandonedRun();
  std::optional<ProductContext> context = installedContext(productCode);
  std::optional<ProductContext> advertised = advertisedContext(productCode);
  if (!context && !advertised) return kErrorUnknownProduct;
  ProductContext c = context ? *context : *advertised;
  std::string p(property);
  std::string productKey = c.productsKey + "\\" + packed;
  std::string props = c.userDataKey + "\\Products\\" + packed + "\\InstallProperties";
  if (p == "PackageCode") {
    std::string code = readText(c.classesRoot, kInstallerView, productKey, "PackageCode").value_or("");
    if (code.empty()) return kErrorUnknownProperty;
    *value = unpackGuid(code);
    return kErrorSuccess;
  }
  if (p == "ProductName" || p == "Language" || p == "Version" || p == "AssignmentType" || p == "InstanceType") {
    std::string name = p == "AssignmentType" ? "Assignment" : p;
    auto v = readText(c.classesRoot, kInstallerView, productKey, name);
    if (!v) return kErrorUnknownProperty;
    *value = *v;
    return kErrorSuccess;
  }
  if (p == "PackageName" || p == "LastUsedSource") {
    auto v = readText(c.classesRoot, kInstallerView, productKey + "\\SourceList", p);
    if (!v) return kErrorUnknownProperty;
    *value = p == "LastUsedSource" ? v->substr(v->rfind(';') + 1) : *v;
    return kErrorSuccess;
  }
  static const std::map<std::string, std::string> installed = {
      {"VersionString", "DisplayVersion"}, {"InstalledProductName", "DisplayName"}, {"LocalPackage", "LocalPackage"},
      {"InstallLocation", "InstallLocation"}, {"InstallSource", "InstallSource"}, {"Publisher", "Publisher"},
      {"InstallDate", "InstallDate"}, {"HelpLink", "HelpLink"}, {"URLInfoAbout", "URLInfoAbout"},
      {"URLUpdateInfo", "URLUpdateInfo"}, {"VersionMajor", "VersionMajor"}, {"VersionMinor", "VersionMinor"}};
  auto it = installed.find(p);
  if (it == installed.end()) return kErrorUnknownProperty;
  if (!context) return kErrorUnknownProperty;
  *value = readText(m::HKEY_LOCAL_MACHINE, kInstallerView, props, it->second).value_or("");
  return kErrorSuccess;
}

uint32_t MsiEnumProducts(uint32_t index, std::string* productCode) {
  if (!productCode) return kErrorInvalidParameter;
  if (index == 0) recoverAbandonedRun();
  std::vector<std::string> codes;
  for (const ProductContext& c : {machineContext(), userContext()}) {
    for (const std::string& packed : subKeys(c.classesRoot, kInstallerView, c.productsKey)) {
      std::string code = unpackGuid(packed);
      if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    }
  }
  if (index >= codes.size()) return kErrorNoMoreItems;
  *productCode = codes[index];
  return kErrorSuccess;
}

uint32_t MsiSourceListAddSource(std::string_view productCode, std::string_view /*userName*/, std::string_view source) {
  std::optional<ProductContext> c = installedContext(productCode);
  if (!c) c = advertisedContext(productCode);
  if (!c) return kErrorUnknownProduct;
  std::string net = c->productsKey + "\\" + packGuid(productCode) + "\\SourceList\\Net";
  std::string folder(source);
  if (!folder.empty() && folder.back() != '\\') folder.push_back('\\');
  int highest = 0;
  for (const auto& [name, value] : readTextValues(c->classesRoot, kInstallerView, net)) {
    if (platform::text::SameText(value, folder)) return kErrorSuccess;
    highest = std::max(highest, std::atoi(name.c_str()));
  }
  HKEY h = 0;
  if (m::RegCreateKeyEx(c->classesRoot, net, 0, m::kKeyAllAccess | kInstallerView, &h) != 0) return kErrorAccessDenied;
  std::string data = folder + std::string(1, '\0');
  m::RegSetValueEx(h, std::to_string(highest + 1), m::RegType::ExpandSz, reinterpret_cast<const uint8_t*>(data.data()),
                   static_cast<uint32_t>(data.size()));
  m::RegCloseKey(h);
  return kErrorSuccess;
}

std::string installerErrorText(uint32_t code) {
  static const std::map<uint32_t, std::string> texts = {
      {1601, "The Windows Installer Service could not be accessed."},
      {1602, "User cancelled installation."},
      {1603, "Fatal error during installation."},
      {1604, "Installation suspended, incomplete."},
      {1605, "This action is only valid for products that are currently installed."},
      {1608, "Unknown property."},
      {1612, "The installation source for this product is not available. Verify that the source exists and that you can access it."},
      {1618, "Another installation is already in progress. Complete that installation before proceeding with this install."},
      {1619, "This installation package could not be opened. Verify that the package exists and that you can access it, or contact the application vendor to verify that this is a valid Windows Installer package."},
      {1620, "This installation package could not be opened. Contact the application vendor to verify that this is a valid Windows Installer package."},
      {1638, "Another version of this product is already installed. Installation of this version cannot continue. To configure or remove the existing version of this product, use Add/Remove Programs on the Control Panel."},
      {1639, "Invalid command line argument. Consult the Windows Installer SDK for detailed command line help."},
      {1642, "The upgrade cannot be installed by the Windows Installer service because the program to be upgraded may be missing, or the upgrade may update a different version of the program. Verify that the program to be upgraded exists on your computer and that you have the correct upgrade."},
      {1706, "No valid source could be found for product."},
      {1720, "There is a problem with this Windows Installer package. A script required for this install to complete could not be run."},
      {1723, "There is a problem with this Windows Installer package. A DLL required for this install to complete could not be run."},
      {3010, "The requested operation is successful. Changes will not be effective until the system is rebooted."}};
  auto it = texts.find(code);
  return it == texts.end() ? std::string() : it->second;
}

}  // namespace platform::msi
