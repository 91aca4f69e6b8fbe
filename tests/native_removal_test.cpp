// Removal and rollback of a natively installed product with the real qelstub: install then uninstall, and a run
// killed in the middle of Install Files whose next start rolls it back, leave the machine as `machine snapshot`
// saw it before.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine/process.h"
#include "platform/machine/registry.h"
#include "platform/machine/shell_folders.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

constexpr char kProduct[] = "{6B2F1D4C-3E5A-4F7B-9CAD-1E2F3A4B5C60}";

// REMOVE=TRUE removes the product; REPAIR=TRUE runs the setup without changing anything.
// `moreFiles` are file-table lines of header 10, `replaces` statements run before the first Create Folder.
std::string Source(const std::string& moreFiles = "", const std::string& replaces = "") {
  return R"([setup]
title = Native Removal
publisher = Rostvale
version = 1.0
product-code = {6B2F1D4C-3E5A-4F7B-9CAD-1E2F3A4B5C60}
revision-code = {6B2F1D4C-3E5A-4F7B-9CAD-1E2F3A4B5C6F}

[file-table]
10 | app.exe | bin\
10 | notes.txt | bin\
)" + moreFiles + R"(11 | counter.dll | com\

[script]
Set Variable(NATIVE_ENGINE, TRUE)
Set Variable(TARGETDIR, "C:\Apps\Removal\")
If(REPAIR, 0, TRUE, FALSE)
  Set Variable(RESULT, NOTHING)
Else If(REMOVE, 0, TRUE, FALSE)
  Apply Changes(progress, RESULT, FALSE, TRUE)
Else
  Write Registry(0, 2, SOFTWARE\Rostvale\Removal\Deep, List, a, FALSE, APPEND)
  Write Registry(0, 2, SOFTWARE\Rostvale\Removal, Folder, "$TARGETDIR$", TRUE, FALSE)
)" + replaces + R"(  Create Folder("$TARGETDIR$logs\deeper")
  Install Files(*.*, "", "$TARGETDIR$", FALSE, FALSE, FALSE, TRUE, "", FALSE, FALSE, FALSE, FALSE) @header=10
  Install Files(*.dll, "", "$TARGETDIR$", FALSE, FALSE, FALSE, TRUE, "", TRUE, TRUE, FALSE, FALSE) @header=11
  Copy/Move Local Files("$TARGETDIR$bin", "notes.txt", "$TARGETDIR$copy", "readme.txt", TRUE, "|FALSE")
  Apply Changes(progress, RESULT, TRUE, FALSE)
End
Set Variable(OUTCOME$VOSK$VOSK$TRUE, "$RESULT$ $LASTERROR$")
Save Feature Selections("C:\Setup\results.dat")
)";
}

class NativeRemoval : public SetupScenario {
 protected:
  void Prepare(const std::string& source) {
    PrepareNativeSetup(source, kProduct);
    fs::copy_file(std::string(QEL_BIN_DIR) + "/libplatform_com_test_server.so", setup_dir_ / "data" / "counter.dll");
    // A value of another product that the installation replaces.
    pm::HKEY key = 0;
    ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Rostvale\\Shared", 0, 0xF003F, &key), 0);
    ASSERT_EQ(pm::RegSetValueEx(key, "Replaced", pm::RegType::Sz, reinterpret_cast<const uint8_t*>("old"), 4), 0);
    pm::RegCloseKey(key);
    RunDoingNothing();
  }
  // What every start of the engine leaves (its work folder, the program's compatibility mark, the state of its
  // persisted variables in the engine cache): the snapshots are taken after such a run.
  void RunDoingNothing() {
    ASSERT_EQ(Run({"/s", "REPAIR=TRUE"}).exit_code, 0);
    ASSERT_EQ(Outcome(), "NOTHING ");
  }
  std::string Outcome() { return StateVariable(setup_dir_ / "results.dat", "OUTCOME"); }

