#include "actions/native/native_uninstall.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <set>

#include "actions/native/assembly_cache_info.h"
#include "actions/native/native_engine.h"
#include "actions/native/native_host.h"
#include "actions/native/native_paths.h"
#include "actions/native/native_scope.h"
#include "actions/native/native_support.h"
#include "actions/native/native_texts.h"
#include "platform/machine/file_system.h"
#include "platform/machine/ini_file.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/process.h"
#include "platform/machine/services.h"
#include "platform/db/odbc_installer.h"
#include "platform/machine/system_error_text.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"
#include "platform/text/string_utils.h"

namespace actions {

namespace pm = platform::machine;
namespace pt = platform::text;

bool IsRegistryKeyEmpty(RegRoot root, std::string_view key) {
  std::string names;
  if (RegEnumSubKeyNames(root, key, names) && !names.empty()) return false;
  if (RegEnumValueNames(root, key, names) && !names.empty()) return false;
  return !RegHasDefaultValue(root, key);
}

bool IsFolderEmpty(std::string_view folder) {
  if (!DirectoryExists(folder)) return false;
  pm::FindData data;
  pm::FindHandle handle = pm::FindFirstFile(IncludeBackslash(folder) + "*", &data);
  if (handle == pm::kInvalidHandleValue) return true;
  bool empty = true;
  do {
    if (data.fileName != "." && data.fileName != "..") empty = false;
  } while (empty && pm::FindNextFile(handle, &data));
  pm::FindClose(handle);
  return empty;
}

bool IsFolderEmptiedAtRestart(std::string_view folder) {
  if (!DirectoryExists(folder)) return false;
  std::set<std::string> leaving;
  for (const auto& op : pm::pendingFileRenames())
    if (op.target.empty()) leaving.insert(pt::AnsiUpperCase(op.source));
  if (leaving.empty()) return false;
  pm::FindData data;
  pm::FindHandle handle = pm::FindFirstFile(IncludeBackslash(folder) + "*", &data);
  if (handle == pm::kInvalidHandleValue) return false;
  bool emptied = true;
  do {
    if (data.fileName != "." && data.fileName != "..")
      emptied = leaving.count(pt::AnsiUpperCase(IncludeBackslash(folder) + data.fileName)) > 0;
  } while (emptied && pm::FindNextFile(handle, &data));
  pm::FindClose(handle);
  return emptied;
}

bool RemoveFromCommaList(std::string_view current, std::string_view value, std::string& result, bool& removeKey) {
  result.clear();
  removeKey = false;
  if (value.empty() || current.empty()) return false;
  // The items and where each begins and ends; only a whole item equal to the value is removed, so a longer item
  // that merely contains it ("AB" for "B") stays as it is.
  struct Item {
    size_t begin, end;  // the item's text, blanks around it excluded
  };
  std::vector<Item> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = current.find(',', start);
    const size_t stop = comma == std::string_view::npos ? current.size() : comma;
    size_t b = start, e = stop;
    while (b < e && static_cast<unsigned char>(current[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(current[e - 1]) <= ' ') --e;
    items.push_back({b, e});
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (!pt::AnsiSameText(current.substr(items[i].begin, items[i].end - items[i].begin), value)) continue;
    if (items.size() == 1) {
      removeKey = true;
      return true;
    }
    if (i + 1 < items.size())  // the item and the separator after it: "B, " of "A, B, C"
      result = std::string(current.substr(0, items[i].begin)) + std::string(current.substr(items[i + 1].begin));
    else  // the last item and the separator before it: ", C" of "A, B, C"
      result = std::string(current.substr(0, items[i - 1].end)) + std::string(current.substr(items[i].end));
    return true;
  }
  return false;
}

namespace {

const char* RootName(RegRoot root) {
  switch (root) {
    case pm::HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case pm::HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case pm::HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case pm::HKEY_USERS: return "HKEY_USERS";
    default: return "";
  }
}

RegRoot ParseRoot(const std::string& text) {
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return static_cast<RegRoot>(static_cast<uint32_t>(static_cast<int32_t>(value)));
}

// Where the item list holds exactly one item, that item is the data of a multi-field kind: unwrapped until it
// is not a single item any more.
std::vector<std::string> Unwrap(std::vector<std::string> items) {
  for (int depth = 0; items.size() == 1 && depth < 8; ++depth) {
    auto inner = pt::FromCommaText(items[0]);
    if (inner.size() <= 1) break;
    items = std::move(inner);
  }
  return items;
}

uint32_t LastError(long error, uint32_t fallback) { return error ? static_cast<uint32_t>(error) : fallback; }

// One run of the replay: the retry rule, the progress rule and the undo action of each kind.
class Replay {
 public:
  Replay(TNativeThread& thread, bool isUninstall) : thread_(thread), host_(nativeHost()), uninstall_(isUninstall) {}

  bool stopped() const { return abort_ || cancelled_; }

  // Folders a "Delete Folder" entry had to leave because they were not empty yet, each with its parents (deepest
  // first): runs of the product that overlapped can log a parent before the folders of the other run inside it,
  // so the replay reaches the parent first. They go at the end of the replay once what they held is gone.
  void RemoveLeftFolders() {
    bool opened = false;
    for (const auto& folders : leftFolders_) {
      for (const std::string& folder : folders) {
        if (!DirectoryExists(folder)) continue;
        if (!IsFolderEmpty(folder) || !pm::RemoveDirectory(folder)) break;
        if (!opened) Log("        <" + std::string(kUndoDeleteFolder) + ">");
        opened = true;
        Log("          < " + folder + " >");
      }
    }
    if (opened) Log("        </" + std::string(kUndoDeleteFolder) + ">");
  }


  void Run(const NativeUndoEntry& entry) {
    std::vector<std::string> items = pt::FromCommaText(entry.data);
    Log("        < " + pt::ToCommaText(items) + " >");
    const std::string& name = entry.action;
    weight_ = entry.weight;
    if (name == kUndoDeleteRegistry || name == "Remove INI Entry" || name == "Delete Environment" ||
        name == "Remove ODBC DSN" || name == "Delete ODBC Driver" || name == kUndoRestoreRegistry ||
        name == kUndoRestoreFile || name == kUndoRestoreEnvironment || name == kUndoRestoreIniEntry)
      items = Unwrap(std::move(items));
    items.resize(std::max<size_t>(items.size(), 8));
    if (name == kUndoDeleteRegistry) DeleteRegistry(items);
    else if (name == kUndoDeleteFile) DeleteFileEntry(items[0]);
    else if (name == kUndoUnshareFile || name == kUndoUnshareSelfRegisteringFile)
      Unshare(items[0], name == kUndoUnshareSelfRegisteringFile);
    else if (name == kUndoUnregisterFile) UnregisterEntry(items[0]);
    else if (name == "Delete Environment") DeleteEnvironment(items);
    else if (name == "Remove INI Entry") RemoveIniEntry(items);
    else if (name == kUndoDeleteFolder) DeleteFolders(items);
    else if (name == kUndoRestoreEnvironment) RestoreEnvironment(items);
    else if (name == kUndoRestoreIniEntry) RestoreIniEntry(items);
    else if (name == kUndoRestoreRegistry && !uninstall_) RestoreRegistry(items);
    else if (name == kUndoRestoreFile && !uninstall_) RestoreFile(items[0], items[1]);
    else if (name == "Remove Assembly") RemoveAssembly(items[0]);
    else if (name == "Delete Service") DeleteService(items[0]);
    else if (name == "Delete ODBC Driver") DeleteOdbcDriver(items);
    else if (name == "Remove ODBC DSN") RemoveOdbcDsn(items);
  }

 private:
  void Log(const std::string& line) { host_.WriteLog(line); }

  // The progress rule: false (stop) once a cancel reached an uninstall.
  bool Progress(const std::string& text) {
    if (!thread_.AddProgress(text, weight_) && uninstall_) cancelled_ = true;
    return !cancelled_;
  }

  // The retry rule: true when the operation succeeded; false when it was given up (or aborted, which stops).
  bool Retry(const std::function<uint32_t()>& op, const std::string& object) {
    for (int attempt = 1;; ++attempt) {
      const uint32_t code = op();
      if (code == 0) return true;
      bool retry = false;
      if (thread_.ProcessError(pm::SysErrorMessage(code) + "\r\r" + object, retry, code)) {
        abort_ = true;
        return false;
      }
      if (!retry) return GiveUp();
      if (attempt >= kMaxNativeRetries) {
        Log("          < gave up after " + std::to_string(attempt) + " attempts: " + object + " >");
        return GiveUp();
      }
    }
  }

  // A step left undone: the removal that ran it is not complete.
  bool GiveUp() {
    ++nativeRunState().stepsGivenUp;
    return false;
  }

  // The file delete procedure: normal attributes and delete; a file still in use goes at the next restart, one
  // that could be renamed away counts as deleted. A missing file counts as deleted.
  bool DeleteFileProcedure(const std::string& file) {
    return Retry(
        [&]() -> uint32_t {
          // Made normal first only when its attributes refuse the deletion (a read-only file), which spares the
          // attribute store a write per file.
          if (pm::DeleteFile(file)) return 0;
          if (pm::GetLastError() == 5 && FileExists(file) && pm::SetFileAttributes(file, pm::kFileAttributeNormal) &&
              pm::DeleteFile(file))
            return 0;
          const uint32_t error = pm::GetLastError();
          if (!FileExists(file)) return 0;
          bool movedAside = false;
          if (DeleteOrMoveAside(file, true, movedAside)) {
            ScheduleMoveOnReboot(file, "");
            nativeRunState().rebootNeeded = true;
            return 0;
          }
          if (movedAside || !FileExists(file)) return 0;
          return error ? error : 5u;
        },
        file);
  }

  void DeleteRegistry(const std::vector<std::string>& items) {
    const RegRoot root = ParseRoot(items[0]);
    const std::string rootName = RootName(root), key = items[1], value = items[2];
    const std::string where = rootName + "\\" + key + "\\" + value;
    const bool deleted = Retry(
        [&]() -> uint32_t {
          long error = 0;
          if (RegDeleteValueWow(root, key, value, error) || !RegValueExists(root, key, value)) return 0;
          return LastError(error, 5);
        },
        where);
    if (abort_) return;
    if (deleted) Log("          < " + where + " >");
    for (size_t i = 3; i < items.size() && !items[i].empty(); ++i) {
      if (!IsRegistryKeyEmpty(root, items[i])) break;
      const bool gone = Retry(
          [&]() -> uint32_t {
            long error = 0;
            if (RegDeleteKeyWow(root, items[i], error) || !RegKeyExists(root, items[i])) return 0;
            return LastError(error, 5);
          },
          rootName + "\\" + items[i]);
      if (abort_) return;
      if (gone) Log("          < " + rootName + "\\" + items[i] + " >");
    }
    Progress(where);
  }

  void RestoreRegistry(const std::vector<std::string>& items) {
    const RegRoot root = ParseRoot(items[0]);
    const std::string where = std::string(RootName(root)) + "\\" + items[1] + "\\" + items[2];
    uint32_t type = 0;
    std::from_chars(items[3].data(), items[3].data() + items[3].size(), type);
    std::vector<uint8_t> bytes;
    HexToBytes(items[4], bytes);
    const bool ok = Retry(
        [&]() -> uint32_t {
          long error = 0;
          return RegWriteValue(root, items[1], items[2], error, static_cast<uint32_t>(bytes.size()), bytes.data(),
                               static_cast<pm::RegType>(type))
                     ? 0u
                     : LastError(error, 1016);
        },
        where);
    if (abort_) return;
    if (ok) Log("          < " + where + " >");
    Progress(where);
  }

  void DeleteFileEntry(const std::string& file) {
    if (unregisterFailed_.count(file)) {
      Log("          < kept for a later removal: " + file + " >");
      Progress(file);
      return;
    }
    const bool ok = DeleteFileProcedure(file);
    if (abort_) return;
    if (ok) Log("          < " + file + " >");
    Progress(file);
  }

  // The file a change replaced comes back: moved from where it was kept (or from where a move took it).
  void RestoreFile(const std::string& from, const std::string& to) {
    if (!FileExists(from)) {
      Progress(to);
      return;
    }
    const bool ok = Retry(
        [&]() -> uint32_t {
          if (pm::MoveFileEx(from, to, pm::kMoveFileReplaceExisting | pm::kMoveFileCopyAllowed)) return 0;
          return pm::GetLastError();
        },
        from + "\r->\r" + to);
    if (abort_) return;
    if (ok) Log("          < " + from + " -> " + to + " >");
    Progress(to);
  }

  void Unshare(const std::string& file, bool selfRegistering) {
    const std::string where = std::string("HKEY_LOCAL_MACHINE\\") + texts::kSharedDllsKey + "\\" + file;
    if (!Progress(where)) return;
    if (!RegValueExists(pm::HKEY_LOCAL_MACHINE, texts::kSharedDllsKey, file)) return;
    long error = 0;
    uint32_t count = 0;
    if (!RegReadDWord(pm::HKEY_LOCAL_MACHINE, texts::kSharedDllsKey, file, error, count)) count = 10000;
    --count;
    auto writeCount = [&]() -> uint32_t {
      long e = 0;
      const bool done = count != 0 ? RegWriteDWord(pm::HKEY_LOCAL_MACHINE, texts::kSharedDllsKey, file, e, count)
                                   : RegDeleteValueWow(pm::HKEY_LOCAL_MACHINE, texts::kSharedDllsKey, file, e);
      return done ? 0u : LastError(e, 5);
    };
    if (count != 0) {
      if (Retry(writeCount, where)) Log("        < " + file + " >");
      return;
    }
    // The last user: the file is unregistered and deleted before its count goes, so that a step left undone
    // keeps the count for the removal run again.
    if (selfRegistering) {
      const int64_t saved = weight_;
      weight_ = 0;
      const bool go = Progress("unregsvr32 " + file);
      weight_ = saved;
      if (!go) return;
      Unregister(file);
      if (unregisterFailed_.count(file)) {
        Log("          < kept for a later removal: " + file + " >");
        return;
      }
    }
    if (!DeleteFileProcedure(file)) return;
    Log("          < " + file + " >");
    if (Retry(writeCount, where)) Log("        < " + file + " >");
  }

  // A library whose unregistration failed stays, with its count or its entries, so that the removal run again
  // can unregister it (once it is deleted nothing can).
  void Unregister(const std::string& file) {
    if (!EndsWithExe(file)) {
      if (!RunRegsvr32(file, ExtractFilePath(file), file, true) && FileExists(file)) {
        unregisterFailed_.insert(file);
        GiveUp();
      }
    } else {
      pm::Process::start(file, {"/unregserver"}, {});  // not waited for, as an .exe server unregisters itself
    }
  }

  void UnregisterEntry(const std::string& file) {
    if (!Progress("unregsvr32 " + file)) return;
    Unregister(file);
    Log("        < " + file + " >");
  }

  // Delete Environment: root, key, variable, added text, type (1 plain), whole.
  void DeleteEnvironment(const std::vector<std::string>& items) {
    const RegRoot root = ParseRoot(items[0]);
    const std::string& key = items[1];
    const std::string& variable = items[2];
    const std::string& added = items[3];
    const bool expandable = items[4] != "1";
    const bool whole = NativeBool(items[5]);
    std::string value;
    if (!whole) {
      long error = 0;
      std::string current;
      const bool read = expandable ? RegReadExpandString(root, key, variable, error, current)
                                   : RegReadString(root, key, variable, error, current);
      const size_t at = read ? current.find(added) : std::string::npos;
      if (current.empty() || added.empty() || at == std::string::npos) return;  // nothing left to remove
      value = current.erase(at, added.size());
    }
    const std::string where = variable + "=" + value;
    const bool ok = Retry(
        [&]() -> uint32_t {
          long error = 0;
          bool done = false;
          if (whole)
            done = RegDeleteValueWow(root, key, variable, error) || !RegValueExists(root, key, variable);
          else
            done = expandable ? RegWriteExpandString(root, key, variable, error, value)
                              : RegWriteString(root, key, variable, error, value);
          return done ? 0u : LastError(error, 5);
        },
        where);
    if (abort_) return;
    if (ok) {
      Log("        < " + where + " >");
      thread_.BroadcastEnvironmentChange();
    }
    Progress(where);
  }

  // Restore Environment: root, key, variable, the value it had, type (1 plain).
  void RestoreEnvironment(const std::vector<std::string>& items) {
    const RegRoot root = ParseRoot(items[0]);
    const std::string where = items[2] + "=" + items[3];
    const bool ok = Retry(
        [&]() -> uint32_t {
          long error = 0;
          const bool done = items[4] == "1" ? RegWriteString(root, items[1], items[2], error, items[3])
                                            : RegWriteExpandString(root, items[1], items[2], error, items[3]);
          return done ? 0u : LastError(error, 5);
        },
        where);
    if (abort_) return;
    if (ok) {
      Log("        < " + where + " >");
      thread_.BroadcastEnvironmentChange();
    }
    Progress(where);
  }

  // Remove INI Entry: file, section, key, added value (empty: the key goes).
  void RemoveIniEntry(const std::vector<std::string>& items) {
    const std::string &file = items[0], &section = items[1], &key = items[2], &added = items[3];
    bool removeKey = added.empty();
    std::string value;
    if (!removeKey) {
      const std::string current = pm::GetPrivateProfileString(section, key, "", file);
      if (!RemoveFromCommaList(current, added, value, removeKey)) return;  // nothing left to remove
    }
    const std::string where = file + ": [" + section + "] " + key + "=" + value;
    const bool ok = Retry(
        [&]() -> uint32_t {
          const bool done = removeKey ? pm::DeletePrivateProfileKey(section, key, file)
                                      : pm::WritePrivateProfileString(section, key, value, file);
          return done || (removeKey && !FileExists(file)) ? 0u : pm::GetLastError();
        },
        where);
    if (abort_) return;
    if (ok) Log("        < " + where + " >");
    Progress(where);
  }

  // Restore INI Entry: file, section, key, the value it had.
  void RestoreIniEntry(const std::vector<std::string>& items) {
    const std::string where = items[0] + ": [" + items[1] + "] " + items[2] + "=" + items[3];
    const bool ok = Retry(
        [&]() -> uint32_t {
          return pm::WritePrivateProfileString(items[1], items[2], items[3], items[0]) ? 0u : pm::GetLastError();
        },
        where);
    if (abort_) return;
    if (ok) Log("        < " + where + " >");
    Progress(where);
  }

  void DeleteFolders(const std::vector<std::string>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string& folder = items[i];
      if (folder.empty()) break;
      // One already gone (an earlier removal that was cut short, another installation's entry for it) leaves
      // its parents to this entry.
      if (!DirectoryExists(folder)) continue;
      if (!IsFolderEmpty(folder)) {
        // Held only by what goes at the restart (a running image moved aside): the folder goes then, after it.
        if (!IsFolderEmptiedAtRestart(folder)) {
          leftFolders_.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(i), items.end());
          break;
        }
        ScheduleMoveOnReboot(folder, "");
        nativeRunState().rebootNeeded = true;
        Log("          < " + folder + " (at the restart) >");
        continue;
      }
      const bool gone = Retry(
          [&]() -> uint32_t {
            if (pm::RemoveDirectory(folder) || !DirectoryExists(folder)) return 0;
            return pm::GetLastError();
          },
          folder);
      if (abort_) return;
      if (gone) Log("          < " + folder + " >");
    }
    Progress(items[0]);
  }

  void RemoveAssembly(const std::string& assembly) {
    TAssemblyCacheInfo cache;
    const std::string product = host_.GetVariable("PRODUCTCODE");
    if (cache.UninstallAssembly(assembly, product, false)) Log("        < GAC: " + assembly + " >");
    // The cache reports no failure of its own; a reference of this product that is still there is one.
    if (cache.HasReference(assembly, product)) GiveUp();
    Progress("GAC: " + assembly);
  }

  void DeleteService(const std::string& name) {
    namespace svc = platform::machine::services;
    svc::SC_HANDLE manager = 0, service = 0;
    auto lastError = [] {
      const uint32_t e = pm::GetLastError();
      return e ? e : 1066u;
    };
    bool ok = Retry(
        [&]() -> uint32_t {
          manager = svc::OpenSCManager("", "", svc::kScManagerAllAccess);
          return manager ? 0u : lastError();
        },
        name);
    ok = ok && Retry(
                   [&]() -> uint32_t {
                     service = svc::OpenService(manager, name, svc::kServiceAllAccess);
                     return service ? 0u : lastError();
                   },
                   name);
    ok = ok && Retry(
                   [&]() -> uint32_t {
                     if (svc::DeleteService(service)) return 0;
                     const uint32_t e = lastError();
                     return e == svc::kErrorServiceMarkedForDelete ? 0u : e;
                   },
                   name);
    if (service) svc::CloseServiceHandle(service);
    if (manager) svc::CloseServiceHandle(manager);
    if (abort_) return;
    if (ok) Log("        < " + name + " >");
    Progress(name);
  }

  // Delete ODBC Driver: driver name, its first file, its setup file (may be empty).
  void DeleteOdbcDriver(const std::vector<std::string>& items) {
    const std::string& driver = items[0];
    if (!Progress(driver)) return;
    const std::string key = "SOFTWARE\\ODBC\\ODBCINST.INI\\" + driver;
    // A driver whose key is gone was removed by someone else: it is not counted down (nor its key made again),
    // and its files are left to whoever removed it.
    if (!RegKeyExists(pm::HKEY_LOCAL_MACHINE, key)) {
      Log("          < " + key + " is gone >");
      return;
    }
    long error = 0;
    uint32_t count = 0;
    if (!RegReadDWord(pm::HKEY_LOCAL_MACHINE, key, "UsageCount", error, count)) count = 1;
    --count;
    if (count != 0) {
      const std::string where = key + "\\UsageCount\\" + std::to_string(count);
      if (Retry(
              [&]() -> uint32_t {
                long e = 0;
                return RegWriteDWord(pm::HKEY_LOCAL_MACHINE, key, "UsageCount", e, count) ? 0u : LastError(e, 5);
              },
              where))
        Log("          < " + where + " >");
      return;
    }
    for (size_t i = 1; i <= 2; ++i) {
      if (items[i].empty()) continue;
      if (DeleteFileProcedure(items[i])) Log("          < " + items[i] + " >");
      if (abort_) return;
    }
    if (!Retry(
            [&]() -> uint32_t {
              long e = 0;
              std::string names;
              // The key's own values go with it; a driver key holds no sub-keys.
              if (RegEnumValueNames(pm::HKEY_LOCAL_MACHINE, key, names))
                for (size_t start = 0; start < names.size();) {
                  size_t end = names.find("\r\n", start);
                  if (end == std::string::npos) end = names.size();
                  RegDeleteValueWow(pm::HKEY_LOCAL_MACHINE, key, names.substr(start, end - start), e);
                  start = end + 2;
                }
              return RegDeleteKeyWow(pm::HKEY_LOCAL_MACHINE, key, e) || !RegKeyExists(pm::HKEY_LOCAL_MACHINE, key)
                         ? 0u
                         : LastError(e, 5);
            },
            "HKEY_LOCAL_MACHINE\\" + key))
      return;
    Log("          < HKEY_LOCAL_MACHINE\\" + key + " >");
    const std::string list = "SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers";
    if (Retry(
            [&]() -> uint32_t {
              long e = 0;
              return RegDeleteValueWow(pm::HKEY_LOCAL_MACHINE, list, driver, e) ||
                             !RegValueExists(pm::HKEY_LOCAL_MACHINE, list, driver)
                         ? 0u
                         : LastError(e, 5);
            },
            "HKEY_LOCAL_MACHINE\\" + list + "\\" + driver))
      Log("          < HKEY_LOCAL_MACHINE\\" + list + "\\" + driver + " >");
  }

  // Remove ODBC DSN: data source name, driver, "TRUE" for a system data source.
  void RemoveOdbcDsn(const std::vector<std::string>& items) {
    if (!Progress(items[0])) return;
    namespace db = platform::db;
    const std::string attributes = "DSN=" + items[0] + std::string(2, '\0');
    const bool system = NativeBool(items[2]);
    if (db::SQLConfigDataSource(0, system ? db::kOdbcRemoveSysDsn : db::kOdbcRemoveDsn, items[1], attributes))
      Log("        < " + items[0] + " >");
    // The removal reports no failure; a data source that is still there is one.
    pm::HKEY handle = 0;
    if (pm::RegOpenKeyEx(system ? pm::HKEY_LOCAL_MACHINE : pm::HKEY_CURRENT_USER,
                         "SOFTWARE\\ODBC\\ODBC.INI\\" + items[0], 0, 0x20019 /* KEY_READ */, &handle) == 0) {
      pm::RegCloseKey(handle);
      GiveUp();
    }
  }

  TNativeThread& thread_;
  NativeHost& host_;
  const bool uninstall_;
  int64_t weight_ = 0;
  bool abort_ = false;
  bool cancelled_ = false;
  std::set<std::string> unregisterFailed_;  // libraries still registered: they stay for a later removal
  std::vector<std::vector<std::string>> leftFolders_;
};

}  // namespace

