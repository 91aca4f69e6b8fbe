// The programs of build/bin as a user runs them from a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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
  // The captured output lives in a folder of this process: the other tests of this file run the same programs
  // at the same time, each in a process of its own.
  static const struct Folder {
    fs::path path = platform::machine::testTempFolder() / ("programs-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } folder;
  const fs::path base = folder.path / program;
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

// Every program answers --help and -h with its usage on standard output and exit code 0, and a wrong command
// line with the usage on standard error and exit code 2. Each program's README shows the same usage text.
TEST(Programs, HelpAndBadUsage) {
  using Args = std::vector<std::string>;
  platform::machine::TestMachine machine;
  const struct {
    std::string program;
    std::optional<std::vector<std::string>> bad;  // a wrong command line; none for a setup, which takes any
    std::string readme;
  } cases[] = {
      {"qelc", Args{"--bogus"}, "tools/qelc/README.md"},
      {"machine", Args{"bogus"}, "tools/machine/README.md"},
      {"registry_writer", Args{"only-one"}, "tools/machine/README.md"},
      {"dfm", Args{"bogus"}, "tools/dfm/README.md"},
      {"dorun", Args{"bogus"}, "tools/dorun/README.md"},
      {"comcall", Args{"--bogus"}, "tools/comcall/README.md"},
      {"dialog_model", Args{"--bogus"}, "setup/dialogs/README.md"},
      {"qelstub", std::nullopt, "setup/README.md"},
      {"webplatform", Args{}, ""},
      // The machine's Windows programs keep their own answers to a wrong command line (msiexec's 1639 ...).
      {"msiexec", std::nullopt, ""},
      {"cmd", std::nullopt, ""},
      {"net", std::nullopt, ""},
      {"svchost", std::nullopt, ""},
      {"services", Args{"bogus"}, ""},
      {"regsvr32", std::nullopt, ""},
      {"aspnet_regiis", std::nullopt, ""},
      {"Plinth", std::nullopt, "configinstaller/README.md"},
      // Test programs.
      {"platform_machine_exit_child", std::nullopt, ""},
      {"platform_machine_test_service", std::nullopt, ""},
      {"platform_db_pg_fixture", Args{"bogus"}, ""},
      {"platform_com_test_client", Args{"only-one"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const Outcome help = run(c.program, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: " + c.program, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const Outcome h = run(c.program, {"-h"});
    EXPECT_EQ(h.code, 0);
    EXPECT_EQ(h.out, help.out);
    if (c.bad) {
      const Outcome bad = run(c.program, *c.bad);
      EXPECT_EQ(bad.code, 2);
      EXPECT_NE(bad.err.find(help.out), std::string::npos) << bad.err;
      EXPECT_EQ(bad.out, "");
    }
    if (!c.readme.empty()) {
      const std::string readme = slurp(fs::path(QEL_SOURCE_DIR) / c.readme);
      EXPECT_NE(readme.find(help.out), std::string::npos) << c.readme << " lacks the usage text:\n" << help.out;
    }
  }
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
      {"qelc", {src + "/tools/qelc/testdata/every_section.qel", "-o", device.string()}},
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
