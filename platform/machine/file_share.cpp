#include "platform/machine/file_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/machine/file_system.h"
#include "platform/machine/registry.h"
#include "platform/machine/security.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {
namespace {

// Reserved lock offsets: for each access kind k (0 read, 1 write, 2 delete) a holder with that access takes
// kBase + 2k, a holder that does not share it kBase + 2k + 1; an image takes kImage; kGate serialises the check
// and the taking of the locks between openers.
constexpr off_t kBase = 0x7FFFFFFF00000000LL;
constexpr off_t kImage = kBase + 6;
constexpr off_t kGate = kBase + 7;
constexpr uint32_t kKinds[3] = {kGenericRead, kGenericWrite, kDeleteAccess};
constexpr uint32_t kShares[3] = {kFileShareRead, kFileShareWrite, kFileShareDelete};

struct Handle {
  int fd = -1;       // the data descriptor
  int lockFd = -1;   // a read-only description that carries the locks
};
std::mutex gHandlesMutex;
std::map<FileHandle, Handle> gHandles;
FileHandle gNextHandle = 0x100;

bool heldByOther(int fd, off_t at) {
  struct flock probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = at;
  probe.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

bool lockRange(int fd, off_t at, short type, bool wait) {
  struct flock l = {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = 1;
  return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) == 0;
}

uint32_t conflictOn(int lockFd, uint32_t access, uint32_t share, bool deleting) {
  if (deleting && heldByOther(lockFd, kImage)) return kErrorAccessDenied;
  for (int k = 0; k < 3; ++k) {
    if ((access & kKinds[k]) && heldByOther(lockFd, kBase + 2 * k + 1)) return kErrorSharingViolation;
    if (!(share & kShares[k]) && heldByOther(lockFd, kBase + 2 * k)) return kErrorSharingViolation;
  }
  return 0;
}

// The gate is a write lock; each description's own locks never conflict with themselves.
struct Gate {
  explicit Gate(int fd) : fd_(fd) { lockRange(fd_, kGate, F_WRLCK, true); }
  ~Gate() { lockRange(fd_, kGate, F_UNLCK, false); }
  int fd_;
};

uint32_t normaliseAccess(uint32_t access) {
  if (access & 0x10000000) access |= kGenericRead | kGenericWrite | kDeleteAccess;  // GENERIC_ALL
  if (access & 0x1) access |= kGenericRead;                                          // FILE_READ_DATA
  if (access & 0x2) access |= kGenericWrite;                                         // FILE_WRITE_DATA
  return access & (kGenericRead | kGenericWrite | kDeleteAccess);
}

FileHandle failWith(uint32_t code) {
  SetLastError(code);
  return kInvalidFileHandle;
}

FileHandle openHeld(std::string_view path, uint32_t access, uint32_t share, uint32_t creation, bool image) {
  if (creation < kCreateNew || creation > kTruncateExisting) return failWith(kErrorInvalidParameter);
  uint32_t error = 0;
  auto r = currentFileNamespace()->resolve(path, &error);
  if (!r) return failWith(error);
  if (r->isDirectory) return failWith(kErrorAccessDenied);
  if (!r->exists && !r->parentExists) return failWith(kErrorPathNotFound);
  if (r->exists && creation == kCreateNew) return failWith(kErrorFileExists);
  if (!r->exists && (creation == kOpenExisting || creation == kTruncateExisting)) return failWith(kErrorFileNotFound);
  access = normaliseAccess(access);
  // A file with a stored access list (security.h) opens only with the rights it grants the user; a new one needs
  // its folder's right to add a file.
  const uint32_t specific = ((access & kGenericRead) ? security::kFileGenericRead : 0u) |
                            ((access & kGenericWrite) ? security::kFileGenericWrite : 0u) |
                            ((access & kDeleteAccess) ? security::kDelete : 0u);
  if (!security::openAllowed(*r, specific)) return failWith(kErrorAccessDenied);
  if (r->exists && (access & kGenericWrite) && (GetFileAttributes(path) & kFileAttributeReadOnly))
    return failWith(kErrorAccessDenied);
  int flags = O_CLOEXEC | O_NOFOLLOW;
  flags |= (access & kGenericWrite) ? ((access & kGenericRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (!r->exists) flags |= O_CREAT | O_EXCL;
  int fd = ::open(r->host.c_str(), flags, 0644);
  const bool created = fd >= 0 && (flags & O_CREAT);
  if (fd < 0 && errno == EEXIST) fd = ::open(r->host.c_str(), flags & ~(O_CREAT | O_EXCL));
  if (fd < 0) return failWith(errno == ENOENT ? kErrorFileNotFound : kErrorAccessDenied);
  if (created) security::newFileEntry(r->host, false);
  int lockFd = ::open(r->host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lockFd < 0) {
    ::close(fd);
    return failWith(kErrorAccessDenied);
  }
  {
    Gate gate(lockFd);
    uint32_t conflict = conflictOn(lockFd, access, share, false);
    if (conflict) {
      ::close(lockFd);
      ::close(fd);
      return failWith(conflict);
    }
    for (int k = 0; k < 3; ++k) {
      if (access & kKinds[k]) lockRange(lockFd, kBase + 2 * k, F_RDLCK, false);
      if (!(share & kShares[k])) lockRange(lockFd, kBase + 2 * k + 1, F_RDLCK, false);
    }
    if (image) lockRange(lockFd, kImage, F_RDLCK, false);
  }
  if (r->exists && (creation == kCreateAlways || creation == kTruncateExisting) && ::ftruncate(fd, 0) != 0) {
    ::close(lockFd);
    ::close(fd);
    return failWith(kErrorAccessDenied);
  }
  std::lock_guard lock(gHandlesMutex);
  FileHandle h = gNextHandle++;
  gHandles[h] = Handle{fd, lockFd};
  SetLastError(r->exists && (creation == kOpenAlways || creation == kCreateAlways) ? kErrorAlreadyExists : 0);
  return h;
}

}  // namespace

FileHandle CreateFile(std::string_view path, uint32_t access, uint32_t shareMode, uint32_t creation, uint32_t) {
  return openHeld(path, access, shareMode, creation, false);
}

FileHandle HoldImage(std::string_view path) {
  return openHeld(path, kGenericRead, kFileShareRead | kFileShareDelete, kOpenExisting, true);
}

int HoldImageDescriptor(const std::filesystem::path& host) {
  int lockFd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (lockFd < 0) return -1;
  Gate gate(lockFd);
  if (conflictOn(lockFd, kGenericRead, kFileShareRead | kFileShareDelete, false) != 0) {
    ::close(lockFd);
    return -1;
  }
  // As HoldImage: read access, sharing reading and deleting, and the image mark.
  for (int k = 0; k < 3; ++k) {
    if (kGenericRead & kKinds[k]) lockRange(lockFd, kBase + 2 * k, F_RDLCK, false);
    if (!((kFileShareRead | kFileShareDelete) & kShares[k])) lockRange(lockFd, kBase + 2 * k + 1, F_RDLCK, false);
  }
  lockRange(lockFd, kImage, F_RDLCK, false);
  return lockFd;
}

bool CloseHandle(FileHandle handle) {
  Handle h;
  {
    std::lock_guard lock(gHandlesMutex);
    auto it = gHandles.find(handle);
    if (it == gHandles.end()) return SetLastError(kErrorInvalidHandle), false;
    h = it->second;
    gHandles.erase(it);
  }
  ::close(h.lockFd);
  ::close(h.fd);
  return true;
}

bool ReadFile(FileHandle handle, void* buffer, uint32_t size, uint32_t* read) {
  int fd;
  {
    std::lock_guard lock(gHandlesMutex);
    auto it = gHandles.find(handle);
    if (it == gHandles.end()) return SetLastError(kErrorInvalidHandle), false;
    fd = it->second.fd;
  }
  ssize_t n = ::read(fd, buffer, size);
  if (n < 0) return SetLastError(kErrorAccessDenied), false;
  if (read) *read = static_cast<uint32_t>(n);
  return true;
}

bool WriteFile(FileHandle handle, const void* buffer, uint32_t size, uint32_t* written) {
  int fd;
  {
    std::lock_guard lock(gHandlesMutex);
    auto it = gHandles.find(handle);
    if (it == gHandles.end()) return SetLastError(kErrorInvalidHandle), false;
    fd = it->second.fd;
  }
  ssize_t n = ::write(fd, buffer, size);
  if (n < 0) return SetLastError(errno == ENOSPC ? kErrorDiskFull : kErrorAccessDenied), false;
  if (written) *written = static_cast<uint32_t>(n);
  return true;
}

uint32_t shareConflict(const std::filesystem::path& host, uint32_t access, bool deleting) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st;
  uint32_t result = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) result = conflictOn(fd, access, kFileShareRead | kFileShareWrite | kFileShareDelete, deleting);
  ::close(fd);
  return result;
}

uint32_t shareConflictOf(int fd, uint32_t access) {
  return conflictOn(fd, access, kFileShareRead | kFileShareWrite | kFileShareDelete, false);
}

}  // namespace platform::machine
