#include "platform/machine/file_system.h"

#include "platform/machine/assembly_cache.h"
#include "platform/machine/shell_application.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <system_error>
#include <utility>

#include "platform/machine/file_attributes.h"
#include "platform/machine/file_share.h"
#include "platform/machine/file_version.h"
#include "platform/machine/machine_init.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/root_file.h"
#include "platform/machine/security.h"
#include "platform/machine/shell_folders.h"
#include "platform/text/ansi_case.h"
#include "platform/text/ansi_codepage.h"

namespace platform::machine {
namespace fs = std::filesystem;
using detail::AttributeStore;

namespace {

thread_local uint32_t tLastError = 0;

constexpr uint32_t kSettableBits = kFileAttributeReadOnly | kFileAttributeHidden | kFileAttributeSystem |
                                   kFileAttributeArchive | kFileAttributeTemporary | kFileAttributeOffline |
                                   kFileAttributeNotContentIndexed;
constexpr uint32_t kStoredBits = kSettableBits | kFileAttributeCompressed;
constexpr size_t kCopyChunk = 1 << 20;
constexpr off_t kLongCopyBytes = 16 << 20;

bool fail(uint32_t code) {
  tLastError = code;
  return false;
}

FileTime toFileTime(const struct timespec& ts) {
  constexpr int64_t kEpochDelta = 11644473600LL;  // seconds from 1601 to 1970
  return static_cast<FileTime>((ts.tv_sec + kEpochDelta) * 10000000LL + ts.tv_nsec / 100);
}

// The creation time: the birth time where the host's file system keeps one, else the change time.
FileTime creationTimeOf(const fs::path& host, const struct stat& st) {
  struct statx sx;
  if (::statx(AT_FDCWD, host.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    return toFileTime(timespec{static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)});
  return toFileTime(st.st_ctim);
}

std::shared_ptr<FileNamespace> ns() { return currentFileNamespace(); }
std::shared_ptr<AttributeStore> store() { return AttributeStore::forRoot(ns()->root()); }

// Resolves a path; on failure sets the last error and returns nullopt.
std::optional<ResolvedPath> resolveOrFail(std::string_view path) {
  uint32_t err = 0;
  auto r = ns()->resolve(path, &err);
  if (!r) tLastError = err;
  return r;
}

// Resolves a path that must name an existing entry (kErrorFileNotFound / kErrorPathNotFound otherwise).
std::optional<ResolvedPath> resolveExisting(std::string_view path) {
  auto r = resolveOrFail(path);
  if (r && !r->exists) {
    tLastError = r->parentExists ? kErrorFileNotFound : kErrorPathNotFound;
    return std::nullopt;
  }
  return r;
}

// The stored access lists (security.h) of an entry, and of the share the path went through, grant `access`;
// otherwise the last error is access denied.
bool accessAllowed(const ResolvedPath& r, uint32_t access) {
  return security::fileAccessAllowed(r.windows, r.host, access, r.exists ? std::optional<bool>(r.isDirectory) : std::nullopt) ||
         fail(kErrorAccessDenied);
}

// The same for the folder that holds (or would hold) the entry: adding a file or a sub-folder to it.
bool folderAllows(const ResolvedPath& r, const fs::path& folder, uint32_t access) {
  return security::fileAccessAllowed(r.windows, folder, access, true) || fail(kErrorAccessDenied);
}

bool folderAllows(const ResolvedPath& r, uint32_t access) { return folderAllows(r, r.host.parent_path(), access); }

// The attributes of an entry from its stat and its stored row (nullopt: no row, or a stale one).
uint32_t combineAttributes(const struct stat& st, std::optional<uint32_t> stored) {
  bool dir = S_ISDIR(st.st_mode);
  uint32_t bits = stored.value_or(dir ? 0 : kFileAttributeArchive) & kStoredBits;
  if (dir) bits |= kFileAttributeDirectory;
  if (!dir && !(st.st_mode & S_IWUSR)) bits |= kFileAttributeReadOnly;
  return bits ? bits : kFileAttributeNormal;
}

uint32_t attributesOf(const fs::path& host, const struct stat& st) {
  return combineAttributes(st, store()->get(host, st.st_ino));
}

// Writes the stored bits and mirrors read-only of a file into the host write bits. False when the row was not
// written.
bool writeAttributes(const fs::path& host, const struct stat& st, uint32_t bits) {
  bits &= kStoredBits;
  bool dir = S_ISDIR(st.st_mode);
  if (!dir) {
    mode_t mode = st.st_mode & 07777;
    mode = (bits & kFileAttributeReadOnly) ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    if (mode != (st.st_mode & 07777)) ::chmod(host.c_str(), mode);
  }
  // The default needs no row: a row that is there (for this entry or a stale one) goes.
  if (bits == (dir ? 0u : kFileAttributeArchive)) return store()->clear(host);
  return store()->set(host, st.st_ino, bits);
}

using FolderRows = std::map<std::string, std::pair<ino_t, uint32_t>>;

// An entry of a listing; `rows` are the stored attributes of its folder (nullptr: look the entry up).
FindData findDataOf(const fs::path& host, std::string name, std::string shortName, const FolderRows* rows) {
  FindData d;
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) {
    if (rows) {
      auto it = rows->find(host.filename().string());
      std::optional<uint32_t> stored;
      if (it != rows->end() && it->second.first == st.st_ino) stored = it->second.second;
      d.attributes = combineAttributes(st, stored);
    } else {
      d.attributes = attributesOf(host, st);
    }
    d.creationTime = creationTimeOf(host, st);
    d.lastAccessTime = toFileTime(st.st_atim);
    d.lastWriteTime = toFileTime(st.st_mtim);
    d.fileSize = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  }
  d.fileName = std::move(name);
  d.alternateFileName = std::move(shortName);
  return d;
}

// Mask tokens after Windows' conversion of a FindFirstFile mask.
enum : char { kStar = '*', kDosStar = '<', kDosQm = '>', kDosDot = '"' };

std::string convertMask(std::string_view mask) {
  if (mask == "*.*") return "*";
  std::string out(mask);
  for (size_t i = 0; i < out.size(); ++i) {
    char next = i + 1 < mask.size() ? mask[i + 1] : '\0';
    if (mask[i] == '?') out[i] = kDosQm;
    else if (mask[i] == '.' && (next == '?' || next == '*' || next == '\0')) out[i] = kDosDot;
    else if (mask[i] == '*' && next == '.') out[i] = kDosStar;
  }
  return out;
}

bool matchFrom(std::string_view name, std::string_view pat, size_t i, size_t j, size_t lastDot,
               std::vector<signed char>& memo) {
  signed char& m = memo[i * (pat.size() + 1) + j];
  if (m >= 0) return m;
  bool r;
  size_t n = name.size();
  if (j == pat.size()) {
    r = i == n;
  } else {
    switch (pat[j]) {
      case kStar:
        r = matchFrom(name, pat, i, j + 1, lastDot, memo) || (i < n && matchFrom(name, pat, i + 1, j, lastDot, memo));
        break;
      case kDosStar:
        r = matchFrom(name, pat, i, j + 1, lastDot, memo) ||
            (i < n && i != lastDot && matchFrom(name, pat, i + 1, j, lastDot, memo));
        break;
      case kDosQm:
        r = (i == n || name[i] == '.') ? matchFrom(name, pat, i, j + 1, lastDot, memo)
                                       : matchFrom(name, pat, i + 1, j + 1, lastDot, memo);
        break;
      case kDosDot:
        r = (i < n && name[i] == '.') ? matchFrom(name, pat, i + 1, j + 1, lastDot, memo)
                                      : (i == n && matchFrom(name, pat, i, j + 1, lastDot, memo));
        break;
      default:
        r = i < n && platform::text::AnsiSameText(name.substr(i, 1), pat.substr(j, 1)) &&
            matchFrom(name, pat, i + 1, j + 1, lastDot, memo);
    }
  }
  m = r ? 1 : 0;
  return r;
}

struct FindState {
  std::vector<FindData> entries;
  size_t next = 0;
};
std::mutex gFindMutex;
std::map<FindHandle, FindState> gFinds;
FindHandle gNextFind = 0x1000;

bool isSameFile(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Copies the bytes of the open source `in` (its stat `st`) into a new file of `folder` (open, inside its root) that
// takes the name `name` (over the entry there) once complete; *result receives the new file's stat. Cancels and
// failures leave the entry at the name as it was and nothing beside it. Closes `in` and `folder`.
bool copyOpened(int in, const struct stat& st, int folder, const std::string& name, const CopyProgressRoutine& progress,
                const std::atomic<bool>* cancel, struct stat* result) {
  const std::string prefix = ".qel-copy-" + name + ".";
  // The copy grows in an unnamed file where the file system has them, so a copy whose process is killed leaves
  // nothing behind; it gets its name only when it is complete.
  std::string linked;
  // Nobody reaches the unnamed file while it grows: it is made with the source's permissions at once.
  int out = openUnnamedFileAt(folder, st.st_mode & 0777);
  const bool unnamed = out >= 0;
  if (!unnamed) out = createUniqueFileAt(folder, prefix, &linked);
  if (out < 0) {
    int e = errno;
    ::close(in);
    ::close(folder);
    return fail(win32ErrorOfErrno(e));
  }
  auto abandon = [&](uint32_t code) {
    ::close(in);
    ::close(out);
    if (!linked.empty()) ::unlinkat(folder, linked.c_str(), 0);
    ::close(folder);
    return fail(code);
  };
  uint64_t total = static_cast<uint64_t>(st.st_size), done = 0;
  bool quiet = !progress;
  auto ask = [&](uint32_t reason) -> uint32_t {
    if (quiet) return kProgressContinue;
    uint32_t answer = progress(total, done, reason);
    if (answer == kProgressQuiet) quiet = true;
    return answer;
  };
  auto cancelled = [&](uint32_t answer) {
    return answer == kProgressCancel || answer == kProgressStop || (cancel && cancel->load());
  };
  if (cancelled(ask(kCallbackStreamSwitch))) return abandon(kErrorRequestAborted);
  std::vector<char> buffer;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      buffer.resize(kCopyChunk);
      n = ::read(in, buffer.data(), buffer.size());
      if (n > 0) {
        for (ssize_t off = 0; off < n;) {
          ssize_t w = ::write(out, buffer.data() + off, static_cast<size_t>(n - off));
          if (w < 0) return abandon(win32ErrorOfErrno(errno));
          off += w;
        }
      }
    }
    if (n < 0) return abandon(win32ErrorOfErrno(errno));
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
    if (cancelled(ask(kCallbackChunkFinished))) return abandon(kErrorRequestAborted);
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out, times);
  ::close(in);
  // The permissions the umask (or a named temporary file) left different are set now.
  struct stat own{};
  if (::fstat(out, &own) != 0) {
    own.st_mode = 0;
    ::fchmod(out, st.st_mode & 07777);
  } else if ((own.st_mode & 07777) != (st.st_mode & 07777) && ::fchmod(out, st.st_mode & 07777) == 0) {
    own.st_mode = (own.st_mode & ~static_cast<mode_t>(07777)) | (st.st_mode & 07777);
  }
  if (result) *result = own;
  if (unnamed && !nameUnnamedFileAt(out, folder, name, prefix, &linked)) return abandon(win32ErrorOfErrno(errno));
  if (::close(out) != 0 || (linked != name && ::renameat(folder, linked.c_str(), folder, name.c_str()) != 0)) {
    int e = errno;
    ::unlinkat(folder, linked.c_str(), 0);  // the temporary name, or the new entry of a copy that failed
    ::close(folder);
    return fail(win32ErrorOfErrno(e));
  }
  ::close(folder);
  return true;
}

// Copies the bytes of src into a new file that takes dst's name (over dst when it exists) once complete; *result
// receives the new file's stat. Cancels and failures leave dst as it was and nothing beside it.
bool copyContents(const fs::path& src, const fs::path& dst, const CopyProgressRoutine& progress,
                  const std::atomic<bool>* cancel, struct stat* result = nullptr) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(win32ErrorOfErrno(errno));
  struct stat st;
  ::fstat(in, &st);
  // The folder is opened (and checked to be inside its root) once for every step of the copy.
  uint32_t folderError = 0;
  const int folder = openFolderInRoot(ns()->containingRoot(dst), dst, &folderError);
  if (folder < 0) {
    ::close(in);
    return fail(folderError);
  }
  return copyOpened(in, st, folder, dst.filename().string(), progress, cancel, result);
}

