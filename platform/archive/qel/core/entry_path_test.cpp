#include "platform/archive/qel/core/entry_path.h"

#include <gtest/gtest.h>

namespace platform::archive {
namespace {

TEST(EntryPath, SafeNames) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"a.txt", true},         {"sub/dir/file", true}, {"sub\\file", true},   {"./a", true},
      {"a..b", true},          {"..a/b..", true},      {"", false},           {"/etc/passwd", false},
      {"\\server\\x", false},  {"../x", false},        {"a/../../x", false},  {"a\\..\\x", false},
      {"..", false},           {"C:\\x", false},       {"C:x", false},        {"file:stream", false},
      {"line\nbreak", false},  {"tab\tname", false},    {"a/..", false},       {"a/.../b", true},
      {"...", true},           {"del\x7F", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST(EntryPath, LinksStayInside) {
  struct Case {
    const char* dir;
    const char* target;
    bool inside;
  } cases[] = {
      {"", "a.txt", true},       {"sub", "../a.txt", true},  {"sub/x", "../../a", true},
      {"", "../a", false},       {"sub", "../../a", false},  {"", "/etc/passwd", false},
      {"sub", "./././..", true}, {"sub", "a/../../..", false}, {"", "", false},
      {"", "C:\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkStaysInside(c.dir, c.target), c.inside) << c.dir << " -> " << c.target;
}

}  // namespace
}  // namespace platform::archive
