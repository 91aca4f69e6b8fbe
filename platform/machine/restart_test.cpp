#include "platform/machine/restart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/machine/process_token.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/test_support.h"

namespace platform::machine {
namespace {

namespace fs = std::filesystem;

void setCommand(HKEY root, const char* key, uint32_t view, const std::string& name, const std::string& command) {
  HKEY k = 0;
  ASSERT_EQ(RegCreateKeyEx(root, key, 0, kKeyAllAccess | view, &k), kErrorSuccess);
  ASSERT_EQ(RegSetValueEx(k, name, RegType::Sz, reinterpret_cast<const uint8_t*>(command.c_str()),
                          static_cast<uint32_t>(command.size() + 1)),
            kErrorSuccess);
  RegCloseKey(k);
}

TEST(Restart, ALogOnRunsRunOnceOnceAndRunEveryTime) {
  TestMachine machine;
  // Each program is the report child of the launching tests; it leaves a file named after its value.
  fs::copy_file(std::string(QEL_BIN_DIR) + "/platform_machine_launch_child", machine.root() / "drives/C/child.exe");
  auto note = [&](const std::string& word) {
    return "C:\\child.exe report \"" + (machine.root() / word).string() + "\"";
  };
  setCommand(HKEY_LOCAL_MACHINE, kRunOnceKey, kKeyWow64_32Key, "12345678", note("once32"));
  setCommand(HKEY_LOCAL_MACHINE, kRunOnceKey, kKeyWow64_64Key, "!later", note("later"));
  setCommand(HKEY_CURRENT_USER, kRunOnceKey, 0, "user", note("user"));
  setCommand(HKEY_LOCAL_MACHINE, kRunKey, kKeyWow64_64Key, "always", note("always"));
  ASSERT_TRUE(ExitWindowsEx(kEwxReboot, 0));
  EXPECT_EQ(pendingShutdownRequest(), kEwxReboot);

  RestartReport first = restartMachine();
  EXPECT_EQ(first.started, (std::vector<std::string>{note("later"), note("once32"), note("user"), note("always")}));
  EXPECT_EQ(pendingShutdownRequest(), std::nullopt);
  EXPECT_EQ(readRegistryText(HKEY_LOCAL_MACHINE, kRunOnceKey, "12345678", kKeyWow64_32Key), std::nullopt);
  EXPECT_EQ(readRegistryText(HKEY_LOCAL_MACHINE, kRunOnceKey, "!later", kKeyWow64_64Key), std::nullopt);

  for (const char* word : {"later", "once32", "user", "always"}) EXPECT_TRUE(fs::exists(machine.root() / word));

  RestartReport second = restartMachine();
  EXPECT_EQ(second.started, (std::vector<std::string>{note("always")}));
}

TEST(Restart, AShutdownRequestIsRecordedUntilTheRestart) {
  TestMachine machine;
  EXPECT_TRUE(currentProcessToken().hasPrivilege("SeShutdownPrivilege"));
  EXPECT_TRUE(ExitWindowsEx(kEwxShutdown, 0));
  EXPECT_EQ(pendingShutdownRequest(), kEwxShutdown);
  restartMachine();
  EXPECT_EQ(pendingShutdownRequest(), std::nullopt);
}

}  // namespace
}  // namespace platform::machine
