// Cabinet extraction for the install engine, over libgcab. Entries are written into a private host folder
// under names of our own choosing (never the cabinet's entry names, which are only looked up), so nothing a
// cabinet holds can reach outside that folder.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace platform::msi {

enum class CabinetResult {
  Extracted,
  Unreadable,  // the data is no readable cabinet
  DiskFull,    // the folder's disk ran out of space while the entries were written
};

// One extracted entry: its host file, with the size and last write it was given.
struct ExtractedEntry {
  std::filesystem::path file;
  int64_t size = 0;
  struct timespec written {};
};

// Extracts the entries of the cabinet (its bytes) whose names are in `wanted` into `folder`; returns entry
// name -> extracted file. Each file keeps the entry's date in the cabinet as its last write; program images
// (ELF, "#!") get the execute bits, so that the machine runs them.
CabinetResult extractCabinet(const std::string& cabinet, const std::set<std::string>& wanted,
                             const std::filesystem::path& folder, std::map<std::string, ExtractedEntry>* extracted);

}  // namespace platform::msi
