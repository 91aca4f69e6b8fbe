#include "platform/machine/window_messages.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/machine/machine_root.h"
#include "platform/machine/test_support.h"

namespace platform::machine {
namespace {

TEST(WindowMessages, ABroadcastReachesEveryListeningWindowOfTheMachine) {
  TestMachine machine;
  const WindowMessage change{kWmSettingChange, 0, "Environment"};
  EXPECT_EQ(BroadcastWindowMessage(change), 0u);  // nobody listens
  TopLevelWindowListener first, second;
  ASSERT_TRUE(first.listening());
  ASSERT_TRUE(second.listening());
  // Another program's broadcast reaches this process's windows.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(BroadcastWindowMessage(change) == 2 ? 0 : 1);
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(first.receive(5000), change);
  EXPECT_EQ(second.receive(5000), change);
  EXPECT_FALSE(first.receive(0));

  // A window that is gone is left out, and its name removed; another machine's windows hear nothing.
  std::optional<TopLevelWindowListener> gone;
  gone.emplace();
  const auto folder = machineRoot() / "windows";
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 3u);
  gone.reset();
  {
    TestMachine other;
    TopLevelWindowListener elsewhere;
    EXPECT_EQ(BroadcastWindowMessage(change), 1u);
  }
  EXPECT_FALSE(first.receive(0));
}

TEST(WindowMessages, AListenerWhoseProcessDiedIsForgotten) {
  TestMachine machine;
  const pid_t child = ::fork();
  if (child == 0) {
    TopLevelWindowListener listener;
    ::_exit(listener.listening() ? 0 : 1);  // ends without removing its file
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto folder = machineRoot() / "windows";
  ASSERT_FALSE(std::filesystem::is_empty(folder));
  EXPECT_EQ(BroadcastWindowMessage({kWmSettingChange, 0, "Environment"}), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace platform::machine
