// The native engine's actions of services, shortcuts, file types, ODBC drivers and data sources, environment
// variables, INI files and assemblies.
#include <algorithm>
#include <chrono>
#include <thread>

#include "actions/native/assembly_cache_info.h"
#include "actions/native/native_engine.h"
#include "actions/native/native_host.h"
#include "actions/native/native_paths.h"
#include "actions/native/native_scope.h"
#include "actions/native/native_support.h"
#include "actions/native/native_uninstall.h"
#include "actions/native/registry_view.h"
#include "actions/native/undo_log.h"
#include "platform/machine/file_system.h"
#include "platform/machine/ini_file.h"
#include "platform/machine/services.h"
#include "platform/machine/window_messages.h"
#include "platform/db/odbc_installer.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"
#include "platform/text/number_text.h"

namespace actions {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr const char* kSystemEnvironmentKey = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kUserEnvironmentKey = "Environment";

std::string RootText(RegRoot root) { return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(root))); }

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  return pt::AnsiUpperCase(text).find(pt::AnsiUpperCase(part)) != std::string::npos;
}

}  // namespace

bool TNativeThread::EndStep(bool aborted, bool failed, size_t undoMark, const std::string& line) {
  if (failed) DropUndoSince(undoMark);
  if (aborted) return false;
  if (!failed) Log("        < " + line + " >");
  return true;
}

std::vector<std::pair<std::string, std::string>> TNativeThread::FileBlock(const std::string& header) {
  const std::vector<std::string> table = nativeHost().FileTable();
  std::vector<std::pair<std::string, std::string>> block;
  size_t at = std::string::npos;
  for (size_t i = 0; i + 1 < table.size(); i += 2)
    if (table[i] == header && table[i + 1] == "NEWHEADER") {
      at = i + 2;
      break;
    }
  for (size_t i = at; at != std::string::npos && i + 1 < table.size() && table[i + 1] != "NEWHEADER"; i += 2)
    block.push_back({table[i], table[i + 1]});
  return block;
}

bool TNativeThread::PlaceDirect(const std::string& source, const std::string& destFolder, const std::string& dest,
                                bool logUndo, bool& copied, bool& kept) {
  copied = kept = false;
  if (!AddProgress(dest, 0)) return false;
  std::string copyTarget;
  bool proceed = false;
  if (!PlaceFileBegin(source, destFolder, dest, copyTarget, proceed, true)) return false;
  if (!proceed) {
    kept = true;
    return true;
  }
  const size_t undoMark = PendingNativeUndoCount();
  if (logUndo) LogNativeUndoAction("Create File", dest);
  if (CopyWithErrorProcessing(source, copyTarget, false, copied)) {
    DropUndoSince(undoMark);
    return false;
  }
  if (!copied) DropUndoSince(undoMark);
  return true;
}

// ---- Create Shortcut ----

bool TNativeThread::DoCreateShortcut() {
  FsRedirectionOff redirection;
  const std::string folder = Item(2);
  if (!DirectoryExists(folder) && !CreateFolderInternal(folder)) return false;
  const std::string link = IncludeBackslash(folder) + Item(0) + ".lnk";
  if (!AddProgress(link, 10240)) return false;
  const std::string show = Item(8);
  const uint32_t showCommand = show == "1" ? 3 : show == "2" ? 7 : 1;
  const int32_t iconIndex = pt::TryStrToInt(Item(7)).value_or(0);
  // A shortcut there already (a reinstallation's own) comes back on a rollback rather than going.
  if (FileExists(link)) KeepReplacedFile(link);
  const size_t undoMark = PendingNativeUndoCount();
  LogNativeUndoAction("Create File", link);
  const std::string workingFolder = Item(5).empty() ? std::string() : IncludeBackslash(Item(5));
  std::string errorText;
  bool failed = false;
  const bool aborted = StepWithErrorProcessing(
      [&]() -> uint32_t {
        errorText.clear();
        return CreateShellLink(Item(3), workingFolder, link, Item(4), Item(1), Item(6), showCommand, iconIndex,
                               errorText)
                   ? 0u
                   : 0xFFFFFFFFu;
      },
      [&](uint32_t) {
        return (errorText.empty() ? nativeHost().Text("Unable to create shortcut") : errorText) + "\r\r" + link;
      },
      link, failed);
  return EndStep(aborted, failed, undoMark, link);
}

// ---- Create File Type ----