// A descriptor closed when it goes, unless taken.
struct OwnedFd {
  int fd = -1;
  explicit OwnedFd(int f) : fd(f) {}
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int take() { return std::exchange(fd, -1); }
};

// The real path of an open descriptor (empty when it has none).
std::string realPathOf(int fd) {
  char name[PATH_MAX];
  const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
  if (size <= 0 || static_cast<size_t>(size) >= sizeof name) return std::string();
  return std::string(name, static_cast<size_t>(size));
}

// The checks CopyFile and MoveFile share for a target that exists.
bool targetMayBeReplaced(const ResolvedPath& dst) {
  if (dst.isDirectory) return fail(kErrorAccessDenied);
  struct stat st;
  if (::stat(dst.host.c_str(), &st) == 0 && (attributesOf(dst.host, st) & kFileAttributeReadOnly))
    return fail(kErrorAccessDenied);
  return true;
}

bool isUnderPath(const fs::path& p, const fs::path& base) {
  auto [a, b] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
  return a == base.end();
}

bool sameDrive(const WindowsPath& a, const WindowsPath& b) {
  if (a.drive || b.drive) return a.drive == b.drive;
  return platform::text::AnsiSameText(a.server, b.server) && platform::text::AnsiSameText(a.share, b.share);
}

}  // namespace

