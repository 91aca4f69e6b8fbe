// The native engine's actions of registry, files and folders, and the file placement procedure they share.
#include <charconv>

#include "actions/native/native_engine.h"
#include "actions/native/native_host.h"
#include "actions/native/native_paths.h"
#include "actions/native/native_scope.h"
#include "actions/native/native_support.h"
#include "actions/native/native_texts.h"
#include "actions/native/registry_view.h"
#include "actions/native/undo_log.h"
#include "platform/machine/file_system.h"
#include "platform/machine/process.h"
#include "platform/machine/sqlite_store.h"
#include "platform/machine/profile.h"
#include "platform/machine/system_error_text.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_case.h"
#include "platform/text/comma_text.h"

namespace actions {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

bool ParseInt32(std::string_view text, int32_t& value) {
  std::string t = pt::AnsiUpperCase(text);
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  bool negative = false;
  size_t at = 0;
  if (at < t.size() && (t[at] == '-' || t[at] == '+')) negative = t[at++] == '-';
  int base = 10;
  if (at < t.size() && t[at] == '$') base = 16, ++at;
  else if (t.compare(at, 2, "0X") == 0) base = 16, at += 2;
  if (at >= t.size()) return false;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data() + at, t.data() + t.size(), v, base);
  if (ec != std::errc() || ptr != t.data() + t.size()) return false;
  if (negative) v = -v;
  if (base == 16 && v > INT32_MAX && v <= static_cast<int64_t>(UINT32_MAX)) v = static_cast<int32_t>(static_cast<uint32_t>(v));
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool HasWildcard(std::string_view text) { return text.find_first_of("?*") != std::string_view::npos; }


}  // namespace

bool TNativeThread::StepWithErrorProcessing(const std::function<uint32_t()>& step, const std::string& description,
                                            bool& failed) {
  return StepWithErrorProcessing(
      step, [&](uint32_t code) { return pm::SysErrorMessage(code) + "\r\n\r\n" + description; }, description, failed);
}

bool TNativeThread::StepWithErrorProcessing(const std::function<uint32_t()>& step,
                                            const std::function<std::string(uint32_t)>& messageOf,
                                            const std::string& description, bool& failed) {
  for (int attempt = 1;; ++attempt) {
    const uint32_t code = step();
    if (code == 0) {
      failed = false;
      return false;
    }
    failed = true;
    bool retry = false;
    pm::flushRecordBatch();  // the error processor may wait for the user
    if (ProcessError(messageOf(code), retry, code)) return true;
    if (!retry) return false;
    if (terminated_) return true;
    if (attempt >= kMaxNativeRetries) {
      Log("        < gave up after " + std::to_string(attempt) + " attempts: " + description + " >");
      nativeRunState().unsettledFailure = true;
      nativeHost().SetVariable("VOSK_IsCancelled", "TRUE", texts::kReasonErrorProcessor);
      return true;
    }
  }
}

bool TNativeThread::CreateFolderInternal(std::string_view folder) { return RunInternal("Create Folder", {std::string(folder)}); }

// ---- Write Registry ----