bool TNativeThread::DoCreateFileType() {
  PlatformRegistryView view;
  FsRedirectionOff redirection;
  const std::string classKey = Item(0), program = Item(1), description = Item(2), icon = Item(3),
                    iconIndex = Item(4);
  if (!AddProgress(classKey + ": " + description + "/" + program, 5120)) return false;
  // Every value is a nested Write Registry with its own undo entry, all under HKEY_CLASSES_ROOT.
  std::vector<std::pair<std::string, std::string>> values = {{classKey, description}};
  if (!icon.empty()) values.push_back({classKey + "\\DefaultIcon", iconIndex.empty() ? icon : icon + "," + iconIndex});
  for (const std::string& extension : pt::FromCommaText(Item(5)))
    if (!extension.empty()) values.push_back({extension, classKey});
  for (const std::string& verbText : pt::FromCommaText(Item(6))) {
    std::vector<std::string> verb = pt::FromCommaText(verbText);
    if (verb.empty() || verb[0].empty()) continue;
    verb.resize(5);
    const std::string shell = classKey + "\\Shell\\" + verb[0];
    values.push_back({shell + "\\Command", "\"" + program + "\" " + verb[1]});
    if (!verb[2].empty()) {
      values.push_back({shell + "\\ddeexec", verb[2]});
      values.push_back({shell + "\\ddeexec\\application", verb[3]});
      values.push_back({shell + "\\ddeexec\\topic", verb[4]});
    }
  }
  for (const auto& [key, value] : values)
    if (!WriteRegistryString(pm::HKEY_CLASSES_ROOT, key, "", value, false)) return false;
  Log("        < " + classKey + ": " + description + "/" + program + " >");
  return true;
}

// ---- Set Environment ----

bool TNativeThread::DoSetEnvironment() {
  PlatformRegistryView view;
  const bool systemWide = ItemBool(5);
  const RegRoot root = systemWide ? pm::HKEY_LOCAL_MACHINE : pm::HKEY_CURRENT_USER;
  const std::string key = systemWide ? kSystemEnvironmentKey : kUserEnvironmentKey;
  const std::string name = Item(0), text = Item(1);
  const int32_t mode = pt::StrToInt(Item(2));
  const int32_t position = pt::StrToInt(Item(3));
  const bool existed = RegValueExists(root, key, name);
  if (mode == 1 && existed) return true;

  bool expandable = false;
  std::string value = text, old;
  bool oldRead = false;
  if (existed) {
    pm::RegType type{};
    long error = 0;
    if (RegGetValueType(root, key, name, type)) {
      expandable = type == pm::RegType::ExpandSz;
      oldRead = expandable ? RegReadExpandString(root, key, name, error, old) : RegReadString(root, key, name, error, old);
    }
  }
  if (position != 2 && oldRead) {
    value = position == 0 ? text + old : old + text;
  } else {
    expandable = false;  // a replaced value is written as REG_SZ
  }
  const size_t undoMark = PendingNativeUndoCount();
  if (ItemBool(4) && mode != 2) {
    if (existed && position == 2 && oldRead) {
      // The variable was there before: its old value comes back, instead of the variable going.
      pm::RegType type{};
      RegGetValueType(root, key, name, type);
      LogNativeUndoAction("Replace Environment",
                          pt::ToCommaText({RootText(root), key, name, old, type == pm::RegType::ExpandSz ? "2" : "1"}));
    } else {
      LogNativeUndoAction("Set Environment", pt::ToCommaText({RootText(root), key, name, text, expandable ? "2" : "1",
                                                              existed ? "FALSE" : "TRUE"}));
    }
  }
  const std::string shown = name + "=" + value;
  if (!AddProgress(shown, 1024)) {
    DropUndoSince(undoMark);
    return false;
  }
  bool failed = false;
  const bool aborted = StepWithErrorProcessing(
      [&]() -> uint32_t {
        long error = 0;
        bool ok = false;
        if (mode == 2)
          ok = RegDeleteValueWow(root, key, name, error) || !RegValueExists(root, key, name);
        else
          ok = expandable ? RegWriteExpandString(root, key, name, error, value)
                          : RegWriteString(root, key, name, error, value);
        return ok ? 0u : (error ? static_cast<uint32_t>(error) : 1016u);
      },
      shown, failed);
  if (!aborted && !failed) BroadcastEnvironmentChange();
  return EndStep(aborted, failed, undoMark, shown);
}

void TNativeThread::BroadcastEnvironmentChange() {
  pm::BroadcastWindowMessage({pm::kWmSettingChange, 0, "Environment"});
}

// ---- Edit INI File ----

