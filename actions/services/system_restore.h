// System Restore points around an installation, over the machine's restore-point library
// (platform/machine/restore_points.h). The library is bound once; on a machine without System Restore every
// operation answers the not-available value 0x7FFFFFFF and the status word "UNINSTALLED".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace actions {

inline constexpr int64_t kRestoreNotAvailable = 0x7FFFFFFF;

// Binds the library when not yet bound; false when the machine has none.
bool LoadRestoreApi();
void UnloadRestoreApi();
bool IsRestoreApiLoaded();
// The new point's sequence number (low 32 bits), or 0x7FFFFFFF on failure; the description is cut to 64
// characters. A nested change on the NT family.
int64_t BeginRestorePoint(std::string_view description, int restorePointType);
bool EndRestorePoint(int64_t sequence, bool cancel);
// The library's result, or 0x7FFFFFFF when not available.
int64_t RemoveRestorePoint(int64_t sequence);
// The word of the last status: "" for 0, "SAFEMODE", "SEQUENCE", "FILERENAME", "DISKFULL", "DISABLED",
// "INTERNAL", "TIMEOUT", "UNINSTALLED", "UNKNOWN".
std::string RestoreStatusName();

}  // namespace actions