bool TNativeThread::DoWriteRegistry() {
  PlatformRegistryView view;
  const bool permanent = ItemBool(0);
  const std::string rootItem = Item(1), key = Item(2), name = Item(3), data = Item(4), kind = Item(5);
  int32_t digit = 0;
  if (!ParseInt32(rootItem, digit)) throw std::runtime_error("'" + rootItem + "' is not a valid integer value");
  static const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
  static const RegRoot kRoots[] = {pm::HKEY_CLASSES_ROOT, pm::HKEY_CURRENT_USER, pm::HKEY_LOCAL_MACHINE, pm::HKEY_USERS};
  const bool knownRoot = digit >= 0 && digit <= 3;
  const std::string rootName = knownRoot ? kRootNames[digit] : rootItem;
  const RegRoot root = knownRoot ? kRoots[digit] : 0;
  const std::string shownData = IsPasswordName(name) ? std::string("********") : data;
  const std::string description = IncludeBackslash(rootName) + IncludeBackslash(key) + IncludeBackslash(name) + shownData;
  if (!AddProgress(description, 512)) return false;

  static const char* kKinds[] = {"STRING", "INTEGER", "EXPANDSTRING", "APPEND", "PREPEND", "BINARY"};
  bool knownKind = false;
  for (const char* k : kKinds) knownKind = knownKind || kind == k;

  const size_t undoMark = PendingNativeUndoCount();
  if (!permanent && knownRoot && knownKind) LogRegistryWriteUndo(root, key, name);
  bool failed = true;
  bool aborted = false;
  if (!knownKind) {
    failed = true;  // nothing written, no prompt
  } else {
    auto write = [&]() -> uint32_t {
      if (!knownRoot) return static_cast<uint32_t>(pm::kErrorInvalidParameter);
      long error = 0;
      bool ok = false;
      if (kind == "STRING") {
        ok = RegWriteString(root, key, name, error, data);
      } else if (kind == "INTEGER") {
        int32_t value = 0;
        if (!ParseInt32(data, value)) return 1700;
        ok = RegWriteDWord(root, key, name, error, static_cast<uint32_t>(value));
      } else if (kind == "EXPANDSTRING") {
        ok = RegWriteExpandString(root, key, name, error, data);
      } else if (kind == "APPEND" || kind == "PREPEND") {
        std::string old;
        platform::machine::RegType type;
        if (RegValueExists(root, key, name) && RegGetValueType(root, key, name, type) && type == platform::machine::RegType(7)) {
          if (!RegReadMultiStringValue(root, key, name, error, old)) return error ? static_cast<uint32_t>(error) : 13u;
          if (!old.empty() && old.back() == '\0') old.pop_back();
          if (kind == "APPEND") old.push_back('\0');
          else old.insert(old.begin(), '\0');
        }
        ok = RegWriteMultiString(root, key, name, error, kind == "APPEND" ? old + data : data + old);
      } else {
        std::vector<uint8_t> bytes;
        HexToBytes(data, bytes);
        ok = RegWriteBinary(root, key, name, error, bytes);
      }
      return ok ? 0u : (error ? static_cast<uint32_t>(error) : 1016u);
    };
    aborted = StepWithErrorProcessing(write, description, failed);
  }
  // The log names the value, then its data after " = " (a value's name and data would otherwise read as one).
  return EndStep(aborted, failed, undoMark,
                 ExcludeBackslash(IncludeBackslash(rootName) + IncludeBackslash(key) + name) + " = " + shownData);
}

void TNativeThread::LogRegistryWriteUndo(uintptr_t root, const std::string& key, const std::string& name) {
  // What the write replaces comes back on a rollback (not for secrets, which stay out of the logs).
  platform::machine::RegType oldType;
  if (!IsPasswordName(name) && RegGetValueType(root, key, name, oldType)) {
    long error = 0;
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
    if (RegReadValue(root, key, name, error, size, bytes, oldType)) {
      static const char* kHex = "0123456789ABCDEF";
      std::string hex;
      for (uint8_t b : bytes) hex += {kHex[b >> 4], kHex[b & 15]};
      LogNativeUndoAction("Replace Registry",
                          pt::ToCommaText({std::to_string(static_cast<int32_t>(root)), key, name,
                                           std::to_string(static_cast<uint32_t>(oldType)), hex}));
    }
  }
  LogNativeUndoAction("Write Registry", pt::ToCommaText({std::to_string(static_cast<int32_t>(root)), key, name}));
}

// ---- File placement ----

