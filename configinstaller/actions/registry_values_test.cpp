#include "configinstaller/actions/registry_values.h"

#include <gtest/gtest.h>

#include "dataobjects/shared/registry_class.h"
#include "platform/machine/test_support.h"

namespace configinstaller {
namespace {

TEST(RegistryValuesTest, ApplicationKeysAndValues) {
  platform::machine::TestMachine machine;
  dataobjects::Registry registry;
  // A key that does not exist reads "" and is not created.
  EXPECT_EQ(modRegistry::GetApplicationRegKey("CNString", "NoSuchApp"), "");
  EXPECT_FALSE(registry.KeyExists(dataobjects::HKEY_LOCAL_MACHINE, "SOFTWARE\\NoSuchApp"));
  // Writing creates the key; a missing value under it reads "".
  modRegistry::SetApplicationRegKey("Path", "C:\\Program Files\\Tessaly\\", "Tessaly");
  EXPECT_EQ(modRegistry::GetApplicationRegKey("Path", "Tessaly"), "C:\\Program Files\\Tessaly\\");
  EXPECT_EQ(modRegistry::GetApplicationRegKey("Missing", "Tessaly"), "");
  // A DWORD reads back as its decimal text; a name with a backslash names a deeper key.
  registry.CreateNewKey(dataobjects::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\App");
  registry.SetKeyValue(dataobjects::HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\App", "Level", platform::com::Variant(int32_t{42}),
                       dataobjects::REG_DWORD);
  EXPECT_EQ(modRegistry::GetApplicationRegKey("Level", "Vendor\\App"), "42");
  // An empty application is the program's own name.
  EXPECT_EQ(modRegistry::ApplicationName(), "configinstaller_actions_tests");
  modRegistry::SetApplicationRegKey("X", "y", "");
  EXPECT_EQ(registry.QueryValue(dataobjects::HKEY_LOCAL_MACHINE, "SOFTWARE\\configinstaller_actions_tests", "X"), "y");
}

}  // namespace
}  // namespace configinstaller
