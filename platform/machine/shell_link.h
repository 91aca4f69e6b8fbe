// Shell links (.lnk files): the one writer and reader of the binary shortcut format that Explorer reads.
//
// A file holds the 76-byte header (link CLSID, flags, the target's attributes, times and size, icon index, show
// command, hot key), the LinkInfo block with the target's local path and the volume it lies on (drive type,
// serial, label), the string data in UTF-16LE (description, relative path, working folder, arguments, icon
// location), then extra data blocks ended by a 4-byte zero. No ID list is written (Explorer resolves a link from
// its LinkInfo alone); the reader skips one when present. Extra data blocks are kept whole, so a caller that adds
// one (a property store, a console block) reads and writes it through `extraData`.
//
// Texts are Windows-1252 (the engine's strings); paths are Windows paths of the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::machine {

inline constexpr uint32_t kShowNormal = 1;
inline constexpr uint32_t kShowMaximized = 3;
inline constexpr uint32_t kShowMinNoActive = 7;

struct ShellLinkExtraBlock {
  uint32_t signature = 0;      // e.g. 0xA0000009 for a property store
  std::vector<uint8_t> data;   // the block's bytes after its size and signature
};

struct ShellLink {
  std::string target;            // full Windows path of the target (LinkInfo's local base path)
  std::string workingDirectory;
  std::string arguments;
  std::string description;
  std::string iconLocation;
  std::string relativePath;      // relative to the link's folder; the writer fills it when empty
  int32_t iconIndex = 0;
  uint32_t showCommand = kShowNormal;
  uint16_t hotKey = 0;
  // Filled by the writer from the target when it exists; kept as read by the reader.
  uint32_t targetAttributes = 0;
  uint64_t creationTime = 0, accessTime = 0, writeTime = 0;  // FILETIME values
  uint32_t targetSize = 0;
  uint32_t driveType = 0, driveSerial = 0;
  std::string volumeLabel;
  std::vector<ShellLinkExtraBlock> extraData;
};

// The bytes of a link and back. `decodeShellLink` answers nothing (and a reason) for bytes that are not a link.
std::vector<uint8_t> encodeShellLink(const ShellLink& link);
std::optional<ShellLink> decodeShellLink(const std::vector<uint8_t>& bytes, std::string* error = nullptr);

// Writes the link file (replacing it atomically) after filling the target's attributes, times, size and volume
// from the machine. False with the reason in `error` (and the last error set) when the file cannot be written.
bool saveShellLink(std::string_view linkFile, const ShellLink& link, std::string* error = nullptr);
// Reads a link file; nothing (and the reason) when it cannot be read or is not a link.
std::optional<ShellLink> loadShellLink(std::string_view linkFile, std::string* error = nullptr);

// A readable listing of a link, one "name: value" per line (UTF-8), for the machine tool.
std::string describeShellLink(const ShellLink& link);

}  // namespace platform::machine
