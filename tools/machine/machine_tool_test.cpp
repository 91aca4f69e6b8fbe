// The machine tool and the registry store seen from several real processes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/db/connection.h"
#include "platform/machine/machine_root.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/services.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/msi/installer.h"
#include "platform/msi/msi_test_support.h"
#include "tools/machine/machine_tool.h"
#include "tools/machine/reg_export.h"

extern char** environ;

namespace {
namespace pm = platform::machine;

struct Result {
  int code = -1;
  std::string out, err;
};

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts a program of the build (without a shell); the child inherits QEL_MACHINE_ROOT.
pid_t start(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& outFile,
            const std::filesystem::path& errFile) {
  std::string path = std::string(QEL_BIN_DIR) + "/" + program;
  std::vector<std::string> all = {path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int wait(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Result run(const std::string& program, const std::vector<std::string>& args) {
  // Beside the machine root, not in it: a test may fill the root's disk.
  auto base = pm::testTempFolder() / ("machine-tool-output-" + std::to_string(::getpid()));
  Result r;
  r.code = wait(start(program, args, base.string() + ".out", base.string() + ".err"));
  r.out = slurp(base.string() + ".out");
  r.err = slurp(base.string() + ".err");
  return r;
}

Result machine(const std::vector<std::string>& args) { return run("machine", args); }

TEST(MachineTool, MsiProductsListsWhatTheInstallerKnows) {
  pm::TestMachine test_machine;
  auto package = platform::msi::testing::placeInMachine(
      platform::msi::testing::buildPackage("basic", pm::testTempFolder() / "packages" / "machine-tool"), "C:\\setup\\basic.msi");
  EXPECT_EQ(machine({"msi", "products"}).out, "");
  ASSERT_EQ(platform::msi::MsiInstallProduct(package, "ALLUSERS=1"), 0u);
  Result listed = machine({"msi", "products"});
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out.rfind("{11111111-2222-3333-4444-555555555555}  installed   Demo Product 1.2.3  C:\\Windows\\Installer\\", 0), 0u)
      << listed.out;
}

TEST(MachineTool, SnapshotHashesEveryDriveFileAndLeavesOutWhatItIsToldTo) {
  pm::TestMachine test_machine;
  const auto host = *pm::resolveWindowsPath("C:\\Apps\\a.txt");
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host) << "abc";
  std::filesystem::create_directories(*pm::resolveWindowsPath("C:\\Setup"));
  std::ofstream(*pm::resolveWindowsPath("C:\\Setup\\setup.log")) << "log";
  ASSERT_EQ(machine({"reg", "set", "HKLM\\SOFTWARE\\QelSnap", "V", "REG_SZ", "x"}).code, 0);
  const Result full = machine({"snapshot"});
  ASSERT_EQ(full.code, 0) << full.err;
  // SHA-256 of "abc".
  EXPECT_NE(full.out.find("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  C:\\Apps\\a.txt\r\n"),
            std::string::npos);
  EXPECT_NE(full.out.find("folder  C:\\Apps\\\r\n"), std::string::npos);
  EXPECT_NE(full.out.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\QelSnap]"), std::string::npos);
  EXPECT_NE(full.out.find("C:\\Setup\\setup.log"), std::string::npos);
  EXPECT_EQ(full.out.find("\\Temp\\"), std::string::npos);  // the Temp folders are never part of it
  const Result skipped = machine({"snapshot", "/skip:C:\\setup", "/skip:HKLM\\SOFTWARE\\QelSnap"});
  EXPECT_EQ(skipped.out.find("C:\\Setup\\"), std::string::npos);
  EXPECT_EQ(skipped.out.find("QelSnap"), std::string::npos);
  EXPECT_EQ(machine({"snapshot"}).out, full.out);  // the same machine gives the same text
}

TEST(MachineTool, OneProcessWritesThe64BitViewAnotherReadsItAndExportsIt) {
  pm::TestMachine root;
  Result set = machine({"reg", "set", "HKLM\\SOFTWARE\\Demo", "Value", "REG_SZ", "hello", "/reg:64"});
  ASSERT_EQ(set.code, 0) << set.err;

  Result read64 = machine({"reg", "query", "HKLM\\SOFTWARE\\Demo", "Value", "/reg:64"});
  EXPECT_EQ(read64.code, 0) << read64.err;
  EXPECT_EQ(read64.out, "\nHKLM\\SOFTWARE\\Demo\n    Value    REG_SZ    hello\n");
  Result read32 = machine({"reg", "query", "HKLM\\SOFTWARE\\Demo", "Value", "/reg:32"});
  EXPECT_EQ(read32.code, 1);
  EXPECT_EQ(read32.err, "ERROR: The system was unable to find the specified registry key or value.\n");
  // The same answers through the API: status 2 in the 32-bit view.
  pm::HKEY key = 0;
  EXPECT_EQ(pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo", 0, pm::kKeyRead | pm::kKeyWow64_32Key, &key),
            pm::kErrorFileNotFound);
  ASSERT_EQ(pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Demo", 0, pm::kKeyRead | pm::kKeyWow64_64Key, &key),
            pm::kErrorSuccess);
  pm::RegCloseKey(key);

  Result exported = machine({"reg", "export", "HKLM\\SOFTWARE\\Demo"});
  EXPECT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(exported.out,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Demo]\r\n\"Value\"=\"hello\"\r\n\r\n");
  auto file = root.root() / "demo.reg";
  ASSERT_EQ(machine({"reg", "export", "HKLM\\SOFTWARE\\Demo", file.string()}).code, 0);
  std::string bytes = slurp(file);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFEW\0", 4));  // UTF-16LE with its mark
}

TEST(MachineTool, EightProcessesWritingAtOnceLoseNoValue) {
  pm::TestMachine root;
  constexpr int kProcesses = 8, kValues = 1000;
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcesses; ++p) {
    auto log = root.root() / ("writer-" + std::to_string(p));
    pids.push_back(start("registry_writer", {"HKLM\\SOFTWARE\\Stress", "p" + std::to_string(p) + "-",
                                             std::to_string(kValues)},
                         log.string() + ".out", log.string() + ".err"));
  }
  for (pid_t pid : pids) EXPECT_EQ(wait(pid), 0);
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegOpenKeyEx(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Stress", 0, pm::kKeyRead | pm::kKeyWow64_64Key, &key),
            pm::kErrorSuccess);
  pm::RegKeyInfo info;
  ASSERT_EQ(pm::RegQueryInfoKey(key, &info), pm::kErrorSuccess);
  EXPECT_EQ(info.values, uint32_t(kProcesses * kValues));
  uint32_t value = 0, size = 4;
  EXPECT_EQ(pm::RegQueryValueEx(key, "p7-999", nullptr, reinterpret_cast<uint8_t*>(&value), &size), pm::kErrorSuccess);
  EXPECT_EQ(value, 999u);
  pm::RegCloseKey(key);
}

