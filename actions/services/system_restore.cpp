#include "actions/services/system_restore.h"

#include <mutex>

#include "platform/machine/profile.h"
#include "platform/machine/restore_points.h"

namespace actions {

namespace {

namespace restore = platform::machine::restore;

std::mutex gMutex;
bool gBound = false;
uint32_t gLastStatus = 0;

bool isNt() { return platform::machine::currentProfile().os.platformId == 2; }

}  // namespace

bool LoadRestoreApi() {
  std::lock_guard lock(gMutex);
  if (!gBound) gBound = restore::available();
  return gBound;
}

void UnloadRestoreApi() {
  std::lock_guard lock(gMutex);
  gBound = false;
}

bool IsRestoreApiLoaded() {
  std::lock_guard lock(gMutex);
  return gBound;
}

int64_t BeginRestorePoint(std::string_view description, int restorePointType) {
  if (!IsRestoreApiLoaded()) {
    gLastStatus = kRestoreNotAvailable;
    return kRestoreNotAvailable;
  }
  gLastStatus = 0;
  restore::RestorePointInfo info;
  info.eventType = isNt() ? restore::kBeginNestedSystemChange : restore::kBeginSystemChange;
  info.restorePointType = static_cast<uint32_t>(restorePointType);
  info.description = std::string(description.substr(0, 64));
  restore::StateMgrStatus status;
  if (restore::SRSetRestorePoint(info, &status)) return status.sequenceNumber & 0xFFFFFFFF;
  gLastStatus = status.status;
  return kRestoreNotAvailable;
}

bool EndRestorePoint(int64_t sequence, bool cancel) {
  if (!IsRestoreApiLoaded()) {
    gLastStatus = kRestoreNotAvailable;
    return false;
  }
  gLastStatus = 0;
  restore::RestorePointInfo info;
  info.eventType = isNt() ? restore::kEndNestedSystemChange : restore::kEndSystemChange;
  info.restorePointType = cancel ? restore::kCancelledOperation : 0;
  info.sequenceNumber = sequence;
  restore::StateMgrStatus status;
  if (restore::SRSetRestorePoint(info, &status)) return true;
  gLastStatus = status.status;
  return false;
}

int64_t RemoveRestorePoint(int64_t sequence) {
  if (!IsRestoreApiLoaded()) {
    gLastStatus = kRestoreNotAvailable;
    return kRestoreNotAvailable;
  }
  gLastStatus = 0;
  return restore::SRRemoveRestorePoint(static_cast<uint32_t>(sequence));
}

std::string RestoreStatusName() {
  switch (gLastStatus) {
    case 0: return "";
    case 10: return "SAFEMODE";
    case 13: return "SEQUENCE";
    case 80: return "FILERENAME";
    case 112: return "DISKFULL";
    case 1058: return "DISABLED";
    case 1359: return "INTERNAL";
    case 1460: return "TIMEOUT";
    case kRestoreNotAvailable: return "UNINSTALLED";
    default: return "UNKNOWN";
  }
}

}  // namespace actions