int ReplayNativeUndo(TNativeThread& thread, const std::vector<NativeUndoEntry>& entries, bool isUninstall) {
  NativeHost& host = nativeHost();
  int64_t total = 0;
  for (const auto& e : entries) total += e.weight;
  const std::string savedProgress = host.GetVariable("NATIVE_PROGRESS");
  const std::string savedMode = host.PlatformMode();
  const int64_t savedTotal = host.PassTotal();
  struct RestoreRun {
    NativeHost& host;
    const std::string& progress;
    const std::string& mode;
    int64_t total;
    ~RestoreRun() {
      host.WriteVariable("NATIVE_PROGRESS", progress);
      host.SetPlatformMode(mode);
      host.SetPassTotal(total);
    }
  } restore{host, savedProgress, savedMode, savedTotal};
  host.WriteVariable("NATIVE_PROGRESS", "0");
  host.SetPassTotal(total);

  Replay replay(thread, isUninstall);
  for (size_t i = entries.size(); i-- > 0;) {
    const NativeUndoEntry& entry = entries[i];
    host.WriteLog("        <" + entry.action + ">");
    if (!entry.platform.empty()) host.SetPlatformMode(entry.platform);
    {
      FsRedirectionOff redirection;
      PlatformRegistryView view;
      replay.Run(entry);
    }
    host.WriteLog("        </" + entry.action + ">");
    if (replay.stopped()) return 0;
  }
  FsRedirectionOff redirection;
  replay.RemoveLeftFolders();
  return 1;
}