void TNativeThread::KeepReplacedFile(const std::string& dest) {
  try {
    const std::string folder = GetNativeMoveFolder();
    std::string backup;
    for (int n = 0;; ++n) {
      backup = folder + "restore." + std::to_string(n);
      if (pm::GetFileAttributes(backup) == pm::kInvalidFileAttributes) break;
    }
    if (pm::CopyFile(dest, backup, true)) LogNativeUndoAction("Replace File", pt::ToCommaText({backup, dest}));
  } catch (const std::exception&) {
    // Without a copy the rollback cannot bring the old file back; the installation goes on.
  }
}

bool TNativeThread::PlaceFileBegin(const std::string& source, const std::string& destFolder, const std::string& dest,
                                   std::string& copyTarget, bool& proceed, bool keepReplaced) {
  proceed = false;
  copyTarget = dest;
  missingTarget_.reset();
  // One look at the target tells whether it is there and whether its folder is: a target that is not there needs
  // no overwrite decision, no kept copy and no deletion.
  const auto ns = pm::currentFileNamespace();
  std::optional<pm::ResolvedPath> target;
  if (auto made = madeFolders_.find(pt::AnsiUpperCase(IncludeBackslash(destFolder))); made != madeFolders_.end()) {
    const std::string name = ExtractFileName(dest);
    if (!made->second.names.count(pt::AnsiUpperCase(name))) target = ns->missingEntryOf(made->second.folder, name);
  }
  if (!target) target = ns->resolve(dest);
  const bool targetThere = target && target->exists && !target->isDirectory;
  bool folderThere = target && (target->parentExists || targetThere);
  if (targetThere) {
    bool overwrite = true;
    pm::flushRecordBatch();  // the overwrite rule may ask the user
    if (ProcessOverwrite(source, dest, overwrite)) return false;
    if (!overwrite) return true;
    if (keepReplaced && FileExists(dest)) KeepReplacedFile(dest);
    bool movedAside = false;
    if (DeleteOrMoveAside(dest, true, movedAside)) {
      copyTarget = NewMoveAsideFile();
      ScheduleMoveOnReboot(copyTarget, dest);
      pm::DeleteFile(copyTarget);
      nativeRunState().rebootNeeded = true;
    }
  }
  if (!target) folderThere = DirectoryExists(destFolder);
  if (!folderThere) {
    if (!CreateFolderInternal(destFolder)) return false;
    NoteMadeFolder(destFolder);
  }
  if (target && !target->exists && folderThere) missingTarget_.emplace(dest, std::move(*target));
  proceed = true;
  return true;
}

void TNativeThread::NoteMadeFolder(const std::string& folder) {
  if (!keepMadeFolders_) return;
  const std::string key = pt::AnsiUpperCase(IncludeBackslash(folder));
  // The new folder is an entry of the made folders above it.
  for (auto& [above, made] : madeFolders_)
    if (key.size() > above.size() && key.compare(0, above.size(), above) == 0)
      made.names.insert(key.substr(above.size(), key.find('\\', above.size()) - above.size()));
  auto resolved = pm::currentFileNamespace()->resolve(folder);
  if (!resolved || !resolved->exists || !resolved->isDirectory) return;
  MadeFolder made{*resolved, {}};
  for (const std::string& name : pm::FileNamespace::entryNamesOf(resolved->host)) made.names.insert(pt::AnsiUpperCase(name));
  madeFolders_[key] = std::move(made);
}

void TNativeThread::NoteNewEntry(const std::string& path) {
  if (auto made = madeFolders_.find(pt::AnsiUpperCase(IncludeBackslash(ExtractFilePath(path))));
      made != madeFolders_.end())
    made->second.names.insert(pt::AnsiUpperCase(ExtractFileName(path)));
}

