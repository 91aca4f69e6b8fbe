#include "engine/system/system_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "engine/variables/script_variables.h"
#include "platform/com/registry_access.h"
#include "platform/com/type_library.h"
#include "platform/machine/process.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace engine {
namespace {

TEST(SplitAtSeparator, FirstSeparatorOnly) {
  std::string head, tail;
  SplitAtSeparator("a|b|c", head, tail, "|");
  EXPECT_EQ(head, "a");
  EXPECT_EQ(tail, "b|c");
  SplitAtSeparator("abc", head, tail, "|");
  EXPECT_EQ(head, "abc");
  EXPECT_EQ(tail, "");
  SplitAtSeparator("a::b", head, tail, "::");
  EXPECT_EQ(tail, "b");
}

TEST(PackGuid, Table) {
  EXPECT_EQ(PackGuid("{12345678-ABCD-EF01-2345-6789ABCDEF01}"), "87654321DCBA10FE32547698BADCFE10");
  EXPECT_EQ(PackGuid("{12345678-abcd-ef01-2345-6789abcdef01}"), "87654321dcba10fe32547698badcfe10");
  // A pair-swapped group of odd length loses its last character.
  EXPECT_EQ(PackGuid("{1-2-3-456-789}"), "1235487");
}

TEST(SourceReference, FileNameAndLine) {
  EXPECT_EQ(GetSourceLineNumber("C:\\src\\setup.qel*17"), 17);
  EXPECT_EQ(GetSourceFileName("C:\\src\\setup.qel*17"), "setup");
  EXPECT_EQ(GetSourceLineNumber("C:\\src\\setup.qel"), 0);
  EXPECT_EQ(GetSourceFileName("C:\\src\\setup.qel"), "");
  EXPECT_EQ(GetSourceLineNumber("x*abc"), 0);
  // Only the final extension goes, and the line is a decimal number.
  EXPECT_EQ(GetSourceFileName("C:\\src\\a.qel.x.qel*3"), "a.qel.x");
  EXPECT_EQ(GetSourceFileName("C:\\src\\README*3"), "README");
  EXPECT_EQ(GetSourceLineNumber("x*$11"), 0);
  EXPECT_EQ(GetSourceLineNumber("x*0x11"), 0);
  EXPECT_EQ(GetSourceLineNumber("x*7*9"), 0);
}

TEST(Identifiers, GuidsAndFileNames) {
  const std::string guid = NewGuidString();
  EXPECT_TRUE(std::regex_match(guid, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
      << guid;
  EXPECT_NE(NewGuidString(), guid);
  EXPECT_TRUE(IsValidFileName("C:\\dir\\name.txt"));
  EXPECT_TRUE(IsValidFileName("C:name"));
  for (const char* bad : {"a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a/b"}) EXPECT_FALSE(IsValidFileName(bad)) << bad;
}

TEST(TaskbarProgress, ModeIsSavedOnceAndRestored) {
  platform::machine::TestMachine machine;
  ResetTaskbarState();
  GlobalVariables().WriteVariable("PROGRESSMODE", "MARQUEE");
  SetTaskbarProgressState(true, true, false);
  EXPECT_EQ(GlobalVariables().GetVariable("PROGRESSMODE"), "ERROR");
  EXPECT_EQ(CurrentTaskbarProgressState(), TaskbarProgressState::Error);
  SetTaskbarProgressState(true, true, false);
  SetTaskbarProgressState(true, false, true);  // restore: the remembered Modal and Error win
  EXPECT_EQ(GlobalVariables().GetVariable("PROGRESSMODE"), "ERROR");
  SetTaskbarProgressState(false, false, false);
  EXPECT_EQ(GlobalVariables().GetVariable("PROGRESSMODE"), "MARQUEE");
  EXPECT_EQ(CurrentTaskbarProgressState(), TaskbarProgressState::Indeterminate);
  SetTaskbarOverlay(true, false);
  SetTaskbarOverlay(false, true);
  EXPECT_TRUE(TaskbarOverlayShown());
}

TEST(Is64BitImage, ReadsTheMachineField) {
  platform::machine::TestMachine machine;
  auto write = [](const char* name, unsigned machine_field, bool pe = true) {
    std::string image(64 + 248, '\0');
    image[0] = 'M', image[1] = 'Z';
    image[60] = 64;
    if (pe) image[64] = 'P', image[65] = 'E';
    image[68] = static_cast<char>(machine_field & 0xFF), image[69] = static_cast<char>(machine_field >> 8);
    const auto host = *platform::machine::resolveWindowsPath(std::string("C:\\") + name);
    std::ofstream(host, std::ios::binary) << image;
  };
  write("x86.exe", 0x14C);
  write("x64.exe", 0x8664);
  write("ia64.exe", 0x200);
  write("notpe.exe", 0x8664, false);
  EXPECT_FALSE(Is64BitImage("C:\\x86.exe"));
  EXPECT_TRUE(Is64BitImage("C:\\x64.exe"));
  EXPECT_TRUE(Is64BitImage("C:\\ia64.exe"));
  EXPECT_FALSE(Is64BitImage("C:\\notpe.exe"));
  EXPECT_FALSE(Is64BitImage("C:\\missing.exe"));
}

TEST(SystemQueries, ProfileAndHost) {
  platform::machine::TestMachine machine;  // default: 64-bit Windows 7, a 32-bit engine
  EXPECT_TRUE(IsWow64());
  EXPECT_EQ(GetNativeArchitecture(), "AMD64");
  EXPECT_FALSE(IsServerOS());
  EXPECT_EQ(GetSystemWow64Folder(), "C:\\Windows\\SysWOW64");
  EXPECT_EQ(GetMemoryFigure(7), -1);
  EXPECT_EQ(GetMemoryFigure(-1), -1);
  EXPECT_GT(GetMemoryFigure(1), 0);
  EXPECT_LE(GetMemoryFigure(2), GetMemoryFigure(1));
  EXPECT_GE(GetMemoryFigure(0), 0);
  EXPECT_LE(GetMemoryFigure(0), 100);
  EXPECT_NE(GetEnvironmentText().find("$NEWLINE$"), std::string::npos);
}

TEST(Processes, FindsThisProgramByName) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_TRUE(IsProcessRunning(self));
  EXPECT_NE(GetProcessIdByName(self), 0);
  EXPECT_FALSE(IsProcessRunning("no-such-program.exe"));
  EXPECT_EQ(GetProcessIdByName("no-such-program.exe"), 0);
}

TEST(EnablePrivilege, FollowsTheTokenOfTheUser) {
  platform::machine::Profile standard;
  standard.elevated = false;
  struct Case {
    const char* name;
    bool admin, user;
  };
  const Case cases[] = {{"SeDebugPrivilege", true, false},
                        {"SeShutdownPrivilege", true, true},
                        {"SeTcbPrivilege", false, false},
                        {"NoSuchPrivilege", false, false}};
  {
    platform::machine::TestMachine machine;  // an elevated administrator
    for (const auto& c : cases) EXPECT_EQ(EnablePrivilege(c.name, true), c.admin) << c.name;
  }
  platform::machine::TestMachine machine(standard);
  for (const auto& c : cases) EXPECT_EQ(EnablePrivilege(c.name, true), c.user) << c.name;
}

TEST(Processes, ExitRemoteProcessOfAnUnreachableProcessFails) {
  platform::machine::TestMachine machine;
  EXPECT_FALSE(ExitRemoteProcess(0x3FFFFFFF, 1));
  EXPECT_FALSE(ExitRemoteProcess(::getpid(), 1));
}

TEST(Processes, ExitRemoteProcessEndsTheTargetWithTheCodeAsked) {
  platform::machine::TestMachine machine;
  const std::filesystem::path out = machine.root() / "child.out";
  platform::machine::LaunchOptions options;
  options.stdoutFile = out;
  std::filesystem::copy_file(std::string(QEL_BIN_DIR) + "/platform_machine_exit_child",
                             machine.root() / "drives/C/child.exe");
  auto child = platform::machine::Process::start("C:\\child.exe", {"wait"}, options);
  ASSERT_TRUE(child);
  auto ready = [&] {
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    return text == "ready";
  };
  for (int i = 0; i < 1000 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(ready());
  EXPECT_TRUE(ExitRemoteProcess(child->pid(), 1234));
  EXPECT_EQ(child->wait(30000), platform::machine::kWaitObject0);
  EXPECT_EQ(child->exitCode(), 1234u);
}

TEST(Services, GetServiceStateAnswersTheStateOrMinusOne) {
  platform::machine::TestMachine machine;  // initialisation defines Schedule, not started
  EXPECT_EQ(GetServiceState("", "Schedule"), 1);
  EXPECT_EQ(GetServiceState("\\\\QUILLON-PC", "schedule"), 1);
  EXPECT_EQ(GetServiceState("", "NoSuchService"), -1);
  EXPECT_EQ(GetServiceState("OTHER-PC", "Schedule"), -1);
}

// "Register Library" of a type library file: its TypeLib keys are written, then removed again.
TEST(RegisterLibrary, ATypeLibraryIsRegisteredAndUnregistered) {
  platform::machine::TestMachine machine;
  const platform::com::TypeLibraryAttributes library{
      platform::com::Guid::literal("{C4CE4795-3EE1-4CAA-ADF8-419FC81A85EA}"), 1, 0, 0, "win32", "Lib", "Help text",
      "C:\\App\\Help\\lib.chm"};
  const auto folder = machine.root() / "drives/C/App";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "lib.tlb", std::ios::binary) << platform::com::TypeLibraryText(library);
  std::ofstream(folder / "other.tlb", std::ios::binary) << "MSFT type library of something else\r\n";
  EXPECT_TRUE(RegisterLibrary("C:\\App\\lib.tlb", true));
  EXPECT_EQ(platform::com::RegisteredTypeLibraryFile(library.libid, 1, 0, 0), "C:\\App\\lib.tlb");
  EXPECT_EQ(platform::com::reg::getString(platform::machine::HKEY_CLASSES_ROOT,
                                          "TypeLib\\" + library.libid.str() + "\\1.0\\HELPDIR", ""),
            "C:\\App\\Help");
  EXPECT_TRUE(RegisterLibrary("C:\\App\\lib.tlb", false));
  EXPECT_FALSE(platform::com::RegisteredTypeLibraryFile(library.libid, 1, 0, 0));
  EXPECT_FALSE(RegisterLibrary("C:\\App\\lib.tlb", false));  // no longer registered
  EXPECT_FALSE(RegisterLibrary("C:\\App\\other.tlb", true));  // no type library of this machine
}

TEST(RegisterLibrary, MissingFilesFail) {
  platform::machine::TestMachine machine;
  EXPECT_FALSE(RegisterLibrary("C:\\missing.tlb", true));
  EXPECT_FALSE(RegisterLibrary("C:\\missing.dll", true));
  EXPECT_FALSE(RegisterLibrary("C:\\missing.exe", true));
}

}  // namespace
}  // namespace engine
