// File version information: the VS_VERSIONINFO resource of a PE image (GetFileVersionInfo / VerQueryValue)
// and, for our own ELF programs, the version note of version_note.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::machine {

struct FileVersionInfo {
  bool readable = false;  // false: the file has a version resource that could not be read
  uint32_t fileVersionMS = 0, fileVersionLS = 0;
  uint32_t productVersionMS = 0, productVersionLS = 0;
  std::vector<uint32_t> translations;  // "\VarFileInfo\Translation": low word language, high word code page
  std::vector<std::pair<std::string, std::string>> strings;  // first string table: name, value (Windows-1252)
};

// The version information of a host file; nullopt when it has none (not a PE or ELF file, or no resource).
std::optional<FileVersionInfo> readFileVersionInfo(const std::filesystem::path& file);

// String resource `id` of a PE image (LoadString): nullopt when the image has none, or an empty one.
std::optional<std::string> readStringResource(const std::filesystem::path& file, uint32_t id);

// The description of the first note of `type` with owner "QEL" in an ELF file (type 1 is the version note of
// version_note.h, 2 the assembly manifest of assembly_cache.h, 3 a game definition); nullopt when it has none.
std::optional<std::vector<uint8_t>> readElfNote(const std::filesystem::path& file, uint32_t type);

// A small ELF file (a relocatable object without code) whose one section ".note.qel" holds the given notes of
// owner "QEL": type and description each.
std::vector<uint8_t> buildElfNoteImage(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& notes);

// What a PE image with a version resource is made of (for test files and the machine's own winver.exe).
struct VersionResourceSpec {
  uint16_t major = 1, minor = 0, release = 0, build = 0;
  uint16_t language = 1033;
  uint16_t codePage = 1252;
  std::vector<std::pair<std::string, std::string>> strings;  // Windows-1252
  std::vector<std::pair<uint16_t, std::string>> stringTable;   // string resources by id (Windows-1252)
};
// A small valid PE32 image (x86, no code) whose only section is .rsrc holding the version resource (and the
// string table, when the description lists one).
std::vector<uint8_t> buildVersionPeImage(const VersionResourceSpec& spec);

}  // namespace platform::machine