uint32_t GetLastError() { return tLastError; }
void SetLastError(uint32_t code) { tLastError = code; }

uint32_t GetFileAttributes(std::string_view path) {
  FileAttributeData data;
  return GetFileAttributesEx(path, &data) ? data.attributes : kInvalidFileAttributes;
}

bool GetFileAttributesEx(std::string_view path, FileAttributeData* data) {
  auto r = resolveExisting(path);
  if (!r) return false;
  struct stat st;
  if (::stat(r->host.c_str(), &st) != 0) return fail(win32ErrorOfErrno(errno));
  data->attributes = attributesOf(r->host, st);
  data->creationTime = creationTimeOf(r->host, st);
  data->lastAccessTime = toFileTime(st.st_atim);
  data->lastWriteTime = toFileTime(st.st_mtim);
  data->fileSize = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  return true;
}

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
  auto r = resolveExisting(path);
  if (!r) return false;
  struct stat st;
  if (::stat(r->host.c_str(), &st) != 0) return fail(win32ErrorOfErrno(errno));
  if (!accessAllowed(*r, security::kFileWriteAttributes)) return false;
  uint32_t old = attributesOf(r->host, st);
  writeAttributes(r->host, st, (attributes & kSettableBits) | (old & kFileAttributeCompressed));
  return true;
}

bool SetCompression(std::string_view path, bool compress) {
  auto r = resolveExisting(path);
  if (!r) return false;
  struct stat st;
  if (::stat(r->host.c_str(), &st) != 0) return fail(win32ErrorOfErrno(errno));
  if (!accessAllowed(*r, security::kFileWriteAttributes)) return false;
  uint32_t bits = attributesOf(r->host, st) & ~kFileAttributeNormal;
  writeAttributes(r->host, st, compress ? bits | kFileAttributeCompressed : bits & ~kFileAttributeCompressed);
  return true;
}

bool matchesWindowsMask(std::string_view name, std::string_view mask) {
  std::string pat = convertMask(mask);
  size_t lastDot = name.rfind('.');
  std::vector<signed char> memo((name.size() + 1) * (pat.size() + 1), -1);
  return matchFrom(name, pat, 0, 0, lastDot, memo);
}

FindHandle FindFirstFile(std::string_view pathMask, FindData* data) {
  std::string text(pathMask);
  std::replace(text.begin(), text.end(), '/', '\\');
  size_t cut = text.rfind('\\');
  std::string folder, mask;
  if (cut == std::string::npos) {
    bool driveRelative = text.size() >= 2 && text[1] == ':';
    folder = driveRelative ? text.substr(0, 2) : ".";
    mask = driveRelative ? text.substr(2) : text;
  } else {
    folder = text.substr(0, cut + 1);
    mask = text.substr(cut + 1);
  }
  while (!mask.empty() && mask.back() == ' ') mask.pop_back();
  if (mask.empty()) {
    tLastError = kErrorFileNotFound;
    return kInvalidHandleValue;
  }
  auto dir = resolveOrFail(folder);
  if (!dir) return kInvalidHandleValue;
  if (!dir->exists || !dir->isDirectory) {
    tLastError = kErrorPathNotFound;
    return kInvalidHandleValue;
  }
  if (!accessAllowed(*dir, security::kFileReadData)) return kInvalidHandleValue;
  FindState state;
  if (!dir->windows.components.empty()) {
    if (matchesWindowsMask(".", mask)) state.entries.push_back(findDataOf(dir->host, ".", "", nullptr));
    if (matchesWindowsMask("..", mask))
      state.entries.push_back(findDataOf(dir->host.parent_path(), "..", "", nullptr));
  }
  std::vector<std::pair<std::string, std::string>> names;  // ansi, host
  std::error_code ec;
  for (fs::directory_iterator it(dir->host, ec), end; !ec && it != end; it.increment(ec)) {
    std::string host = it->path().filename().string();
    if (host.starts_with(".qel-copy-")) continue;  // a copy in progress
    names.emplace_back(platform::text::Utf8ToAnsi(host), host);
  }
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return platform::text::AnsiUpperCase(a.first) < platform::text::AnsiUpperCase(b.first); });
  // As on Windows, an entry is found by its long name or by its short one.
  std::vector<std::string> longNames;
  for (const auto& n : names) longNames.push_back(n.first);
  std::vector<std::string> shortNames = FileNamespace::shortNamesOf(longNames);
  const FolderRows rows = store()->folder(dir->host);
  for (size_t i = 0; i < names.size(); ++i) {
    std::string& shortName = shortNames[i];
    if (!matchesWindowsMask(names[i].first, mask) && (shortName.empty() || !matchesWindowsMask(shortName, mask)))
      continue;
    state.entries.push_back(findDataOf(dir->host / names[i].second, names[i].first, std::move(shortName), &rows));
  }
  if (state.entries.empty()) {
    tLastError = kErrorFileNotFound;
    return kInvalidHandleValue;
  }
  *data = state.entries[0];
  state.next = 1;
  std::lock_guard lock(gFindMutex);
  FindHandle h = gNextFind++;
  gFinds[h] = std::move(state);
  tLastError = 0;
  return h;
}

