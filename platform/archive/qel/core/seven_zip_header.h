// The entry list of a 7z archive read straight from its header, without running 7zz: what an extraction needs to
// know before anything is written (the names, the unpacked sizes, which entries' data is encrypted, folders and
// links). It reads headers stored plainly or packed with LZMA, LZMA2 or Copy, and checks their CRCs; it gives up
// (nullopt) on anything else: an encrypted or damaged header, names kept outside the header, anti-items, a name
// without a UTF-8 form, a header larger than 64 MiB or one of more than 2^20 entries, blocks or streams. The caller
// then asks 7zz, whose answer and errors hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive/qel/core/seven_zip_tool.h"

namespace platform::archive {

// Reads `size` bytes at `offset` of the archive into `out`; false when they cannot all be read.
using ArchiveReader = std::function<bool(std::uint64_t offset, std::size_t size, std::uint8_t* out)>;

// The entries of the archive of `fileSize` bytes that `read` reads. Names use '/' as stored; sizes, `folder`,
// `link`, `encrypted`, `attributes` (with 0x8000 and the Unix mode above) and `fileTime` as the header gives them;
// `packedSize` is left 0.
std::optional<std::vector<ListedEntry>> ReadSevenZipHeader(const ArchiveReader& read, std::uint64_t fileSize);

// The same for the archive file at `path`.
std::optional<std::vector<ListedEntry>> ReadSevenZipHeaderOfFile(const std::string& path);

}  // namespace platform::archive
