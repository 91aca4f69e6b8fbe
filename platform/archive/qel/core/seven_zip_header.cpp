#include "platform/archive/qel/core/seven_zip_header.h"

#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform::archive {
namespace {

constexpr std::uint64_t kMaxHeader = 64u << 20;  // a bigger header is left to 7zz
constexpr std::uint64_t kMaxItems = 1u << 20;     // and so are more entries, blocks or streams
constexpr std::array<std::uint8_t, 6> kSignature = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

// Property ids of the header.
enum : std::uint64_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kName = 0x11,
  kMTime = 0x14,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
};

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  while (size > 0) {  // zlib takes at most a uInt at a time
    const uInt part = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
    crc = ::crc32(crc, data, part);
    data += part;
    size -= part;
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint64_t LittleEndian(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Reads the header's fields; any read past the end, or a value out of range, marks it failed, and every later
// read then gives zeros.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool ok() const { return ok_; }
  bool fail() {
    ok_ = false;
    p_ = end_;
    return false;
  }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
  std::uint8_t byte() {
    if (p_ == end_) return fail(), 0;
    return *p_++;
  }
  const std::uint8_t* take(std::uint64_t n) {
    if (n > left()) return fail(), nullptr;
    const std::uint8_t* at = p_;
    p_ += n;
    return at;
  }
  std::uint64_t fixed(int bytes) {
    const std::uint8_t* at = take(static_cast<std::uint64_t>(bytes));
    return at ? LittleEndian(at, bytes) : 0;
  }
  // The header's variable-length number: the count of leading one bits of the first byte is the count of bytes
  // that follow (little-endian, below the first byte's remaining bits).
  std::uint64_t number() {
    const std::uint8_t first = byte();
    std::uint8_t mask = 0x80;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) return value | (static_cast<std::uint64_t>(first & (mask - 1)) << (8 * i));
      value |= static_cast<std::uint64_t>(byte()) << (8 * i);
      mask >>= 1;
    }
    return value;
  }
  // A number used as a count of things that each take at least one byte of what is left.
  std::uint64_t count() {
    const std::uint64_t n = number();
    if (n > left() || n > kMaxItems) return fail(), 0;
    return n;
  }
  std::vector<bool> bits(std::uint64_t n) {
    std::vector<bool> v;
    const std::uint8_t* at = take((n + 7) / 8);
    if (!at) return v;
    v.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) v[i] = (at[i / 8] >> (7 - i % 8)) & 1;
    return v;
  }
  // "All defined" byte, then a bit vector when not.
  std::vector<bool> defined(std::uint64_t n) {
    if (byte() != 0) return std::vector<bool>(n, true);
    return bits(n);
  }
  void skipData() { take(number()); }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool ok_ = true;
};

struct Coder {
  std::vector<std::uint8_t> id;
  std::vector<std::uint8_t> properties;
  std::uint64_t inStreams = 1, outStreams = 1;
};

struct Folder {
  std::vector<Coder> coders;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bindPairs;  // in index, out index
  std::vector<std::uint64_t> unpackSizes;                          // one per out stream
  std::uint64_t packedStreams = 0;
  bool crcDefined = false;
  std::uint32_t crc = 0;
  bool encrypted() const {
    static constexpr std::uint8_t kAes[] = {0x06, 0xF1, 0x07, 0x01};
    for (const Coder& c : coders)
      if (c.id.size() == 4 && std::memcmp(c.id.data(), kAes, 4) == 0) return true;
    return false;
  }
  // The size of the out stream no bind pair consumes: what the folder unpacks to.
  std::optional<std::uint64_t> unpackSize() const {
    for (std::size_t i = 0; i < unpackSizes.size(); ++i) {
      bool bound = false;
      for (const auto& pair : bindPairs) bound = bound || pair.second == i;
      if (!bound) return unpackSizes[i];
    }
    return std::nullopt;
  }
};

struct StreamsInfo {
  std::uint64_t packPos = 0;
  std::vector<std::uint64_t> packSizes;
  std::vector<Folder> folders;
  // The unpacked streams (one per file with data), in order, each with its size and folder.
  std::vector<std::uint64_t> streamSizes;
  std::vector<std::size_t> streamFolder;
};

