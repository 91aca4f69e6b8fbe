#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/machine/file_system.h"
#include "platform/machine/file_test_fixture.h"
#include "platform/machine/process.h"

extern char** environ;

namespace platform::machine {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// The helper program (testing/exit_child.cpp) copied onto drive C: of a private machine.
class ExitCodeTest : public testing::FileRootTest {
 protected:
  void SetUp() override {
    FileRootTest::SetUp();
    mkdir("drives/C/Work");
    fs::copy_file(std::string(QEL_BIN_DIR) + "/platform_machine_exit_child", root / "drives/C/Work/child.exe");
    out = root / "out.txt";
  }
  // Runs the helper through Process and answers its exit code.
  uint32_t run(const V& arguments, LaunchOptions options = {}) {
    options.stdoutFile = out;
    auto p = Process::start("C:\\Work\\child.exe", arguments, options);
    EXPECT_TRUE(p) << GetLastError();
    if (!p) return 0xDEAD;
    EXPECT_EQ(p->wait(30000), kWaitObject0);
    return p->exitCode();
  }
  fs::path out;
};

TEST_F(ExitCodeTest, TheParentReceivesTheFullCode) {
  struct Case {
    V arguments;
    uint32_t code;
  } cases[] = {
      {{"exit", "314"}, 314},
      {{"exit", "3010"}, 3010},
      {{"exit", "1618"}, 1618},
      {{"exit", "0xC0000005"}, 0xC0000005},
      {{"exit", "0"}, 0},
      {{"exit", "256"}, 256},                   // low bits 0: the host status is 255, the parent still gets 256
      {{"exit", "259"}, 259},                   // an ended program that chose STILL_ACTIVE's number
      {{"return", "7"}, 7},                     // never recorded: the exit status
      {{"exec", "9"}, 9},                       // replaced by a program that does not record
      {{"exec-self", "314"}, 314 & 0xFF},       // the channel does not survive an exec
      {{"fork-exit", "0x107", "7"}, 7},         // a forked copy's record is not the child's
      {{"undo-exit", "314", "3"}, 3},           // recorded, but the process ended with another status
      {{"undo-exit", "314", "58"}, 314},        // ... or with the status the code stands for
      {{"crash-exit", "314"}, 0xC0000005},      // recorded, then crashed: the crash counts
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.arguments), c.code) << c.arguments[0] << " " << c.arguments[1];
}

TEST_F(ExitCodeTest, StandardOutputIsFlushedAndAGivenEnvironmentGetsTheChannel) {
  LaunchOptions options;
  options.environment = V{"QEL_EXIT_CODE_FD=1", "OTHER=x"};  // a stale value is replaced, not used
  EXPECT_EQ(run({"exit", "3010"}, options), 3010u);
  EXPECT_EQ(read("out.txt"), "bye");
}

// Another process asks a running program of ours to end with a code: the program's parent receives that code.
TEST_F(ExitCodeTest, ARequestedExitEndsTheProgramWithTheCodeAsked) {
  LaunchOptions options;
  options.stdoutFile = out;
  auto p = Process::start("C:\\Work\\child.exe", {"wait"}, options);
  ASSERT_TRUE(p) << GetLastError();
  for (int i = 0; i < 1000 && read("out.txt") != "ready"; ++i) ::usleep(10000);  // its handlers are in place
  ASSERT_EQ(read("out.txt"), "ready");
  EXPECT_TRUE(RequestProcessExit(p->pid(), 0xC0000409));
  EXPECT_EQ(p->wait(30000), kWaitObject0);
  EXPECT_EQ(p->exitCode(), 0xC0000409u);
  // A program not of ours does not take the request, and one that has ended cannot.
  fs::copy_file("/bin/sleep", root / "drives/C/Work/sleep.exe");
  auto other = Process::start("C:\\Work\\sleep.exe", {"30"});
  ASSERT_TRUE(other);
  EXPECT_FALSE(RequestProcessExit(other->pid(), 5));
  EXPECT_EQ(other->exitCode(), kStillActive);
  other->terminate(1);
  EXPECT_FALSE(RequestProcessExit(p->pid(), 5));
}

TEST_F(ExitCodeTest, AGrandchildNeitherSeesNorHoldsTheChannel) {
  EXPECT_EQ(run({"grandchild"}), 7u);
  // The probe ended through ExitProcess(314) without a channel of its own: status 58, and it did not reach us.
  EXPECT_EQ(read("out.txt"), "child var=none\nprobe var=none sockets=0\nprobe status=58\n");
}

TEST_F(ExitCodeTest, WithoutAParentChannelTheHostStatusIsTheLowBits) {
  auto hostStatus = [](const char* code, std::vector<std::string> env) {
    std::string program = std::string(QEL_BIN_DIR) + "/platform_machine_exit_child";
    std::string mode = "exit";
    std::string value = code;
    char* argv[] = {program.data(), mode.data(), value.data(), nullptr};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(hostStatus("314", {}), 58);
  EXPECT_EQ(hostStatus("3010", {}), 3010 & 0xFF);
  EXPECT_EQ(hostStatus("0", {}), 0);
  EXPECT_EQ(hostStatus("512", {}), 255);                           // no failure reads as success
  EXPECT_EQ(hostStatus("314", {"QEL_EXIT_CODE_FD=2"}), 58);        // names no socket: ignored
  EXPECT_EQ(hostStatus("314", {"QEL_EXIT_CODE_FD=junk"}), 58);
}

}  // namespace
}  // namespace platform::machine