int ProcessNativeUninstallLog(TNativeThread& thread, bool isUninstall) {
  NativeHost& host = nativeHost();
  const std::string base = host.NativeLogBase();
  bool logsExisted = true;
  const size_t runStart = NativeLogRunStart(base, &logsExisted);
  const std::string created = AppendNativeLogs(base);
  // The logs go when the replay's own append made their folder; after a completed rollback also when this run
  // made the files (a first installation whose engine cache folder was there already): they name only what the
  // rollback undid.
  bool removeLogs = !created.empty();
  struct RemoveLogs {
    const std::string& base;
    const std::string& folder;
    const bool& remove;
    ~RemoveLogs() {
      if (!remove) return;
      for (const char* suffix : kNativeLogSuffixes) pm::DeleteFile(base + suffix);
      if (!folder.empty()) pm::RemoveDirectory(ExcludeBackslash(folder));
    }
  } removeOnExit{base, created, removeLogs};
  std::vector<NativeUndoEntry> entries = ReadNativeLogs(base);
  // A rollback undoes this run: what an earlier installation logged stays installed.
  if (!isUninstall)
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(std::min(runStart, entries.size())));
  const int result = ReplayNativeUndo(thread, entries, isUninstall);
  if (!isUninstall && !logsExisted && result == 1) removeLogs = true;
  return result;
}

}  // namespace actions