bool ReadPackInfo(Cursor& c, StreamsInfo& s) {
  s.packPos = c.number();
  const std::uint64_t n = c.count();
  for (std::uint64_t type = c.number(); c.ok() && type != kEnd; type = c.number()) {
    if (type == kSize) {
      for (std::uint64_t i = 0; i < n && c.ok(); ++i) s.packSizes.push_back(c.number());
    } else if (type == kCrc) {
      const std::vector<bool> defined = c.defined(n);
      for (bool d : defined)
        if (d) c.fixed(4);
    } else {
      c.skipData();
    }
  }
  return c.ok() && s.packSizes.size() == n;
}

bool ReadFolder(Cursor& c, Folder& f) {
  const std::uint64_t coders = c.count();
  if (coders == 0 || coders > 64) return c.fail();
  std::uint64_t inTotal = 0, outTotal = 0;
  for (std::uint64_t i = 0; i < coders && c.ok(); ++i) {
    const std::uint8_t flags = c.byte();
    if (flags & 0xC0) return c.fail();  // alternative methods, reserved bits
    Coder coder;
    const std::uint8_t* id = c.take(flags & 0x0F);
    if (id) coder.id.assign(id, id + (flags & 0x0F));
    if (flags & 0x10) {
      coder.inStreams = c.number();
      coder.outStreams = c.number();
      if (coder.inStreams > 64 || coder.outStreams > 64) return c.fail();
    }
    if (flags & 0x20) {
      const std::uint64_t size = c.number();
      const std::uint8_t* props = c.take(size);
      if (props) coder.properties.assign(props, props + size);
    }
    inTotal += coder.inStreams;
    outTotal += coder.outStreams;
    f.coders.push_back(std::move(coder));
  }
  if (!c.ok() || outTotal == 0 || inTotal < outTotal - 1) return c.fail();
  for (std::uint64_t i = 0; i + 1 < outTotal && c.ok(); ++i) {
    const std::uint64_t in = c.number(), out = c.number();
    if (in >= inTotal || out >= outTotal) return c.fail();
    f.bindPairs.emplace_back(in, out);
  }
  f.packedStreams = inTotal - (outTotal - 1);
  if (f.packedStreams > 1)
    for (std::uint64_t i = 0; i < f.packedStreams && c.ok(); ++i) c.number();
  f.unpackSizes.resize(outTotal);
  return c.ok();
}

bool ReadUnpackInfo(Cursor& c, StreamsInfo& s) {
  if (c.number() != kFolder) return c.fail();
  const std::uint64_t n = c.count();
  if (c.byte() != 0) return c.fail();  // folders kept outside the header
  s.folders.resize(n);
  for (Folder& f : s.folders)
    if (!ReadFolder(c, f)) return false;
  if (c.number() != kCodersUnpackSize) return c.fail();
  for (Folder& f : s.folders)
    for (std::uint64_t& size : f.unpackSizes) size = c.number();
  for (std::uint64_t type = c.number(); c.ok() && type != kEnd; type = c.number()) {
    if (type == kCrc) {
      const std::vector<bool> defined = c.defined(n);
      for (std::size_t i = 0; i < defined.size(); ++i) {
        s.folders[i].crcDefined = defined[i];
        if (defined[i]) s.folders[i].crc = static_cast<std::uint32_t>(c.fixed(4));
      }
    } else {
      c.skipData();
    }
  }
  return c.ok();
}