TEST(MachineTool, ProcessesThatOpenAFreshRootTogetherAllSucceed) {
  for (int round = 0; round < 5; ++round) {
    pm::TestMachine root(pm::Profile{}, false);
    pm::setMachineRoot(root.root() / "fresh");  // not even the folder exists yet
    std::vector<pid_t> pids;
    for (int p = 0; p < 8; ++p) {
      auto log = root.root() / ("writer-" + std::to_string(p));
      pids.push_back(start("registry_writer", {"HKLM\\SOFTWARE\\Race", "p" + std::to_string(p) + "-", "50"},
                           log.string() + ".out", log.string() + ".err"));
    }
    for (size_t p = 0; p < pids.size(); ++p)
      EXPECT_EQ(wait(pids[p]), 0) << slurp(root.root() / ("writer-" + std::to_string(p) + ".err"));
  }
}

TEST(MachineTool, ADenialMadeInOneProcessHoldsInAnother) {
  pm::TestMachine root;
  ASSERT_EQ(pm::denyRegistryAccess("HKLM\\SOFTWARE\\Locked"), pm::kErrorSuccess);
  Result denied = machine({"reg", "set", "HKLM\\SOFTWARE\\Locked\\Inner", "v", "REG_DWORD", "1"});
  EXPECT_EQ(denied.code, 1);
  EXPECT_EQ(denied.err, "ERROR: Access is denied.\n");
  ASSERT_EQ(machine({"reg", "allow"}).code, 0);
  EXPECT_EQ(machine({"reg", "set", "HKLM\\SOFTWARE\\Locked\\Inner", "v", "REG_DWORD", "1"}).code, 0);
}

