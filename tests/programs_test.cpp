// The programs of build/bin as a user runs them from a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/machine/test_support.h"

namespace {
namespace fs = std::filesystem;

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a program of the build with its arguments through the shell; standard output and error are kept.
Outcome run(const std::string& program, const std::vector<std::string>& args) {
  const fs::path base = platform::machine::testTempFolder() / ("programs-" + program);
  std::string command = quoted(std::string(QEL_BIN_DIR) + "/" + program);
  for (const auto& a : args) command += " " + quoted(a);
  command += " </dev/null >" + quoted(base.string() + ".out") + " 2>" + quoted(base.string() + ".err");
  Outcome r;
  const int status = std::system(command.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(base.string() + ".out");
  r.err = slurp(base.string() + ".err");
  return r;
}

// Writing "into" a device (`qelc SRC -o /dev/null` to only check a script) writes through it: the device stays a
// device, never replaced by a regular file. The device is a null device node of the test's own.
TEST(Programs, OutputsOntoADeviceWriteThroughIt) {
  platform::machine::TestMachine machine;
  fs::create_directories(machine.root() / "out");
  const fs::path device = machine.root() / "out" / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
  auto entries = [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(machine.root() / "out")) names.insert(e.path().filename().string());
    return names;
  };
  const auto before = entries();
  const std::string src = QEL_SOURCE_DIR;
  struct Case {
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {"qelc", {src + "/tools/qelc/samples/hello.qel", "-o", device.string()}},
      {"dfm", {"tobinary", src + "/tests/demo/dialogs/welcome.txt", device.string()}},
      {"dfm", {"totext", src + "/tests/demo/dialogs/welcome.txt", device.string()}},
      {"machine", {"reg", "export", "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", device.string()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args[0]);
    const Outcome r = run(c.program, c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(entries(), before);  // no temporary file left beside it
  }
}

}  // namespace
