// Opening files for writing inside the machine root.
//
// Every file that the layers create or truncate through a Windows path (logs, state files, lock files, copies,
// documents, hand-over files) is opened here, so that no symbolic link can take the write outside the root: the
// folder that is to hold the file is resolved (every link in it followed) and must lie inside the root, and the
// last component is opened without following a link, so a link planted at the file's own name, dangling or not,
// is refused instead of creating or truncating what it points at.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <optional>
#include <string_view>

#include "platform/machine/windows_path.h"

namespace platform::machine {

// Opens `host`, a host path below `root`, with the open(2) flags given (O_WRONLY | O_CREAT | O_TRUNC, O_APPEND,
// O_EXCL...) plus O_NOFOLLOW and O_CLOEXEC. Returns the descriptor, or -1 with errno set and, when `error` is
// given, the Win32 code in *error: a link in the last component fails with ELOOP (access denied, 5), a folder
// that is outside the root with EACCES (5), a missing folder with ENOENT (path not found, 3), a full disk with
// ENOSPC (112).
int openFileInRoot(const std::filesystem::path& root, const std::filesystem::path& host, int flags, mode_t mode,
                   uint32_t* error = nullptr);
// The same below the root of the current file namespace (currentFileNamespace()), or below the host folder of
// the mapped drive that holds `host` (FileNamespace::containingRoot).
int openFileInRoot(const std::filesystem::path& host, int flags, mode_t mode, uint32_t* error = nullptr);
// Resolves a Windows path in the current file namespace and opens it as above.
int openWindowsFileInRoot(std::string_view windowsPath, int flags, mode_t mode, uint32_t* error = nullptr);

// Creates a new file with a unique name beside `target` (in the same folder, which must lie inside `root`):
// `<folder>/<prefix><random>`, O_CREAT | O_EXCL, mode 0600. Returns the descriptor and its path in *created, or
// -1 with errno set.
int createUniqueFileInRoot(const std::filesystem::path& root, const std::filesystem::path& target,
                           std::string_view prefix, std::filesystem::path* created);

// For several steps in one folder (a copy: create, fill, name, rename): an O_PATH descriptor of the folder that
// holds `target`, checked to lie inside `root` once, -1 with errno (and *error) set as openFileInRoot.
// `real` (when given) receives the folder's real path, every link followed.
int openFolderInRoot(const std::filesystem::path& root, const std::filesystem::path& target,
                     uint32_t* error = nullptr, std::string* real = nullptr);
// A new 0600 file `<prefix><pid>-<random>` (O_CREAT | O_EXCL) in `folder`; its name in *name; -1 with errno set.
int createUniqueFileAt(int folder, std::string_view prefix, std::string* name);
// Removes the regular files `<prefix><pid>-<random>` of `folder` (as createUniqueFileAt and nameUnnamedFileAt
// name them) whose process is gone: what a writer killed on the way left. Files of running processes stay.
void removeStaleTemporaryFilesAt(int folder, std::string_view prefix);
// An unnamed file (O_TMPFILE, mode 0600) in `folder`: when the process dies before `nameUnnamedFileAt`, nothing
// of it is left. -1 with errno set when the file system has no unnamed files (the caller then creates a named
// one).
// `mode` is the file's permission bits (as the umask leaves them).
int openUnnamedFileAt(int folder, mode_t mode = 0600);
// Links the unnamed file `fd` into `folder` under `name` when nothing has that name, else as `<prefix><pid>-<random>`
// (for a rename over the old entry); the name it got in *linked. False with errno set.
bool nameUnnamedFileAt(int fd, int folder, std::string_view name, std::string_view prefix, std::string* linked);

// Whole-file writes, all or nothing. The bytes go into a new file in `target`'s folder, unnamed until it is whole
// (a named `.<name>.<pid>-<random>` where the file system has no unnamed files, removed at the next write of
// `target` once its writer is gone), that is then linked or renamed over it, so a failure (a full disk, a write
// error, a killed writer) leaves the old file as it was and no partial file behind. Only a regular
// file or a missing one is replaced so: a character or block device, a FIFO or a socket at the name (`-o
// /dev/null`, `/dev/stdout`) is written in place and stays what it is. A link at the name is replaced by the new
// file, not followed, except that outside a root a link to a device is written through (/dev/stdout).
struct ReplaceOptions {
  mode_t mode = 0644;               // permission bits of the new file
  bool keepMode = false;            // an existing regular file keeps its permission bits instead
  bool sync = false;                // fsync the new file before the rename
  const std::filesystem::path* root = nullptr;  // when set, the file must lie inside this root (openFileInRoot)
};
// Returns 0, or the errno of the failure (EISDIR for a folder at the name).
int replaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                        const ReplaceOptions& options = {});

// For readers and writers that take a Windows path and then work on its host file (whole-file reads and writes):
// the path resolved in the current file namespace and checked against the stored access lists as CreateFile
// checks them (security::openAllowed: `access` on an existing entry, adding a file to the folder of a missing
// one). nullopt with *error set: resolve's code, or access denied (5).
std::optional<ResolvedPath> resolveForAccess(std::string_view windowsPath, uint32_t access, uint32_t* error = nullptr);
// replaceFileContents on such an entry, kept inside the folder that holds it (the machine root or a mapped
// drive's folder); a file it creates takes what its folder's access list passes on. 0 or the errno.
int replaceResolvedFileContents(const ResolvedPath& entry, std::string_view bytes, ReplaceOptions options = {});

// Writes all of `bytes` to `fd` (retrying short writes and EINTR); false with errno set on failure.
bool writeAllBytes(int fd, std::string_view bytes);

// The Win32 error code that stands for an errno value of a file operation.
uint32_t win32ErrorOfErrno(int e);

}  // namespace platform::machine