bool FindNextFile(FindHandle handle, FindData* data) {
  std::lock_guard lock(gFindMutex);
  auto it = gFinds.find(handle);
  if (it == gFinds.end()) return fail(kErrorInvalidHandle);
  if (it->second.next >= it->second.entries.size()) return fail(kErrorNoMoreFiles);
  *data = it->second.entries[it->second.next++];
  return true;
}

bool FindClose(FindHandle handle) {
  std::lock_guard lock(gFindMutex);
  if (gFinds.erase(handle) == 0) return fail(kErrorInvalidHandle);
  return true;
}

namespace {

bool copyResolved(const ResolvedPath* src, const ResolvedPath* dst, const CopyProgressRoutine& progress,
                  const std::atomic<bool>* cancel, uint32_t flags) {
  security::OneLook look;
  if (!dst->exists && !dst->parentExists) return fail(kErrorPathNotFound);
  // The target's folder is opened (and checked to be inside its root) once for every step of the copy; its real
  // path is also the key of its access list. A failure to open it is reported where the copy begins.
  uint32_t folderError = 0;
  std::string realFolder;
  OwnedFd folder(openFolderInRoot(ns()->containingRoot(dst->host), dst->host, &folderError, &realFolder));
  const fs::path folderPath = dst->host.parent_path();
  if (folder.fd >= 0) security::knownFileKey(folderPath, realFolder);
  // So is the source: one open serves its key, its holders' check and the copy. A link at its name is followed
  // for the copy only, as before.
  OwnedFd in(::open(src->host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat sst{};
  bool inHeld = in.fd >= 0 && ::fstat(in.fd, &sst) == 0 && S_ISREG(sst.st_mode);
  if (inHeld) security::knownFileKey(src->host, realPathOf(in.fd));
  if (dst->exists) {
    if (isSameFile(src->host, dst->host)) return fail(kErrorSharingViolation);
    if (flags & kCopyFileFailIfExists) return fail(kErrorFileExists);
    if (!targetMayBeReplaced(*dst)) return false;
    if (!accessAllowed(*dst, security::kFileGenericWrite)) return false;
    if (uint32_t held = shareConflict(dst->host, kGenericWrite)) return fail(held);
  } else if (!folderAllows(*dst, folderPath, security::kFileWriteData)) {
    return false;
  }
  if (!accessAllowed(*src, security::kFileGenericRead)) return false;
  if (uint32_t held = inHeld ? shareConflictOf(in.fd, kGenericRead) : shareConflict(src->host, kGenericRead))
    return fail(held);
  if (!inHeld) {
    ::close(in.take());
    if (::stat(src->host.c_str(), &sst) != 0) return fail(win32ErrorOfErrno(errno));
    in.fd = ::open(src->host.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) return fail(win32ErrorOfErrno(errno));
    ::fstat(in.fd, &sst);
  }
  uint32_t bits = attributesOf(src->host, sst);
  // A long copy does not keep other writers of the record stores waiting for a batch's records.
  if (inRecordBatch() && sst.st_size >= kLongCopyBytes && !flushRecordBatch()) return fail(kErrorDiskFull);
  if (folder.fd < 0) return fail(folderError);
  struct stat dstat{};
  if (!copyOpened(in.take(), sst, folder.take(), dst->host.filename().string(), progress, cancel, &dstat)) return false;
  bool recorded = dst->exists || security::newFileEntry(dst->host, false);
  if (dstat.st_mode != 0)
    recorded = writeAttributes(dst->host, dstat, (bits & ~kFileAttributeNormal) | kFileAttributeArchive) && recorded;
  if (!recorded && inRecordBatch()) {
    // Inside a batch the caller counts on every record of a copy it was told succeeded: a new file whose records
    // could not be kept is taken away again, and the copy fails.
    if (!dst->exists && ::unlink(dst->host.c_str()) == 0) {
      security::fileEntryDeleted(dst->host);
      store()->erase(dst->host);
    }
    return fail(kErrorDiskFull);
  }
  tLastError = 0;
  return true;
}

}  // namespace

bool CopyFileEx(std::string_view existing, std::string_view newName, const CopyProgressRoutine& progress,
                const std::atomic<bool>* cancel, uint32_t flags) {
  auto src = resolveExisting(existing);
  if (!src) return false;
  if (src->isDirectory) return fail(kErrorAccessDenied);
  auto dst = resolveOrFail(newName);
  if (!dst) return false;
  return copyResolved(&*src, &*dst, progress, cancel, flags);
}

bool CopyFileEx(std::string_view existing, const ResolvedPath& target, const CopyProgressRoutine& progress,
                const std::atomic<bool>* cancel, uint32_t flags) {
  auto src = resolveExisting(existing);
  if (!src) return false;
  if (src->isDirectory) return fail(kErrorAccessDenied);
  return copyResolved(&*src, &target, progress, cancel, flags);
}

bool CopyFile(std::string_view existing, std::string_view newName, bool failIfExists) {
  return CopyFileEx(existing, newName, nullptr, nullptr, failIfExists ? kCopyFileFailIfExists : 0);
}

bool MoveFileEx(std::string_view existing, std::string_view newName, uint32_t flags) {
  if (flags & kMoveFileDelayUntilReboot) {
    if (flags & kMoveFileCopyAllowed) return fail(kErrorInvalidParameter);
    auto src = resolveOrFail(existing);
    if (!src) return false;
    std::string target;
    if (!newName.empty()) {
      auto dst = resolveOrFail(newName);
      if (!dst) return false;
      target = dst->windows.text();
    }
    long rc = addPendingFileRename(src->windows.text(), target, (flags & kMoveFileReplaceExisting) != 0);
    if (rc != kErrorSuccess) return fail(static_cast<uint32_t>(rc));
    tLastError = 0;
    return true;
  }
  auto src = resolveExisting(existing);
  if (!src) return false;
  auto dst = resolveOrFail(newName);
  if (!dst) return false;
  if (!dst->exists && !dst->parentExists) return fail(kErrorPathNotFound);
  bool renamingInPlace = dst->exists && isSameFile(src->host, dst->host);  // a change of case only
  if (dst->exists && !renamingInPlace) {
    if (!(flags & kMoveFileReplaceExisting)) return fail(kErrorAlreadyExists);
    if (src->isDirectory) return fail(kErrorAccessDenied);
    if (!targetMayBeReplaced(*dst)) return false;
    if (!accessAllowed(*dst, security::kDelete)) return false;
    if (uint32_t held = shareConflict(dst->host, kGenericWrite | kDeleteAccess, true)) return fail(held);
  }
  if (!accessAllowed(*src, security::kDelete) ||
      !folderAllows(*dst, src->isDirectory ? security::kFileAppendData : security::kFileWriteData))
    return false;
  if (!src->isDirectory)
    if (uint32_t held = shareConflict(src->host, kDeleteAccess)) return fail(held);
  if (src->isDirectory && !renamingInPlace && isUnderPath(dst->host, src->host)) return fail(kErrorSharingViolation);
  bool crossDrive = !sameDrive(src->windows, dst->windows);
  if (crossDrive && !(flags & kMoveFileCopyAllowed)) return fail(kErrorNotSameDevice);
  fs::path target = dst->host;
  if (renamingInPlace) {
    auto asGiven = ns()->parse(newName);
    if (asGiven && !asGiven->components.empty())
      target = dst->host.parent_path() / platform::text::AnsiToUtf8(asGiven->components.back());
  }
  if (!crossDrive && ::rename(src->host.c_str(), target.c_str()) == 0) {
    store()->move(src->host, target);
    security::fileEntryMoved(src->host, target);
    tLastError = 0;
    return true;
  }
  if (!crossDrive && errno != EXDEV) return fail(win32ErrorOfErrno(errno));
  if (src->isDirectory) return fail(kErrorNotSameDevice);
  struct stat sst;
  if (::stat(src->host.c_str(), &sst) != 0) return fail(win32ErrorOfErrno(errno));
  uint32_t bits = attributesOf(src->host, sst);
  if (!copyContents(src->host, target, nullptr, nullptr)) return false;
  struct stat dstat;
  if (::stat(target.c_str(), &dstat) == 0) writeAttributes(target, dstat, bits & ~kFileAttributeNormal);
  if (!dst->exists) security::newFileEntry(target, false);
  ::unlink(src->host.c_str());
  store()->erase(src->host);
  security::fileEntryDeleted(src->host);
  tLastError = 0;
  return true;
}

bool MoveFile(std::string_view existing, std::string_view newName) {
  return MoveFileEx(existing, newName, kMoveFileCopyAllowed);
}

bool MoveFileWithProgress(std::string_view existing, std::string_view newName, const CopyProgressRoutine& progress,
                          uint32_t flags) {
  if (!(flags & kMoveFileCopyAllowed) || (flags & kMoveFileDelayUntilReboot)) return MoveFileEx(existing, newName, flags);
  if (MoveFileEx(existing, newName, flags & ~kMoveFileCopyAllowed)) return true;
  if (GetLastError() != kErrorNotSameDevice) return false;
  if (!CopyFileEx(existing, newName, progress, nullptr, (flags & kMoveFileReplaceExisting) ? 0 : kCopyFileFailIfExists))
    return false;
  const uint32_t attributes = GetFileAttributes(existing);
  if (attributes != kInvalidFileAttributes && (attributes & kFileAttributeReadOnly))
    SetFileAttributes(existing, kFileAttributeNormal);
  return DeleteFile(existing);
}

bool DeleteFile(std::string_view path) {
  auto r = resolveExisting(path);
  if (!r) return false;
  if (r->isDirectory) return fail(kErrorAccessDenied);
  struct stat st;
  if (::lstat(r->host.c_str(), &st) != 0) return fail(win32ErrorOfErrno(errno));
  if (!S_ISLNK(st.st_mode) && (attributesOf(r->host, st) & kFileAttributeReadOnly)) return fail(kErrorAccessDenied);
  if (!S_ISLNK(st.st_mode)) {
    if (!accessAllowed(*r, security::kDelete)) return false;
    if (uint32_t held = shareConflict(r->host, kDeleteAccess, true)) return fail(held);
  }
  if (::unlink(r->host.c_str()) != 0) return fail(win32ErrorOfErrno(errno));
  store()->erase(r->host);
  security::fileEntryDeleted(r->host);
  tLastError = 0;
  return true;
}

bool CreateDirectory(std::string_view path) {
  auto r = resolveOrFail(path);
  if (!r) return false;
  if (r->exists) return fail(kErrorAlreadyExists);
  if (!r->parentExists) return fail(kErrorPathNotFound);
  if (!folderAllows(*r, security::kFileAppendData)) return false;
  if (::mkdir(r->host.c_str(), 0777) != 0) return fail(win32ErrorOfErrno(errno));
  store()->erase(r->host);
  security::newFileEntry(r->host, true);
  tLastError = 0;
  return true;
}

uint32_t SHCreateDirectoryEx(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '/', '\\');
  bool full = text.starts_with("\\\\") || (text.size() >= 3 && text[1] == ':' && text[2] == '\\');
  if (!full) return tLastError = static_cast<uint32_t>(kErrorBadPathname);
  auto r = resolveOrFail(text);
  if (!r) return tLastError;
  if (r->exists) return tLastError = r->isDirectory ? kErrorAlreadyExists : kErrorFileExists;
  auto base = ns()->baseFolder(r->windows, nullptr);
  if (!base) return tLastError = kErrorPathNotFound;
  fs::path host = *base;
  for (const auto& component : r->windows.components) {
    host /= platform::text::AnsiToUtf8(component);
    struct stat st;
    if (::stat(host.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return tLastError = kErrorPathNotFound;
      continue;
    }
    if (!security::fileAccessAllowed(r->windows, host.parent_path(), security::kFileAppendData))
      return tLastError = kErrorAccessDenied;
    if (::mkdir(host.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      return tLastError = win32ErrorOfErrno(errno);
    }
    store()->erase(host);
    security::newFileEntry(host, true);
  }
  return tLastError = 0;
}

bool RemoveDirectory(std::string_view path) {
  auto r = resolveExisting(path);
  if (!r) return false;
  if (!r->isDirectory) return fail(kErrorDirectory);
  if (r->windows.components.empty()) return fail(kErrorAccessDenied);
  struct stat st;
  if (::stat(r->host.c_str(), &st) == 0 && (attributesOf(r->host, st) & kFileAttributeReadOnly))
    return fail(kErrorAccessDenied);
  if (!accessAllowed(*r, security::kDelete)) return false;
  if (::rmdir(r->host.c_str()) != 0) return fail(errno == EEXIST ? kErrorDirNotEmpty : win32ErrorOfErrno(errno));
  store()->erase(r->host);
  security::fileEntryDeleted(r->host);
  tLastError = 0;
  return true;
}

bool GetDiskFreeSpaceEx(std::string_view directory, uint64_t* freeBytesAvailable, uint64_t* totalBytes,
                        uint64_t* totalFreeBytes) {
  auto r = resolveExisting(directory.empty() ? std::string_view(".") : directory);
  if (!r) return false;
  if (!r->isDirectory) return fail(kErrorDirectory);
  if (r->windows.drive && GetDriveType(std::string(1, r->windows.drive) + ":\\") ==
                              static_cast<uint32_t>(DriveType::CdRom)) {
    // A CD's medium has no room to give: nothing is free, and its size is what it holds.
    uint64_t held = 0;
    std::error_code ec;
    if (auto folder = ns()->drives().hostFolder(machineRoot(), r->windows.drive))
      for (fs::recursive_directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) held += it->file_size(ec);
    if (freeBytesAvailable) *freeBytesAvailable = 0;
    if (totalBytes) *totalBytes = held;
    if (totalFreeBytes) *totalFreeBytes = 0;
    tLastError = 0;
    return true;
  }
  struct statvfs vfs;
  if (::statvfs(r->host.c_str(), &vfs) != 0) return fail(win32ErrorOfErrno(errno));
  if (freeBytesAvailable) *freeBytesAvailable = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  if (totalBytes) *totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  if (totalFreeBytes) *totalFreeBytes = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
  tLastError = 0;
  return true;
}

uint32_t GetTempFileName(std::string_view path, std::string_view prefix, uint32_t unique, std::string* tempFileName) {
  auto dir = resolveOrFail(path);
  if (!dir) return 0;
  if (!dir->exists || !dir->isDirectory) {
    tLastError = kErrorDirectory;
    return 0;
  }
  std::string base = std::string(path);
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  base += std::string(prefix.substr(0, 3));
  auto nameFor = [&](uint32_t n) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
    return base + hex + ".tmp";
  };
  if (unique != 0) {
    *tempFileName = nameFor(unique);
    tLastError = 0;
    return unique & 0xFFFF;
  }
  if (!accessAllowed(*dir, security::kFileWriteData)) return 0;
  uint32_t start = static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFF);
  for (uint32_t k = 0; k < 0x10000; ++k) {
    uint32_t n = (start + k) & 0xFFFF;
    if (n == 0) continue;
    auto r = resolveOrFail(nameFor(n));
    if (!r) return 0;
    int fd = openFileInRoot(r->host, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      tLastError = win32ErrorOfErrno(errno);
      return 0;
    }
    ::close(fd);
    store()->erase(r->host);
    security::newFileEntry(r->host, false);
    *tempFileName = nameFor(n);
    tLastError = 0;
    return n;
  }
  tLastError = kErrorFileExists;
  return 0;
}

std::string CreatePrivateFolder(std::string_view parent, std::string_view prefix) {
  auto dir = resolveExisting(parent);
  if (!dir) return {};
  if (!dir->isDirectory) {
    tLastError = kErrorDirectory;
    return {};
  }
  if (!accessAllowed(*dir, security::kFileAppendData)) return {};
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08X", static_cast<unsigned>(rd()));
    std::string name = std::string(prefix) + suffix;
    fs::path host = dir->host / platform::text::AnsiToUtf8(name);
    if (::mkdir(host.c_str(), 0700) == 0) {
      ::chmod(host.c_str(), 0700);
      store()->erase(host);
      security::newFileEntry(host, true);
      tLastError = 0;
      std::string text = dir->visible;
      if (text.back() != '\\') text += '\\';
      return text + name + "\\";
    }
    if (errno != EEXIST) {
      tLastError = win32ErrorOfErrno(errno);
      return {};
    }
  }
  tLastError = kErrorAlreadyExists;
  return {};
}