  // `machine snapshot` of the machine, leaving out the setup's own folder (media, logs, results).
  std::string Snapshot(const std::string& name) {
    const fs::path file = machine_.root() / (name + ".snapshot");
    const std::string command = std::string(QEL_BIN_DIR) + "/machine snapshot '" + file.string() + "' '/skip:C:\\Setup'";
    if (std::system(command.c_str()) != 0) return "machine snapshot failed";
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The lines of `after` that differ from `before`, as diff marks them.
  static std::string Difference(const std::string& before, const std::string& after) {
    auto lines = [](const std::string& text) {
      std::vector<std::string> out;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) out.push_back(line);
      return out;
    };
    const auto a = lines(before), b = lines(after);
    std::string text;
    for (const auto& line : a)
      if (std::find(b.begin(), b.end(), line) == b.end()) text += "< " + line + "\n";
    for (const auto& line : b)
      if (std::find(a.begin(), a.end(), line) == a.end()) text += "> " + line + "\n";
    return text;
  }
  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(NativeRemoval, InstallThenUninstallLeavesTheMachineAsItWas) {
  Prepare(Source());
  const std::string before = Snapshot("before");
  ASSERT_EQ(Run({"/s", "/l=C:\\Setup\\install.log"}).exit_code, 0);
  ASSERT_EQ(Outcome(), "COMPLETE ");
  EXPECT_TRUE(fs::exists(Host("C:\\Apps\\Removal\\bin\\app.exe")));
  EXPECT_NE(Difference(before, Snapshot("installed")), "");

  ASSERT_EQ(Run({"/s", "REMOVE=TRUE", "MODIFY=FALSE", "/l=C:\\Setup\\remove.log"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "COMPLETE ");
  const auto log = ReadLog("C:\\Setup\\remove.log");
  EXPECT_TRUE(Contains(log, "      <NATIVE UNINSTALL>"));
  EXPECT_TRUE(Contains(log, "        <Unshare Self Registering File>"));
  RunDoingNothing();
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

TEST_F(NativeRemoval, AKilledInstallationIsRolledBackAtTheNextStart) {
  Prepare(Source("10 | big.bin | bin\\\n",
                 "  Write Registry(0, 2, SOFTWARE\\Rostvale\\Shared, Replaced, new, TRUE, FALSE)\n"));
  {
    // A big file keeps Install Files busy long enough to kill the run in the middle of it.
    std::ofstream out(setup_dir_ / "data" / "big.bin", std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 300; ++i) out << block;
  }
  const std::string before = Snapshot("before");
  pm::LaunchOptions options;
  options.stderrFile = stderr_file_;
  auto process = pm::Process::start(kProgram, {"/s", "/l=C:\\Setup\\install.log"}, options);
  ASSERT_TRUE(process);
  bool copying = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!copying && std::chrono::steady_clock::now() < deadline) {
    copying = fs::exists(Host("C:\\Apps\\Removal\\bin\\notes.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(copying);
  ::kill(process->pid(), SIGKILL);
  process->wait(pm::kInfinite);
  ASSERT_FALSE(fs::exists(Host("C:\\Apps\\Removal\\bin\\big.bin"))) << "the run ended before it was killed";
  EXPECT_EQ(pm::readRegistryText(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Rostvale\\Shared", "Replaced",
                                 pm::kKeyWow64_32Key),
            "new");

  ASSERT_EQ(Run({"/s", "REPAIR=TRUE", "/l=C:\\Setup\\next.log"}).exit_code, 0);
  EXPECT_EQ(Outcome(), "NOTHING ");
  const auto log = ReadLog("C:\\Setup\\next.log");
  EXPECT_TRUE(Contains(log, "      <NATIVE ROLLBACK>"));
  EXPECT_TRUE(Contains(log, "        <Restore Registry>"));
  EXPECT_TRUE(Contains(log, "          < C:\\Apps\\Removal\\bin\\app.exe >"));
  EXPECT_EQ(Difference(before, Snapshot("after")), "");
}

}  // namespace
}  // namespace scenarios
