// Open files with Windows share modes (CreateFile). A handle holds its access and its share mode as open file
// description locks (OFD, fcntl F_OFD_SETLK) on reserved byte ranges of the host file, far beyond any data, so
// every process of the machine sees them and a process that ends (or is killed) lets go of them. An open, a
// DeleteFile, a MoveFileEx and a CopyFileEx that would need an access another handle does not share fail with
// error 32 (sharing violation), as on Windows.
//
// A running program's image is held by an image hold: it shares reading and deleting but not writing, so the
// file can be renamed but neither written nor deleted (DeleteFile answers 5, as Windows does for a mapped image).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform::machine {

using FileHandle = intptr_t;
inline constexpr FileHandle kInvalidFileHandle = -1;

inline constexpr uint32_t kGenericRead = 0x80000000;
inline constexpr uint32_t kGenericWrite = 0x40000000;
inline constexpr uint32_t kDeleteAccess = 0x00010000;
inline constexpr uint32_t kFileShareRead = 0x1;
inline constexpr uint32_t kFileShareWrite = 0x2;
inline constexpr uint32_t kFileShareDelete = 0x4;
inline constexpr uint32_t kCreateNew = 1, kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4,
                          kTruncateExisting = 5;

// CreateFile: opens or creates a file (not a folder). Errors: 2, 3, 5, 32, 80, 87 and the resolution's.
FileHandle CreateFile(std::string_view path, uint32_t access, uint32_t shareMode, uint32_t creation,
                      uint32_t flagsAndAttributes);
bool CloseHandle(FileHandle handle);
bool ReadFile(FileHandle handle, void* buffer, uint32_t size, uint32_t* read);
bool WriteFile(FileHandle handle, const void* buffer, uint32_t size, uint32_t* written);
// Holds a file as a running program's image (see above); a handle for CloseHandle.
FileHandle HoldImage(std::string_view path);
// The same hold on a host file as a descriptor (close-on-exec) for a program about to start: the launcher hands
// it to the child, which holds its own image until it ends. -1 when the file cannot be held.
int HoldImageDescriptor(const std::filesystem::path& host);

// What the other file operations ask: 0 when a handle of any process may now get `access` (kGenericRead,
// kGenericWrite, kDeleteAccess, combined) to the host file, kErrorSharingViolation (32) when an open handle does
// not share it, kErrorAccessDenied (5) for deleting an image. A file that cannot be opened has no holders (0).
uint32_t shareConflict(const std::filesystem::path& host, uint32_t access, bool deleting = false);
// The same for a regular file the caller holds open (its own descriptor, which holds nothing).
uint32_t shareConflictOf(int fd, uint32_t access);

}  // namespace platform::machine