bool TNativeThread::DoEditIniFile() {
  FsRedirectionOff redirection;
  const std::string file = Item(0), section = Item(1), key = Item(2), value = Item(3);
  const int32_t operation = pt::StrToInt(Item(4));
  const std::vector<std::string> keys = pm::GetPrivateProfileKeys(section, file);
  const bool keyExisted =
      std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return pt::AnsiSameText(k, key); });
  const std::string current = pm::GetPrivateProfileString(section, key, "", file);
  const size_t undoMark = PendingNativeUndoCount();
  if (operation == 0 && keyExisted) {
    // A key that was there keeps its old value on removal and rollback, instead of going.
    LogNativeUndoAction("Replace INI Entry", pt::ToCommaText({file, section, key, current}));
  } else if (operation == 0 || operation == 1 || operation == 3) {
    LogNativeUndoAction("Edit INI File", pt::ToCommaText({file, section, key, operation == 3 ? value : ""}));
  }
  std::string newValue = value;
  bool removeKey = operation == 2;
  if (operation == 4) {
    if (value.empty() || !ContainsIgnoringCase(current, value)) return true;
    if (!RemoveFromCommaList(current, value, newValue, removeKey)) return true;
  } else if (operation == 1 && !current.empty()) {
    DropUndoSince(undoMark);
    return true;
  } else if (operation == 3 && !current.empty()) {
    newValue = value + ", " + current;
  }
  const std::string shown = file + ": [" + section + "] " + key + "=" + newValue;
  if (!AddProgress(shown, 10240)) {
    DropUndoSince(undoMark);
    return false;
  }
  bool failed = false;
  const bool aborted = StepWithErrorProcessing(
      [&]() -> uint32_t {
        const bool ok = removeKey ? pm::DeletePrivateProfileKey(section, key, file)
                                  : pm::WritePrivateProfileString(section, key, newValue, file);
        if (ok || (removeKey && !FileExists(file))) return 0;
        const uint32_t error = pm::GetLastError();
        return error ? error : 1016u;
      },
      shown, failed);
  return EndStep(aborted, failed, undoMark, shown);
}

// ---- Install Assembly ----

bool TNativeThread::DoInstallAssembly() {
  NativeHost& host = nativeHost();
  CountsCopyBytes = true;
  FsRedirectionOff redirection;
  const std::string destFolder = IncludeBackslash(Item(1));
  const bool intoCache = ItemBool(2);
  const std::string sourceFolder = IncludeBackslash(host.SourceFolder());
  for (const auto& [relative, identity] : FileBlock(Item(0))) {
    const std::string source = sourceFolder + relative;
    const std::string name = ExtractFileName(source);
    const std::string dest = destFolder + name;
    if (!intoCache) {
      bool copied = false, kept = false;
      if (!PlaceDirect(source, destFolder, dest, true, copied, kept)) return false;
      if (!kept) Log("        < " + dest + " >");
      continue;
    }
    if (!AddProgress("GAC: " + name, 0)) return false;
    TAssemblyCacheInfo cache;
    if (!AddProgress("GAC: " + name, GetFileSize64(source))) return false;
    const bool force = pt::AnsiSameText(host.GetVariable("NATIVE_OVERWRITE_OLDER"), "TRUE");
    // The product's reference there already (a reinstallation): a rollback must not take the assembly away.
    const bool referenced = cache.HasReference(identity, host.GetVariable("PRODUCTCODE"));
    if (cache.InstallAssembly(source, host.GetVariable("PRODUCTCODE"), force)) {
      if (!referenced) LogNativeUndoAction("Install Assembly", identity);
      Log("        < GAC: " + name + " >");
    }
  }
  return true;
}

// ---- Install Service ----

namespace {

namespace svc = platform::machine::services;

// A service manager or service handle, closed at the end of the scope.
struct ServiceHandle {
  svc::SC_HANDLE handle = 0;
  ~ServiceHandle() {
    if (handle) svc::CloseServiceHandle(handle);
  }
};

uint32_t ErrorOrFailure() {
  const uint32_t error = pm::GetLastError();
  return error ? error : 1066u;
}

}  // namespace

