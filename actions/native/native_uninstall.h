// The replay of the undo log for the passes "UNINSTALL" (removal of a natively installed product) and
// "ROLLBACK" (undoing what a failed, cancelled or killed installation did): newest entry first, progress by
// weight, every step in the engine log, every failure through the engine's error processor.
#pragma once

#include <string_view>
#include <vector>

#include "actions/native/registry_view.h"
#include "actions/native/undo_log.h"

namespace actions {

class TNativeThread;

// ProcessNativeUninstallLog: appends the pending entries, reads the four logs and replays them. A rollback
// replays only the entries of this run (those appended since the run began and the pending ones); an uninstall
// the whole log. Returns 1 when every entry was processed, 0 when the run stopped (abort, or a cancel during
// UNINSTALL). Missing logs throw. When the append had to create the log folder, the logs and the folder go.
int ProcessNativeUninstallLog(TNativeThread& thread, bool isUninstall);
// The replay itself over `entries` (oldest first), for the logs and for a killed run's journal.
int ReplayNativeUndo(TNativeThread& thread, const std::vector<NativeUndoEntry>& entries, bool isUninstall);

// The key has no sub-keys, no named values and no default value in the current registry view; a key that
// cannot be opened counts as empty.
bool IsRegistryKeyEmpty(RegRoot root, std::string_view key);
// The folder exists and holds nothing; a missing folder is not empty.
bool IsFolderEmpty(std::string_view folder);
// The folder holds only what the machine deletes at the next restart (its pending deletions).
bool IsFolderEmptiedAtRestart(std::string_view folder);

// Edit INI File operation 4 and "Remove INI Entry": `current` without `value` (ignoring case), preferring
// value + ", ", value + ",", ", " + value, "," + value; false when nothing is to be removed. `removeKey` is set
// when the whole remaining value goes (it equalled the value).
bool RemoveFromCommaList(std::string_view current, std::string_view value, std::string& result, bool& removeKey);

}  // namespace actions