std::string GetFullPathName(std::string_view path) {
  uint32_t err = 0;
  auto p = ns()->parse(path, &err);
  if (!p) {
    tLastError = err;
    return {};
  }
  std::string text = p->text();
  std::string raw(path);
  if ((raw.ends_with('\\') || raw.ends_with('/')) && !text.ends_with('\\')) text += '\\';
  tLastError = 0;
  return text;
}

std::string GetCurrentDirectory() { return ns()->currentDirectory(); }

bool SetCurrentDirectory(std::string_view path) {
  uint32_t err = 0;
  if (!ns()->setCurrentDirectory(path, &err)) return fail(err);
  tLastError = 0;
  return true;
}

std::string GetLongPathName(std::string_view path) {
  auto r = resolveExisting(path);
  if (!r) return {};
  tLastError = 0;
  return r->visible;
}

std::string GetShortPathName(std::string_view path) {
  auto r = resolveExisting(path);
  if (!r) return {};
  auto visible = ns()->parse(r->visible);
  if (!visible) return {};
  auto base = ns()->baseFolder(r->windows);
  if (!base) return {};
  fs::path host = *base;
  WindowsPath out = *visible;
  for (size_t i = 0; i < out.components.size(); ++i) {
    std::string shortName = FileNamespace::shortNameIn(host, r->windows.components[i]);
    host /= platform::text::AnsiToUtf8(r->windows.components[i]);
    if (!shortName.empty()) out.components[i] = shortName;
  }
  tLastError = 0;
  return out.text();
}

