#include "platform/machine/file_version.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_support.h"
#include "platform/machine/version_note.h"

QEL_VERSION_NOTE_LANG(3, 14, 15, 926, 1031);

namespace platform::machine {
namespace {

namespace fs = std::filesystem;

fs::path writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  fs::path dir = testTempFolder() / "file_version";
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return dir / name;
}

TEST(FileVersionTest, ReadsTheVersionResourceOfAPeImage) {
  VersionResourceSpec spec;
  spec.major = 6;
  spec.minor = 1;
  spec.release = 7601;
  spec.build = 17514;
  spec.language = 1036;
  spec.strings = {{"CompanyName", "Caf\xE9 Ltd"}, {"FileVersion", "6.1.7601.17514"}};
  auto image = buildVersionPeImage(spec);
  ASSERT_EQ(image.size() % 0x200, 0u);
  auto info = readFileVersionInfo(writeFile("winver.exe", image));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->readable);
  EXPECT_EQ(info->fileVersionMS, 0x00060001u);
  EXPECT_EQ(info->fileVersionLS, (7601u << 16) | 17514u);
  ASSERT_EQ(info->translations.size(), 1u);
  EXPECT_EQ(info->translations[0], 1036u | (1252u << 16));
  ASSERT_EQ(info->strings.size(), 2u);
  EXPECT_EQ(info->strings[0].first, "CompanyName");
  EXPECT_EQ(info->strings[0].second, "Caf\xE9 Ltd");
  EXPECT_EQ(info->strings[1].second, "6.1.7601.17514");
}

TEST(FileVersionTest, StringTableBesideTheVersion) {
  VersionResourceSpec spec;
  spec.major = 6;
  spec.stringTable = {{5381, "Pin to Start Men&u"}, {5386, "Pin to Tas&kbar"}, {5387, "Unpin from Tas&kbar"},
                      {17, "Gr\xFC\xDF"}};
  auto file = writeFile("strings.dll", buildVersionPeImage(spec));
  EXPECT_EQ(readStringResource(file, 5381), "Pin to Start Men&u");
  EXPECT_EQ(readStringResource(file, 5387), "Unpin from Tas&kbar");
  EXPECT_EQ(readStringResource(file, 17), "Gr\xFC\xDF");
  EXPECT_EQ(readStringResource(file, 5382), std::nullopt);  // in a block, but empty
  EXPECT_EQ(readStringResource(file, 900), std::nullopt);   // no such block
  auto info = readFileVersionInfo(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fileVersionMS >> 16, 6u);
  EXPECT_EQ(readStringResource(writeFile("plain.dll", buildVersionPeImage({})), 5381), std::nullopt);
}

TEST(FileVersionTest, DamagedOrMissingResources) {
  auto image = buildVersionPeImage({});
  // The resource data cut off after the directory tree: a version resource that cannot be read.
  std::vector<uint8_t> cut(image.begin(), image.begin() + 0x200 + 96);
  auto info = readFileVersionInfo(writeFile("cut.exe", cut));
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->readable);
  EXPECT_EQ(info->fileVersionMS, 0u);
  // No resource directory at all.
  std::vector<uint8_t> bare = image;
  size_t pe = bare[0x3C];
  std::fill(bare.begin() + pe + 24 + 96 + 16, bare.begin() + pe + 24 + 96 + 24, 0);
  EXPECT_FALSE(readFileVersionInfo(writeFile("bare.exe", bare)));
  EXPECT_FALSE(readFileVersionInfo(writeFile("text.txt", {'M', 'Z', 'x'})));
  EXPECT_FALSE(readFileVersionInfo(testTempFolder() / "file_version" / "missing.dll"));
  // Garbage after a valid header never reads out of bounds.
  std::vector<uint8_t> junk = image;
  for (size_t i = 0x200; i < junk.size(); ++i) junk[i] = 0xFF;
  auto j = readFileVersionInfo(writeFile("junk.exe", junk));
  EXPECT_FALSE(j && j->readable);
}

TEST(FileVersionTest, ReadsTheVersionNoteOfOurOwnPrograms) {
  auto info = readFileVersionInfo("/proc/self/exe");
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->readable);
  EXPECT_EQ(info->fileVersionMS, (3u << 16) | 14u);
  EXPECT_EQ(info->fileVersionLS, (15u << 16) | 926u);
  ASSERT_EQ(info->translations.size(), 1u);
  EXPECT_EQ(info->translations[0] & 0xFFFF, 1031u);
  EXPECT_FALSE(readFileVersionInfo("/bin/sh"));  // an ELF file without our note
}

}  // namespace
}  // namespace platform::machine
