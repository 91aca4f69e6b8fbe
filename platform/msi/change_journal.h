// The rollback journal of an installation: every change to the machine goes through ChangeJournal, which first
// writes how to undo it into C:\Config.Msi\rollback.rbs (flushed before the change is made) and keeps replaced
// or deleted files as backups in the same folder. commit() drops the journal; rollback() undoes the recorded
// changes, newest first. A run that was killed leaves its journal behind; rollbackAbandonedRun() (called under
// the installer lock by the next run) undoes it.
//
// Journal lines (text, fields separated by TAB; \\, \t and \n escaped with a backslash; binary data in hex):
//   F+ <path>                     a file that did not exist was created
//   F~ <path> <backup>            a file was replaced or deleted; its old copy is <backup>
//   F@ <path> <waiting>           a file in use is replaced at the restart by <waiting>, a file beside it
//   F-@ <path>                    a file in use is deleted at the restart
//   D+ <path>                     a folder was created
//   D- <path>                     an empty folder is about to be removed
//   K+ <root> <view> <key>        a registry key was created
//   K- <root> <view> <key>        a registry key is about to be deleted (re-created on rollback)
//   V  <root> <view> <key> <name> <existed 0|1> <type> <hex data>   a value's state before a change
// Paths are Windows paths of the machine; <root> is the HKEY number, <view> the KEY_WOW64_* flag.
//
// Files in use: a running program's image may be renamed but not deleted, so it is moved into the journal's folder
// like any replaced or deleted file, and when the run ends its deletion (and then the folder's) waits for the
// restart (the machine's pending file rename operations). A file held open without sharing its deletion cannot
// even be renamed: the new file is placed beside it and replaces it at the restart, and a deletion waits for the
// restart. A rollback takes such operations back and treats files in use the same way. restartNeeded() tells the
// run that the restart must finish its work.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/machine/registry.h"

namespace platform::msi {

using platform::machine::HKEY;
using platform::machine::RegType;

// The work a run left for the restart.
struct RestartWork {
  bool needed = false;
  std::vector<std::string> operations;  // one line each, for the log
  std::set<std::string> leaving;        // upper-cased paths that are deleted at the restart
};

class ChangeJournal {
 public:
  // Starts a journal; false when C:\Config.Msi cannot be written.
  bool begin();
  ~ChangeJournal();

  // Registry. Keys are created as needed (each new key journalled); `view` is kKeyWow64_64Key or _32Key.
  long setValue(HKEY root, uint32_t view, std::string_view key, std::string_view name, RegType type,
                std::string_view data);
  long deleteValue(HKEY root, uint32_t view, std::string_view key, std::string_view name);
  long createKey(HKEY root, uint32_t view, std::string_view key);
  // Deletes the key with everything below it.
  long deleteTree(HKEY root, uint32_t view, std::string_view key);
  // Deletes the key when it has no values and no sub-keys, then its parents up to (not including) `stopDepth`
  // path components, as long as they are empty.
  void pruneEmptyKeys(HKEY root, uint32_t view, std::string_view key, size_t stopDepth = 1);

  // Files. Folders are created as needed (each new folder journalled). Returns a Win32 code.
  uint32_t placeFile(std::string_view sourceWindowsPath, std::string_view target, bool move);
  // A new file at `target` that `make` creates and fills: it is given the folder's descriptor and the host name
  // to create there exclusively, and answers 0 or an errno. kErrorFileExists when the folder holds that name
  // already (the caller replaces it through placeFile). Folders are listed once, so making many new files in
  // one folder stays linear.
  uint32_t createFile(std::string_view target, const std::function<int(int folder, const std::string& name)>& make);
  uint32_t deleteFile(std::string_view path);
  // The host path of what is at `path` (a file or folder), from the folder listing this journal keeps; nothing
  // when there is no such entry.
  std::optional<std::filesystem::path> existingEntry(std::string_view path);
  uint32_t createFolder(std::string_view path);
  uint32_t removeFolder(std::string_view path);  // only when empty; 0 also when it is not there
  // Removes empty folders from `folder` upwards, never `stopAt` or above.
  void pruneEmptyFolders(std::string_view folder, std::string_view stopAt);

  // Folders this run created, in the order they were made.
  const std::vector<std::string>& createdFolders() const { return createdFolders_; }
  // Windows path (trailing backslash) of the journal's folder; private work folders may go below it.
  const std::string& folder() const { return folder_; }

  // While on, the lines of registry changes made inside this thread's registry write batch are kept in memory
  // until writeDeferred(), which the batch runs before each commit: until then none of those changes is on disk.
  // Any other line writes them out first.
  void deferBatchedRegistryLines(bool on);
  // Writes out the kept lines; false when they could not be written.
  bool writeDeferred();

  void commit();
  void rollback();
  // Some of this run's work waits for the restart (after commit() or rollback()).
  bool restartNeeded() const { return restart_.needed; }
  // What was left for the restart, one line each ("Deleting file ...", "Moving file ... to ...").
  const std::vector<std::string>& restartOperations() const { return restart_.operations; }

  // The journal a killed run left behind is undone; true when there was one.
  static bool rollbackAbandonedRun();
  // A journal lies on the machine: a run is going on, or one was killed.
  static bool journalPresent();

 private:
  void record(const std::vector<std::string>& fields);
  bool deferring_ = false;
  std::string deferred_;  // whole lines, not written yet
  std::string backupName();
  // Places a file over one held open without sharing its deletion: the new file replaces it at the restart.
  uint32_t placeAtRestart(std::string_view source, std::string_view target, bool move);
  static void replay(const std::string& journalFile, RestartWork& restart);
  static void removeJournalFolder(const std::string& folder, RestartWork& restart);
  RestartWork restart_;
  FILE* file_ = nullptr;
  std::string folder_;  // Windows path with trailing backslash
  std::filesystem::path hostFolder_;
  unsigned backups_ = 0;
  std::vector<std::string> createdFolders_;
  struct FolderListing {
    explicit FolderListing(std::filesystem::path folder) : host(std::move(folder)) {}
    FolderListing(FolderListing&& other) noexcept;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    ~FolderListing();
    std::filesystem::path host;
    std::unordered_map<std::string, std::string> names;  // upper-cased entry name -> the name on disk
    int fd = -1;                                // the folder, opened (O_PATH) when a file is made in it
  };
  // The entries of a folder, listed once per run and kept up to date by this journal (null: no folder).
  FolderListing* listFolder(const std::string& folder);
  std::map<std::string, FolderListing> listings_;  // by upper-cased Windows folder
  std::set<std::string> knownKeys_;                // keys this run has seen (their parents exist)
  // Handles of the keys values were set in, by "root:view:UPPER KEY", open until the journal ends.
  std::map<std::string, HKEY> handles_;
  struct LastKey {
    HKEY root = 0;
    uint32_t view = 0;
    std::string key;  // as the caller spelt it
    HKEY handle = 0;
  } last_;
  HKEY openForValues(HKEY root, uint32_t view, std::string_view key, long* rc);
  // Closes the handles of `key` and the keys below it, which are no longer known to exist.
  void forgetKeys(HKEY root, uint32_t view, std::string_view key);
  void closeHandles();
};

}  // namespace platform::msi
