#include "platform/machine/shell_link.h"

#include "platform/machine/link_properties.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/machine/file_system.h"
#include "platform/machine/root_file.h"
#include "platform/machine/windows_path.h"
#include "platform/text/ansi_codepage.h"

namespace platform::machine {
namespace {

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kHasIdList = 0x1, kHasLinkInfo = 0x2, kHasName = 0x4, kHasRelativePath = 0x8,
                   kHasWorkingDir = 0x10, kHasArguments = 0x20, kHasIconLocation = 0x40, kIsUnicode = 0x80;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr size_t kMaxStringChars = 0xFFFF;

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
  put32(b, static_cast<uint32_t>(v));
  put32(b, static_cast<uint32_t>(v >> 32));
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

void putString(std::vector<uint8_t>& b, const std::string& ansi) {
  std::u16string w = platform::text::AnsiToUtf16(ansi);
  if (w.size() > kMaxStringChars) w.resize(kMaxStringChars);
  put16(b, static_cast<uint16_t>(w.size()));
  for (char16_t c : w) put16(b, static_cast<uint16_t>(c));
}

class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
  bool has(size_t n) const { return pos_ <= b_.size() && b_.size() - pos_ >= n; }
  uint16_t u16() {
    if (!has(2)) return ok_ = false, 0;
    uint16_t v = static_cast<uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t u32At(size_t at) const {
    if (at + 4 > b_.size()) return 0;
    return b_[at] | (b_[at + 1] << 8) | (b_[at + 2] << 16) | (static_cast<uint32_t>(b_[at + 3]) << 24);
  }
  uint32_t u32() {
    if (!has(4)) return ok_ = false, 0;
    uint32_t v = u32At(pos_);
    pos_ += 4;
    return v;
  }
  uint64_t u64() {
    uint64_t lo = u32();
    return lo | (static_cast<uint64_t>(u32()) << 32);
  }
  // A NUL-terminated single-byte string at `at`, not beyond `end`.
  std::string cstrAt(size_t at, size_t end) const {
    std::string s;
    for (size_t i = at; i < end && i < b_.size() && b_[i] != 0; ++i) s.push_back(static_cast<char>(b_[i]));
    return s;
  }
  std::string counted(bool unicode) {
    size_t n = u16();
    if (!ok_) return {};
    if (unicode) {
      if (!has(2 * n)) return ok_ = false, std::string();
      std::u16string w;
      for (size_t i = 0; i < n; ++i) w.push_back(static_cast<char16_t>(b_[pos_ + 2 * i] | (b_[pos_ + 2 * i + 1] << 8)));
      pos_ += 2 * n;
      return platform::text::Utf16ToAnsi(w);
    }
    if (!has(n)) return ok_ = false, std::string();
    std::string s(b_.begin() + pos_, b_.begin() + pos_ + n);
    pos_ += n;
    return s;
  }
  void skip(size_t n) {
    if (!has(n)) ok_ = false;
    else pos_ += n;
  }
  size_t pos() const { return pos_; }
  bool ok() const { return ok_; }
  const std::vector<uint8_t>& bytes() const { return b_; }

 private:
  const std::vector<uint8_t>& b_;
  size_t pos_ = 0;
  bool ok_ = true;
};

std::string folderOf(const std::string& path) {
  size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// ".\name" when the target lies in the link's folder, else the target's path relative to it with "..\" steps on
// the same drive, else empty.
std::string relativeTo(const std::string& linkFolder, const std::string& target) {
  auto split = [](const std::string& p) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : p) {
      if (c == '\\') {
        if (!cur.empty()) parts.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
  };
  auto a = split(linkFolder), b = split(target);
  if (a.empty() || b.empty()) return {};
  auto same = [](const std::string& x, const std::string& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(x[i])) != std::toupper(static_cast<unsigned char>(y[i]))) return false;
    return true;
  };
  if (!same(a[0], b[0])) return {};
  size_t common = 0;
  while (common < a.size() && common + 1 < b.size() && same(a[common], b[common])) ++common;
  std::string rel;
  if (common == a.size()) rel = ".\\";
  for (size_t i = common; i < a.size(); ++i) rel += "..\\";
  for (size_t i = common; i < b.size(); ++i) rel += b[i] + (i + 1 < b.size() ? "\\" : "");
  return rel;
}

}  // namespace

