#include "platform/machine/wow64.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/machine/registry.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {
namespace {

Profile Machine32() {
  Profile p;
  p.machine64Bit = false;
  return p;
}

class Wow64Test : public ::testing::Test {
 protected:
  void TearDown() override {
    // Leave this thread as it was for the next test, whatever one of them did.
    while (fsRedirectionSwitchedOff()) RevertFsRedirection("x64", false);
    void* old = nullptr;
    Wow64DisableWow64FsRedirection(&old);
    Wow64RevertWow64FsRedirection(nullptr);
    setRegistryViewFlag(kRegistryViewDefault);
  }
};

TEST_F(Wow64Test, ViewFlagFollowsThePlatformModeUnderWow64Only) {
  {
    TestMachine machine;
    SelectPlatformRegistryView("x64");
    EXPECT_EQ(registryViewFlag(), 256u);
    SelectPlatformRegistryView("ia64");
    EXPECT_EQ(registryViewFlag(), 256u);
    SelectPlatformRegistryView("Win32");
    EXPECT_EQ(registryViewFlag(), 512u);
    SelectPlatformRegistryView("win32");  // the test is exact, with case
    EXPECT_EQ(registryViewFlag(), 256u);
    SelectRegistryView32();
    EXPECT_EQ(registryViewFlag(), 512u);
    {
      PlatformRegistryView view("x64");
      EXPECT_EQ(registryViewFlag(), 256u);
    }
    EXPECT_EQ(registryViewFlag(), 512u);
  }
  TestMachine machine(Machine32());
  for (const char* mode : {"x64", "Win32"}) {
    SelectPlatformRegistryView(mode);
    EXPECT_EQ(registryViewFlag(), 0u) << mode;
  }
  SelectRegistryView32();
  EXPECT_EQ(registryViewFlag(), 0u);
}

TEST_F(Wow64Test, MainThreadSwitchOffIsOneRecord) {
  TestMachine machine;
  DisableFsRedirection("x64", false);
  EXPECT_TRUE(fsRedirectionDisabledOnThisThread());
  DisableFsRedirection("x64", false);  // makes no call
  RevertFsRedirection("x64", false);   // the first switch-on ends it
  EXPECT_FALSE(fsRedirectionDisabledOnThisThread());
  EXPECT_FALSE(fsRedirectionSwitchedOff());
  // The second switch-on makes no call: a switch-off made by someone else meanwhile stays.
  void* old = nullptr;
  Wow64DisableWow64FsRedirection(&old);
  RevertFsRedirection("x64", false);
  EXPECT_TRUE(fsRedirectionDisabledOnThisThread());
  Wow64RevertWow64FsRedirection(old);

  // "Win32" never switches off.
  DisableFsRedirection("Win32", false);
  EXPECT_FALSE(fsRedirectionDisabledOnThisThread());
  EXPECT_FALSE(fsRedirectionSwitchedOff());
}

TEST_F(Wow64Test, SwitchOffInForceEndsEvenAfterTheModeTurnedWin32) {
  TestMachine machine;
  DisableFsRedirection("x64", false);
  RevertFsRedirection("Win32", false);
  EXPECT_FALSE(fsRedirectionDisabledOnThisThread());
  {
    FsRedirectionOff off("x64", false);
    EXPECT_TRUE(fsRedirectionDisabledOnThisThread());
  }
  EXPECT_FALSE(fsRedirectionDisabledOnThisThread());
}

TEST_F(Wow64Test, WorkersSwitchTheirOwnThread) {
  TestMachine machine;
  DisableFsRedirection("x64", false);
  bool workerOff = false, workerAfter = true, recordSeen = false;
  std::thread([&] {
    {
      FsRedirectionOff off("x64", true);
      workerOff = fsRedirectionDisabledOnThisThread();
      recordSeen = fsRedirectionSwitchedOff();
    }
    workerAfter = fsRedirectionDisabledOnThisThread();
  }).join();
  EXPECT_TRUE(workerOff);
  EXPECT_FALSE(workerAfter);
  EXPECT_TRUE(recordSeen);  // the main thread's record is untouched by the worker
  EXPECT_TRUE(fsRedirectionDisabledOnThisThread());

  // A per-thread pair on a thread whose redirection is already off leaves it off, and the main switch-on
  // still ends the record's switch-off.
  {
    FsRedirectionOff nested("x64", true);
    EXPECT_TRUE(fsRedirectionDisabledOnThisThread());
  }
  EXPECT_TRUE(fsRedirectionDisabledOnThisThread());
  RevertFsRedirection("x64", false);
  EXPECT_FALSE(fsRedirectionDisabledOnThisThread());
  DisableFsRedirection("x64", false);  // and the next switch-off is made again
  EXPECT_TRUE(fsRedirectionDisabledOnThisThread());
  RevertFsRedirection("x64", false);
}

TEST_F(Wow64Test, NothingSwitchesOnA32BitMachine) {
  TestMachine machine(Machine32());
  DisableFsRedirection("x64", false);
  EXPECT_FALSE(fsRedirectionSwitchedOff());
  FsRedirectionOff off("x64", true);
  EXPECT_FALSE(fsRedirectionDisabledOnThisThread());
}

TEST_F(Wow64Test, DeleteRegKey64DeletesOneKeyOfThe64BitView) {
  TestMachine machine;
  auto create = [](std::string_view path, uint32_t view) {
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, kKeyWrite | view, &key), kErrorSuccess);
    RegCloseKey(key);
  };
  auto exists = [](std::string_view path, uint32_t view) {
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, kKeyRead | view, &key) != kErrorSuccess) return false;
    RegCloseKey(key);
    return true;
  };
  create("SOFTWARE\\Acme\\Leaf", kKeyWow64_64Key);
  create("SOFTWARE\\Acme\\Leaf", kKeyWow64_32Key);
  create("SOFTWARE\\Acme\\Tree\\Child", kKeyWow64_64Key);
  create("TopLevel", 0);

  EXPECT_TRUE(DeleteRegKey64(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme\\Leaf"));
  EXPECT_FALSE(exists("SOFTWARE\\Acme\\Leaf", kKeyWow64_64Key));
  EXPECT_TRUE(exists("SOFTWARE\\Acme\\Leaf", kKeyWow64_32Key));  // the 32-bit twin stays

  struct Refused {
    const char* path;
    const char* kept;
  };
  for (const Refused& r : {Refused{"SOFTWARE\\Acme\\Tree", "SOFTWARE\\Acme\\Tree\\Child"},  // has a sub-key
                           Refused{"TopLevel", "TopLevel"},                                   // no backslash
                           Refused{"SOFTWARE\\Acme\\", "SOFTWARE\\Acme"},                    // empty last part
                           Refused{"SOFTWARE\\Missing\\Key", "SOFTWARE\\Acme"}}) {            // no parent
    EXPECT_FALSE(DeleteRegKey64(HKEY_LOCAL_MACHINE, r.path)) << r.path;
    EXPECT_TRUE(exists(r.kept, kKeyWow64_64Key)) << r.path;
  }
  EXPECT_FALSE(DeleteRegKey64(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme\\Leaf"));  // already gone
}

}  // namespace
}  // namespace platform::machine
