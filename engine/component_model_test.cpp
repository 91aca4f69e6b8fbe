#include "engine/component_model.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/testing/script_fixture.h"
#include "engine/variables/script_variables.h"
#include "platform/text/number_text.h"

namespace engine {
namespace {

using Strings = std::vector<std::string>;

TEST(ComponentModel, DefinitionsKeepTheFirstSelectionAndDeletedOnesComeBack) {
  ComponentModel m;
  m.DefineComponent("A", "first", true);
  m.DefineComponent("a", "second", false);
  EXPECT_EQ(m.ComponentNames, Strings{"A"});
  EXPECT_TRUE(m.IsComponentSelected("A"));
  EXPECT_EQ(m.GetComponentDescription("A"), "second");
  EXPECT_EQ(m.ComponentSizes, (Strings{"A", "0"}));  // no pair of its own: "A", "0" once

  m.SetComponentSelected("A", false);
  m.DeleteComponent("A");
  m.DeleteComponent("a");  // listed once
  EXPECT_EQ(m.DeletedComponents, Strings{"A"});
  EXPECT_FALSE(m.IsComponentSelected("A"));
  m.DefineComponent("A", "", true);  // back, with its earlier (deselected) choice
  EXPECT_TRUE(m.DeletedComponents.empty());
  EXPECT_FALSE(m.IsComponentSelected("A"));

  // A selection restored before the definition (an earlier installation's) wins.
  ComponentModel restored;
  restored.ComponentNames = {"Docs"};
  restored.ComponentSelections = {"FALSE"};
  restored.DefineComponent("Docs", "Manuals", true);
  EXPECT_FALSE(restored.IsComponentSelected("Docs"));
  EXPECT_EQ(restored.GetComponentDescription("Docs"), "Manuals");

  // Unknown names: nothing changes, nothing raises.
  m.DeleteComponent("Nope");
  m.SetComponentVisibility("Nope", false);
  m.SetComponentChoice("Nope", false);
  m.SetComponentSpace("Nope", 5);
  EXPECT_TRUE(m.DeletedComponents.empty() && m.HiddenComponents.empty() && m.LockedComponents.empty());
  EXPECT_EQ(m.GetComponentIndex("Nope"), -1);
  EXPECT_EQ(m.GetComponentSize("Nope"), 0);
}

TEST(ComponentModel, PathsHideAndLockTheirChildren) {
  ComponentModel m;
  for (const char* name : {"A\\B\\C", "A", "A\\B", "X"}) m.DefineComponent(name, "", true);
  m.SetComponentVisibility("A", false);
  m.SetComponentChoice("A\\B", false);
  EXPECT_TRUE(m.IsComponentHiddenPath("A\\B\\C"));
  EXPECT_FALSE(m.IsComponentHidden("A\\B\\C"));
  EXPECT_TRUE(m.IsComponentChoiceLockedPath("a\\b\\c"));
  EXPECT_FALSE(m.IsComponentChoiceLockedPath("A"));
  EXPECT_FALSE(m.IsComponentHiddenPath("X"));
  m.SetComponentVisibility("a", true);  // shown again: the children follow
  EXPECT_FALSE(m.IsComponentHiddenPath("A\\B\\C"));
  m.SetComponentChoice("A\\B", true);
  m.SetComponentChoice("A\\B", true);  // a lock that is not there: nothing
  EXPECT_TRUE(m.LockedComponents.empty());
}

TEST(ComponentModel, SizesAndRequiredSpace) {
  ComponentModel m;
  m.ComponentSizes = {"VOSK-PREDEF-COMPONENT", "1000", "a", "100", "Bad", "12x", "Tail"};
  m.DefineComponent("VOSK-PREDEF-COMPONENT", "", true);
  m.DefineComponent("A", "", true);
  EXPECT_EQ(m.GetComponentSize("A"), 100);
  EXPECT_EQ(m.GetComponentSize("Tail"), 0);  // a name line without its size line is no pair
  EXPECT_THROW(m.GetComponentSize("Bad"), platform::text::ConvertError);

  m.SetComponentSpace("A", 2048);  // the pair "a", "100" takes the size
  EXPECT_EQ(m.ComponentSizes[2], "a");
  EXPECT_EQ(m.ComponentSizes[3], "2048");
  EXPECT_EQ(m.GetRequiredDiskSpace(), 3048);

  m.InstalledComponentSize = 3003048;
  EXPECT_EQ(m.GetRequiredDiskSpace(), -3000000);
  EXPECT_EQ(m.GetRequiredDiskSpaceText(), "-3,000,000 bytes");
  m.DeleteComponent("A");  // deleted components do not count
  EXPECT_EQ(m.GetRequiredDiskSpace(), 1000 - 3003048);

  // ClearComponents keeps the sizes.
  m.ClearComponents();
  EXPECT_TRUE(m.ComponentNames.empty() && m.ComponentSelections.empty() && m.DeletedComponents.empty());
  EXPECT_EQ(m.ComponentSizes.size(), 7u);
}

TEST(ComponentModel, AvailableSpaceFollowsTargetDir) {
  testing::InterpreterHarness h;  // a private machine and the variable store
  ComponentModel m;
  SetScriptVariable("TARGETDIR", "", "test");
  EXPECT_EQ(m.GetAvailableDiskSpace(), -1);
  EXPECT_EQ(m.GetAvailableDiskSpaceText(), "-1 bytes");
  SetScriptVariable("TARGETDIR", "C:\\Program Files\\Acme\\", "test");
  EXPECT_GT(m.GetAvailableDiskSpace(), 0);
  SetScriptVariable("TARGETDIR", "Q:\\Nowhere\\", "test");
  EXPECT_EQ(m.GetAvailableDiskSpace(), 0);
}

TEST(ComponentModel, DiskSpaceTexts) {
  const std::string units[3] = {"bytes", "KB", "MB"};
  const struct {
    std::int64_t bytes;
    const char* text;
  } cases[] = {{1048575, "1,048,575 bytes"}, {3130132, "3,056 KB"},      {5368709120, "5,120 MB"},
               {-5000000, "-5,000,000 bytes"}, {0, "0 bytes"},           {123, "123 bytes"},
               {INT64_MIN, "-9,223,372,036,854,775,808 bytes"}};
  for (const auto& c : cases) EXPECT_EQ(FormatDiskSpace(c.bytes, units), c.text) << c.bytes;
}

}  // namespace
}  // namespace engine
