// File operations of the emulated machine on Windows paths, shaped like their Win32 namesakes: a Boolean (or a
// handle, or attributes) as the result and the reason in the calling thread's last error (GetLastError), with
// Windows' numbers. Paths are Windows-1252 bytes resolved by the current file namespace (windows_path.h).
//
// DOS attributes live in a side store in the machine root (file_attributes.db, see README.md), because host file
// systems have no such bits; the read-only attribute of a file also clears the host write bits.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/registry.h"
#include "platform/machine/system_error_text.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {

struct Profile;

uint32_t GetLastError();
void SetLastError(uint32_t code);

// Attribute bits, as Windows numbers them.
inline constexpr uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr uint32_t kFileAttributeHidden = 0x2;
inline constexpr uint32_t kFileAttributeSystem = 0x4;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeArchive = 0x20;
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kFileAttributeTemporary = 0x100;
inline constexpr uint32_t kFileAttributeCompressed = 0x800;
inline constexpr uint32_t kFileAttributeOffline = 0x1000;
inline constexpr uint32_t kFileAttributeNotContentIndexed = 0x2000;
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

// 100-nanosecond intervals since 1601-01-01 UTC.
using FileTime = uint64_t;

struct FileAttributeData {
  uint32_t attributes = 0;
  FileTime creationTime = 0, lastAccessTime = 0, lastWriteTime = 0;
  uint64_t fileSize = 0;
};

struct FindData {
  uint32_t attributes = 0;
  FileTime creationTime = 0, lastAccessTime = 0, lastWriteTime = 0;
  uint64_t fileSize = 0;
  std::string fileName;           // long name, Windows-1252 ('?' for characters it cannot hold)
  std::string alternateFileName;  // 8.3 name, empty when the long name is one
};

using FindHandle = uintptr_t;
inline constexpr FindHandle kInvalidHandleValue = ~static_cast<uintptr_t>(0);

uint32_t GetFileAttributes(std::string_view path);
bool GetFileAttributesEx(std::string_view path, FileAttributeData* data);
// Sets read-only, hidden, system, archive, temporary, offline and not-content-indexed; kFileAttributeNormal alone
// clears them all. The directory bit and unknown bits are ignored.
bool SetFileAttributes(std::string_view path, uint32_t attributes);
// Sets or clears the compressed attribute of a file or folder (what FSCTL_SET_COMPRESSION records).
bool SetCompression(std::string_view path, bool compress);

// Windows' wildcard rules of FindFirstFile: '*' any run, '?' one character (or none before a dot or at the end),
// "*.*" every name, "*." names without an extension, a trailing '.' matches the name without one. Case is ignored.
bool matchesWindowsMask(std::string_view name, std::string_view mask);

// Enumeration: "." and ".." first outside a drive root, then the entries sorted as NTFS sorts them. An entry
// matches by its long or its short name, as on Windows ("*.htm" also finds "page.html", short "PAGE~1.HTM").
FindHandle FindFirstFile(std::string_view pathMask, FindData* data);
bool FindNextFile(FindHandle handle, FindData* data);  // false with kErrorNoMoreFiles at the end
bool FindClose(FindHandle handle);

// CopyFileEx progress: the callback gets the total size, the bytes copied so far and the reason (0 a chunk was
// copied, 1 the copy starts); it answers one of the kProgress values.
inline constexpr uint32_t kProgressContinue = 0;
inline constexpr uint32_t kProgressCancel = 1;
inline constexpr uint32_t kProgressStop = 2;
inline constexpr uint32_t kProgressQuiet = 3;
inline constexpr uint32_t kCallbackChunkFinished = 0;
inline constexpr uint32_t kCallbackStreamSwitch = 1;
inline constexpr uint32_t kCopyFileFailIfExists = 0x1;
using CopyProgressRoutine = std::function<uint32_t(uint64_t totalSize, uint64_t transferred, uint32_t reason)>;