bool TNativeThread::DoInstallService() {
  NativeHost& host = nativeHost();
  CountsCopyBytes = true;
  FsRedirectionOff redirection;
  PlatformRegistryView view;
  const std::string name = Item(1), displayName = Item(2), description = Item(3);
  const std::string destFolder = IncludeBackslash(Item(6));
  const std::string sourceFolder = IncludeBackslash(host.SourceFolder());
  bool lastCopied = false;
  std::string lastFile;
  for (const auto& pair : FileBlock(Item(0))) {
    const std::string source = sourceFolder + pair.first;
    const std::string dest = destFolder + ExtractFileName(source);
    bool copied = false, kept = false;
    if (!PlaceDirect(source, destFolder, dest, true, copied, kept)) return false;
    if (kept) {
      lastCopied = false;
      continue;
    }
    lastCopied = copied;
    lastFile = ExtractFileName(source);
    Log("        < " + dest + " >");
  }
  if (!lastCopied) return true;  // no service file of this run: no service is set up

  const std::string message = name + ", " + displayName + ", " + description;
  if (!AddProgress(message, 0)) return false;
  const std::string dependencies = BuildServiceDependencies(Item(5));
  std::string binaryPath = "\"" + destFolder + lastFile + "\"";
  if (!Item(13).empty()) binaryPath += " " + Item(13);
  const uint32_t type = (Item(7) == "0" ? svc::kServiceWin32OwnProcess : svc::kServiceWin32ShareProcess) |
                        (ItemBool(8) ? svc::kServiceInteractiveProcess : 0u);
  const uint32_t start = Item(9) == "0" ? svc::kStartAuto : Item(9) == "1" ? svc::kStartDemand : svc::kStartDisabled;
  const uint32_t errorControl = Item(10) == "0"   ? svc::kErrorControlIgnore
                                : Item(10) == "1" ? svc::kErrorControlNormal
                                                  : svc::kErrorControlSevere;
  ServiceHandle manager, service;
  bool failed = false;
  if (StepWithErrorProcessing(
          [&]() -> uint32_t {
            manager.handle = svc::OpenSCManager("", "", svc::kScManagerAllAccess);
            return manager.handle ? 0u : ErrorOrFailure();
          },
          message, failed))
    return false;
  bool created = false;
  if (manager.handle) {
    // The password goes to the service manager only (its store); it is in no log line and no undo entry.
    if (StepWithErrorProcessing(
            [&]() -> uint32_t {
              service.handle = svc::CreateService(manager.handle, name, displayName, svc::kServiceAllAccess, type,
                                                  start, errorControl, binaryPath, "", nullptr, dependencies,
                                                  Item(11), Item(12));
              return service.handle ? 0u : ErrorOrFailure();
            },
            message, failed))
      return false;
    created = service.handle != 0;
  }
  if (created && !description.empty() &&
      !WriteRegistryString(pm::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\" + name, "Description",
                           description, false))
    return false;
  // Only a service this action created is deleted again: a failure that was ignored (the name was taken by
  // another product's service) leaves no entry.
  if (created) LogNativeUndoAction("Create Service", name);
  Log("        < " + message + " >");
  return true;
}

// ---- Control Service ----

bool TNativeThread::DoControlService() {
  FsRedirectionOff redirection;
  PlatformRegistryView view;
  const std::string name = Item(0), argument = Item(1);
  const int32_t operation = pt::StrToInt(Item(2)) % 3;  // a negative value selects none of the three
  const bool wait = ItemBool(3);
  const std::string message = name + ", " + argument;
  if (!AddProgress(message, 0)) return false;
  ServiceHandle manager, service;
  bool failed = false;
  auto pollWhile = [&](uint32_t pending) {
    svc::ServiceStatus status;
    while (!terminated_ && svc::QueryServiceStatus(service.handle, &status) && status.currentState == pending)
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  };
  if (StepWithErrorProcessing(
          [&]() -> uint32_t {
            manager.handle = svc::OpenSCManager("", "", svc::kScManagerAllAccess);
            return manager.handle ? 0u : ErrorOrFailure();
          },
          message, failed))
    return false;
  if (!failed && StepWithErrorProcessing(
                     [&]() -> uint32_t {
                       service.handle = svc::OpenService(manager.handle, name, svc::kServiceAllAccess);
                       return service.handle ? 0u : ErrorOrFailure();
                     },
                     message, failed))
    return false;
  if (!failed && operation == 0) {
    if (StepWithErrorProcessing(
            [&]() -> uint32_t {
              return svc::StartService(service.handle, argument.empty() ? std::vector<std::string>{}
                                                                         : std::vector<std::string>{argument})
                         ? 0u
                         : ErrorOrFailure();
            },
            message, failed))
      return false;
    if (!failed && wait) pollWhile(svc::kServiceStartPending);
  } else if (!failed && (operation == 1 || operation == 2)) {
    if (StepWithErrorProcessing(
            [&]() -> uint32_t {
              svc::ServiceStatus status;
              return svc::ControlService(service.handle, svc::kControlStop, &status) ? 0u : ErrorOrFailure();
            },
            message, failed))
      return false;
    if (!failed && wait) pollWhile(svc::kServiceStopPending);
    if (!failed && operation == 2 &&
        StepWithErrorProcessing(
            [&]() -> uint32_t { return svc::DeleteService(service.handle) ? 0u : ErrorOrFailure(); }, message,
            failed))
      return false;
  }
  Log("        < " + message + " >");
  return true;
}

