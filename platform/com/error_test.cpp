#include "platform/com/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace platform::com {
namespace {

TEST(ErrorSourceChain, ExtendsUnlessAlreadyStarred) {
  struct Case {
    const char* old;
    const char* sep;
    const char* expected;
  } cases[] = {
      {"Tessaly_DO", " Line #: ", "*modMTSApp.GetApplicationRegistryEntry - Tessaly_DO Line #: 104"},
      {"ADODB.Connection", " ", "*modMTSApp.GetApplicationRegistryEntry - ADODB.Connection 104"},
      {"", " ", "*modMTSApp.GetApplicationRegistryEntry -  104"},
      {"*Registry.QueryValue - RegOpenKeyEx", " Line #: ", "*Registry.QueryValue - RegOpenKeyEx"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chainSource(c.old, "modMTSApp.GetApplicationRegistryEntry", c.sep, "104"), c.expected) << c.old;
}

TEST(ErrorSourceChain, LabelFromSourceLocationAndStepCounter) {
  ComError e(vb::kTypeMismatch);
  e.setSource("X");
  const int line = __LINE__ + 1;
  chainSource(e, "Mod.Proc", kLineSeparator);
  EXPECT_EQ(e.source(), "*Mod.Proc - X Line #: " + std::to_string(line));

  int label = 100;
  try {
    withErrorSource("modMTSApp.CACHING_ON", kBlankSeparator, label, [&] {
      label = 106;
      throw std::runtime_error("boom");
    });
    FAIL();
  } catch (const ComError& err) {
    EXPECT_EQ(err.number(), vb::kAutomationError);
    EXPECT_EQ(err.description(), "boom");
    EXPECT_EQ(err.source(), "*modMTSApp.CACHING_ON -  106");
  }
}

TEST(ComErrorTest, DefaultSourceIsTheRunningProject) {
  EXPECT_EQ(ComError(vb::kOverflow).source(), "");
  {
    ErrorSourceScope scope("Tessaly_DO");
    ComError e(vb::kOverflow);
    EXPECT_EQ(e.source(), "Tessaly_DO");
    EXPECT_EQ(e.description(), "Overflow");
    EXPECT_EQ(ComError(-1, "Unknown.").source(), "Tessaly_DO");
  }
  EXPECT_EQ(ComError(vb::kInvalidUseOfNull).source(), "");
  EXPECT_EQ(ComError(vb::kInvalidUseOfNull).description(), "Invalid use of Null");
}

}  // namespace
}  // namespace platform::com
