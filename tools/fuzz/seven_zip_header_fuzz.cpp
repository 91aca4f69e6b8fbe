// 7z archive headers, read in-process before an extraction. Input: the bytes of an archive, read as they are and
// also taken as the header of an archive made around them (with the CRCs that let the reader go on to parse it).
// Promise: a header that is read lists entries with non-empty UTF-8 names without a trailing '/' and sizes that are
// not negative, and reading the same bytes again gives the same entries.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/archive/qel/core/seven_zip_header.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += n;
  }
  return true;
}

std::optional<std::vector<platform::archive::ListedEntry>> Read(const uint8_t* data, size_t size) {
  return platform::archive::ReadSevenZipHeader(
      [data, size](std::uint64_t offset, std::size_t length, std::uint8_t* out) {
        if (offset > size || length > size - offset) return false;
        std::memcpy(out, data + offset, length);
        return true;
      },
      size);
}

// An archive whose header is `header`: the signature, then a start header pointing at it with both CRCs right.
std::vector<uint8_t> Around(const uint8_t* header, size_t size) {
  std::vector<uint8_t> a = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
  a.resize(32);
  auto put = [&a](size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) a[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(20, size, 8);  // the header right after the start header
  put(28, crc32(0, header, static_cast<uInt>(size)), 4);
  put(8, crc32(0, a.data() + 12, 20), 4);
  a.insert(a.end(), header, header + size);
  return a;
}

void Check(const uint8_t* data, size_t size) {
  const auto entries = Read(data, size);
  if (!entries) return;
  for (const auto& e : *entries) {
    QEL_FUZZ_CHECK(!e.name.empty() && IsUtf8(e.name), e.name);
    QEL_FUZZ_CHECK(e.name.size() == 1 || e.name.back() != '/', e.name);
    QEL_FUZZ_CHECK(e.size >= 0, e.name);
  }
  const auto again = Read(data, size);
  QEL_FUZZ_CHECK(again && again->size() == entries->size(), "a second read differs");
  for (std::size_t i = 0; i < entries->size(); ++i)
    QEL_FUZZ_CHECK((*again)[i].name == (*entries)[i].name && (*again)[i].size == (*entries)[i].size,
                   (*entries)[i].name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(data, size);
  if (size > 0 && size < (1u << 20)) {
    const std::vector<uint8_t> archive = Around(data, size);
    Check(archive.data(), archive.size());
  }
  return 0;
}