uint32_t GetDriveType(std::string_view rootPath) {
  std::string root = rootPath.empty() ? ns()->currentDirectory().substr(0, 3) : std::string(rootPath);
  std::replace(root.begin(), root.end(), '/', '\\');
  if (root.starts_with("\\\\")) {
    auto r = ns()->resolve(root);
    return r && r->exists ? static_cast<uint32_t>(DriveType::Remote) : static_cast<uint32_t>(DriveType::NoRootDir);
  }
  if (root.size() < 2 || root[1] != ':' || root.size() > 3 || (root.size() == 3 && root[2] != '\\'))
    return static_cast<uint32_t>(DriveType::NoRootDir);
  const Drive* d = nullptr;
  auto table = ns()->drives();
  d = table.find(root[0]);
  return d ? static_cast<uint32_t>(d->type) : static_cast<uint32_t>(DriveType::NoRootDir);
}

uint32_t GetLogicalDrives() {
  uint32_t mask = 0;
  const DriveTable table = ns()->drives();
  for (const auto& d : table.drives()) mask |= 1u << (d.letter - 'A');
  return mask;
}

bool GetVolumeInformation(std::string_view rootPath, std::string* label, uint32_t* serial) {
  if (rootPath.size() < 2 || rootPath[1] != ':') return fail(kErrorInvalidName);
  auto table = ns()->drives();
  const Drive* d = table.find(rootPath[0]);
  if (!d) return fail(kErrorPathNotFound);
  auto host = table.hostFolder(ns()->root(), d->letter);
  std::error_code ec;
  if (!fs::is_directory(*host, ec)) return fail(kErrorNotReady);  // no medium in the drive
  if (label) *label = d->label;
  if (serial) *serial = d->serial;
  tLastError = 0;
  return true;
}

