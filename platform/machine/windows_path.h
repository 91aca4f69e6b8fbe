// Windows paths of the emulated machine resolved to host paths under the machine root.
//
// Paths are Windows-1252 bytes. Accepted forms: "C:\dir\file", "C:dir" (relative to the drive's current folder),
// "\dir" (root of the current drive), "dir\file" (relative to the current folder), UNC "\\server\share\..."
// (the folder unc/<server>/<share> of the root), and the prefixes "\\?\", "\\?\UNC\" and "\??\". Forward
// slashes count as backslashes; "." and ".." are applied (never above the drive root or the UNC share); trailing
// dots and blanks of a component are dropped, as Windows drops them. Each component is looked up on disk without
// regard to case: an existing entry is used with its own spelling, a missing one keeps the caller's spelling.
// Short (8.3) components such as "PROGRA~1" find the long entry they stand for.
//
// A 32-bit process under WOW64 sees %windir%\System32 redirected to SysWOW64 (catroot, catroot2, drivers\etc,
// logfiles and spool excepted) unless the calling thread has switched redirection off; %windir%\Sysnative
// reaches the real System32. A path never resolves to a host location outside the machine root: a host symlink
// leading out of the root makes the resolution fail with access denied.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/drives.h"

namespace platform::machine {

// Win32 error codes of the file namespace (those shared with the registry are in registry.h).
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorInvalidDrive = 15;
inline constexpr uint32_t kErrorNotSameDevice = 17;
inline constexpr uint32_t kErrorNoMoreFiles = 18;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorNotReady = 21;
inline constexpr uint32_t kErrorBadNetPath = 53;
inline constexpr uint32_t kErrorBadNetName = 67;
inline constexpr uint32_t kErrorFileExists = 80;
inline constexpr uint32_t kErrorDiskFull = 112;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorDirNotEmpty = 145;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorBadExeFormat = 193;
inline constexpr uint32_t kErrorFilenameTooLong = 206;
inline constexpr uint32_t kErrorDirectory = 267;
inline constexpr uint32_t kErrorRequestAborted = 1235;

struct NamespaceSettings {
  std::string windowsDir = "C:\\Windows";  // %windir%
  bool wow64 = true;                        // the process is a 32-bit program on 64-bit Windows
};

// A Windows path taken apart and normalised, before it meets the disk.
struct WindowsPath {
  char drive = 0;                       // 'A'..'Z', or 0 for UNC
  std::string server, share;            // UNC only
  std::vector<std::string> components;  // below the drive root or the share
  std::string text() const;             // "C:\a\b", "C:\", "\\server\share\a"
};

struct ResolvedPath {
  std::filesystem::path host;  // where the entry is or would be
  WindowsPath windows;         // the path after normalisation, case matching and redirection
  bool exists = false;
  bool isDirectory = false;
  bool parentExists = false;   // the folder that would hold the entry exists
  std::string visible;         // the path as the caller sees it: on-disk spelling, redirection not shown
};

class FileNamespace {
 public:
  FileNamespace(std::filesystem::path root, NamespaceSettings settings = {});

  const std::filesystem::path& root() const { return root_; }
  const NamespaceSettings& settings() const { return settings_; }
  DriveTable drives() const;
  void setDrives(DriveTable table);  // replaces the table in memory (save it with DriveTable::save)

  // Normalises a Windows path against the current folder without touching the disk (GetFullPathName).
  std::optional<WindowsPath> parse(std::string_view path, uint32_t* error = nullptr) const;
  // Parses, applies redirection and resolves component by component. On failure returns nullopt and sets
  // *error: kErrorInvalidName (bad character, device name), kErrorPathNotFound (no such drive, empty path),
  // kErrorBadNetPath / kErrorBadNetName (unknown server / share), kErrorAccessDenied (leaves the root, or for a
  // mapped drive its host folder, through a link).
  std::optional<ResolvedPath> resolve(std::string_view path, uint32_t* error = nullptr) const;
  // For a caller that keeps the listing of a folder it made itself (and so knows that no entry of `name` in
  // another spelling is there): the missing entry `name` of the existing `folder`, after looking only at its
  // exact spelling. nullopt when that spelling is there, when `name` is not one valid component or is a short
  // (~) form (the caller then resolves the whole path).
  std::optional<ResolvedPath> missingEntryOf(const ResolvedPath& folder, std::string_view name) const;
  // The names (Windows-1252) of the entries of a host folder, for such a listing; names without a Windows-1252
  // form are left out.
  static std::vector<std::string> entryNamesOf(const std::filesystem::path& hostFolder);
  // The host folder behind a drive root or a UNC share.
  std::optional<std::filesystem::path> baseFolder(const WindowsPath& path, uint32_t* error = nullptr) const;
  // The Windows form of a host path under the root or a mapped drive's folder (nullopt when it is not below a
  // drive or share folder). Where drive folders nest, the innermost drive names the path.
  std::optional<std::string> windowsPathOf(const std::filesystem::path& host) const;
  // The folder that writers must stay inside for a host path: the folder of the mapped drive that holds it,
  // else the machine root.
  std::filesystem::path containingRoot(const std::filesystem::path& host) const;

  std::string currentDirectory() const;              // "C:\" at start, or the host working folder's Windows form
  bool setCurrentDirectory(std::string_view path, uint32_t* error = nullptr);

  // The short (8.3) name Windows would give `longName` among the entries of `folder` (host), upper case, or
  // empty when longName is a valid short name already.
  static std::string shortNameIn(const std::filesystem::path& folder, const std::string& longNameAnsi);
  // The short names of all the entries of one folder at once (same order; empty where none is needed).
  static std::vector<std::string> shortNamesOf(const std::vector<std::string>& longNamesAnsi);

 private:
  // Rewrites System32 / Sysnative for WOW64; returns the index of the component it changed (its text before the
  // change goes to *given), or -1.
  int applyRedirection(WindowsPath& p, std::string* given = nullptr) const;
  // baseFolder as text. A drive's host folder is worked out once per drive table (setDrives empties the list).
  std::optional<std::string> baseFolderText(const WindowsPath& path, uint32_t* error) const;
  std::filesystem::path root_;
  std::filesystem::path canonicalRoot_;
  NamespaceSettings settings_;
  mutable std::mutex mutex_;
  DriveTable drives_;
  mutable std::string driveFolders_[26];  // by letter; empty: not worked out yet (or no such drive)
  std::string currentDir_;
};

// The namespace of the current machine root (QEL_MACHINE_ROOT), created on first use and again whenever the
// root changes.
std::shared_ptr<FileNamespace> currentFileNamespace();
// Replaces the namespace that currentFileNamespace() answers (tests and tools that build a root themselves);
// nullptr goes back to the machine root of the environment.
void setCurrentFileNamespace(std::shared_ptr<FileNamespace> ns);

// The host path that a Windows path names in the current namespace (existing or not); nullopt when the path is
// invalid, names no drive or would leave the machine root.
std::optional<std::filesystem::path> resolveWindowsPath(std::string_view windowsPath);

// Per-thread file-system redirection (Wow64DisableWow64FsRedirection / Wow64RevertWow64FsRedirection). The old
// value is an opaque token for the revert.
bool Wow64DisableWow64FsRedirection(void** oldValue);
bool Wow64RevertWow64FsRedirection(void* oldValue);
bool fsRedirectionDisabledOnThisThread();

// True for a Windows file-name component that is one of the reserved device names (CON, NUL, COM1, LPT1, ...),
// with or without an extension.
bool isReservedDeviceName(std::string_view component);

}  // namespace platform::machine
