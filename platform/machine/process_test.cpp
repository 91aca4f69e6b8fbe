#include "platform/machine/process.h"

#include <gtest/gtest.h>

#include "platform/machine/file_system.h"
#include "platform/machine/file_test_fixture.h"

namespace platform::machine {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

TEST(CommandLineTest, SplitsAsCommandLineToArgvW) {
  struct Case {
    const char* line;
    V argv;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\app.exe\" /s /v\"x y\"", {"C:\\Program Files\\app.exe", "/s", "/vx y"}},
      {"p \"a b\"  \tc", {"p", "a b", "c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p a\\\\\\\\\"b c\"", {"p", "a\\\\b c"}},
      {"p a\\b\\ c\\\\", {"p", "a\\b\\", "c\\\\"}},
      {"p \"\"", {"p", ""}},
      {"p \"a\"\"b\" c", {"p", "a\"b c"}},  // the doubled quote ends the quoted part, the next one opens one
      {"p \"\"\"\"", {"p", "\""}},
      {"C:\\dir\\\"odd x", {"C:\\dir\\\"odd", "x"}},
      {"\"unterminated program", {"unterminated program"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineToArgv(c.line), c.argv) << c.line;
}

TEST(CommandLineTest, QuotingRoundTrips) {
  V argv = {"C:\\Program Files\\App\\setup.exe", "plain", "", "two words", "trail\\", "in \"quotes\"",
            "back\\\\\"slash", "tab\there", "C:\\dir with space\\"};
  std::string line = joinCommandLine(argv);
  EXPECT_EQ(CommandLineToArgv(line), argv) << line;
  EXPECT_EQ(quoteArgument("plain"), "plain");
  EXPECT_EQ(quoteArgument("a b\\"), "\"a b\\\\\"");
}

class ProcessTest : public testing::FileRootTest {
 protected:
  void SetUp() override {
    FileRootTest::SetUp();
    mkdir("drives/C/Work");
    // A 32-bit process under WOW64 finds its system programs in SysWOW64.
    for (const char* dir : {"drives/C/Windows/System32", "drives/C/Windows/SysWOW64"}) {
      mkdir(dir);
      fs::copy_file("/bin/sh", root / dir / "sh.exe");
      fs::copy_file("/bin/sh", root / dir / "shell");
      put(std::string(dir) + "/bits.exe", std::string("#!/bin/sh\nexit ") + (std::string(dir).ends_with("32") ? "64" : "32"));
      fs::permissions(root / dir / "bits.exe", fs::perms::owner_exec, fs::perm_options::add);
    }
    out = root / "out.txt";
  }
  fs::path out;
};

TEST_F(ProcessTest, RunsWindowsProgramsWithArgumentsFolderAndEnvironment) {
  LaunchOptions options;
  options.workingDirectory = "c:\\work";
  options.environment = V{"GREETING=caf\xE9"};
  options.stdoutFile = out;
  auto p = Process::start("sh", {"-c", "pwd; printf '%s|%s|%s\\n' \"$GREETING\" \"$1\" \"$QEL_MACHINE_ROOT\"",
                                 "sh", "two words"},
                          options);
  ASSERT_TRUE(p) << GetLastError();
  EXPECT_EQ(p->wait(kInfinite), kWaitObject0);
  EXPECT_EQ(p->exitCode(), 0u);
  EXPECT_EQ(read("out.txt"), (root / "drives/C/Work").string() + "\ncaf\xC3\xA9|two words|" + root.string() + "\n");

  p = Process::startCommandLine("C:\\Windows\\System32\\sh.exe -c \"exit 7\"");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->wait(kInfinite), kWaitObject0);
  EXPECT_EQ(p->exitCode(), 7u);

  p = Process::startCommandLine("shell -c \"kill -SEGV $$\"");  // no extension: found as it is
  ASSERT_TRUE(p);
  p->wait(kInfinite);
  EXPECT_EQ(p->exitCode(), 0xC0000005u);
}

TEST_F(ProcessTest, SystemProgramsFollowRedirection) {
  auto p = Process::start("C:\\Windows\\System32\\bits.exe", {});
  ASSERT_TRUE(p);
  p->wait(kInfinite);
  EXPECT_EQ(p->exitCode(), 32u);
  void* old = nullptr;
  Wow64DisableWow64FsRedirection(&old);
  p = Process::start("bits", {});
  Wow64RevertWow64FsRedirection(old);
  ASSERT_TRUE(p);
  p->wait(kInfinite);
  EXPECT_EQ(p->exitCode(), 64u);
}

TEST_F(ProcessTest, StillActiveUntilItEndsOrIsKilled) {
  auto p = Process::start("sh.exe", {"-c", "exec sleep 30"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->exitCode(), kStillActive);
  EXPECT_EQ(p->wait(50), kWaitTimeout);
  EXPECT_EQ(p->exitCode(), kStillActive);
  EXPECT_TRUE(p->terminate(42));
  EXPECT_EQ(p->wait(0), kWaitObject0);
  EXPECT_EQ(p->exitCode(), 42u);
  EXPECT_FALSE(p->terminate(1));
}

TEST_F(ProcessTest, ReportsWhatCannotStart) {
  put("drives/C/Work/readme.txt", "not a program");
  EXPECT_FALSE(Process::start("nosuch", {}));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_FALSE(Process::start("C:\\Missing\\app.exe", {}));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
  EXPECT_FALSE(Process::start("C:\\Work\\readme.txt", {}));
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(kErrorAccessDenied));  // no execute permission
  fs::permissions(root / "drives/C/Work/readme.txt", fs::perms::owner_exec, fs::perm_options::add);
  auto p = Process::start("C:\\Work\\readme.txt", {});
  if (p) {  // glibc runs a file without a format through /bin/sh; either way it is no success
    p->wait(kInfinite);
    EXPECT_NE(p->exitCode(), 0u);
  } else {
    EXPECT_EQ(GetLastError(), kErrorBadExeFormat);
  }
  LaunchOptions options;
  options.workingDirectory = "C:\\Work\\readme.txt";
  EXPECT_FALSE(Process::start("sh.exe", {"-c", "true"}, options));
  EXPECT_EQ(GetLastError(), kErrorDirectory);
}

}  // namespace
}  // namespace platform::machine
