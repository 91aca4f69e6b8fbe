// System Restore of the emulated machine: the restore-point library's two calls over restore.db in the machine
// root (schema in README.md). Only workstation editions of Windows XP and later (and Windows ME) have it; on the
// others the library is missing (available() is false).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine::restore {

inline constexpr uint32_t kBeginSystemChange = 100;
inline constexpr uint32_t kEndSystemChange = 101;
inline constexpr uint32_t kBeginNestedSystemChange = 102;
inline constexpr uint32_t kEndNestedSystemChange = 103;
inline constexpr uint32_t kApplicationInstall = 0;
inline constexpr uint32_t kApplicationUninstall = 1;
inline constexpr uint32_t kDeviceDriverInstall = 10;
inline constexpr uint32_t kModifySettings = 12;
inline constexpr uint32_t kCancelledOperation = 13;
inline constexpr uint32_t kErrorInvalidData = 13;  // no open restore point of that sequence number

struct RestorePointInfo {
  uint32_t eventType = 0;
  uint32_t restorePointType = 0;
  int64_t sequenceNumber = 0;
  std::string description;  // Windows-1252; only the first 64 characters are kept
};

struct StateMgrStatus {
  uint32_t status = 0;
  int64_t sequenceNumber = 0;
};

struct RestorePoint {
  int64_t sequenceNumber = 0;
  std::string description;
  uint32_t restorePointType = 0;
  uint32_t eventType = 0;  // the begin's event type
  bool open = false;       // begun and not yet ended
  int nesting = 0;         // begins not yet ended
  int64_t created = 0;     // seconds since 1970
};

// The machine has System Restore (srclient.dll with both entry points).
bool available();
// Begin (100, 102): a new point, or, while one is open, the same point one nesting level deeper. End (101, 103):
// closes one level of the point `sequenceNumber` (13 when none is open); the last end with the type
// CANCELLED_OPERATION removes the point. False with status->status set on failure, also the status that the
// test hook `setFailure` asks for.
bool SRSetRestorePoint(const RestorePointInfo& info, StateMgrStatus* status);
// 0, or 13 when there is no such point.
uint32_t SRRemoveRestorePoint(uint32_t sequenceNumber);

std::vector<RestorePoint> list();
// Test hook: every SRSetRestorePoint answers `status` (0: normal work again), in every process of the root.
void setFailure(uint32_t status);

}  // namespace platform::machine::restore