// The file layout of a new machine root.

namespace {

constexpr const char* kHostsFile =
    "# Hosts file of the emulated machine.\r\n127.0.0.1       localhost\r\n::1             localhost\r\n";

// Every REG_SZ value of one key (the folders Explorer lists).
std::vector<std::string> shellFolderValues(HKEY root, const char* subKey) {
  std::vector<std::string> values;
  HKEY key = 0;
  if (RegOpenKeyEx(root, subKey, 0, kKeyRead, &key) != kErrorSuccess) return values;
  std::string name;
  RegType type;
  std::vector<uint8_t> data;
  for (uint32_t i = 0; RegEnumValue(key, i, &name, &type, &data) == kErrorSuccess; ++i) {
    if (type != RegType::Sz) continue;
    std::string text(data.begin(), data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (!text.empty()) values.push_back(text);
  }
  RegCloseKey(key);
  return values;
}

class Layout {
 public:
  Layout(const fs::path& root, const Profile& profile)
      : root_(root), ns_(root, NamespaceSettings{profile.windowsFolder, false}),
        attributes_(detail::AttributeStore::forRoot(root)) {}

  // Creates a folder and its parents; returns the host path (empty when the path is not on a drive).
  fs::path folder(const std::string& windowsPath, uint32_t attributes = 0) {
    auto r = ns_.resolve(windowsPath);
    if (!r) return {};
    std::error_code ec;
    fs::create_directories(r->host, ec);
    struct stat st;
    if (attributes && ::stat(r->host.c_str(), &st) == 0) attributes_->set(r->host, st.st_ino, attributes);
    return r->host;
  }

  void file(const std::string& windowsPath, const std::string& contents, mode_t mode = 0) {
    auto r = ns_.resolve(windowsPath);
    std::error_code ec;
    if (!r || fs::exists(r->host, ec)) return;  // existing files are kept
    fs::create_directories(r->host.parent_path(), ec);
    const int fd = openFileInRoot(root_, r->host, O_WRONLY | O_CREAT | O_EXCL, mode ? mode : 0666);
    if (fd < 0) return;
    writeAllBytes(fd, contents);
    if (mode) ::fchmod(fd, mode);
    ::close(fd);
  }

 private:
  fs::path root_;
  FileNamespace ns_;
  std::shared_ptr<detail::AttributeStore> attributes_;
};

}  // namespace

void layoutFileSystem(const fs::path& root, const Profile& profile) {
  // Drives: the stored table (or the default one), with the system drive always present and fixed.
  DriveTable drives = DriveTable::load(root);
  char system = profile.systemDrive.empty() ? 'C' : profile.systemDrive[0];
  if (!drives.find(system) || drives.find(system)->type != DriveType::Fixed)
    drives.set({system, DriveType::Fixed, std::string("drives/") + char(std::toupper(system)), "System", 0x1C2B3A49});
  drives.save(root);
  std::error_code ec;
  for (const auto& d : drives.drives())
    if (!d.mapped()) fs::create_directories(root / d.folder, ec);  // a mapped host folder is the user's
  fs::create_directories(root / "unc", ec);

  const MachineFolders f = machineFolders(profile);
  const bool vista = profile.os.major >= 6;
  Layout layout(root, profile);
  for (const std::string& folder :
       {f.windows, f.system32, f.windows + "\\Temp", f.windows + "\\Fonts", f.windows + "\\inf",
        f.windows + "\\Resources", f.windows + "\\Help", f.system32 + "\\drivers\\etc", f.system32 + "\\config",
        f.system32 + "\\spool", f.system32 + "\\catroot", f.programFiles, f.commonFiles, f.usersRoot, f.userProfile,
        f.programData, f.publicFolder, f.userTemp})
    layout.folder(folder);
  if (profile.machine64Bit) {
    for (const std::string& folder : {f.windows + "\\SysWOW64", f.programFilesX86, f.commonFilesX86})
      layout.folder(folder);
  }
  if (!profile.iisVersion.empty()) layout.folder(f.webRoot);
  layout.folder(f.windows + "\\Installer", kFileAttributeHidden | kFileAttributeSystem);
  // The global assembly cache's folders are there on every machine with the framework.
  if (!profile.dotNetVersions.empty()) {
    layout.folder(f.windows + "\\assembly\\GAC_MSIL");
    layout.folder(f.windows + "\\assembly\\GAC_32");
    if (profile.machine64Bit) layout.folder(f.windows + "\\assembly\\GAC_64");
  }
  layout.folder(f.usersRoot + (vista ? "\\Default" : "\\Default User"), kFileAttributeHidden);
  if (vista) {
    layout.folder(f.programData, kFileAttributeHidden);
    layout.folder(f.userProfile + "\\AppData", kFileAttributeHidden);
  } else {
    layout.folder(f.userProfile + "\\Local Settings", kFileAttributeHidden);
  }
  // Every special folder with a path, as the profile's defaults and as the registry names them.
  for (int csidl = 0; csidl < 0x40; ++csidl) {
    std::string folder = defaultSpecialFolder(csidl, profile);
    if (!folder.empty()) layout.folder(folder);
  }
  if (fs::absolute(root).lexically_normal() == fs::absolute(machineRoot()).lexically_normal()) {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      for (const auto& folder : shellFolderValues(hive, kShellFoldersKey)) layout.folder(folder);
  }

  layout.file(f.system32 + "\\drivers\\etc\\hosts", kHostsFile);
  // winver.exe carries the system's version and language, which version queries read.
  VersionResourceSpec winver;
  winver.major = uint16_t(profile.os.major);
  winver.minor = uint16_t(profile.os.minor);
  winver.release = uint16_t(profile.os.build);
  winver.language = profile.languageId;
  winver.codePage = 1200;
  winver.strings = {{"CompanyName", "Microsoft Corporation"},
                    {"FileDescription", "Version Reporter Applet"},
                    {"FileVersion", std::to_string(profile.os.major) + "." + std::to_string(profile.os.minor) + "." +
                                        std::to_string(profile.os.build) + ".0"},
                    {"OriginalFilename", "WINVER.EXE"}};
  auto image = buildVersionPeImage(winver);
  std::string bytes(image.begin(), image.end());
  layout.file(f.system32 + "\\winver.exe", bytes);
  if (profile.machine64Bit) layout.file(f.windows + "\\SysWOW64\\winver.exe", bytes);
  // shdocvw.dll, the browser control: Internet Explorer's version up to IE 6, the system's from IE 7 on.
  VersionResourceSpec shdocvw = winver;
  uint32_t ie[4] = {0, 0, 0, 0};
  std::sscanf(profile.ieVersion.c_str(), "%u.%u.%u.%u", &ie[0], &ie[1], &ie[2], &ie[3]);
  if (ie[0] != 0 && ie[0] < 7) {
    shdocvw.major = uint16_t(ie[0]);
    shdocvw.minor = uint16_t(ie[1]);
    shdocvw.release = uint16_t(ie[2]);
    shdocvw.build = uint16_t(ie[3]);
  }
  shdocvw.strings = {{"CompanyName", "Microsoft Corporation"}, {"FileDescription", "Shell Doc Object and Control Library"},
                     {"OriginalFilename", "SHDOCVW.DLL"}};
  auto browser = buildVersionPeImage(shdocvw);
  const std::string browserBytes(browser.begin(), browser.end());
  layout.file(f.system32 + "\\shdocvw.dll", browserBytes);
  if (profile.machine64Bit) layout.file(f.windows + "\\SysWOW64\\shdocvw.dll", browserBytes);
  // shell32.dll, the shell's strings (shell_application.h): from NT 6 on in the language file of the system's
  // language, before in the library itself.
  const ShellStrings shell = shellStringTable(profile.languageId);
  VersionResourceSpec shell32 = winver;
  shell32.strings = {{"CompanyName", "Microsoft Corporation"}, {"FileDescription", "Windows Shell Common Dll"},
                     {"OriginalFilename", "SHELL32.DLL"}};
  VersionResourceSpec mui = shell32;
  if (vista) mui.stringTable = shell.table;
  else shell32.stringTable = shell.table;
  const auto shellImage = buildVersionPeImage(shell32), muiImage = buildVersionPeImage(mui);
  std::vector<std::string> systemFolders{f.system32};
  if (profile.machine64Bit) systemFolders.push_back(f.windows + "\\SysWOW64");
  for (const auto& folder : systemFolders) {
    layout.file(folder + "\\shell32.dll", std::string(shellImage.begin(), shellImage.end()));
    if (vista) {
      layout.folder(folder + "\\" + shell.locale);
      layout.file(folder + "\\" + shell.locale + "\\shell32.dll.mui", std::string(muiImage.begin(), muiImage.end()));
    }
  }
#ifdef QEL_BIN_DIR
  // Windows programs the product starts are programs of ours; the system folders hold launchers for them.
  for (const char* program : {"msiexec", "regsvr32"}) {
    std::string launcher = std::string("#!/bin/sh\nexec '") + QEL_BIN_DIR + "/" + program + "' \"$@\"\n";
    std::vector<std::string> places{f.system32 + "\\" + program + ".exe"};
    if (profile.machine64Bit) places.push_back(f.windows + "\\SysWOW64\\" + program + ".exe");
    for (const std::string& place : places) layout.file(place, launcher, 0755);
  }
  // The .NET tools of each framework of the profile (stand_ins/netfx_main.cpp), told which tool and runtime.
  for (const std::string& version : profile.dotNetVersions) {
    const std::string runtime = runtimeOfFrameworkVersion(version);
    if (runtime.empty()) continue;
    for (const char* tool : {"ngen", "installutil", "regasm", "gacutil"}) {
      const std::string launcher = std::string("#!/bin/sh\nexport QEL_NETFX_TOOL=") + tool + " QEL_NETFX_RUNTIME=" +
                                   runtime + "\nexec '" + QEL_BIN_DIR + "/netfx' \"$@\"\n";
      layout.file(f.windows + "\\Microsoft.NET\\Framework\\" + runtime + "\\" + tool + ".exe", launcher, 0755);
    }
  }
#endif
}

}  // namespace platform::machine