bool ReadSubStreamsInfo(Cursor& c, StreamsInfo& s) {
  std::vector<std::uint64_t> perFolder(s.folders.size(), 1);
  std::uint64_t type = c.number();
  if (type == kNumUnpackStream) {
    std::uint64_t total = 0;
    // Every stream but the first of its folder takes at least a byte of the sizes that follow.
    for (std::uint64_t& n : perFolder) {
      n = c.number();
      total += n;
      if (n > c.left() + 1 || total > s.folders.size() + c.left() || total > kMaxItems) return c.fail();
    }
    type = c.number();
  }
  const bool sized = type == kSize;
  for (std::size_t f = 0; f < s.folders.size() && c.ok(); ++f) {
    if (perFolder[f] == 0) continue;
    const std::optional<std::uint64_t> folderSize = s.folders[f].unpackSize();
    if (!folderSize) return c.fail();
    if (perFolder[f] > 1 && !sized) return c.fail();
    std::uint64_t sum = 0;
    for (std::uint64_t j = 1; j < perFolder[f] && c.ok(); ++j) {
      const std::uint64_t size = c.number();
      if (size > *folderSize - sum) return c.fail();
      sum += size;
      s.streamSizes.push_back(size);
      s.streamFolder.push_back(f);
    }
    s.streamSizes.push_back(*folderSize - sum);
    s.streamFolder.push_back(f);
  }
  if (sized) type = c.number();
  for (; c.ok() && type != kEnd; type = c.number()) {
    if (type == kCrc) {
      std::uint64_t digests = 0;
      for (std::size_t f = 0; f < s.folders.size(); ++f)
        if (!(perFolder[f] == 1 && s.folders[f].crcDefined)) digests += perFolder[f];
      const std::vector<bool> defined = c.defined(digests);
      for (bool d : defined)
        if (d) c.fixed(4);
    } else {
      c.skipData();
    }
  }
  return c.ok();
}

bool ReadStreamsInfo(Cursor& c, StreamsInfo& s) {
  bool subStreams = false;
  for (std::uint64_t type = c.number(); c.ok() && type != kEnd; type = c.number()) {
    if (type == kPackInfo) {
      if (!ReadPackInfo(c, s)) return c.fail();
    } else if (type == kUnpackInfo) {
      if (!ReadUnpackInfo(c, s)) return c.fail();
    } else if (type == kSubStreamsInfo) {
      if (!ReadSubStreamsInfo(c, s)) return c.fail();
      subStreams = true;
    } else {
      return c.fail();
    }
  }
  if (!subStreams)  // one stream per folder
    for (std::size_t f = 0; f < s.folders.size(); ++f) {
      const std::optional<std::uint64_t> size = s.folders[f].unpackSize();
      if (!size) return c.fail();
      s.streamSizes.push_back(*size);
      s.streamFolder.push_back(f);
    }
  return c.ok();
}

