#include "platform/ui/forms/edit_mask.h"

#include <gtest/gtest.h>

namespace platform::ui::forms {
namespace {

TEST(EditMask, TypedKeysFillTheSlotsAndTheTextFollowsTheSaveField) {
  struct Case {
    const char* mask;
    const char* keys;
    const char* shown;  // what the edit shows
    const char* text;   // the control's Text
  } cases[] = {
      {"000-000;1;_", "", "___-___", "   -   "},
      {"000-000;1;_", "123456", "123-456", "123-456"},
      {"000-000;1;_", "123-456", "123-456", "123-456"},  // a typed literal steps over it
      {"000-000;0;_", "123456", "123-456", "123456"},    // literals not saved
      {"000-000;1;_", "12a3", "123-___", "123-   "},     // a letter is refused by a digit slot
      {"000-000;1;_", "1234567", "123-456", "123-456"},  // beyond the last slot: dropped
      {">LL-00;1;*", "ab12", "AB-12", "AB-12"},          // upper case, another blank character
      {"<LL>l<>L;1;_", "AbCd", "abCd", "abCd"},
      {"!99/99/0000;1;_", "12052026", "12/05/2026", "12/05/2026"},
      {"\\A00;1;_", "7", "A7_", "A7 "},                  // an escaped mask character is a literal
      {"(999)_000;0;_", "12345", "(123) 45_", "12345 "},  // "_" is a blank literal
      {"aaa", "x1", "x1_", "x1 "},                       // no fields: literals saved, blank "_"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " <- " + c.keys);
    const EditMask mask = ParseEditMask(c.mask);
    const std::string shown = TypeInto(mask, c.keys);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(TextOf(mask, shown), c.text);
    EXPECT_EQ(EditTextOf(mask, c.text), c.shown);  // the Text shows as it was typed
  }
  EXPECT_TRUE(ParseEditMask("").empty());
  EXPECT_TRUE(MaskComplete(ParseEditMask("000-999;1;_"), "123-4__"));  // 9 is optional
  EXPECT_FALSE(MaskComplete(ParseEditMask("000-999;1;_"), "12_-456"));
}

}  // namespace
}  // namespace platform::ui::forms
