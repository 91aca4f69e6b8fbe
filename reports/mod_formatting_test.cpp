#include "reports/mod_formatting.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"

namespace reports::modFormatting {
namespace {

TEST(ModFormatting, ConvertXMLDateTime) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"2006-05-12T13:45:00", "YYYYMMDD", "20060512"},
      {"2006-05-12T13:45:00.997-05:00", "YYYYMMDD", "20060512"},
      {"2006-05-12", "YYYYMMDD", "20060512"},
      {"2006-05-12T13:45:00", "hh:nn", "13:45"},
      {"2006-12-31T23:59:59", "mmm dd, yyyy", "Dec 31, 2006"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertXMLDateTime(c.text, c.pattern), c.expected) << c.text;
  for (const char* bad : {"", "x", "2006-13-01", "2006-05-12t13:45:00"}) {
    try {
      ConvertXMLDateTime(bad, "YYYYMMDD");
      ADD_FAILURE() << bad;
    } catch (const platform::com::ComError& e) {
      EXPECT_EQ(e.number(), 13);
      EXPECT_EQ(e.source().rfind("*modFormatting.ConvertXMLDateTime - ", 0), 0u) << e.source();
    }
  }
}

TEST(ModFormatting, RuleBFormatsTheFirstTenCharactersAndLeavesOtherTextAlone) {
  EXPECT_EQ(DateRuleB("2006-05-12T13:45:00"), "20060512");
  EXPECT_EQ(DateRuleB("2006-05-12"), "20060512");
  EXPECT_EQ(DateRuleB(""), "");
  EXPECT_EQ(DateRuleB("n/a"), "n/a");
}

}  // namespace
}  // namespace reports::modFormatting
