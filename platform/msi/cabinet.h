// Cabinet extraction for the install engine, over libgcab. Entries are decompressed into memory and handed to
// the caller one at a time, by the cabinet's entry name, which is only looked up: the caller decides where the
// bytes go (the File table's target), so nothing a cabinet names reaches the file system.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <string>
#include <string_view>

namespace platform::msi {

enum class CabinetResult {
  Extracted,
  Unreadable,  // the data is no readable cabinet
  Stopped,     // the caller's sink asked to stop
};

struct CabinetEntry {
  std::string_view name;        // the entry's name in the cabinet
  std::string_view bytes;       // its content, valid during the sink's call
  std::optional<int64_t> date;  // its date in the cabinet (Unix seconds)
};

// Calls `sink` for each entry of the cabinet (its bytes) whose name is in `wanted` (once a name), in the
// cabinet's order; a sink that answers false stops the extraction. No more than one entry is held at a time.
CabinetResult extractCabinet(const std::string& cabinet, const std::unordered_set<std::string>& wanted,
                             const std::function<bool(const CabinetEntry&)>& sink);

// Creates `name` in the folder `folder` (a descriptor) exclusively and writes `entry` into it: the entry's date
// becomes its last write (what it got is in *written), and a program image (ELF, "#!") gets the execute bits,
// as Windows runs any program file it may read. Answers 0 or an errno; a file left half-written is removed.
int writeEntryAt(int folder, const std::string& name, const CabinetEntry& entry, struct timespec* written);

}  // namespace platform::msi