std::vector<uint8_t> encodeShellLink(const ShellLink& link) {
  uint32_t flags = kIsUnicode;
  if (!link.target.empty()) flags |= kHasLinkInfo;
  if (!link.description.empty()) flags |= kHasName;
  if (!link.relativePath.empty()) flags |= kHasRelativePath;
  if (!link.workingDirectory.empty()) flags |= kHasWorkingDir;
  if (!link.arguments.empty()) flags |= kHasArguments;
  if (!link.iconLocation.empty()) flags |= kHasIconLocation;

  std::vector<uint8_t> b;
  put32(b, kHeaderSize);
  b.insert(b.end(), std::begin(kLinkClsid), std::end(kLinkClsid));
  put32(b, flags);
  put32(b, link.targetAttributes);
  put64(b, link.creationTime);
  put64(b, link.accessTime);
  put64(b, link.writeTime);
  put32(b, link.targetSize);
  put32(b, static_cast<uint32_t>(link.iconIndex));
  put32(b, link.showCommand);
  put16(b, link.hotKey);
  put16(b, 0);
  put32(b, 0);
  put32(b, 0);

  if (flags & kHasLinkInfo) {
    const size_t start = b.size();
    put32(b, 0);  // size, patched below
    put32(b, kLinkInfoHeaderSize);
    put32(b, kVolumeIdAndLocalBasePath);
    put32(b, kLinkInfoHeaderSize);  // VolumeID follows the header
    put32(b, 0);                    // local base path offset, patched
    put32(b, 0);                    // no network part
    put32(b, 0);                    // common path suffix offset, patched
    const size_t volume = b.size();
    put32(b, 0);  // VolumeID size, patched
    put32(b, link.driveType);
    put32(b, link.driveSerial);
    put32(b, 0x10);  // label offset inside the VolumeID
    for (char c : link.volumeLabel) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    set32(b, volume, static_cast<uint32_t>(b.size() - volume));
    set32(b, start + 16, static_cast<uint32_t>(b.size() - start));
    for (char c : link.target) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    set32(b, start + 24, static_cast<uint32_t>(b.size() - start));
    b.push_back(0);  // empty common path suffix
    set32(b, start, static_cast<uint32_t>(b.size() - start));
  }
  if (flags & kHasName) putString(b, link.description);
  if (flags & kHasRelativePath) putString(b, link.relativePath);
  if (flags & kHasWorkingDir) putString(b, link.workingDirectory);
  if (flags & kHasArguments) putString(b, link.arguments);
  if (flags & kHasIconLocation) putString(b, link.iconLocation);
  for (const auto& block : link.extraData) {
    put32(b, static_cast<uint32_t>(block.data.size() + 8));
    put32(b, block.signature);
    b.insert(b.end(), block.data.begin(), block.data.end());
  }
  put32(b, 0);
  return b;
}

std::optional<ShellLink> decodeShellLink(const std::vector<uint8_t>& bytes, std::string* error) {
  auto bad = [&](const char* why) -> std::optional<ShellLink> {
    if (error) *error = why;
    return std::nullopt;
  };
  Reader r(bytes);
  if (r.u32() != kHeaderSize || !r.has(16) || std::memcmp(bytes.data() + 4, kLinkClsid, 16) != 0)
    return bad("not a shell link (header or class id)");
  r.skip(16);
  ShellLink link;
  const uint32_t flags = r.u32();
  link.targetAttributes = r.u32();
  link.creationTime = r.u64();
  link.accessTime = r.u64();
  link.writeTime = r.u64();
  link.targetSize = r.u32();
  link.iconIndex = static_cast<int32_t>(r.u32());
  link.showCommand = r.u32();
  link.hotKey = r.u16();
  r.skip(10);
  if (!r.ok()) return bad("shell link header cut short");
  if (flags & kHasIdList) r.skip(r.u16());
  if (flags & kHasLinkInfo) {
    const size_t start = r.pos();
    const uint32_t size = r.u32();
    if (size < kLinkInfoHeaderSize || !r.has(size - 4)) return bad("LinkInfo block cut short");
    const size_t end = start + size;
    const uint32_t infoFlags = r.u32At(start + 8);
    if (infoFlags & kVolumeIdAndLocalBasePath) {
      const size_t volume = start + r.u32At(start + 12);
      if (volume + 16 <= end) {
        link.driveType = r.u32At(volume + 4);
        link.driveSerial = r.u32At(volume + 8);
        const uint32_t labelOffset = r.u32At(volume + 12);
        if (labelOffset != 0x14) link.volumeLabel = r.cstrAt(volume + labelOffset, end);
      }
      link.target = r.cstrAt(start + r.u32At(start + 16), end);
      const uint32_t suffix = r.u32At(start + 24);
      if (suffix) link.target += r.cstrAt(start + suffix, end);
    }
    r.skip(size - 4);
  }
  const bool unicode = flags & kIsUnicode;
  if (flags & kHasName) link.description = r.counted(unicode);
  if (flags & kHasRelativePath) link.relativePath = r.counted(unicode);
  if (flags & kHasWorkingDir) link.workingDirectory = r.counted(unicode);
  if (flags & kHasArguments) link.arguments = r.counted(unicode);
  if (flags & kHasIconLocation) link.iconLocation = r.counted(unicode);
  if (!r.ok()) return bad("shell link strings cut short");
  while (r.has(4)) {
    const uint32_t size = r.u32();
    if (size < 4) break;  // the terminal block
    if (size < 8 || !r.has(size - 4)) return bad("extra data block cut short");
    ShellLinkExtraBlock block;
    block.signature = r.u32();
    block.data.assign(bytes.begin() + r.pos(), bytes.begin() + r.pos() + (size - 8));
    r.skip(size - 8);
    link.extraData.push_back(std::move(block));
  }
  return link;
}

