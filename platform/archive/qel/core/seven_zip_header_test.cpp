#include "platform/archive/qel/core/seven_zip_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/archive/archive_test_support.h"
#include "platform/archive/qel/core/seven_zip_tool.h"

namespace platform::archive {
namespace {

using namespace testing;

// What 7zz itself lists for `archive` (the password given on its input when it asks).
std::vector<ListedEntry> ToolListing(const fs::path& archive, const std::string& password = "") {
  std::string out;
  const ToolResult r = RunSevenZip({"l", "-slt", "-ba", "-t7z", "-sccUTF-8", "--", archive.string()},
                                   password.empty() ? "" : password + "\n", [&](std::string_view chunk) {
                                     out.append(chunk);
                                     return true;
                                   });
  EXPECT_EQ(r.exitCode, 0) << archive << r.errors;
  auto parsed = ParseTechnicalListing(out);
  EXPECT_TRUE(parsed) << out;
  return parsed ? *parsed : std::vector<ListedEntry>{};
}

void ExpectSameEntries(const std::vector<ListedEntry>& ours, const std::vector<ListedEntry>& tool,
                       const std::string& what) {
  ASSERT_EQ(ours.size(), tool.size()) << what;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(what + ": " + tool[i].name);
    EXPECT_EQ(ours[i].name, tool[i].name);
    EXPECT_EQ(ours[i].size, tool[i].size);
    EXPECT_EQ(ours[i].folder, tool[i].folder);
    EXPECT_EQ(ours[i].link, tool[i].link);
    EXPECT_EQ(ours[i].encrypted, tool[i].encrypted);
    EXPECT_EQ(ours[i].attributes, tool[i].attributes);
    EXPECT_EQ(ours[i].fileTime, tool[i].fileTime);
  }
}

// Archives made by 7zz in every header and block layout it writes: the header read in-process lists exactly what
// 7zz lists (names, sizes, kinds, encryption, attributes, times).
TEST(SevenZipHeader, ListsWhat7zzLists) {
  const fs::path dir = ScratchDir();
  const fs::path src = dir / "src";
  WriteFile(src / "readme.txt", "hello\n");
  WriteFile(src / "empty.txt", "");
  WriteFile(src / "sub" / "data.bin", std::string(70000, 'x'));
  WriteFile(src / "sub" / "deeper" / "caf\xC3\xA9 \xF0\x9F\x98\x80.txt", "unicode name\n");
  fs::create_directories(src / "hollow");
  fs::create_symlink("../readme.txt", src / "sub" / "alias");
  for (int i = 0; i < 300; ++i) WriteFile(src / "many" / ("f" + std::to_string(i)), std::to_string(i));
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    std::string password;
  } cases[] = {
      {"solid", {}, ""},
      {"one block per file", {"-ms=off"}, ""},
      {"plain header", {"-mhc=off"}, ""},
      {"stored", {"-m0=Copy"}, ""},
      {"lzma", {"-m0=LZMA"}, ""},
      {"encrypted data", {"-psecret"}, "secret"},
      {"encrypted, one block per file", {"-psecret", "-ms=off"}, "secret"},
  };
  for (const Case& c : cases) {
    const fs::path archive = dir / (std::string(c.name) + ".7z");
    std::vector<std::string> args = {"a", "-t7z", "-snl"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.insert(args.end(), {archive.string(), "."});
    ASSERT_EQ(Run7zz(args, src), 0) << c.name;
    const auto ours = ReadSevenZipHeaderOfFile(archive.string());
    ASSERT_TRUE(ours) << c.name;
    ExpectSameEntries(*ours, ToolListing(archive, c.password), c.name);
  }
  // An archive of nothing lists nothing.
  fs::create_directories(dir / "nothing");
  ASSERT_EQ(Run7zz({"a", "-t7z", (dir / "empty.7z").string(), "."}, dir / "nothing"), 0);
  const auto none = ReadSevenZipHeaderOfFile((dir / "empty.7z").string());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// What the reader cannot vouch for is left to 7zz: an encrypted header, any damage the CRCs or the layout show, a
// file that is no 7z archive at all.
TEST(SevenZipHeader, GivesUpOnWhatItCannotVouchFor) {
  const fs::path dir = ScratchDir();
  const Archives a = MakeArchives(dir);
  const std::string plain = ReadFile(a.plain);
  ASSERT_TRUE(ReadSevenZipHeaderOfFile(a.plain.string()));
  auto changed = [&](const std::string& name, auto edit) {
    std::string bytes = plain;
    edit(bytes);
    const fs::path p = dir / name;
    WriteFile(p, bytes);
    return p;
  };
  const fs::path cases[] = {
      a.encryptedHeaders,
      dir / "src" / "readme.txt",
      a.missing,
      dir,
      changed("last-byte.7z", [](std::string& b) { b.back() = static_cast<char>(b.back() ^ 1); }),
      changed("start-header.7z", [](std::string& b) { b[20] = static_cast<char>(b[20] ^ 1); }),
      changed("truncated.7z", [](std::string& b) { b.resize(b.size() - 10); }),
      changed("packed-header.7z", [](std::string& b) {
        // The packed header lies just before the header that describes it.
        const std::size_t end = b.size() - 40;
        b[end] = static_cast<char>(b[end] ^ 0x40);
      }),
      changed("version.7z", [](std::string& b) { b[6] = 1; }),
  };
  for (const fs::path& p : cases) EXPECT_FALSE(ReadSevenZipHeaderOfFile(p.string())) << p;
}

std::optional<std::vector<ListedEntry>> ReadBytes(const std::string& b) {
  return ReadSevenZipHeader(
      [&b](std::uint64_t offset, std::size_t size, std::uint8_t* out) {
        if (offset > b.size() || size > b.size() - offset) return false;
        std::memcpy(out, b.data() + offset, size);
        return true;
      },
      b.size());
}

std::vector<std::pair<std::string, std::int64_t>> NamesAndSizes(const std::vector<ListedEntry>& entries) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const ListedEntry& e : entries) out.emplace_back(e.name, e.size);
  return out;
}

// An archive cut anywhere is refused, and one with any single byte of its header changed (here: an archive of
// empty entries, where everything after the start header is header) is refused or, where the change does not
// reach what the header says, read as before; nothing crashes.
TEST(SevenZipHeader, EveryCutAndEveryChangedHeaderByte) {
  const fs::path dir = ScratchDir();
  WriteFile(dir / "src" / "empty.txt", "");
  fs::create_directories(dir / "src" / "folder" / "inner");
  const fs::path archive = dir / "entries.7z";
  ASSERT_EQ(Run7zz({"a", "-t7z", archive.string(), "."}, dir / "src"), 0);
  const std::string bytes = ReadFile(archive);
  const auto original = ReadBytes(bytes);
  ASSERT_TRUE(original);
  ASSERT_EQ(original->size(), 3u);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(ReadBytes(bytes.substr(0, cut))) << cut;
  int refused = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (const unsigned char flip : {0x01, 0x80}) {
      std::string b = bytes;
      b[i] = static_cast<char>(b[i] ^ flip);
      const auto read = ReadBytes(b);
      if (!read) {
        ++refused;
        continue;
      }
      EXPECT_EQ(NamesAndSizes(*read), NamesAndSizes(*original)) << i;
    }
  }
  EXPECT_GT(refused, static_cast<int>(bytes.size()));  // nearly every change is caught
}

}  // namespace
}  // namespace platform::archive
