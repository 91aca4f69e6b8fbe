// The native engine's undo log: every change the engine makes is recorded as its inverse, first in memory (the
// pending entries) and, at the end of an installation, appended to four parallel line files at a log base:
// base + ".native.elements.log" (undo action names), ".native.data.log" (data, comma text),
// ".native.weight.log" (progress weight), ".native.bitness.log" (platform mode). README.md gives the format.
//
// Pending entries are also written, one line each and as they happen, to a journal beside the log base
// (base + ".native.journal", 0600, its first line naming the owner process, with a line of its own whenever the
// run's NATIVE_ROLLBACK changes). A process that ends normally removes its journal (its changes stay, the
// entries still pending are dropped); so a journal whose owner is gone is a killed run's, naming every change it
// made, and the next run takes it over.
//
// Logging reads NATIVE_LOGGING ("FALSE" in any case: nothing is logged) and the platform mode through the
// native host. The engine thread writes the pending entries during a pass and the interpreter thread reads them
// between passes; the object locks anyway, so a stray call cannot tear the four lists apart.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace actions {

struct NativeUndoEntry {
  std::string action;    // the undo action ("Delete Registry", "Delete File", ...)
  std::string data;      // comma text, as it stands in the data file (line breaks decoded)
  int64_t weight = 0;
  std::string platform;  // "Win32", "x64", "ia64"
  bool operator==(const NativeUndoEntry&) const = default;
};

// Undo action names and their weights.
inline constexpr const char* kUndoDeleteRegistry = "Delete Registry";
inline constexpr const char* kUndoDeleteFile = "Delete File";
inline constexpr const char* kUndoDeleteFolder = "Delete Folder";
inline constexpr const char* kUndoUnregisterFile = "Unregister File";
inline constexpr const char* kUndoUnshareFile = "Unshare File";
inline constexpr const char* kUndoUnshareSelfRegisteringFile = "Unshare Self Registering File";
// Written only for a rollback: what a change replaced (the uninstall skips them).
inline constexpr const char* kUndoRestoreFile = "Restore File";
inline constexpr const char* kUndoRestoreRegistry = "Restore Registry";
// Written for both passes: the value a change replaced whole (an environment variable, an INI key).
inline constexpr const char* kUndoRestoreEnvironment = "Restore Environment";
inline constexpr const char* kUndoRestoreIniEntry = "Restore INI Entry";

// The four file suffixes, in the order elements, data, weight, bitness; and the journal's.
inline constexpr const char* kNativeLogSuffixes[4] = {".native.elements.log", ".native.data.log",
                                                      ".native.weight.log", ".native.bitness.log"};
inline constexpr const char* kNativeJournalSuffix = ".native.journal";

// LogNativeUndoAction: records the undo entry of an action about to be performed (`action` is the performed
// action's name: "Write Registry", "Create File", ...; `data` its data). Walks the registry or the folders first
// to find what the change will create, so it must come before the change.
void LogNativeUndoAction(std::string_view action, std::string_view data);
// DropLastNativeUndo: removes the newest pending entry (its step did not happen). Nothing when none is pending.
void DropLastNativeUndo();
// AppendNativeLogs: appends the pending entries to the four files at `logBase` and empties them (and the journal).
// Returns the folder (trailing backslash) that had to be created for them, by this call or by the journal of the
// entries it wrote; else empty. Throws std::runtime_error when a file cannot be written (nothing pending is lost).
std::string AppendNativeLogs(std::string_view logBase);
// The number of entries the log at `logBase` held before this process first appended to it (so a rollback can
// tell this run's entries from an earlier installation's); the current number when it has not appended yet.
// `existed` tells whether the logs were there at all then.
size_t NativeLogRunStart(std::string_view logBase, bool* existed = nullptr);
// The entries logged since the last append.
std::vector<NativeUndoEntry> PendingNativeUndo();
size_t PendingNativeUndoCount();

// LoadNativeLogs / SaveNativeLogs: carry the logs at `logBase` across the removal of the engine cache.
void LoadNativeLogs(std::string_view logBase);
void SaveNativeLogs();

// Reads the four files (for the replay). Throws std::runtime_error naming the files when one is missing or
// their line counts differ (MendNativeLogs repairs the latter after a killed append).
std::vector<NativeUndoEntry> ReadNativeLogs(std::string_view logBase);
// Writes the entries to the four files at logBase, replacing them (folder created).
void WriteNativeLogs(std::string_view logBase, const std::vector<NativeUndoEntry>& entries);

// ---- Journal ----

// The entries a journal file holds, and its owner's process id (0 when the file is not a journal).
struct NativeJournal {
  int owner = 0;
  std::vector<NativeUndoEntry> entries;
  bool rollback = true;  // the killed run's NATIVE_ROLLBACK as it last logged: its changes are to be rolled back
};
NativeJournal ReadNativeJournal(std::string_view logBase);
// The journal at `logBase` when the process that wrote it no longer runs (owner 0 when there is none, or its
// owner still runs); the file stays.
NativeJournal ReadDeadNativeJournal(std::string_view logBase);
void RemoveNativeJournal(std::string_view logBase);
// After a run killed while it appended its entries: a last line without its line end was never finished, and
// when the four files then hold different numbers of complete lines, each is cut back to the lines all four hold
// (lines split at CR LF, LF or a lone CR, as the reader splits them; what the cut removes is still in that run's
// journal). True when a file was cut.
bool MendNativeLogs(std::string_view logBase);
// Appends entries to the four logs at `logBase` (all four or none).
void AppendEntriesToNativeLogs(std::string_view logBase, const std::vector<NativeUndoEntry>& entries);
// At start-up: when a journal at `logBase` belongs to a process that no longer runs, its entries are appended
// to the four logs (so a rollback or removal finds them) and the journal is removed. Returns the entries taken
// over (empty when there was no dead journal).
std::vector<NativeUndoEntry> RecoverNativeJournal(std::string_view logBase);

// Values written into log lines: CR LF, CR and LF become "$NEWLINE$" (read back as CR LF).
std::string EncodeLogLine(std::string_view text);
std::string DecodeLogLine(std::string_view text);

// Tests: forget every pending entry and the journal's place (the journal file stays).
void ResetNativeUndoForTesting();

}  // namespace actions
