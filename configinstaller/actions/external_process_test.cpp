#include "configinstaller/actions/external_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "platform/com/error.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace configinstaller {
namespace {

namespace fs = std::filesystem;

TEST(ExternalProcessTest, WaitTimesOutWhileTheProgramRunsAndEndsWithIt) {
  platform::machine::TestMachine machine;
  const fs::path system32 = *platform::machine::resolveWindowsPath("C:\\Windows\\System32");
  fs::create_directories(system32);
  fs::copy_file(std::string(QEL_BIN_DIR) + "/svchost", system32 / "svchost.exe");
  ExternalProcess p;
  EXPECT_EQ(p.ProcessHandle(), 0);
  EXPECT_EQ(p.ProcessId(), 0u);
  p.StartProcess("svchost.exe -k test", 0);
  const uint32_t first = p.ProcessId();
  ASSERT_NE(p.ProcessHandle(), 0);
  EXPECT_FALSE(p.Wait(50));
  ::kill(static_cast<pid_t>(first), SIGTERM);
  EXPECT_TRUE(p.Wait(-1));
  EXPECT_TRUE(p.Wait(0));  // ended stays ended
  // A second start on the same object keeps the new process's handle.
  p.StartProcess("svchost.exe -k test", 0);
  EXPECT_NE(p.ProcessId(), first);
  EXPECT_FALSE(p.Wait(0));
  ::kill(static_cast<pid_t>(p.ProcessId()), SIGTERM);
  EXPECT_TRUE(p.Wait(-1));
  // A program that is not there: the system's error, no handle.
  ExternalProcess missing;
  try {
    missing.StartProcess("C:\\nowhere\\none.exe", 0);
    ADD_FAILURE() << "started";
  } catch (const platform::com::ComError& e) {
    EXPECT_NE(e.number(), 0);
    EXPECT_NE(e.source().find("ExternalProcess.StartProcess"), std::string::npos) << e.source();
  }
  EXPECT_EQ(missing.ProcessHandle(), 0);
  EXPECT_THROW(missing.Wait(0), platform::com::ComError);
}

}  // namespace
}  // namespace configinstaller
