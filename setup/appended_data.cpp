#include "setup/appended_data.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/machine/root_file.h"

namespace setup {
namespace {

// Bounds-checked reader of the fixed-width fields of an ELF file in its own byte order.
class ElfReader {
 public:
  ElfReader(std::string_view image, bool big_endian) : image_(image), big_(big_endian) {}

  std::uint64_t Read(std::uint64_t offset, unsigned width) const {
    if (offset > image_.size() || image_.size() - offset < width) {
      throw AppendedDataError("ELF header field out of range at offset " + std::to_string(offset));
    }
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
      const auto byte = static_cast<unsigned char>(image_[offset + (big_ ? i : width - 1 - i)]);
      value = (value << 8) | byte;
    }
    return value;
  }

 private:
  std::string_view image_;
  bool big_;
};

// Field offsets and widths of the two ELF classes.
struct ElfLayout {
  unsigned addr;  // width of addresses and offsets
  std::uint64_t e_phoff, e_shoff, e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum;
  std::uint64_t p_offset, p_filesz;                    // inside a program header
  std::uint64_t sh_type, sh_offset, sh_size, sh_info;  // inside a section header
  std::uint64_t min_phentsize, min_shentsize;
};

constexpr ElfLayout kElf32{4, 28, 32, 40, 42, 44, 46, 48, 4, 16, 4, 16, 20, 28, 32, 40};
constexpr ElfLayout kElf64{8, 32, 40, 52, 54, 56, 58, 60, 8, 32, 4, 24, 32, 44, 56, 64};

std::uint64_t CheckedEnd(std::uint64_t offset, std::uint64_t size) {
  if (size > UINT64_MAX - offset) throw AppendedDataError("ELF header describes data past any file end");
  return offset + size;
}

}  // namespace

std::uint64_t GetAppendedDataOffset(std::string_view image) {
  if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
    throw AppendedDataError("not an ELF program file");
  }
  const auto cls = static_cast<unsigned char>(image[EI_CLASS]);
  const auto data = static_cast<unsigned char>(image[EI_DATA]);
  if (cls != ELFCLASS32 && cls != ELFCLASS64) throw AppendedDataError("unknown ELF class");
  if (data != ELFDATA2LSB && data != ELFDATA2MSB) throw AppendedDataError("unknown ELF byte order");
  const ElfLayout& l = cls == ELFCLASS64 ? kElf64 : kElf32;
  const ElfReader r(image, data == ELFDATA2MSB);

  const std::uint64_t ehsize = r.Read(l.e_ehsize, 2);
  const std::uint64_t phoff = r.Read(l.e_phoff, l.addr);
  const std::uint64_t shoff = r.Read(l.e_shoff, l.addr);
  const std::uint64_t phentsize = r.Read(l.e_phentsize, 2);
  const std::uint64_t shentsize = r.Read(l.e_shentsize, 2);
  std::uint64_t phnum = r.Read(l.e_phnum, 2);
  std::uint64_t shnum = r.Read(l.e_shnum, 2);

  // Extended numbering: section header 0 holds the real counts when they do not fit the ELF header.
  if (shoff != 0) {
    if (shentsize < l.min_shentsize) throw AppendedDataError("ELF section header entry too small");
    if (shnum == 0) shnum = r.Read(shoff + l.sh_size, l.addr);
    if (phnum == PN_XNUM) phnum = r.Read(shoff + l.sh_info, 4);
  } else {
    shnum = 0;
  }
  if (phnum != 0 && phentsize < l.min_phentsize) throw AppendedDataError("ELF program header entry too small");

  std::uint64_t end = ehsize;
  if (phnum != 0) {
    end = std::max(end, CheckedEnd(phoff, phnum * phentsize));
    if (end > image.size()) throw AppendedDataError("ELF program header table past the end of the file");
    for (std::uint64_t i = 0; i < phnum; ++i) {
      const std::uint64_t ph = phoff + i * phentsize;
      end = std::max(end, CheckedEnd(r.Read(ph + l.p_offset, l.addr), r.Read(ph + l.p_filesz, l.addr)));
    }
  }
  if (shnum != 0) {
    if (shnum > image.size() / shentsize + 1) throw AppendedDataError("ELF section count out of range");
    end = std::max(end, CheckedEnd(shoff, shnum * shentsize));
    if (end > image.size()) throw AppendedDataError("ELF section header table past the end of the file");
    for (std::uint64_t i = 0; i < shnum; ++i) {
      const std::uint64_t sh = shoff + i * shentsize;
      if (r.Read(sh + l.sh_type, 4) == SHT_NOBITS) continue;  // occupies memory, not file bytes
      end = std::max(end, CheckedEnd(r.Read(sh + l.sh_offset, l.addr), r.Read(sh + l.sh_size, l.addr)));
    }
  }
  if (end > image.size()) {
    throw AppendedDataError("program file is truncated: its headers describe " + std::to_string(end) +
                            " bytes, the file holds " + std::to_string(image.size()));
  }
  return end;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AppendedDataError("cannot open " + path + ": " + std::strerror(errno));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) throw AppendedDataError("cannot read " + path);
  return std::move(out).str();
}

void WriteFileAtomically(const std::string& path, std::string_view data, bool executable) {
  platform::machine::ReplaceOptions options;
  options.mode = executable ? 0755 : 0644;
  if (const int e = platform::machine::replaceFileContents(path, data, options); e != 0)
    throw AppendedDataError("cannot write " + path + ": " + std::strerror(e));
}

std::uint64_t GetAppendedDataOffsetOfFile(const std::string& path) {
  return GetAppendedDataOffset(ReadWholeFile(path));
}

std::optional<std::string> ReadAppendedData(const std::string& path, std::uint64_t offset) {
  std::string image = ReadWholeFile(path);
  if (offset == 0) offset = GetAppendedDataOffset(image);
  if (offset > image.size()) throw AppendedDataError("appended-data offset past the end of " + path);
  if (offset == image.size()) return std::nullopt;
  image.erase(0, offset);
  return image;
}

bool CopyAppendedData(const std::string& source, const std::string& target, std::uint64_t offset) {
  const auto data = ReadAppendedData(source, offset);
  if (!data) return false;
  WriteFileAtomically(target, *data);
  return true;
}

void WriteProgramWithPayload(const std::string& program, std::string_view payload, const std::string& target) {
  std::string image = ReadWholeFile(program);
  image.resize(GetAppendedDataOffset(image));
  image.append(payload);
  WriteFileAtomically(target, image, /*executable=*/true);
}

}  // namespace setup
