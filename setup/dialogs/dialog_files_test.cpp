#include "setup/dialogs/dialog_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace setup {
namespace {

TEST(SplitStringList, LineBreaksAsAStringListReadsThem) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\r\nb\r\n\r\n", {"a", "", "b", ""}},
      {"\r\n", {""}},
      {"\n\r", {"", ""}},
      {"caf\xE9 \"x\", y\r\n", {"caf\xE9 \"x\", y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitStringList(std::vector<std::uint8_t>(c.text.begin(), c.text.end())), c.lines);
  }
}

}  // namespace
}  // namespace setup