TEST(MachineTool, ProfileChangesRewriteTheRegistryAndBadFieldsChangeNothing) {
  pm::TestMachine root;
  Result changed = machine({"profile", "os.major=5", "os.minor=2", "os.csd_version=Service Pack 2"});
  ASSERT_EQ(changed.code, 0) << changed.err;
  Result version = machine({"reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion"});
  EXPECT_NE(version.out.find("REG_SZ    5.2"), std::string::npos) << version.out;
  Result bad = machine({"profile", "os.major=6", "process.bits=48"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("process.bits"), std::string::npos);
  EXPECT_EQ(pm::loadProfile(pm::profilePath(root.root())).os.major, 5u);
  EXPECT_EQ(machine({"reg", "query", "HKXX\\Nope"}).code, 2);
  EXPECT_EQ(machine({"reg", "set", "HKCU\\X", "v", "REG_DWORD", "twelve"}).code, 2);
  // A set that fails leaves no key behind.
  EXPECT_EQ(machine({"reg", "set", "HKCU\\Fresh", std::string(16384, 'n'), "REG_SZ", "x"}).code, 1);
  pm::HKEY key = 0;
  EXPECT_EQ(pm::RegOpenKeyEx(pm::HKEY_CURRENT_USER, "Fresh", 0, pm::kKeyRead, &key), pm::kErrorFileNotFound);
}

// Keys deeper than 512 levels and names longer than Windows allows are refused with the parameter error, quickly,
// and leave the registry as it was: no key of the path is created, the store does not grow.
TEST(MachineTool, ASetBeyondTheRegistrysLimitsChangesNothing) {
  pm::TestMachine root;
  std::string deep = "HKCU\\Deep";
  for (int i = 0; i < 10000; ++i) deep += "\\k";
  const auto before = std::filesystem::file_size(pm::registryDatabasePath(root.root()));
  struct Case {
    std::string key, value, top;
  } cases[] = {
      {deep, "v", "Deep"},
      {"HKCU\\Long\\" + std::string(256, 'k'), "v", "Long"},
      {"HKCU\\Fresh\\A\\B", std::string(16384, 'n'), "Fresh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top);
    Result set = machine({"reg", "set", c.key, c.value, "REG_SZ", "x"});
    EXPECT_EQ(set.code, 1);
    EXPECT_EQ(set.err, "ERROR: The parameter is incorrect.\n");
    pm::HKEY key = 0;
    EXPECT_EQ(pm::RegOpenKeyEx(pm::HKEY_CURRENT_USER, c.top, 0, pm::kKeyRead, &key), pm::kErrorFileNotFound);
  }
  EXPECT_LT(std::filesystem::file_size(pm::registryDatabasePath(root.root())), before + 64 * 1024);
}

// Arguments are UTF-8; registry text is Windows-1252. Text that code page cannot hold is refused, naming the
// character, instead of becoming "?" (which made U\\日本 and U\\中国 one key); what it can hold is stored as given.
TEST(MachineTool, TextWindows1252CannotHoldIsRefused) {
  pm::TestMachine root;
  struct Case {
    std::vector<std::string> args;
    std::string character;
  } cases[] = {
      {{"reg", "set", "HKCU\\U\\日本", "v", "REG_SZ", "x"}, "日 (U+65E5)"},
      {{"reg", "set", "HKCU\\U\\中国", "v", "REG_SZ", "x"}, "中 (U+4E2D)"},
      {{"reg", "set", "HKCU\\U", "Ω", "REG_SZ", "x"}, "Ω (U+03A9)"},
      {{"reg", "set", "HKCU\\U", "v", "REG_MULTI_SZ", "a\\0😀"}, "😀 (U+1F600)"},
      {{"reg", "delete", "HKCU\\U\\日本"}, "日 (U+65E5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    Result r = machine(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("the character " + c.character), std::string::npos) << r.err;
    pm::HKEY key = 0;
    EXPECT_EQ(pm::RegOpenKeyEx(pm::HKEY_CURRENT_USER, "U", 0, pm::kKeyRead, &key), pm::kErrorFileNotFound);
  }
  ASSERT_EQ(machine({"reg", "set", "HKCU\\U\\Café", "Prix €", "REG_SZ", "12 €"}).code, 0);
  Result read = machine({"reg", "query", "HKCU\\U\\café", "prix €"});
  EXPECT_EQ(read.out, "\nHKCU\\U\\café\n    prix €    REG_SZ    12 €\n");
}

// On a full disk the registry is still read (through a read-only open that needs no new file), and a change
// fails with an error that says the disk is full; nothing is lost.
TEST(MachineTool, AFullDiskStillReadsTheRegistry) {
  pm::TestMachine root;
  ASSERT_EQ(machine({"reg", "set", "HKLM\\SOFTWARE\\Kept", "v", "REG_SZ", "safe"}).code, 0);
  pm::SmallDisk disk(root.root(), 8 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  disk.fill(0);
  Result read = machine({"reg", "query", "HKLM\\SOFTWARE\\Kept", "v"});
  EXPECT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(read.out, "\nHKLM\\SOFTWARE\\Kept\n    v    REG_SZ    safe\n");
  Result write = machine({"reg", "set", "HKLM\\SOFTWARE\\Kept", "w", "REG_SZ", "more"});
  EXPECT_EQ(write.code, 1);
  EXPECT_NE(write.err.find("There is not enough space on the disk."), std::string::npos) << write.err;
  disk.unfill();
  read = machine({"reg", "query", "HKLM\\SOFTWARE\\Kept", "v"});
  EXPECT_EQ(read.out, "\nHKLM\\SOFTWARE\\Kept\n    v    REG_SZ    safe\n");
}

// Mapped drives: a letter for an absolute host folder, listed, resolved both ways, removed; the machine's own
// drives and folders that hold or lie inside the root are refused.
TEST(MachineTool, DriveAddListRemove) {
  pm::TestMachine m;
  const auto cd = pm::testTempFolder() / ("mapped-" + m.root().filename().string());
  std::filesystem::create_directories(cd / "sub");
  struct Cleanup {
    std::filesystem::path folder;
    ~Cleanup() { std::filesystem::remove_all(folder); }
  } cleanup{cd};
  const std::string folder = std::filesystem::weakly_canonical(cd).string();

  Result add = machine({"drive", "add", "e:", cd.string(), "cdrom"});
  ASSERT_EQ(add.code, 0) << add.err;
  Result list = machine({"drive", "list"});
  EXPECT_EQ(list.code, 0);
  EXPECT_NE(list.out.find("C:\tfixed\tdrives/C"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("E:\tcdrom\t" + folder + "\tmapped"), std::string::npos) << list.out;
  Result path = machine({"path", "E:\\SUB"});
  EXPECT_EQ(path.out, folder + "/sub\n");

  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"drive", "add", "E", cd.string()}, "ERROR: drive E: exists"},
      {{"drive", "add", "F", "relative/folder"}, "ERROR: relative/folder is not an absolute folder"},
      {{"drive", "add", "F", (cd / "missing").string()}, "is not a folder"},
      {{"drive", "add", "F", m.root().parent_path().string()}, "holds the machine root"},
      {{"drive", "add", "F", (m.root() / "drives").string()}, "lies inside the machine root"},
      {{"drive", "add", "F", cd.string(), "floppy"}, "ERROR: unknown drive type floppy"},
      {{"drive", "add", "1", cd.string()}, "ERROR: 1 is no drive letter"},
      {{"drive", "remove", "C"}, "ERROR: C: is not a mapped drive"},
  };
  for (const auto& [args, message] : refused) {
    Result r = machine(args);
    EXPECT_NE(r.code, 0) << args[2];
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
  Result remove = machine({"drive", "remove", "E"});
  EXPECT_EQ(remove.code, 0) << remove.err;
  EXPECT_EQ(machine({"drive", "list"}).out.find("E:"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(cd / "sub"));  // the host folder is the user's: left alone
}

TEST(MachineTool, InitLaysOutANewRoot) {
  pm::TestMachine scratch(pm::Profile{}, false);
  auto fresh = scratch.root() / "fresh";
  Result init = machine({"init", fresh.string()});
  ASSERT_EQ(init.code, 0) << init.err;
  EXPECT_TRUE(std::filesystem::exists(pm::profilePath(fresh)));
  EXPECT_TRUE(std::filesystem::exists(pm::registryDatabasePath(fresh)));
}

// Only `machine init` makes a machine root: every other command refuses a folder that is not one and creates
// nothing there, and init refuses a root whose parent folder is missing.
TEST(MachineTool, CommandsOtherThanInitNeedAMachineRoot) {
  pm::TestMachine scratch(pm::Profile{}, false);
  const auto missing = scratch.root() / "missing", empty = scratch.root() / "empty", file = scratch.root() / "file";
  std::filesystem::create_directories(empty);
  std::ofstream(file) << "x";
  const std::pair<std::filesystem::path, const char*> cases[] = {
      {missing, "does not exist"}, {empty, "is not a machine root"}, {file, "is not a folder"}};
  for (const auto& [root, problem] : cases) {
    SCOPED_TRACE(root.string());
    pm::setMachineRoot(root);
    for (const auto& args : {std::vector<std::string>{"reg", "query", "HKLM\\SOFTWARE"},
                             std::vector<std::string>{"drive", "list"}, std::vector<std::string>{"restart"}}) {
      const Result r = machine(args);
      EXPECT_EQ(r.code, 1) << args[0];
      EXPECT_NE(r.err.find(problem), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("run `machine init " + root.string() + "`"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(std::filesystem::is_empty(empty));
  }
  const Result deep = machine({"init", (missing / "a" / "b").string()});
  EXPECT_EQ(deep.code, 1);
  EXPECT_NE(deep.err.find("does not exist"), std::string::npos) << deep.err;
  EXPECT_FALSE(std::filesystem::exists(missing));

  const Result word = machine({"frobnicate"});
  EXPECT_EQ(word.code, 2);
  EXPECT_EQ(word.err.rfind("ERROR: machine does not know the command \"frobnicate\".\n", 0), 0u) << word.err;
}

// A service is a process that outlives `machine services start`: it holds nothing of the caller's output, so a
// caller reading the command's output through a pipe (as $(...) does) sees it end while the service runs; its
// output goes to the root's services/NAME.log, and `machine stop` ends every service.
TEST(MachineTool, AStartedServiceLeavesTheCallersOutputAndMachineStopEndsIt) {
  pm::TestMachine m;
  std::filesystem::create_directories(m.root() / "drives/C/Work");
  std::filesystem::copy_file(std::string(QEL_BIN_DIR) + "/platform_machine_test_service",
                             m.root() / "drives/C/Work/svc.exe");
  namespace svc = pm::services;
  auto manager = svc::OpenSCManager("", "", svc::kScManagerAllAccess);
  auto h = svc::CreateService(manager, "Echo", "Echo display", svc::kServiceAllAccess, svc::kServiceWin32OwnProcess,
                              svc::kStartDemand, svc::kErrorControlNormal, "C:\\Work\\svc.exe", "", nullptr, "", "",
                              "");
  ASSERT_NE(h, 0u);
  svc::CloseServiceHandle(h);
  svc::CloseServiceHandle(manager);

  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);  // the command gets the write end as its stdout and stderr only
  std::string path = std::string(QEL_BIN_DIR) + "/machine";
  std::vector<std::string> all = {path, "services", "start", "Echo"};
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  bool ended = false;
  for (char buffer[512];;) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) break;  // nothing and no end within 20 s: the pipe is held
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      ended = n == 0;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  EXPECT_EQ(wait(pid), 0) << text;
  EXPECT_TRUE(ended) << "the service holds the caller's output: " << text;
  EXPECT_NE(text.find("Started Echo"), std::string::npos) << text;
  auto echo = svc::find("Echo");
  ASSERT_TRUE(echo);
  EXPECT_EQ(svc::status(*echo).currentState, svc::kServiceRunning);
  EXPECT_TRUE(std::filesystem::exists(m.root() / "services" / "ECHO.log"));

  const Result stop = machine({"stop"});
  EXPECT_EQ(stop.code, 0) << stop.err;
  EXPECT_NE(stop.out.find("Stopped Echo"), std::string::npos) << stop.out;
  EXPECT_EQ(svc::status(*echo).currentState, svc::kServiceStopped);
}

TEST(RegExport, ValueLinesAsRegeditWritesThem) {
  using machine_tool::exportValueLine;
  using pm::RegType;
  auto b = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  struct Case { std::string name; RegType type; std::vector<uint8_t> data; std::string line; };
  std::vector<uint8_t> long40(40);
  for (size_t i = 0; i < long40.size(); ++i) long40[i] = uint8_t(i);
  const Case cases[] = {
      {"Name", RegType::Sz, b(std::string("C:\\a \"q\"\0", 9)), "\"Name\"=\"C:\\\\a \\\"q\\\"\""},
      {"", RegType::Sz, b(std::string("x\0", 2)), "@=\"x\""},
      {"n", RegType::Sz, b("no nul"), "\"n\"=hex(1):6e,00,6f,00,20,00,6e,00,75,00,6c,00"},
      {"d", RegType::Dword, {0x0A, 0, 0, 0}, "\"d\"=dword:0000000a"},
      {"q", RegType::Qword, {1, 0, 0, 0, 0, 0, 0, 0}, "\"q\"=hex(b):01,00,00,00,00,00,00,00"},
      {"e", RegType::ExpandSz, b(std::string("%A%\0", 4)), "\"e\"=hex(2):25,00,41,00,25,00,00,00"},
      {"m", RegType::MultiSz, b(std::string("a\0b\0\0", 5)), "\"m\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
      {"none", RegType::None, {}, "\"none\"=hex(0):"},
      {"bin", RegType::Binary, long40,
       "\"bin\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
       "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27"},
  };
  for (const auto& c : cases) EXPECT_EQ(exportValueLine(c.name, c.type, c.data), c.line) << c.name;
}

}  // namespace

TEST(MachineTool, SqlServerFoldersDatabasesAndLogins) {
  pm::TestMachine root;
  std::ostringstream out, err;
  EXPECT_EQ(machine_tool::run({"sqlserver", "create", "DB01\\Prod"}, out, err), 0) << err.str();
  const auto folder = root.root() / "sqlservers" / "db01$prod";
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The new server checks logins: its sa login has the password the tool said; other credentials fail.
  const std::string said = out.str();
  const size_t at = said.find("Login sa, password: ");
  ASSERT_NE(at, std::string::npos) << said;
  const std::string saPassword = said.substr(at + 20, said.find('\n', at) - at - 20);
  EXPECT_EQ(saPassword.size(), 20u);
  platform::db::Connection sa;
  EXPECT_NO_THROW(sa.Open("Provider=SQLOLEDB;Data Source=db01\\prod;User ID=sa;Password=" + saPassword + ";"));
  platform::db::Connection anyone;
  EXPECT_THROW(anyone.Open("Provider=SQLOLEDB;Data Source=db01\\prod;User ID=sa;Password=guess;"),
               platform::com::ComError);
  EXPECT_THROW(anyone.Open("Provider=SQLOLEDB;Data Source=db01\\prod;User ID=who;Password=;"), platform::com::ComError);
  // Made again: the server and its sa login stay as they are.
  out.str("");
  EXPECT_EQ(machine_tool::run({"sqlserver", "create", "DB01\\Prod"}, out, err), 0);
  EXPECT_EQ(out.str().find("password"), std::string::npos) << out.str();
  EXPECT_EQ(machine_tool::run({"sqlserver", "database", "db01\\prod", "Tessaly"}, out, err), 0) << err.str();
  EXPECT_TRUE(std::filesystem::exists(folder / "tessaly.db"));
  EXPECT_EQ(machine_tool::run({"sqlserver", "database", "db01\\prod", "Tessaly"}, out, err), 1);
  EXPECT_EQ(machine_tool::run({"sqlserver", "database", "nosuch", "x"}, out, err), 1);
  std::istringstream password("pw;with'quote\r\n");
  auto* saved = std::cin.rdbuf(password.rdbuf());
  const int rc = machine_tool::run({"sqlserver", "login", "db01\\prod", "app"}, out, err);
  std::cin.rdbuf(saved);
  EXPECT_EQ(rc, 0) << err.str();
  out.str("");
  EXPECT_EQ(machine_tool::run({"sqlserver", "logins", "db01\\prod"}, out, err), 0);
  EXPECT_EQ(out.str(), "app\nsa\n");
  platform::db::Connection cn;
  EXPECT_NO_THROW(cn.Open("Provider=SQLOLEDB;Data Source=db01\\prod;Initial Catalog=Tessaly;User ID=app;"
                          "Password=\"pw;with'quote\";"));
  EXPECT_THROW(cn.Open("Provider=SQLOLEDB;Data Source=db01\\prod;User ID=app;Password=pw;"), platform::com::ComError);
  EXPECT_EQ(machine_tool::run({"sqlserver", "droplogin", "db01\\prod", "app"}, out, err), 0);
  EXPECT_EQ(machine_tool::run({"sqlserver", "droplogin", "db01\\prod", "app"}, out, err), 1);
}
