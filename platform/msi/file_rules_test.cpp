// The file-versioning rules and REINSTALLMODE letters as Windows Installer documents them.
#include "platform/msi/file_rules.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine/test_support.h"

namespace platform::msi {
namespace {

constexpr FileVersion V1 = 0x0001000000000000, V2 = 0x0002000000000000;

TEST(FileRules, VersionsParseAsFourSixteenBitParts) {
  EXPECT_EQ(parseFileVersion("1.2.3.4"), 0x0001000200030004u);
  EXPECT_EQ(parseFileVersion("2"), V2);
  EXPECT_EQ(parseFileVersion("65535.0"), 0xFFFF000000000000u);
  EXPECT_EQ(fileVersionText(0x0001000200030004u), "1.2.3.4");
  for (const char* bad : {"", "tool.dll", "1.2.3.4.5", "1..2", "65536", "1.x"}) EXPECT_FALSE(parseFileVersion(bad)) << bad;
}

TEST(FileRules, ModeLetters) {
  ReinstallMode m = parseReinstallMode("");  // the default
  EXPECT_TRUE(m.o && m.m && m.u && m.s);
  EXPECT_FALSE(m.p || m.e || m.d || m.c || m.a || m.v);
  m = parseReinstallMode("VAMUS");
  EXPECT_TRUE(m.v && m.a && m.m && m.u && m.s);
  EXPECT_TRUE(parseReinstallMode("mus").noFileLetter());
  EXPECT_FALSE(parseReinstallMode("c").noFileLetter());
}

struct Case {
  const char* what;
  const char* mode;
  IncomingFile incoming;
  PresentFile present;
  bool replaces;
};

IncomingFile versioned(FileVersion v, int language = -1) { return {v, language, std::nullopt, false}; }
IncomingFile unversioned() { return {}; }
PresentFile at(std::optional<FileVersion> v, int language = -1) {
  PresentFile p;
  p.exists = true;
  p.version = v;
  p.language = language;
  return p;
}
PresentFile modifiedFile() {
  PresentFile p = at(std::nullopt);
  p.modified = true;
  p.changedSinceInstalled = true;
  return p;
}

TEST(FileRules, DecideWhetherTheIncomingFileReplacesThePresentOne) {
  const std::array<uint32_t, 4> hash{1, 2, 3, 4}, other{5, 6, 7, 8};
  IncomingFile hashed = unversioned();
  hashed.hash = hash;
  PresentFile sameContent = at(std::nullopt), otherContent = at(std::nullopt), modifiedSame = modifiedFile();
  sameContent.hash = hash;
  otherContent.hash = other;
  modifiedSame.hash = hash;
  PresentFile modifiedOther = modifiedFile();
  modifiedOther.hash = other;
  IncomingFile checksummed = unversioned();
  checksummed.checksum = true;
  PresentFile corrupt = at(std::nullopt);
  corrupt.changedSinceInstalled = true;

  const Case cases[] = {
      {"a missing file is always copied", "p", versioned(V1), PresentFile{}, true},
      {"p leaves a present file", "p", versioned(V2), at(V1), false},
      {"o: newer over older", "o", versioned(V2), at(V1), true},
      {"o: not older over newer", "o", versioned(V1), at(V2), false},
      {"o: not over an equal version", "o", versioned(V1), at(V1), false},
      {"e: over an equal version", "e", versioned(V1), at(V1), true},
      {"e: not over a newer version", "e", versioned(V1), at(V2), false},
      {"d: over a newer version too", "d", versioned(V1), at(V2), true},
      {"d: not over the same version", "d", versioned(V1), at(V1), false},
      {"a: over anything", "a", versioned(V1), at(V2), true},
      {"a versioned file wins over an unversioned one", "o", versioned(V1), at(std::nullopt), true},
      {"an unversioned file never replaces a versioned one", "e", unversioned(), at(V1), false},
      {"an unversioned file over an unmodified one", "o", unversioned(), at(std::nullopt), true},
      {"a modified unversioned file is user data", "omus", unversioned(), modifiedFile(), false},
      {"... even under d and e", "de", unversioned(), modifiedFile(), false},
      {"... but not under a", "amus", unversioned(), modifiedFile(), true},
      {"a matching MsiFileHash row: nothing to copy", "o", hashed, sameContent, false},
      {"another hash: the dates decide (unmodified)", "o", hashed, otherContent, true},
      {"another hash: the dates decide (modified)", "o", hashed, modifiedOther, false},
      {"a matching hash on a modified file: nothing to copy", "o", hashed, modifiedSame, false},
      {"c: a changed file with the checksum bit", "c", checksummed, corrupt, true},
      {"c: not without the bit", "c", unversioned(), corrupt, false},
      {"c: not when unchanged", "c", checksummed, at(std::nullopt), false},
      {"no file letter: only missing files", "mus", versioned(V2), at(V1), false},
      {"equal versions: the product's language wins", "o", versioned(V1, 1031), at(V1, 1033), true},
      {"... not another language", "o", versioned(V1, 1036), at(V1, 1033), false},
      {"... not the same language", "o", versioned(V1, 1031), at(V1, 1031), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(replacesPresentFile(parseReinstallMode(c.mode), c.incoming, c.present, 1031), c.replaces) << c.what;
}

TEST(FileRules, HashPartsAreTheMd5DigestInLittleEndianWords) {
  platform::machine::TestMachine machine;
  const std::filesystem::path file = platform::machine::testTempFolder() / "hash-abc.txt";
  std::ofstream(file) << "abc";
  // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72
  auto parts = fileHashParts(file.string());
  ASSERT_TRUE(parts);
  EXPECT_EQ(*parts, (std::array<uint32_t, 4>{0x98500190u, 0xb04fd23cu, 0x7d3f96d6u, 0x727fe128u}));
  EXPECT_FALSE(fileHashParts((file.parent_path() / "missing.txt").string()));
}

}  // namespace
}  // namespace platform::msi