// Unpacks the first folder of an encoded header: one coder, LZMA, LZMA2 or Copy, from one packed stream.
std::optional<std::vector<std::uint8_t>> UnpackHeader(const StreamsInfo& s, const ArchiveReader& read,
                                                      std::uint64_t fileSize) {
  if (s.folders.size() != 1 || s.packSizes.size() != 1) return std::nullopt;
  const Folder& f = s.folders[0];
  const std::optional<std::uint64_t> size = f.unpackSize();
  if (f.coders.size() != 1 || f.packedStreams != 1 || !size || *size > kMaxHeader || !f.crcDefined)
    return std::nullopt;
  const std::uint64_t packed = s.packSizes[0];
  if (packed > kMaxHeader || packed + 32 > fileSize || s.packPos > fileSize - 32 - packed) return std::nullopt;
  std::vector<std::uint8_t> in(packed);
  if (!read(32 + s.packPos, in.size(), in.data())) return std::nullopt;
  std::vector<std::uint8_t> out(*size);
  const Coder& coder = f.coders[0];
  static constexpr std::uint8_t kLzma[] = {0x03, 0x01, 0x01};
  if (coder.id.size() == 1 && coder.id[0] == 0x00) {  // Copy
    if (packed != *size) return std::nullopt;
    out = std::move(in);
  } else {
    lzma_filter filters[2] = {{LZMA_VLI_UNKNOWN, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (coder.id.size() == 3 && std::memcmp(coder.id.data(), kLzma, 3) == 0)
      filters[0].id = LZMA_FILTER_LZMA1;
    else if (coder.id.size() == 1 && coder.id[0] == 0x21)
      filters[0].id = LZMA_FILTER_LZMA2;
    else
      return std::nullopt;
    if (lzma_properties_decode(&filters[0], nullptr, coder.properties.data(), coder.properties.size()) != LZMA_OK)
      return std::nullopt;
    struct Options {
      lzma_filter& f;
      ~Options() { std::free(f.options); }  // liblzma allocates them with malloc
    } options{filters[0]};
    // No match reaches further back than what has been unpacked: a dictionary of the header's size serves, whatever
    // size the properties ask for.
    auto* lzma = static_cast<lzma_options_lzma*>(filters[0].options);
    lzma->dict_size = std::min<std::uint64_t>(lzma->dict_size, std::max<std::uint64_t>(*size, LZMA_DICT_SIZE_MIN));
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return std::nullopt;
    stream.next_in = in.data();
    stream.avail_in = in.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret rc = LZMA_OK;
    while (stream.avail_out > 0) {
      const std::size_t inBefore = stream.avail_in, outBefore = stream.avail_out;
      rc = lzma_code(&stream, LZMA_FINISH);
      if (rc != LZMA_OK) break;
      if (stream.avail_in == inBefore && stream.avail_out == outBefore) {  // no progress: the input ran dry
        rc = LZMA_BUF_ERROR;
        break;
      }
    }
    lzma_end(&stream);
    if ((rc != LZMA_OK && rc != LZMA_STREAM_END) || stream.avail_out != 0) return std::nullopt;
  }
  if (Crc32(out.data(), out.size()) != f.crc) return std::nullopt;
  return out;
}

// The UTF-8 form of `units` UTF-16LE code units (with surrogate pairs) into `out`; false for an unpaired
// surrogate.
bool ToUtf8(std::string& out, const std::uint8_t* p, std::size_t units) {
  out.resize(units * 3);  // a unit takes at most three bytes, a pair of them four
  char* o = out.data();
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t u = p[2 * i] | (p[2 * i + 1] << 8);
    if (u < 0x80) {
      *o++ = static_cast<char>(u);
      continue;
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      if (u > 0xDBFF || i + 1 >= units) return false;
      const std::uint32_t low = p[2 * i + 2] | (p[2 * i + 3] << 8);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (u < 0x800) {
      *o++ = static_cast<char>(0xC0 | (u >> 6));
    } else if (u < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (u >> 12));
      *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (u >> 18));
      *o++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    *o++ = static_cast<char>(0x80 | (u & 0x3F));
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return true;
}

std::optional<std::vector<ListedEntry>> ReadFiles(Cursor& c, const StreamsInfo& s) {
  const std::uint64_t n = c.count();
  std::vector<ListedEntry> entries(n);
  std::vector<bool> emptyStream(n, false), emptyFile, anti;
  bool named = false;
  std::uint64_t empties = 0;
  for (std::uint64_t type = c.number(); c.ok() && type != kEnd; type = c.number()) {
    const std::uint64_t size = c.number();
    const std::uint8_t* data = c.take(size);
    if (!data) return std::nullopt;
    Cursor p(data, size);
    switch (type) {
      case kEmptyStream:
        emptyStream = p.bits(n);
        empties = 0;
        for (bool e : emptyStream) empties += e;
        break;
      case kEmptyFile:
        emptyFile = p.bits(empties);
        break;
      case kAnti:
        anti = p.bits(empties);
        for (bool a : anti)
          if (a) return std::nullopt;  // deletions of an update: 7zz decides what they mean
        break;
      case kName: {
        if (p.byte() != 0) return std::nullopt;  // names kept outside the header
        for (ListedEntry& e : entries) {
          const std::uint8_t* name = data + (size - p.left());
          const std::size_t most = p.left() / 2;
          std::size_t units = 0;
          while (units < most && (name[2 * units] | name[2 * units + 1]) != 0) ++units;
          if (!p.take(2 * (units + 1)) || !ToUtf8(e.name, name, units)) return std::nullopt;  // no terminator
        }
        named = true;
        break;
      }
      case kMTime:
      case kWinAttributes: {
        const std::vector<bool> defined = p.defined(n);
        if (p.byte() != 0) return std::nullopt;  // kept outside the header
        for (std::size_t i = 0; i < defined.size(); ++i) {
          if (!defined[i]) continue;
          if (type == kMTime) entries[i].fileTime = p.fixed(8);
          else entries[i].attributes = static_cast<std::uint32_t>(p.fixed(4));
        }
        break;
      }
      default:
        break;  // creation and access times, start positions, padding: not needed
    }
    if (!p.ok()) return std::nullopt;
  }
  if (!c.ok() || (!named && n > 0) || emptyStream.size() != n) return std::nullopt;
  if (!emptyFile.empty() && emptyFile.size() != empties) return std::nullopt;
  std::size_t stream = 0, empty = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    ListedEntry& e = entries[i];
    if (e.name.empty()) return std::nullopt;
    while (e.name.size() > 1 && e.name.back() == '/') e.name.pop_back();
    if (emptyStream[i]) {
      e.folder = emptyFile.empty() || !emptyFile[empty];
      ++empty;
    } else {
      if (stream >= s.streamSizes.size()) return std::nullopt;
      e.size = static_cast<std::int64_t>(std::min<std::uint64_t>(s.streamSizes[stream], INT64_MAX));
      e.encrypted = s.folders[s.streamFolder[stream]].encrypted();
      ++stream;
    }
    e.folder = e.folder || (e.attributes & 0x10u) != 0;
    e.link = (e.attributes & 0x8000u) && ((e.attributes >> 16) & S_IFMT) == S_IFLNK;
  }
  if (stream != s.streamSizes.size()) return std::nullopt;
  return entries;
}

std::optional<std::vector<ListedEntry>> ReadHeader(Cursor& c) {
  StreamsInfo main;
  std::optional<std::vector<ListedEntry>> entries = std::vector<ListedEntry>{};
  for (std::uint64_t type = c.number(); c.ok() && type != kEnd; type = c.number()) {
    if (type == kArchiveProperties) {
      while (c.ok() && c.number() != 0) c.skipData();
    } else if (type == kMainStreamsInfo) {
      if (!ReadStreamsInfo(c, main)) return std::nullopt;
    } else if (type == kFilesInfo) {
      entries = ReadFiles(c, main);
      if (!entries) return std::nullopt;
    } else {
      return std::nullopt;  // additional streams and anything unknown
    }
  }
  if (!c.ok() || c.left() != 0) return std::nullopt;
  return entries;
}

}  // namespace

