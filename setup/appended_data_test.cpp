#include "setup/appended_data.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace setup {
namespace {

// Builds a small ELF image field by field: one program header, section headers with the given
// (type, offset, size), in either class and byte order.
class ElfBuilder {
 public:
  ElfBuilder(bool is64, bool big) : is64_(is64), big_(big) {}

  struct Section {
    std::uint32_t type;
    std::uint64_t offset, size, info = 0;
  };

  std::string Build(std::uint64_t segment_offset, std::uint64_t segment_size, const std::vector<Section>& sections,
                    std::uint64_t file_size, bool extended = false) const {
    const unsigned eh = is64_ ? 64 : 52, ph = is64_ ? 56 : 32, sh = is64_ ? 64 : 40, a = is64_ ? 8 : 4;
    const std::uint64_t phoff = eh, shoff = eh + ph;
    std::string img(std::max<std::uint64_t>(file_size, shoff + sections.size() * sh), '\0');
    std::memcpy(img.data(), ELFMAG, SELFMAG);
    img[EI_CLASS] = is64_ ? ELFCLASS64 : ELFCLASS32;
    img[EI_DATA] = big_ ? ELFDATA2MSB : ELFDATA2LSB;
    img[EI_VERSION] = EV_CURRENT;
    Put(img, is64_ ? 32 : 28, phoff, a);
    Put(img, is64_ ? 40 : 32, sections.empty() ? 0 : shoff, a);
    Put(img, is64_ ? 52 : 40, eh, 2);
    Put(img, is64_ ? 54 : 42, ph, 2);
    Put(img, is64_ ? 56 : 44, extended ? PN_XNUM : 1, 2);
    Put(img, is64_ ? 58 : 46, sh, 2);
    Put(img, is64_ ? 60 : 48, extended ? 0 : sections.size(), 2);
    Put(img, phoff, PT_LOAD, 4);
    Put(img, phoff + (is64_ ? 8 : 4), segment_offset, a);
    Put(img, phoff + (is64_ ? 32 : 16), segment_size, a);
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const std::uint64_t s = shoff + i * sh;
      Put(img, s + 4, sections[i].type, 4);
      Put(img, s + (is64_ ? 24 : 16), sections[i].offset, a);
      Put(img, s + (is64_ ? 32 : 20), sections[i].size, a);
      Put(img, s + (is64_ ? 44 : 28), sections[i].info, 4);
    }
    img.resize(file_size);
    return img;
  }

 private:
  void Put(std::string& img, std::uint64_t at, std::uint64_t v, unsigned width) const {
    for (unsigned i = 0; i < width; ++i) {
      img[at + (big_ ? width - 1 - i : i)] = static_cast<char>(v >> (8 * i));
    }
  }
  bool is64_, big_;
};

TEST(AppendedDataOffset, EveryClassAndByteOrder) {
  for (bool is64 : {false, true}) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::string(is64 ? "ELF64" : "ELF32") + (big ? " big-endian" : " little-endian"));
      const ElfBuilder b(is64, big);
      const unsigned headers = is64 ? 64 + 56 + 3 * 64 : 52 + 32 + 3 * 40;
      // The section with the furthest end decides; a NOBITS section (.bss) has no file bytes.
      const std::vector<ElfBuilder::Section> sections = {
          {SHT_NULL, 0, 0}, {SHT_PROGBITS, 1000, 200}, {SHT_NOBITS, 1100, 50000}};
      EXPECT_EQ(GetAppendedDataOffset(b.Build(0, 900, sections, 1200)), 1200u);
      EXPECT_EQ(GetAppendedDataOffset(b.Build(0, 900, sections, 1300)), 1200u);  // 100 bytes appended
      // A segment reaching further than every section.
      EXPECT_EQ(GetAppendedDataOffset(b.Build(0, 1500, sections, 1600)), 1500u);
      // Only the header tables.
      EXPECT_EQ(GetAppendedDataOffset(b.Build(0, 0, {{SHT_NULL, 0, 0}, {SHT_NULL, 0, 0}, {SHT_NULL, 0, 0}}, headers)),
                headers);
    }
  }
}

TEST(AppendedDataOffset, ExtendedNumbering) {
  for (bool is64 : {false, true}) {
    const ElfBuilder b(is64, false);
    // e_shnum 0 and e_phnum PN_XNUM: section 0 holds the section count (size) and the segment count (info).
    const std::vector<ElfBuilder::Section> sections = {{SHT_NULL, 0, 3, 1}, {SHT_PROGBITS, 600, 100}, {SHT_NULL, 0, 0}};
    EXPECT_EQ(GetAppendedDataOffset(b.Build(0, 500, sections, 800, /*extended=*/true)), 700u) << is64;
  }
}

TEST(AppendedDataOffset, DamagedImagesAreErrors) {
  const ElfBuilder b(true, false);
  const std::vector<ElfBuilder::Section> sections = {{SHT_NULL, 0, 0}, {SHT_PROGBITS, 1000, 200}};
  const std::string good = b.Build(0, 900, sections, 1200);
  std::string bad_class = good;
  bad_class[EI_CLASS] = 7;
  const std::pair<const char*, std::string> cases[] = {
      {"not ELF", "MZ\x90\x00 this is something else"},
      {"empty", ""},
      {"unknown class", bad_class},
      {"truncated inside a section", good.substr(0, 1100)},
      {"truncated inside the headers", good.substr(0, 100)},
      {"section past any end", b.Build(0, 900, {{SHT_NULL, 0, 0}, {SHT_PROGBITS, ~0ull - 10, 100}}, 1200)},
  };
  for (const auto& [name, image] : cases) {
    EXPECT_THROW(GetAppendedDataOffset(image), AppendedDataError) << name;
  }
}

class ProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("QEL_TEST_TMP");
    dir_ = std::filesystem::path(tmp ? tmp : "/tmp") / "setup-appended";
    std::filesystem::create_directories(dir_);
  }
  std::filesystem::path dir_;
};

// This test program is a real ELF that the toolchain linked.
TEST_F(ProgramFileTest, RealProgramCarriesNothingUntilAPayloadIsAppended) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(GetAppendedDataOffsetOfFile(self), std::filesystem::file_size(self));
  EXPECT_FALSE(ReadAppendedData(self));
  const std::string target = dir_ / "copy";
  std::filesystem::remove(target);
  EXPECT_FALSE(CopyAppendedData(self, target));
  EXPECT_FALSE(std::filesystem::exists(target));

  const std::string setup_program = dir_ / "with-payload";
  WriteProgramWithPayload(self, "X", setup_program);  // one extra byte is already a payload
  EXPECT_EQ(ReadAppendedData(setup_program), "X");
  EXPECT_TRUE(std::filesystem::status(setup_program).permissions() == std::filesystem::perms(0755));
  // Appending again replaces the old payload instead of stacking a second one.
  WriteProgramWithPayload(setup_program, "payload\r\n", setup_program);
  EXPECT_EQ(ReadAppendedData(setup_program), "payload\r\n");
  EXPECT_TRUE(CopyAppendedData(setup_program, target));
  EXPECT_EQ(ReadWholeFile(target), "payload\r\n");
}

TEST_F(ProgramFileTest, MissingFilesAreErrors) {
  EXPECT_THROW(ReadAppendedData((dir_ / "no-such-program").string()), AppendedDataError);
  EXPECT_THROW(WriteFileAtomically((dir_ / "no-such-dir" / "f").string(), "x"), AppendedDataError);
}

}  // namespace
}  // namespace setup
