#include "platform/machine/root_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/machine/registry.h"
#include "platform/machine/security.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {
namespace fs = std::filesystem;

namespace {

int failWith(int e, uint32_t* error, uint32_t code) {
  if (error) *error = code;
  errno = e;
  return -1;
}

int failWith(int e, uint32_t* error) { return failWith(e, error, win32ErrorOfErrno(e)); }

std::string realPath(const fs::path& p) {
  char* real = ::realpath(p.c_str(), nullptr);
  if (!real) return {};
  std::string out(real);
  std::free(real);
  return out;
}

// The canonical form of a root: asked of the disk once per root and thread (a root is not moved while a process
// works in it; a folder that a link makes lead elsewhere is still caught by the descriptor check below).
const std::string& realRootOf(const fs::path& root) {
  thread_local std::string lastRoot, lastReal;
  if (lastReal.empty() || lastRoot != root.native()) {
    lastReal = realPath(root);
    lastRoot = lastReal.empty() ? std::string() : root.native();
  }
  return lastReal;
}

// `path` is `base` or lies below it; both are canonical (no "." or ".." parts, no doubled or trailing slash).
bool isCanonicalUnder(std::string_view path, std::string_view base) {
  if (base == "/") return !path.empty() && path.front() == '/';
  return path.size() >= base.size() && path.compare(0, base.size(), base) == 0 &&
         (path.size() == base.size() || path[base.size()] == '/');
}

// A descriptor (O_PATH) of the folder that holds `host`, checked to lie inside `root`; -1 with errno set.
int openContainingFolder(const fs::path& root, const fs::path& host, uint32_t* error, std::string* real = nullptr) {
  const std::string& realRoot = realRootOf(root);
  if (realRoot.empty()) return failWith(errno, error, kErrorPathNotFound);
  // The text before the last slash names the folder (a doubled slash before the name changes nothing for open).
  thread_local std::string parent;
  const std::string& text = host.native();
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos) parent.assign(".");
  else if (slash == 0) parent.assign("/");
  else parent.assign(text, 0, slash);
  const int dir = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    const int e = errno;
    return failWith(e, error, e == ENOENT || e == ENOTDIR ? kErrorPathNotFound : win32ErrorOfErrno(e));
  }
  // Where the descriptor really is, every link on the way followed, decides: it must be inside the root.
  char buf[PATH_MAX];
  char self[32] = "/proc/self/fd/";
  auto [end, ec] = std::to_chars(self + 14, self + sizeof self - 1, dir);
  *end = '\0';
  const ssize_t n = ::readlink(self, buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf ||
      !isCanonicalUnder(std::string_view(buf, static_cast<size_t>(n)), realRoot)) {
    ::close(dir);
    return failWith(EACCES, error, static_cast<uint32_t>(kErrorAccessDenied));
  }
  if (real) real->assign(buf, static_cast<size_t>(n));
  return dir;
}

// `<prefix><pid>-<8 random characters>`: the writer's process id tells a file being written from the litter of
// a writer that died (removeStaleTemporaryFilesAt).
std::string randomName(std::string_view prefix) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name(prefix);
  name += std::to_string(::getpid());
  name += '-';
  for (int i = 0; i < 8; ++i) name += kChars[random() % (sizeof kChars - 1)];
  return name;
}

// The writer's process id of a temporary name `<prefix><pid>-<8 characters>`, or 0 when the name is not one.
pid_t writerOf(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  const std::string_view rest = name.substr(prefix.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 8) return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

uint32_t win32ErrorOfErrno(int e) {
  switch (e) {
    case ENOENT: return static_cast<uint32_t>(kErrorFileNotFound);
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ELOOP: return static_cast<uint32_t>(kErrorAccessDenied);
    case EEXIST: return kErrorAlreadyExists;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENOSPC: case EDQUOT: return kErrorDiskFull;
    case EXDEV: return kErrorNotSameDevice;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case EBUSY: case ETXTBSY: return kErrorSharingViolation;
    default: return static_cast<uint32_t>(kErrorAccessDenied);
  }
}

int openFileInRoot(const fs::path& root, const fs::path& host, int flags, mode_t mode, uint32_t* error) {
  const fs::path name = host.filename();
  if (name.empty() || name == "." || name == "..") return failWith(EISDIR, error);
  const int dir = openContainingFolder(root, host, error);
  if (dir < 0) return -1;
  const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  const int e = errno;
  ::close(dir);
  if (fd < 0) return failWith(e, error);
  return fd;
}

int openFileInRoot(const fs::path& host, int flags, mode_t mode, uint32_t* error) {
  return openFileInRoot(currentFileNamespace()->containingRoot(host), host, flags, mode, error);
}

int openWindowsFileInRoot(std::string_view windowsPath, int flags, mode_t mode, uint32_t* error) {
  auto ns = currentFileNamespace();
  uint32_t code = 0;
  auto r = ns->resolve(windowsPath, &code);
  if (!r) return failWith(code == kErrorAccessDenied ? EACCES : ENOENT, error, code);
  // The entry's stored access list (security.h), as CreateFile asks it.
  const int how = flags & O_ACCMODE;
  const uint32_t access = (how != O_WRONLY ? security::kFileGenericRead : 0u) | (how != O_RDONLY ? security::kFileGenericWrite : 0u);
  if ((r->exists || (flags & O_CREAT)) && !security::openAllowed(*r, access))
    return failWith(EACCES, error, static_cast<uint32_t>(kErrorAccessDenied));
  const int fd = openFileInRoot(ns->containingRoot(r->host), r->host, flags, mode, error);
  if (fd >= 0 && !r->exists && (flags & O_CREAT)) security::newFileEntry(r->host, false);
  return fd;
}

int openFolderInRoot(const fs::path& root, const fs::path& target, uint32_t* error, std::string* real) {
  return openContainingFolder(root, target, error, real);
}

int createUniqueFileAt(int folder, std::string_view prefix, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = randomName(prefix);
    const int fd = ::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *name = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return -1;
}

int createUniqueFileInRoot(const fs::path& root, const fs::path& target, std::string_view prefix,
                           fs::path* created) {
  const int dir = openContainingFolder(root, target, nullptr);
  if (dir < 0) return -1;
  std::string name;
  const int fd = createUniqueFileAt(dir, prefix, &name);
  const int e = errno;
  ::close(dir);
  if (fd >= 0) *created = target.parent_path() / name;
  errno = e;
  return fd;
}

void removeStaleTemporaryFilesAt(int folder, std::string_view prefix) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = writerOf(entry->d_name, prefix);
    if (writer > 0 && writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) {
    struct stat st{};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(folder, name.c_str(), 0);
  }
}

