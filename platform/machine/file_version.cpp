#include "platform/machine/file_version.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/text/ansi_codepage.h"

namespace platform::machine {
namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kRtString = 6;
constexpr uint32_t kRtVersion = 16;
constexpr size_t kMaxRead = 256u << 20;  // version data beyond this is not looked for

class Bytes {
 public:
  explicit Bytes(std::vector<uint8_t> data) : data_(std::move(data)) {}
  size_t size() const { return data_.size(); }
  bool has(size_t off, size_t len) const { return off <= data_.size() && len <= data_.size() - off; }
  uint16_t u16(size_t off) const { return has(off, 2) ? uint16_t(data_[off] | data_[off + 1] << 8) : 0; }
  uint32_t u32(size_t off) const { return has(off, 4) ? uint32_t(u16(off) | uint32_t(u16(off + 2)) << 16) : 0; }
  uint64_t u64(size_t off) const { return has(off, 8) ? u32(off) | uint64_t(u32(off + 4)) << 32 : 0; }
  const uint8_t* at(size_t off) const { return data_.data() + off; }

 private:
  std::vector<uint8_t> data_;
};

size_t align4(size_t n) { return (n + 3) & ~size_t(3); }

// One node of a version resource: wLength, wValueLength, wType, key, value, children.
struct Block {
  std::u16string key;
  size_t valueOffset = 0, valueBytes = 0;
  bool text = false;
  size_t childrenOffset = 0, end = 0;
};

std::optional<Block> readBlock(const Bytes& b, size_t off, size_t limit) {
  uint16_t length = b.u16(off);
  if (length < 6 || !b.has(off, length) || off + length > limit) return std::nullopt;
  Block blk;
  blk.end = off + length;
  uint16_t valueLength = b.u16(off + 2);
  blk.text = b.u16(off + 4) == 1;
  size_t p = off + 6;
  while (p + 1 < blk.end && b.u16(p) != 0) {
    blk.key += char16_t(b.u16(p));
    p += 2;
  }
  p = align4(p + 2);
  blk.valueOffset = p;
  blk.valueBytes = blk.text ? size_t(valueLength) * 2 : valueLength;
  if (blk.valueOffset + blk.valueBytes > blk.end) blk.valueBytes = blk.end > p ? blk.end - p : 0;
  blk.childrenOffset = align4(blk.valueOffset + blk.valueBytes);
  return blk;
}

std::vector<Block> children(const Bytes& b, const Block& parent) {
  std::vector<Block> out;
  for (size_t p = parent.childrenOffset; p + 6 <= parent.end;) {
    auto child = readBlock(b, p, parent.end);
    if (!child) break;
    out.push_back(*child);
    p = align4(child->end);
  }
  return out;
}

std::string textValue(const Bytes& b, const Block& blk) {
  std::u16string s;
  for (size_t p = blk.valueOffset; p + 1 < blk.valueOffset + blk.valueBytes; p += 2) {
    char16_t c = char16_t(b.u16(p));
    if (c == 0) break;
    s += c;
  }
  return text::Utf16ToAnsi(s);
}

FileVersionInfo parseVersionInfo(const Bytes& b, size_t off, size_t size) {
  FileVersionInfo info;
  auto root = readBlock(b, off, off + size);
  if (!root || root->key != u"VS_VERSION_INFO" || root->valueBytes < 52 ||
      b.u32(root->valueOffset) != kFixedSignature)
    return info;
  size_t f = root->valueOffset;
  info.readable = true;
  info.fileVersionMS = b.u32(f + 8);
  info.fileVersionLS = b.u32(f + 12);
  info.productVersionMS = b.u32(f + 16);
  info.productVersionLS = b.u32(f + 20);
  for (const auto& child : children(b, *root)) {
    if (child.key == u"VarFileInfo") {
      for (const auto& var : children(b, child))
        if (var.key == u"Translation")
          for (size_t p = var.valueOffset; p + 4 <= var.valueOffset + var.valueBytes; p += 4)
            info.translations.push_back(b.u32(p));
    } else if (child.key == u"StringFileInfo" && info.strings.empty()) {
      auto tables = children(b, child);
      if (!tables.empty())
        for (const auto& s : children(b, tables.front()))
          info.strings.emplace_back(text::Utf16ToAnsi(s.key), textValue(b, s));
    }
  }
  return info;
}

// Where one resource's data lies in a PE image: the first language of `name` (the first name when none is
// given) below resource type `type`. Nothing when the image has no such resource; `unreadable` is set when the
// type exists but its entry cannot be followed.
struct ResourceData {
  size_t offset = 0, size = 0;
};
std::optional<ResourceData> findPeResource(const Bytes& b, uint32_t resourceType, std::optional<uint32_t> resourceName,
                                           bool* unreadable = nullptr) {
  uint32_t pe = b.u32(0x3C);
  if (!b.has(pe, 24) || std::memcmp(b.at(pe), "PE\0\0", 4) != 0) return std::nullopt;
  uint16_t sections = b.u16(pe + 6);
  uint16_t optionalSize = b.u16(pe + 20);
  size_t opt = pe + 24;
  uint16_t magic = b.u16(opt);
  size_t dirs = magic == 0x20B ? opt + 112 : magic == 0x10B ? opt + 96 : 0;
  uint32_t dirCount = b.u32(dirs - 4);
  if (!dirs || dirCount < 3 || dirs + 24 > opt + optionalSize) return std::nullopt;
  uint32_t rsrcRva = b.u32(dirs + 16);
  if (rsrcRva == 0) return std::nullopt;
  size_t table = opt + optionalSize;
  auto toOffset = [&](uint32_t rva) -> std::optional<size_t> {
    for (uint16_t i = 0; i < sections; ++i) {
      size_t s = table + size_t(i) * 40;
      uint32_t va = b.u32(s + 12), vsize = std::max(b.u32(s + 8), b.u32(s + 16)), raw = b.u32(s + 20);
      if (rva >= va && rva < va + vsize) return size_t(raw) + (rva - va);
    }
    return std::nullopt;
  };
  auto base = toOffset(rsrcRva);
  if (!base) return std::nullopt;
  // Resource tree: type, then name, then language.
  auto findEntry = [&](size_t dir, std::optional<uint32_t> id) -> std::optional<uint32_t> {
    uint16_t named = b.u16(dir + 12), ids = b.u16(dir + 14);
    for (uint32_t i = 0; i < uint32_t(named) + ids; ++i) {
      size_t e = dir + 16 + size_t(i) * 8;
      if (!b.has(e, 8)) return std::nullopt;
      if (!id || (i >= named && b.u32(e) == *id)) return b.u32(e + 4);
    }
    return std::nullopt;
  };
  auto type = findEntry(*base, resourceType);
  if (!type || !(*type & 0x80000000)) return std::nullopt;
  auto fail = [&]() -> std::optional<ResourceData> {
    if (unreadable) *unreadable = true;
    return std::nullopt;
  };
  auto name = findEntry(*base + (*type & 0x7FFFFFFF), resourceName);
  if (!name && resourceName) return std::nullopt;
  if (!name || !(*name & 0x80000000)) return fail();
  auto lang = findEntry(*base + (*name & 0x7FFFFFFF), std::nullopt);
  if (!lang || (*lang & 0x80000000)) return fail();
  size_t entry = *base + *lang;
  auto data = toOffset(b.u32(entry));
  uint32_t size = b.u32(entry + 4);
  if (!data || !b.has(*data, size)) return fail();
  return ResourceData{*data, size};
}

std::optional<FileVersionInfo> readPe(const Bytes& b) {
  bool unreadable = false;
  auto data = findPeResource(b, kRtVersion, std::nullopt, &unreadable);
  if (!data) return unreadable ? std::optional<FileVersionInfo>(FileVersionInfo{}) : std::nullopt;
  return parseVersionInfo(b, data->offset, data->size);
}

// The description of the first "QEL" note of `type` in the note sections (or, without section headers, the note
// segments) of a little-endian ELF image.
std::optional<std::vector<uint8_t>> findElfNote(const Bytes& b, uint32_t wanted) {
  if (b.size() < 0x34 || std::memcmp(b.at(0), "\x7F" "ELF", 4) != 0) return std::nullopt;
  bool is64 = b.at(4)[0] == 2;
  if (b.at(5)[0] != 1) return std::nullopt;  // little-endian only
  auto word = [&](size_t off) -> uint64_t { return is64 ? b.u64(off) : b.u32(off); };
  auto scanNotes = [&](size_t off, size_t size) -> std::optional<std::vector<uint8_t>> {
    for (size_t p = off; b.has(p, 12) && p + 12 <= off + size;) {
      uint32_t namesz = b.u32(p), descsz = b.u32(p + 4), type = b.u32(p + 8);
      size_t name = p + 12, desc = name + align4(namesz);
      if (!b.has(desc, descsz)) break;
      if (type == wanted && namesz == 4 && std::memcmp(b.at(name), "QEL", 4) == 0)
        return std::vector<uint8_t>(b.at(desc), b.at(desc) + descsz);
      p = desc + align4(descsz);
    }
    return std::nullopt;
  };
  uint64_t shoff = word(is64 ? 0x28 : 0x20);
  uint16_t shentsize = b.u16(is64 ? 0x3A : 0x2E), shnum = b.u16(is64 ? 0x3C : 0x30);
  for (uint16_t i = 0; shoff && i < shnum; ++i) {
    size_t s = size_t(shoff) + size_t(i) * shentsize;
    if (!b.has(s, shentsize)) break;
    if (b.u32(s + 4) != 7) continue;  // SHT_NOTE
    auto r = scanNotes(size_t(word(s + (is64 ? 0x18 : 0x10))), size_t(word(s + (is64 ? 0x20 : 0x14))));
    if (r) return r;
  }
  uint64_t phoff = word(is64 ? 0x20 : 0x1C);
  uint16_t phentsize = b.u16(is64 ? 0x36 : 0x2A), phnum = b.u16(is64 ? 0x38 : 0x2C);
  for (uint16_t i = 0; phoff && i < phnum; ++i) {
    size_t ph = size_t(phoff) + size_t(i) * phentsize;
    if (!b.has(ph, phentsize) || b.u32(ph) != 4) continue;  // PT_NOTE
    auto r = scanNotes(size_t(word(ph + (is64 ? 0x08 : 0x04))), size_t(word(ph + (is64 ? 0x20 : 0x10))));
    if (r) return r;
  }
  return std::nullopt;
}

std::optional<FileVersionInfo> readElf(const Bytes& b) {
  auto note = findElfNote(b, 1);
  if (!note || note->size() < 20) return std::nullopt;
  Bytes d(std::move(*note));
  FileVersionInfo info;
  info.readable = true;
  info.fileVersionMS = d.u32(0) << 16 | (d.u32(4) & 0xFFFF);
  info.fileVersionLS = d.u32(8) << 16 | (d.u32(12) & 0xFFFF);
  info.productVersionMS = info.fileVersionMS;
  info.productVersionLS = info.fileVersionLS;
  info.translations.push_back(d.u32(16) | 1200u << 16);  // language, Unicode
  return info;
}

std::vector<uint8_t> readFilePrefix(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> data;
  if (!in) return data;
  char chunk[65536];
  while (data.size() < kMaxRead && in.read(chunk, sizeof chunk).gcount() > 0)
    data.insert(data.end(), chunk, chunk + in.gcount());
  return data;
}

// Little-endian writer for the image builder.
struct Writer {
  std::vector<uint8_t> out;
  void u16(uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
  void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
  void pad4() { out.resize(align4(out.size()), 0); }
  void put16(size_t off, uint16_t v) { out[off] = uint8_t(v), out[off + 1] = uint8_t(v >> 8); }
  void put32(size_t off, uint32_t v) { put16(off, uint16_t(v)), put16(off + 2, uint16_t(v >> 16)); }
};

// Appends one version block; `value` is raw bytes (binary) or UTF-16 text with its zero (text).
void writeBlock(Writer& w, const std::u16string& key, const std::vector<uint8_t>& value, bool text,
                const std::vector<std::vector<uint8_t>>& kids) {
  w.pad4();
  size_t start = w.out.size();
  w.u16(0);
  w.u16(uint16_t(text ? value.size() / 2 : value.size()));
  w.u16(text ? 1 : 0);
  for (char16_t c : key) w.u16(c);
  w.u16(0);
  w.pad4();
  w.out.insert(w.out.end(), value.begin(), value.end());
  for (const auto& k : kids) {
    w.pad4();
    w.out.insert(w.out.end(), k.begin(), k.end());
  }
  w.put16(start, uint16_t(w.out.size() - start));
}

std::vector<uint8_t> block(const std::u16string& key, const std::vector<uint8_t>& value, bool text,
                           const std::vector<std::vector<uint8_t>>& kids = {}) {
  Writer w;
  writeBlock(w, key, value, text, kids);
  return w.out;
}

std::vector<uint8_t> utf16z(const std::string& ansi) {
  Writer w;
  for (char16_t c : text::AnsiToUtf16(ansi)) w.u16(c);
  w.u16(0);
  return w.out;
}

std::u16string hexKey(uint16_t lang, uint16_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X%04X", lang, cp);
  return text::AnsiToUtf16(buf);
}

// Little-endian bytes of an ELF image of notes.
struct Out {
  std::vector<uint8_t> bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
  void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
  void u64(uint64_t v) { u32(uint32_t(v)), u32(uint32_t(v >> 32)); }
  void pad4() { while (bytes.size() % 4) u8(0); }
  void note(uint32_t type, const std::vector<uint8_t>& desc) {
    u32(4), u32(uint32_t(desc.size())), u32(type);
    for (char c : {'Q', 'E', 'L', '\0'}) u8(uint8_t(c));
    bytes.insert(bytes.end(), desc.begin(), desc.end());
    pad4();
  }
};

void sectionHeader(Out& o, uint32_t name, uint32_t type, uint64_t offset, uint64_t size, uint64_t align) {
  o.u32(name), o.u32(type), o.u64(0), o.u64(0), o.u64(offset), o.u64(size), o.u32(0), o.u32(0), o.u64(align), o.u64(0);
}

}  // namespace

std::vector<uint8_t> buildElfNoteImage(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& notesIn) {
  Out notes;
  for (const auto& [type, desc] : notesIn) notes.note(type, desc);
  const std::string names = std::string("\0.note.qel\0.shstrtab\0", 21);
  Out o;
  const uint64_t notesAt = 64, namesAt = notesAt + notes.bytes.size();
  const uint64_t headersAt = (namesAt + names.size() + 7) & ~uint64_t(7);
  // ELF64 header: a relocatable x86-64 object with three sections (null, the notes, the section names).
  for (int b : {0x7F, int('E'), int('L'), int('F'), 2, 1, 1, 0}) o.u8(uint8_t(b));
  o.u64(0);
  o.u16(1), o.u16(62), o.u32(1), o.u64(0), o.u64(0), o.u64(headersAt), o.u32(0);
  o.u16(64), o.u16(0), o.u16(0), o.u16(64), o.u16(3), o.u16(2);
  o.bytes.insert(o.bytes.end(), notes.bytes.begin(), notes.bytes.end());
  o.bytes.insert(o.bytes.end(), names.begin(), names.end());
  while (o.bytes.size() < headersAt) o.u8(0);
  sectionHeader(o, 0, 0, 0, 0, 0);
  sectionHeader(o, 1, 7, notesAt, notes.bytes.size(), 4);
  sectionHeader(o, 12, 3, namesAt, names.size(), 1);
  return o.bytes;
}

std::optional<FileVersionInfo> readFileVersionInfo(const std::filesystem::path& file) {
  Bytes b(readFilePrefix(file));
  if (b.size() >= 0x40 && b.at(0)[0] == 'M' && b.at(0)[1] == 'Z') return readPe(b);
  if (b.size() >= 0x34 && std::memcmp(b.at(0), "\x7F" "ELF", 4) == 0) return readElf(b);
  return std::nullopt;
}

std::optional<std::string> readStringResource(const std::filesystem::path& file, uint32_t id) {
  Bytes b(readFilePrefix(file));
  if (b.size() < 0x40 || b.at(0)[0] != 'M' || b.at(0)[1] != 'Z') return std::nullopt;
  auto data = findPeResource(b, kRtString, id / 16 + 1);
  if (!data) return std::nullopt;
  size_t p = data->offset, end = data->offset + data->size;
  for (uint32_t i = 0; i < 16 && p + 2 <= end; ++i) {
    const uint16_t count = b.u16(p);
    p += 2;
    if (i == id % 16) {
      if (count == 0 || p + size_t(count) * 2 > end) return std::nullopt;
      std::u16string s;
      for (uint16_t k = 0; k < count; ++k) s += char16_t(b.u16(p + size_t(k) * 2));
      return text::Utf16ToAnsi(s);
    }
    p += size_t(count) * 2;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> readElfNote(const std::filesystem::path& file, uint32_t type) {
  return findElfNote(Bytes(readFilePrefix(file)), type);
}

std::vector<uint8_t> buildVersionPeImage(const VersionResourceSpec& spec) {
  // VS_VERSIONINFO.
  Writer fixed;
  uint32_t ms = uint32_t(spec.major) << 16 | spec.minor, ls = uint32_t(spec.release) << 16 | spec.build;
  for (uint32_t v : {kFixedSignature, 0x00010000u, ms, ls, ms, ls, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
    fixed.u32(v);
  std::vector<std::vector<uint8_t>> strings;
  for (const auto& [name, value] : spec.strings)
    strings.push_back(block(text::AnsiToUtf16(name), utf16z(value), true));
  Writer translation;
  translation.u32(uint32_t(spec.language) | uint32_t(spec.codePage) << 16);
  auto info = block(u"VS_VERSION_INFO", fixed.out, false,
                    {block(u"StringFileInfo", {}, true, {block(hexKey(spec.language, spec.codePage), {}, true, strings)}),
                     block(u"VarFileInfo", {}, true, {block(u"Translation", translation.out, false)})});

  constexpr uint32_t kRsrcRva = 0x1000, kFileAlign = 0x200, kHeaders = 0x200;
  // The resources, sorted by type and name as the directory wants them: the version, and the string table's
  // blocks of sixteen strings (block n holds ids 16 (n - 1) to 16 n - 1, each a count and UTF-16 characters).
  struct Resource {
    uint32_t type, name;
    std::vector<uint8_t> data;
  };
  std::vector<Resource> resources;
  std::map<uint32_t, std::vector<std::u16string>> stringBlocks;
  for (const auto& [id, value] : spec.stringTable) {
    auto& texts = stringBlocks[uint32_t(id) / 16 + 1];
    texts.resize(16);
    texts[id % 16] = text::AnsiToUtf16(value);
  }
  for (const auto& [blockId, texts] : stringBlocks) {
    Writer w;
    for (const auto& t : texts) {
      w.u16(uint16_t(t.size()));
      for (char16_t c : t) w.u16(uint16_t(c));
    }
    resources.push_back({kRtString, blockId, w.out});
  }
  resources.push_back({kRtVersion, 1, info});
  // .rsrc: the type directory, a name directory per type, a language directory per name, the data entries,
  // then the data.
  std::vector<uint32_t> types;
  for (const auto& r : resources)
    if (types.empty() || types.back() != r.type) types.push_back(r.type);
  auto dirSize = [](size_t entries) { return uint32_t(16 + 8 * entries); };
  uint32_t at = dirSize(types.size());
  std::map<uint32_t, uint32_t> nameDirAt;
  for (uint32_t t : types) {
    nameDirAt[t] = at;
    at += dirSize(size_t(std::count_if(resources.begin(), resources.end(), [&](const Resource& r) { return r.type == t; })));
  }
  std::vector<uint32_t> langDirAt, entryAt, dataAt;
  for (size_t i = 0; i < resources.size(); ++i) langDirAt.push_back(at), at += dirSize(1);
  for (size_t i = 0; i < resources.size(); ++i) entryAt.push_back(at), at += 16;
  for (const auto& r : resources) dataAt.push_back(at), at = uint32_t(align4(at + r.data.size()));
  Writer rsrc;
  auto dirHeader = [&](size_t ids) {
    for (int i = 0; i < 3; ++i) rsrc.u32(0);
    rsrc.u16(0);
    rsrc.u16(uint16_t(ids));
  };
  dirHeader(types.size());
  for (uint32_t t : types) rsrc.u32(t), rsrc.u32(0x80000000 | nameDirAt[t]);
  for (uint32_t t : types) {
    std::vector<size_t> mine;
    for (size_t i = 0; i < resources.size(); ++i)
      if (resources[i].type == t) mine.push_back(i);
    dirHeader(mine.size());
    for (size_t i : mine) rsrc.u32(resources[i].name), rsrc.u32(0x80000000 | langDirAt[i]);
  }
  for (size_t i = 0; i < resources.size(); ++i) dirHeader(1), rsrc.u32(spec.language), rsrc.u32(entryAt[i]);
  for (size_t i = 0; i < resources.size(); ++i)
    rsrc.u32(kRsrcRva + dataAt[i]), rsrc.u32(uint32_t(resources[i].data.size())), rsrc.u32(0), rsrc.u32(0);
  for (const auto& r : resources) {
    rsrc.out.insert(rsrc.out.end(), r.data.begin(), r.data.end());
    while (rsrc.out.size() % 4) rsrc.out.push_back(0);
  }
  uint32_t rawSize = uint32_t((rsrc.out.size() + kFileAlign - 1) / kFileAlign * kFileAlign);
  uint32_t virtualSize = uint32_t(rsrc.out.size());

  Writer img;
  img.u16(0x5A4D);  // "MZ"
  img.out.resize(0x3C, 0);
  img.u32(0x40);
  img.out.insert(img.out.end(), {'P', 'E', 0, 0});
  img.u16(0x14C);  // i386
  img.u16(1);      // one section
  img.u32(0);
  img.u32(0);
  img.u32(0);
  img.u16(224);     // optional header of PE32 with 16 directories
  img.u16(0x0102);  // executable, 32-bit machine
  // Optional header.
  img.u16(0x10B);
  img.u16(0);
  for (uint32_t v : {0u, rawSize, 0u, 0u, kRsrcRva, 0u, 0x400000u, 0x1000u, kFileAlign}) img.u32(v);
  for (uint16_t v : {5, 1, 0, 0, 5, 1}) img.u16(v);  // OS, image and subsystem versions
  img.u32(0);
  img.u32(kRsrcRva + ((virtualSize + 0xFFF) & ~0xFFFu));  // SizeOfImage
  img.u32(kHeaders);
  img.u32(0);     // checksum
  img.u16(2);     // Windows GUI
  img.u16(0x8140);  // DLL characteristics: NX, dynamic base, terminal-server aware
  for (uint32_t v : {0x100000u, 0x1000u, 0x100000u, 0x1000u, 0u, 16u}) img.u32(v);
  for (int d = 0; d < 16; ++d) {
    img.u32(d == 2 ? kRsrcRva : 0);
    img.u32(d == 2 ? virtualSize : 0);
  }
  // Section table.
  img.out.insert(img.out.end(), {'.', 'r', 's', 'r', 'c', 0, 0, 0});
  for (uint32_t v : {virtualSize, kRsrcRva, rawSize, kHeaders, 0u, 0u}) img.u32(v);
  img.u16(0);
  img.u16(0);
  img.u32(0x40000040);  // initialised data, readable
  img.out.resize(kHeaders, 0);
  img.out.insert(img.out.end(), rsrc.out.begin(), rsrc.out.end());
  img.out.resize(kHeaders + rawSize, 0);
  return img.out;
}

}  // namespace platform::machine
