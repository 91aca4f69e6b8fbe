// The drive table of the emulated machine: which drive letters exist, what kind of drive each is, and which
// folder holds its files: a folder under the machine root, or for a mapped drive an absolute folder of the host
// (a download folder, a mounted CD). The table lives in the machine root as "drives.txt" (format in README.md);
// a root without that file has the default table (C: fixed, D: CD-ROM).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

// Drive types, numbered as GetDriveType numbers them.
enum class DriveType : uint32_t {
  Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6,
};

struct Drive {
  char letter = 'C';                // upper case A..Z
  DriveType type = DriveType::Fixed;
  std::string folder;               // relative to the machine root, '/'-separated, UTF-8 ("drives/C"); or,
                                    // for a mapped drive, an absolute host folder ("/home/u/Downloads")
  std::string label;                // volume label
  uint32_t serial = 0;              // volume serial number

  bool mapped() const { return !folder.empty() && folder.front() == '/'; }
};

class DriveTable {
 public:
  static constexpr const char* kFileName = "drives.txt";

  // The default table: C: fixed ("drives/C", label "System"), D: CD-ROM ("drives/D").
  static DriveTable defaults();
  // Reads <root>/drives.txt; the default table when the file does not exist. Malformed lines are skipped.
  static DriveTable load(const std::filesystem::path& root);
  // Writes <root>/drives.txt atomically (temporary file, then rename). False when it could not be written.
  bool save(const std::filesystem::path& root) const;

  const Drive* find(char letter) const;  // any letter case; nullptr when the drive does not exist
  // Adds or replaces the drive of that letter. False for a letter outside A..Z, a relative folder that climbs
  // out of the root, or an absolute folder that is not in its plain form (".", "..", "//" or a trailing "/").
  bool set(Drive drive);
  bool remove(char letter);
  const std::vector<Drive>& drives() const { return drives_; }  // sorted by letter

  // The host folder behind a drive, nullopt when the drive does not exist.
  std::optional<std::filesystem::path> hostFolder(const std::filesystem::path& root, char letter) const;
  static std::filesystem::path hostFolder(const std::filesystem::path& root, const Drive& drive);
  // The first letter from D to Z that no drive uses, '\0' when there is none.
  char freeLetter() const;

 private:
  std::vector<Drive> drives_;
};

std::string_view driveTypeName(DriveType type);                 // "fixed", "removable", "cdrom", "network", ...
std::optional<DriveType> parseDriveType(std::string_view name);  // inverse of driveTypeName

}  // namespace platform::machine