bool TNativeThread::CopyWithErrorProcessing(const std::string& source, const std::string& copyTarget, bool move,
                                            bool& copied) {
  copied = false;
  // What a failure names, settled at the first failure: a copy whose source is missing names it (the target
  // alone would send the reader to the wrong file).
  std::string description;
  auto progress = [this](uint64_t, uint64_t transferred, uint32_t) { return NativeCopyProgress(transferred); };
  bool cancelled = false;
  // The placement's look at a missing target serves the first attempt only; a retry looks again.
  auto looked = std::move(missingTarget_);
  missingTarget_.reset();
  if (looked && (move || looked->first != copyTarget)) looked.reset();
  auto step = [&]() -> uint32_t {
    SaveProgress();
    copyLast_ = 0;
    copyIncrement_ = 0;
    if (!AddProgress(copyTarget, 0)) return cancelled = true, 0u;
    const auto target = std::move(looked);
    looked.reset();
    bool ok = move     ? pm::MoveFileWithProgress(source, copyTarget, progress, pm::kMoveFileCopyAllowed)
              : target ? pm::CopyFileEx(source, target->second, progress, nullptr, 2 /* COPY_FILE_RESTARTABLE */)
                       : pm::CopyFileEx(source, copyTarget, progress, nullptr, 2 /* COPY_FILE_RESTARTABLE */);
    uint32_t error = pm::GetLastError();
    if (!ok) {
      RestoreProgress();
      if (terminated_) return cancelled = true, 0u;  // cancelled inside the copy: no partial target is left
      const int64_t size = (move && !DelayedPass) ? 0 : GetFileSize64(source);
      if (!AddProgress(copyTarget, size)) return cancelled = true, 0u;
      ok = move ? pm::MoveFileEx(source, copyTarget, pm::kMoveFileCopyAllowed) : pm::CopyFile(source, copyTarget, false);
      if (!ok) error = pm::GetLastError();
    }
    if (!ok && FileExists(copyTarget)) ok = true;
    if (!ok && description.empty())
      description = move || !FileExists(source) ? source + "\r->\r" + copyTarget : copyTarget;
    return ok ? 0u : (error ? error : 1u);
  };
  bool failed = false;
  const bool aborted = StepWithErrorProcessing(step, description, failed);
  NoteNewEntry(copyTarget);  // counted as there whatever the outcome: a second look then asks the disk
  copied = !failed && !cancelled;
  return aborted || cancelled;
}

// ---- Install Files ----


