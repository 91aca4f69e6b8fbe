// When the installer copies a package's file over what is already at its target: the file-versioning rules
// and the REINSTALLMODE letters, shared by first installations, repairs and upgrades.
//
// A versioned file replaces an older version; an unversioned file replaces an unversioned one unless the one
// on the machine was modified after it was created (user data), and not at all when the MsiFileHash row of the
// package's file matches what is there; a versioned file on the machine is never replaced by an unversioned one.
// A companion file (File.Version names another File row) is installed when its companion is. The letters:
// p only a missing file, o a missing or older one, e a missing, older or equal one, d a missing or different
// one, c a file with the checksum attribute whose content no longer matches what was installed, a every file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::msi {

// A four-part file version, major first (each part 16 bits).
using FileVersion = uint64_t;

// "1.2.3.4" (fewer parts are zero); nullopt when the text does not start with a number, as a companion
// reference (a File key) does not.
std::optional<FileVersion> parseFileVersion(std::string_view text);
std::string fileVersionText(FileVersion version);

struct ReinstallMode {
  bool p = false, o = false, e = false, d = false, c = false, a = false;
  bool u = false, m = false, s = false, v = false;
  // True when no file letter was given: only missing files are copied.
  bool noFileLetter() const { return !p && !o && !e && !d && !c && !a; }
};
// Letters in any case and order; unknown letters are ignored ("omus" when empty).
ReinstallMode parseReinstallMode(std::string_view letters);

// What the package says of the file being installed.
struct IncomingFile {
  std::optional<FileVersion> version;    // File.Version when it is a version
  int language = -1;                     // first language of File.Language; -1 none
  std::optional<std::array<uint32_t, 4>> hash;  // its MsiFileHash row (MD5, four little-endian parts)
  bool checksum = false;                 // File.Attributes has the checksum bit (1024)
};

// What is at the target.
struct PresentFile {
  bool exists = false;
  std::optional<FileVersion> version;    // its version resource
  int language = -1;                     // its first translation's language; -1 none
  bool modified = false;                 // written after it was created (installed)
  bool changedSinceInstalled = false;    // its content no longer matches what this product installed there
  std::optional<std::array<uint32_t, 4>> hash;  // its MD5, computed only when the incoming file has a hash row
};

// True when the incoming file is to be copied over what is present. `productLanguage` is ProductLanguage.
bool replacesPresentFile(const ReinstallMode& mode, const IncomingFile& incoming, const PresentFile& present,
                         int productLanguage);

// MD5 of a host file in the MsiFileHash form; nullopt when it cannot be read.
std::optional<std::array<uint32_t, 4>> fileHashParts(const std::string& hostPath);
// The same of bytes in memory.
std::array<uint32_t, 4> bytesHashParts(std::string_view bytes);

}  // namespace platform::msi