// ---- Install ODBC Driver ----

bool TNativeThread::DoInstallOdbcDriver() {
  NativeHost& host = nativeHost();
  CountsCopyBytes = true;
  FsRedirectionOff redirection;
  PlatformRegistryView view;
  const std::string driver = Item(1);
  const std::string destFolder = IncludeBackslash(Item(2));
  const std::string sourceFolder = IncludeBackslash(host.SourceFolder());
  bool registered = false, allowed = true;
  for (const auto& [relative, setupName] : FileBlock(Item(0))) {
    const std::string source = sourceFolder + relative;
    const std::string dest = destFolder + ExtractFileName(source);
    bool copied = false, kept = false;
    if (!PlaceDirect(source, destFolder, dest, false, copied, kept)) return false;
    if (kept) continue;
    if (!copied) {
      allowed = false;
      continue;
    }
    Log("        < " + dest + " >");
    if (!allowed || registered) continue;
    registered = true;
    // The driver's registration follows its first copied file, which its "Driver" value names.
    std::vector<std::string> names, values;
    SplitNameValueLines(Item(3), names, values);
    if (!AddProgress(driver, 0)) return false;
    const std::string key = "SOFTWARE\\ODBC\\ODBCINST.INI\\" + driver;
    uint32_t usageCount = 1;
    if (RegKeyExists(pm::HKEY_LOCAL_MACHINE, key)) {
      long error = 0;
      uint32_t count = 0;
      usageCount = RegReadDWord(pm::HKEY_LOCAL_MACHINE, key, "UsageCount", error, count) ? count + 1 : 2;
    }
    if (!WriteRegistryString(pm::HKEY_LOCAL_MACHINE, key, "", "", true)) return false;
    long error = 0;
    RegDeleteValueWow(pm::HKEY_LOCAL_MACHINE, key, "", error);
    if (!WriteRegistryInteger(pm::HKEY_LOCAL_MACHINE, key, "UsageCount", static_cast<int32_t>(usageCount), true))
      return false;
    for (size_t i = 0; i < names.size(); ++i)
      if (!WriteRegistryString(pm::HKEY_LOCAL_MACHINE, key, names[i], values[i], true)) return false;
    if (!WriteRegistryString(pm::HKEY_LOCAL_MACHINE, key, "Driver", dest, true)) return false;
    const std::string setupFile = setupName.empty() ? std::string() : destFolder + setupName;
    if (!setupName.empty() && !WriteRegistryString(pm::HKEY_LOCAL_MACHINE, key, "Setup", setupFile, true))
      return false;
    if (!WriteRegistryString(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers", driver,
                             "Installed", true))
      return false;
    Log("        < " + driver + " >");
    LogNativeUndoAction("Install ODBC Driver", pt::ToCommaText({driver, dest, setupFile}));
  }
  return true;
}

// ---- Create ODBC DSN ----

bool TNativeThread::DoCreateOdbcDsn() {
  PlatformRegistryView view;
  FsRedirectionOff redirection;
  const std::string name = Item(0), driver = Item(1);
  const bool system = ItemBool(2);
  if (!AddProgress(name, 5120)) return false;
  std::string attributes = "DSN=" + name + std::string(1, '\0');
  std::string lines = Item(3);
  for (size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.replace(at, 2, std::string(1, '\0'));
  if (!lines.empty()) attributes += lines + std::string(1, '\0');
  attributes += std::string(1, '\0');
  namespace db = platform::db;
  // A data source of that name there already (a reinstallation's own) is changed, not created: a rollback must
  // not remove it.
  const bool existed = RegKeyExists(system ? pm::HKEY_LOCAL_MACHINE : pm::HKEY_CURRENT_USER,
                                    "SOFTWARE\\ODBC\\ODBC.INI\\" + name);
  if (db::SQLConfigDataSource(0, system ? db::kOdbcAddSysDsn : db::kOdbcAddDsn, driver, attributes)) {
    if (!existed) LogNativeUndoAction("Create ODBC DSN", pt::ToCommaText({name, driver, Item(2)}));
    Log("        < " + name + " >");
  }
  return true;
}

}  // namespace actions