bool TNativeThread::DoInstallFiles() {
  NativeHost& host = nativeHost();
  CountsCopyBytes = true;
  FsRedirectionOff redirection;
  const std::string header = Item(0), targetFolder = Item(1);
  const bool vital = ItemBool(5), selfRegister = ItemBool(6), shared = ItemBool(7), permanent = ItemBool(8),
             onlyWhenAbsent = ItemBool(9);
  const uint32_t attributes = 128 + (ItemBool(2) ? 1 : 0) + (ItemBool(3) ? 2 : 0) + (ItemBool(4) ? 4 : 0);
  const std::vector<std::string> table = host.FileTable();
  struct MadeFoldersScope {
    TNativeThread& thread;
    explicit MadeFoldersScope(TNativeThread& t) : thread(t) { thread.keepMadeFolders_ = true; }
    ~MadeFoldersScope() {
      thread.keepMadeFolders_ = false;
      thread.madeFolders_.clear();
    }
  } madeFolders(*this);
  size_t at = std::string::npos;
  for (size_t i = 0; i + 1 < table.size(); i += 2)
    if (table[i] == header && table[i + 1] == "NEWHEADER") {
      at = i + 2;
      break;
    }
  const std::string sourceFolder = IncludeBackslash(host.SourceFolder());
  // The records the machine keeps of each new file (its access list, its attributes) are committed together.
  // Each file is logged for undo before it is copied, so a run killed before a commit is rolled back with the
  // files whose records it lost; a commit that cannot be made fails the copy during which it was noticed, and
  // the action when the last one is lost.
  pm::RecordBatch records;
  for (size_t i = at; at != std::string::npos && i + 1 < table.size() && table[i + 1] != "NEWHEADER"; i += 2) {
    const std::string destFolder = IncludeBackslash(IncludeBackslash(targetFolder) + table[i + 1]);
    const std::string source = sourceFolder + table[i];
    const std::string dest = destFolder + ExtractFileName(source);
    if (!AddProgress(dest, 0)) return false;
    if (onlyWhenAbsent && FileExists(dest)) continue;
    const bool existedBefore = shared && FileExists(dest);
    std::string copyTarget;
    bool proceed = false;
    if (!PlaceFileBegin(source, destFolder, dest, copyTarget, proceed, !permanent)) return false;
    if (!proceed) {
      if (vital) return false;
      continue;
    }
    // Every change is undone by an entry logged before it, so that a run killed at any point is rolled back
    // exactly. A shared file's entries until its count is raised are those of a file of its own (the file, when
    // it is new, and its registration) and of the count's write; once the count is written they give way to the
    // one entry that lowers it.
    const size_t undoMark = PendingNativeUndoCount();
    const bool newShared = shared && !existedBefore;
    if (!permanent && (!shared || newShared)) LogNativeUndoAction("Create File", dest);
    bool copied = false;
    if (CopyWithErrorProcessing(source, copyTarget, false, copied)) {
      DropUndoSince(undoMark);
      return false;
    }
    if (!copied) {
      DropUndoSince(undoMark);
      if (vital) return false;
    } else {
      if (selfRegister) {
        madeFolders_.clear();  // a registering program may write anywhere
        pm::flushRecordBatch();  // and the stores too: it would wait for what the batch holds
        if (!AddProgress("regsvr32 " + dest, 0)) return false;
        redirection.revert();
        const std::string program = SystemFolder() + "\\regsvr32.exe";
        const std::string savedMode = host.PlatformMode();
        const bool inUse = copyTarget != dest;
        const bool exe = EndsWithExe(dest);
        if (!permanent && (!shared || newShared)) LogNativeUndoAction("Register File", dest);
        if (!inUse && !exe) {
          RunRegsvr32(dest, destFolder, dest, false);
        } else if (!inUse) {
          auto server = pm::Process::start(dest, {"/regserver"}, {});
          if (!server) throw std::runtime_error(pm::SysErrorMessage(pm::GetLastError()) + " (" + dest + " /regserver)");
        } else {
          host.SetPlatformMode(Is64BitImage(copyTarget) ? "x64" : "Win32");
          FsRedirectionOff toolBitness;
          ScheduleSelfRegistration(exe ? std::string() : program, dest);
        }
        host.SetPlatformMode(savedMode);
        redirection.disable();  // the remaining files of the header are placed with redirection off again
        Log("          < regsvr32 " + dest + " >");
      }
      if (shared) {
        PlatformRegistryView view;
        long error = 0;
        uint32_t count = 0;
        if (RegReadDWord(pm::HKEY_LOCAL_MACHINE, texts::kSharedDllsKey, dest, error, count))
          ++count;
        else
          count = existedBefore ? 2 : 1;
        bool failed = false;
        const std::string where = std::string("HKEY_LOCAL_MACHINE\\") + texts::kSharedDllsKey + "\\" + dest;
        if (!permanent) LogRegistryWriteUndo(pm::HKEY_LOCAL_MACHINE, texts::kSharedDllsKey, dest);
        auto write = [&]() -> uint32_t {
          long e = 0;
          return RegWriteDWord(pm::HKEY_LOCAL_MACHINE, texts::kSharedDllsKey, dest, e, count)
                     ? 0u
                     : (e ? static_cast<uint32_t>(e) : 1016u);
        };
        if (StepWithErrorProcessing(write, where, failed)) return false;
        if (!permanent) {
          DropUndoSince(undoMark);
          LogNativeUndoAction(selfRegister ? "Share Self Registering File" : "Share File", dest);
        }
        Log("          < share " + dest + " >");
        if (!AddProgress(where, 0)) return false;
      }
      if (attributes != 128) {
        bool failed = false;
        auto set = [&]() -> uint32_t { return pm::SetFileAttributes(copyTarget, attributes) ? 0u : pm::GetLastError(); };
        if (StepWithErrorProcessing(set, copyTarget, failed)) return false;
        if (!failed) Log("          < attributes " + dest + " >");
      }
    }
    Log("        < " + dest + " >");
  }
  return records.close();
}