// Copies a file with its attributes (plus archive) and last-write time. The copy is written beside the target
// and renamed over it at the end, so a cancelled or failed copy leaves the old target untouched. A cancel (the
// flag or kProgressCancel / kProgressStop) fails with kErrorRequestAborted.
bool CopyFileEx(std::string_view existing, std::string_view newName, const CopyProgressRoutine& progress,
                const std::atomic<bool>* cancel, uint32_t flags);
// The same with the target as FileNamespace::resolve gave it a moment before, for a caller that had to look at
// the target anyway (whether it is there, whether its folder is): the target is not looked up a second time.
bool CopyFileEx(std::string_view existing, const ResolvedPath& target, const CopyProgressRoutine& progress,
                const std::atomic<bool>* cancel, uint32_t flags);
bool CopyFile(std::string_view existing, std::string_view newName, bool failIfExists);

inline constexpr uint32_t kMoveFileReplaceExisting = 0x1;
inline constexpr uint32_t kMoveFileCopyAllowed = 0x2;
inline constexpr uint32_t kMoveFileDelayUntilReboot = 0x4;
inline constexpr uint32_t kMoveFileWriteThrough = 0x8;
// Moves or renames a file or folder. Across drives only files move, and only with kMoveFileCopyAllowed.
// kMoveFileDelayUntilReboot records the operation for the next restart instead (pending_renames.h); an empty
// newName then deletes the file at the restart.
bool MoveFileEx(std::string_view existing, std::string_view newName, uint32_t flags);
bool MoveFile(std::string_view existing, std::string_view newName);
// MoveFileWithProgress: MoveFileEx whose move across drives (kMoveFileCopyAllowed) copies with the progress
// routine, as CopyFileEx does, and then deletes the source; a cancelled copy leaves the source and no target.
bool MoveFileWithProgress(std::string_view existing, std::string_view newName, const CopyProgressRoutine& progress,
                          uint32_t flags);

bool DeleteFile(std::string_view path);  // refused (access denied) on a read-only file or a folder
bool CreateDirectory(std::string_view path);
// SHCreateDirectoryEx: creates the folder and every missing parent. Returns 0, kErrorAlreadyExists (the folder
// exists), kErrorFileExists (a file has its name), kErrorBadPathname (not a full path), kErrorPathNotFound (a
// parent is a file) or the resolution's error.
uint32_t SHCreateDirectoryEx(std::string_view path);
bool RemoveDirectory(std::string_view path);  // refused when not empty (kErrorDirNotEmpty)

bool GetDiskFreeSpaceEx(std::string_view directory, uint64_t* freeBytesAvailable, uint64_t* totalBytes,
                        uint64_t* totalFreeBytes);
// GetTempFileName: path\<up to three prefix characters><hex number>.tmp. With unique 0 a free number is chosen
// and the file is created atomically (empty); the number is returned, 0 on failure.
uint32_t GetTempFileName(std::string_view path, std::string_view prefix, uint32_t unique, std::string* tempFileName);
// Creates a new private (0700) folder below `parent` named <prefix><random>, atomically; returns its Windows path
// with a trailing backslash, empty on failure (last error set).
std::string CreatePrivateFolder(std::string_view parent, std::string_view prefix);

std::string GetFullPathName(std::string_view path);  // empty on failure (last error set)
std::string GetCurrentDirectory();
bool SetCurrentDirectory(std::string_view path);
std::string GetLongPathName(std::string_view path);   // every component in its on-disk spelling; empty if missing
std::string GetShortPathName(std::string_view path);  // every component in its 8.3 form; empty if missing

uint32_t GetDriveType(std::string_view rootPath);  // DriveType numbers; 1 (no root dir) for an unknown drive
uint32_t GetLogicalDrives();                       // bit 0 = A:
bool GetVolumeInformation(std::string_view rootPath, std::string* label, uint32_t* serial);

// Creates the file layout of a new machine root for `profile` (folders of drive C:, the CD-ROM drive, the drive
// table). Existing files are kept.
void layoutFileSystem(const std::filesystem::path& root, const Profile& profile);

}  // namespace platform::machine