bool saveShellLink(std::string_view linkFile, const ShellLink& in, std::string* error) {
  ShellLink link = in;
  auto failWith = [&](uint32_t code, const std::string& why) {
    SetLastError(code);
    if (error) *error = why;
    return false;
  };
  FileAttributeData data;
  if (!link.target.empty() && GetFileAttributesEx(link.target, &data)) {
    link.targetAttributes = data.attributes;
    link.creationTime = data.creationTime;
    link.accessTime = data.lastAccessTime;
    link.writeTime = data.lastWriteTime;
    link.targetSize = static_cast<uint32_t>(data.fileSize);
  }
  if (link.target.size() >= 2 && link.target[1] == ':') {
    const std::string root = link.target.substr(0, 2) + "\\";
    link.driveType = GetDriveType(root);
    std::string label;
    uint32_t serial = 0;
    if (GetVolumeInformation(root, &label, &serial)) {
      link.volumeLabel = label;
      link.driveSerial = serial;
    }
  }
  if (link.relativePath.empty() && !link.target.empty())
    link.relativePath = relativeTo(folderOf(GetFullPathName(linkFile)), link.target);

  uint32_t code = 0;
  auto resolved = currentFileNamespace()->resolve(linkFile, &code);
  if (!resolved) return failWith(code, "the link file " + std::string(linkFile) + " is not a path of this machine");
  if (resolved->isDirectory) return failWith(5, "the link file " + std::string(linkFile) + " is a folder");
  if (!resolved->parentExists) return failWith(kErrorPathNotFound, "the folder of " + std::string(linkFile) + " does not exist");
  const std::vector<uint8_t> bytes = encodeShellLink(link);
  ReplaceOptions options;
  options.sync = true;
  const std::filesystem::path root = currentFileNamespace()->root();
  options.root = &root;
  if (int e = replaceFileContents(resolved->host, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options))
    return failWith(win32ErrorOfErrno(e), "cannot write " + std::string(linkFile) + ": " + std::strerror(e));
  return true;
}

std::optional<ShellLink> loadShellLink(std::string_view linkFile, std::string* error) {
  uint32_t code = 0;
  auto resolved = currentFileNamespace()->resolve(linkFile, &code);
  if (!resolved || !resolved->exists || resolved->isDirectory) {
    SetLastError(resolved ? 2 : code);
    if (error) *error = std::string(linkFile) + " does not exist";
    return std::nullopt;
  }
  std::ifstream in(resolved->host, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    if (error) *error = "cannot read " + std::string(linkFile);
    return std::nullopt;
  }
  return decodeShellLink(bytes, error);
}

std::string describeShellLink(const ShellLink& link) {
  using platform::text::AnsiToUtf8;
  std::ostringstream out;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", link.targetAttributes);
  out << "Target: " << AnsiToUtf8(link.target) << "\n";
  out << "Working folder: " << AnsiToUtf8(link.workingDirectory) << "\n";
  out << "Arguments: " << AnsiToUtf8(link.arguments) << "\n";
  out << "Description: " << AnsiToUtf8(link.description) << "\n";
  out << "Relative path: " << AnsiToUtf8(link.relativePath) << "\n";
  out << "Icon: " << AnsiToUtf8(link.iconLocation) << "," << link.iconIndex << "\n";
  out << "Show command: " << link.showCommand << "\n";
  out << "Hot key: " << link.hotKey << "\n";
  out << "Target attributes: " << hex << "\n";
  out << "Target size: " << link.targetSize << "\n";
  std::snprintf(hex, sizeof hex, "%08X", link.driveSerial);
  out << "Volume: type " << link.driveType << ", serial " << hex << ", label " << AnsiToUtf8(link.volumeLabel) << "\n";
  for (const auto& block : link.extraData) {
    std::snprintf(hex, sizeof hex, "0x%08X", block.signature);
    out << "Extra data: " << hex << ", " << block.data.size() << " bytes\n";
  }
  if (auto id = linkTextProperty(link, kAppUserModelFormat, kAppUserModelIdProperty))
    out << "AppUserModel ID: " << AnsiToUtf8(*id) << "\n";
  if (auto exclude = linkBoolProperty(link, kAppUserModelFormat, kAppUserModelExcludeFromNewProperty))
    out << "Exclude from new programs: " << (*exclude ? "true" : "false") << "\n";
  return out.str();
}

}  // namespace platform::machine