std::optional<std::vector<ListedEntry>> ReadSevenZipHeader(const ArchiveReader& read, std::uint64_t fileSize) {
  std::uint8_t start[32];
  if (fileSize < sizeof start || !read(0, sizeof start, start)) return std::nullopt;
  if (std::memcmp(start, kSignature.data(), kSignature.size()) != 0 || start[6] != 0) return std::nullopt;
  if (Crc32(start + 12, 20) != LittleEndian(start + 8, 4)) return std::nullopt;
  const std::uint64_t offset = LittleEndian(start + 12, 8), size = LittleEndian(start + 20, 8);
  const std::uint32_t crc = static_cast<std::uint32_t>(LittleEndian(start + 28, 4));
  if (size == 0) return fileSize == 32 && offset == 0 ? std::optional(std::vector<ListedEntry>{}) : std::nullopt;
  if (size > kMaxHeader || offset > fileSize - 32 || size > fileSize - 32 - offset) return std::nullopt;
  std::vector<std::uint8_t> header(size);
  if (!read(32 + offset, header.size(), header.data()) || Crc32(header.data(), header.size()) != crc)
    return std::nullopt;
  Cursor c(header.data(), header.size());
  const std::uint64_t first = c.number();
  if (first == kEncodedHeader) {
    StreamsInfo packed;
    if (!ReadStreamsInfo(c, packed) || c.left() != 0) return std::nullopt;
    auto unpacked = UnpackHeader(packed, read, fileSize);
    if (!unpacked) return std::nullopt;
    header = std::move(*unpacked);
    c = Cursor(header.data(), header.size());
    if (c.number() != kHeader) return std::nullopt;  // an encoded header holds the plain one
  } else if (first != kHeader) {
    return std::nullopt;
  }
  return ReadHeader(c);
}

std::optional<std::vector<ListedEntry>> ReadSevenZipHeaderOfFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const ArchiveReader read = [fd](std::uint64_t offset, std::size_t size, std::uint8_t* out) {
    while (size > 0) {
      const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
    return true;
  };
  return ReadSevenZipHeader(read, static_cast<std::uint64_t>(st.st_size));
}

}  // namespace platform::archive
