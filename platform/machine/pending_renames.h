// Renames and deletions deferred to the next restart, kept where Windows keeps them: the REG_MULTI_SZ value
// PendingFileRenameOperations of HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, as pairs of strings
// "\??\C:\source" and "\??\C:\target" (an empty target deletes the source; a target that starts with "!" may
// replace an existing file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

inline constexpr const char* kSessionManagerKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
inline constexpr const char* kPendingFileRenameValue = "PendingFileRenameOperations";

struct PendingRename {
  std::string source;  // full Windows path, without the "\??\" prefix
  std::string target;  // empty: delete the source
  bool replaceExisting = false;
};

// Appends one operation to the value (full Windows paths). Returns a Win32 status code.
long addPendingFileRename(std::string_view source, std::string_view target, bool replaceExisting);
// Takes back the last recorded operation of `source` to `target` (empty: its deletion), paths compared without
// regard to case: what an installation that is rolled back had left for the restart. False when there is none.
bool removePendingFileRename(std::string_view source, std::string_view target);
// The recorded operations in order; empty when there are none.
std::vector<PendingRename> pendingFileRenames();
// A simulated restart: applies the recorded operations in order (a deletion removes a file or an empty folder,
// read-only or not; a rename fails when the target exists unless it may replace it), clears the value and
// returns how many operations succeeded. Operations that fail are dropped, as Windows drops them.
int applyPendingFileRenames();

// The value's bytes for a list of operations and back (exposed for tests and the machine tool).
std::vector<uint8_t> encodePendingRenames(const std::vector<PendingRename>& ops);
std::vector<PendingRename> decodePendingRenames(const std::vector<uint8_t>& bytes);

}  // namespace platform::machine