int openUnnamedFileAt(int folder, mode_t mode) {
  return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode & 0777);
}

bool nameUnnamedFileAt(int fd, int folder, std::string_view name, std::string_view prefix, std::string* linked) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // Linking the descriptor itself needs a capability a process may lack; the name of its /proc entry does not.
  static std::atomic<bool> emptyPathRefused{false};
  auto link = [&](const std::string& at) {
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
      if (::linkat(fd, "", folder, at.c_str(), AT_EMPTY_PATH) == 0) return true;
      if (errno != ENOENT && errno != EPERM) return false;
      emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    return ::linkat(AT_FDCWD, self.c_str(), folder, at.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  const std::string own(name);
  if (link(own)) {
    *linked = own;
    return true;
  }
  if (errno != EEXIST) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = randomName(prefix);
    if (link(candidate)) {
      *linked = std::move(candidate);
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

namespace {

bool isDeviceLike(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

// The folder that holds `target` outside any root, as an O_PATH descriptor (every link followed, as the
// caller asked for a path outside the root's rules).
int openFolderOf(const fs::path& target) {
  fs::path parent = target.parent_path();
  if (parent.empty()) parent = ".";
  return ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

int replaceFileContents(const fs::path& target, std::string_view bytes, const ReplaceOptions& options) {
  struct stat st{};
  const bool inRoot = options.root != nullptr;
  // Inside a root nothing is followed; outside one, /dev/stdout and the like name the device behind them.
  const int found = inRoot ? ::lstat(target.c_str(), &st) : ::stat(target.c_str(), &st);
  if (found == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  if (found == 0 && isDeviceLike(st.st_mode)) {
    const int fd = inRoot ? openFileInRoot(*options.root, target, O_WRONLY, 0)
                          : ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const bool written = writeAllBytes(fd, bytes);
    const int e = written ? 0 : errno;
    ::close(fd);
    return e;
  }
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return EISDIR;
  const int folder = inRoot ? openContainingFolder(*options.root, target, nullptr) : openFolderOf(target);
  if (folder < 0) return errno;
  // The new content grows in an unnamed file that gets its name only when it is whole, so a writer killed on
  // the way leaves nothing. Without unnamed files it grows as `.<name>.<pid>-<random>`; what such a writer that
  // died left beside the file goes at the file's next write.
  const std::string prefix = "." + name + ".";
  removeStaleTemporaryFilesAt(folder, prefix);
  std::string linked;
  int fd = openUnnamedFileAt(folder);
  const bool unnamed = fd >= 0;
  if (!unnamed) fd = createUniqueFileAt(folder, prefix, &linked);
  if (fd < 0) {
    const int e = errno;
    ::close(folder);
    return e;
  }
  mode_t mode = options.mode;
  if (options.keepMode && found == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  int e = 0;
  if (!writeAllBytes(fd, bytes)) e = errno;
  if (!e && ::fchmod(fd, mode) != 0) e = errno;
  if (!e && options.sync && ::fsync(fd) != 0) e = errno;
  if (!e && unnamed && !nameUnnamedFileAt(fd, folder, name, prefix, &linked)) e = errno;
  if (::close(fd) != 0 && !e) e = errno;
  if (!e && linked != name && ::renameat(folder, linked.c_str(), folder, name.c_str()) != 0) e = errno;
  if (e && !linked.empty()) ::unlinkat(folder, linked.c_str(), 0);
  ::close(folder);
  return e;
}

std::optional<ResolvedPath> resolveForAccess(std::string_view windowsPath, uint32_t access, uint32_t* error) {
  uint32_t code = 0;
  auto r = currentFileNamespace()->resolve(windowsPath, &code);
  if (r && !security::openAllowed(*r, access)) {
    code = static_cast<uint32_t>(kErrorAccessDenied);
    r.reset();
  }
  if (!r && error) *error = code;
  return r;
}

int replaceResolvedFileContents(const ResolvedPath& entry, std::string_view bytes, ReplaceOptions options) {
  const fs::path root = currentFileNamespace()->containingRoot(entry.host);
  options.root = &root;
  const int e = replaceFileContents(entry.host, bytes, options);
  if (e == 0 && !entry.exists) security::newFileEntry(entry.host, false);
  return e;
}

bool writeAllBytes(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform::machine