// ---- Create Folder ----

bool TNativeThread::DoCreateFolder() {
  FsRedirectionOff redirection;
  const std::string folder = Item(0);
  if (!AddProgress(folder, 1024)) return false;
  if (folder.empty()) throw std::runtime_error("Unable to create the folder: the folder path is empty");
  const size_t undoMark = PendingNativeUndoCount();
  LogNativeUndoAction("Create Folder", folder);
  bool failed = false;
  auto create = [&]() -> uint32_t {
    const uint32_t rc = pm::SHCreateDirectoryEx(folder);
    if (rc == 0 || rc == pm::kErrorAlreadyExists || DirectoryExists(folder)) return 0;
    return rc;
  };
  const bool aborted = StepWithErrorProcessing(create, folder, failed);
  return EndStep(aborted, failed, undoMark, folder);
}

// ---- Delete Files ----

bool TNativeThread::DoDeleteFiles() {
  FsRedirectionOff redirection;
  const std::string folder = Item(0);
  const std::string path = IncludeBackslash(folder) + Item(1);
  if (!AddProgress(path, 102400)) return false;
  // An empty folder item would mean the current folder, a root the whole drive: refused.
  auto parsed = pm::currentFileNamespace()->parse(folder);
  if (folder.empty() || !parsed || parsed->components.empty()) {
    Log("        <NATIVE ERROR>");
    Log("          < Delete Files refuses to delete in \"" + folder + "\": not a folder below a drive or share >");
    Log("        </NATIVE ERROR>");
    return true;
  }
  const std::vector<std::string> files = FindAllFiles(path, false, false);
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    pm::SetFileAttributes(*it, pm::kFileAttributeNormal);
    pm::DeleteFile(*it);
  }
  Log("        < " + path + " >");
  return true;
}

// ---- Copy/Move Local Files ----

bool TNativeThread::DoCopyMoveLocalFiles() {
  FsRedirectionOff redirection;
  const std::string srcDir = IncludeBackslash(Item(0)), mask = Item(1), dstDir = IncludeBackslash(Item(2));
  const bool copy = ItemBool(3), recurse = ItemBool(4);
  std::string newName = Item(5);
  if (HasWildcard(mask) || HasWildcard(newName)) newName.clear();
  if (!DelayedPass && !AddProgress(srcDir + mask + " -> " + dstDir, 1048576)) return false;
  for (const std::string& file : FindAllFiles(srcDir + mask, recurse, false)) {
    const std::string folder = IncludeBackslash(ExtractFilePath(file));
    const std::string folderOut = IncludeBackslash(dstDir + folder.substr(std::min(srcDir.size(), folder.size())));
    if (!DirectoryExists(folderOut) && !CreateFolderInternal(folderOut)) return false;
    const std::string dest = folderOut + (newName.empty() ? ExtractFileName(file) : newName);
    std::string copyTarget;
    bool proceed = false;
    if (!PlaceFileBegin(file, folderOut, dest, copyTarget, proceed, true)) return false;
    if (!proceed) continue;
    const size_t undoMark = PendingNativeUndoCount();
    LogNativeUndoAction("Create File", dest);
    bool copied = false;
    if (CopyWithErrorProcessing(file, copyTarget, !copy, copied)) {
      DropUndoSince(undoMark);
      return false;
    }
    if (!copied) {
      DropUndoSince(undoMark);
      continue;
    }
    // A moved file goes back where it came from on a rollback (before its new copy is deleted).
    if (!copy) LogNativeUndoAction("Replace File", pt::ToCommaText({copyTarget, file}));
    Log("        < " + file + " -> " + copyTarget + " >");
  }
  Log("        < " + srcDir + mask + " -> " + dstDir + " >");
  return true;
}

}  // namespace actions
