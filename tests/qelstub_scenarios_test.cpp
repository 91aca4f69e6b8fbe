// The real qelstub: start-up, exit codes, support folder and log, run in private machine roots.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/machine/registry.h"
#include "platform/machine/drives.h"
#include "platform/ui/testing/private_display.h"
#include "platform/ui/top_windows.h"
#include "tests/scenario_support.h"

namespace scenarios {
namespace {

constexpr char kScript[] = R"([setup]
title = Scenario
[script]
Comment("start")
// Declares MODE for the structure check and keeps the preset's value.
Parse String("$MODE$", "", MODE, "", 0, FALSE, FALSE)
If(MODE, 0, fail, FALSE)
  Extract Path(MODE, nowhere)
End
- GoTo Label(commented out)
)";

using Qelstub = SetupScenario;

TEST_F(Qelstub, NoPayloadEndsWith13AndKeepsTheSupportFolder) {
  BuildSetup("");
  fs::create_directories(temp_dir_ / "qel1");
  fs::create_directories(temp_dir_ / "qel2");
  const RunResult result = Run({});
  EXPECT_EQ(result.exit_code, 13);
  EXPECT_NE(result.stderr_text.find("For internal use only"), std::string::npos);
  EXPECT_EQ(SupportFolders(), (std::vector<std::string>{"qel1", "qel2", "qel3"}));
  EXPECT_EQ(fs::status(temp_dir_ / "qel3").permissions() & fs::perms::all, fs::perms::owner_all);
}

// The start-up creates the engine's per-user work folder before the script runs, even when no script follows.
TEST_F(Qelstub, TheStartUpCreatesThePerUserWorkFolder) {
  BuildSetup("");
  const fs::path work = Host("C:\\Users\\Administrator\\AppData\\Local\\");
  fs::remove_all(work / "Crossmere");
  EXPECT_EQ(Run({}).exit_code, 13);
  EXPECT_TRUE(fs::is_directory(work / "Crossmere"));
}

// The start time of this test process, as the kernel gives it (field 22 of /proc/self/stat).
std::string OwnStartTime() {
  std::ifstream in("/proc/self/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 1));
  std::string field;
  for (int number = 3; fields >> field; ++number)
    if (number == 22) return field;
  return "0";
}

// A run that did not clean up (here: no payload, exit 13) leaves its support folder with its owner's record; the
// next run empties and removes it before it takes the first free number. Folders whose owner still runs, and
// folders without a record, are left alone.
TEST_F(Qelstub, SupportFoldersOfRunsThatEndedAreRemovedAtStartUp) {
  BuildSetup("");
  ASSERT_EQ(Run({}).exit_code, 13);
  ASSERT_EQ(SupportFolders(), (std::vector<std::string>{"qel1"}));
  std::ofstream(temp_dir_ / "qel1" / "left.txt") << "left behind";
  fs::create_directories(temp_dir_ / "qel2");
  std::ofstream(temp_dir_ / "qel2" / ".qel-owner") << ::getpid() << " " << OwnStartTime() << "\n";
  fs::create_directories(temp_dir_ / "qel3");
  ASSERT_EQ(Run({}).exit_code, 13);
  EXPECT_EQ(SupportFolders(), (std::vector<std::string>{"qel1", "qel2", "qel3"}));
  EXPECT_FALSE(fs::exists(temp_dir_ / "qel1" / "left.txt"));
  EXPECT_TRUE(fs::exists(temp_dir_ / "qel2" / ".qel-owner"));
}

// A run killed while its package ran leaves the installer's hand-over file (every script variable) in the
// temporary folder; the next start of a setup removes it. A file a running installer holds stays, and so does a
// file of another kind with such a name.
TEST_F(Qelstub, TheStartRemovesHandOverFilesThatNoRunHolds) {
  BuildSetup(kScript);
  BuildResources({{"readme.txt", "hello"}});
  fs::create_directories(temp_dir_);
  const fs::path stale = temp_dir_ / "{11111111-2222-3333-4444-555555555555}";
  const fs::path held = temp_dir_ / "{22222222-2222-3333-4444-555555555555}";
  const fs::path other = temp_dir_ / "{33333333-2222-3333-4444-555555555555}";
  for (const fs::path& file : {stale, held}) std::ofstream(file) << "SourceDir\r\nC:\\Setup\\data\\\r\n$ex\r\nPASSWORD\r\nsecret\r\n$ex\r\n";
  std::ofstream(other) << "something else";
  const int fd = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);  // as the run that wrote it holds it
  EXPECT_EQ(Run({"/s", "mode=ok"}).exit_code, 0);
  ::close(fd);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(other));
}

// A log named on a drive that maps a folder of device nodes: the run writes its log into the device and leaves
// the device's mode alone (a private character device standing for /dev/null).
TEST_F(Qelstub, ALogOnADeviceLeavesTheDeviceAlone) {
  const fs::path devices = pm::testTempFolder() / ("devices-" + machine_.root().filename().string());
  fs::create_directories(devices);
  const fs::path node = devices / "null";
  fs::remove(node);
  if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) GTEST_SKIP() << "mknod: " << std::strerror(errno);
  ::chmod(node.c_str(), 0666);  // whatever the umask took away
  const std::string add = std::string(QEL_BIN_DIR) + "/machine drive add Z '" + devices.string() + "' >/dev/null";
  ASSERT_EQ(std::system(add.c_str()), 0);
  BuildSetup(kScript);
  const RunResult result = Run({"/s", "/l=Z:\\null"});
  EXPECT_EQ(result.exit_code, 14) << result.stderr_text;  // no resources: the log's last line says so
  struct stat st {};
  ASSERT_EQ(::stat(node.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  fs::remove_all(devices);
}

TEST_F(Qelstub, MissingResourceArchiveEndsWith14) {
  BuildSetup(kScript);
  RunResult result = Run({"/s", "/l=C:\\Setup\\setup.log"});
  EXPECT_EQ(result.exit_code, 14);
  // Silent: no box, the reason on standard error and as the log's last line.
  EXPECT_EQ(result.stderr_text, "qelstub: Setup resource not found\n");
  EXPECT_EQ(ReadLog("C:\\Setup\\setup.log").back(), "Setup resource not found");
  result = Run({"/update"});
  EXPECT_EQ(result.exit_code, 14);
  EXPECT_NE(result.stderr_text.find("Setup resource not found"), std::string::npos);
}

// On a display the boxes of a start-up that ends early belong to the preparing window, which stays on the screen
// behind them; closing the box ends the run with the start-up's code.
TEST_F(Qelstub, StartUpErrorBoxesBelongToThePreparingWindow) {
  platform::ui::testing::PrivateDisplay display;
  if (!display.ready()) GTEST_SKIP() << "Xvfb could not be started";
  struct Case {
    const char* what;
    int code;
  } cases[] = {{"no script", 13}, {"no resource archive", 14}, {"a damaged resource archive", 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(setup_dir_ / "setup.res");
    BuildSetup(c.code == 13 ? "" : kScript);
    if (c.code == 15) {
      BuildResources({{"readme.txt", std::string(4096, 'r')}});
      fs::resize_file(setup_dir_ / "setup.res", fs::file_size(setup_dir_ / "setup.res") / 2);
    }
    pm::LaunchOptions options;
    options.addEnvironment = {"QT_QPA_PLATFORM=xcb"};
    auto setup = pm::Process::start(kProgram, {}, options);
    ASSERT_TRUE(setup);
    // The program's two windows: the preparing window, which it made first (X gives a program's windows rising
    // numbers), and the box.
    // A window is listed as soon as it exists, before Qt has set its owner: wait for both owners too.
    std::vector<platform::ui::TopWindow> shown;
    auto complete = [&shown] {
      return shown.size() == 2 && shown[0].owner != 0 && shown[1].owner != 0;
    };
    for (int i = 0; i < 1500 && !complete(); ++i) {
      shown.clear();
      for (const auto& w : platform::ui::ListTopWindows())
        if (w.className == "qelstub") shown.push_back(w);
      if (!complete()) ::usleep(20000);
    }
    if (shown.size() != 2) setup->terminate(1);
    ASSERT_EQ(shown.size(), 2u) << "no box over the preparing window";
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    const platform::ui::TopWindow& preparing = shown[0];
    const platform::ui::TopWindow& box = shown[1];
    EXPECT_EQ(preparing.title, "Quillon Wizard");
    EXPECT_EQ(box.owner, preparing.id);
    EXPECT_TRUE(platform::ui::CloseTopWindow(box.id));
    ASSERT_EQ(setup->wait(25000), pm::kWaitObject0);
    EXPECT_EQ(static_cast<int>(setup->exitCode()), c.code);
  }
}

TEST_F(Qelstub, CorruptResourceArchiveEndsWith15) {
  BuildSetup(kScript);
  BuildResources({{"readme.txt", std::string(4096, 'r')}});
  const fs::path archive = setup_dir_ / "setup.res";
  fs::resize_file(archive, fs::file_size(archive) / 2);
  RunResult result = Run({});
  EXPECT_EQ(result.exit_code, 15);
  EXPECT_NE(result.stderr_text.find("Setup resource decompression failure"), std::string::npos);
  result = Run({"/s", "/l=C:\\Setup\\setup.log"});
  EXPECT_EQ(result.exit_code, 15);
  EXPECT_EQ(result.stderr_text, "qelstub: Setup resource decompression failure\n");
  EXPECT_EQ(ReadLog("C:\\Setup\\setup.log").back(), "Setup resource decompression failure");
}

TEST_F(Qelstub, ADamagedScriptEndsWith11AndRemovesTheSupportFolder) {
  BuildSetupWithRawPayload("not a compiled script\r\n");
  BuildResources({{"readme.txt", "hello"}});
  RunResult result = Run({});
  EXPECT_EQ(result.exit_code, 11);
  EXPECT_NE(result.stderr_text.find("Runtime error in install: "), std::string::npos);
  EXPECT_TRUE(SupportFolders().empty());
  result = Run({"/s", "/l=C:\\Setup\\setup.log"});
  EXPECT_EQ(result.exit_code, 11);
  EXPECT_EQ(result.stderr_text.rfind("qelstub: Runtime error in install: ", 0), 0u) << result.stderr_text;
  const auto log = ReadLog("C:\\Setup\\setup.log");
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("Runtime error in install: ", 0) == 0;
  }));
}

TEST_F(Qelstub, ThePresetSteersTheScriptAndAFailingStatementEndsWith11) {
  BuildSetup(kScript);
  BuildResources({{"readme.txt", "hello"}});
  EXPECT_EQ(Run({"/s", "mode=ok"}).exit_code, 0);
  const RunResult failed = Run({"mode=fail"});
  EXPECT_EQ(failed.exit_code, 11);
  EXPECT_NE(failed.stderr_text.find("'nowhere' is not a valid integer value"), std::string::npos);
  EXPECT_NE(failed.stderr_text.find("Source File: setup"), std::string::npos);
  EXPECT_NE(failed.stderr_text.find("Line Number: 8"), std::string::npos);
  EXPECT_TRUE(SupportFolders().empty());
}

// CMDLINE is the command line after the program as it was written: started with one raw line (as cmd.exe, a
// shortcut or "Run Program" start it), its quotes and runs of blanks stay.
TEST_F(Qelstub, TheCommandLineTailIsTheRawText) {
  BuildSetup("[setup]\ntitle = Line\n[script]\nSet Variable(LINE$VOSK$VOSK$TRUE, \"$CMDLINE$\")\n"
             "Save Feature Selections(\"C:\\Setup\\line.dat\")\n");
  BuildResources({{"readme.txt", "hello"}});
  pm::LaunchOptions options;
  options.stderrFile = stderr_file_;
  auto process = pm::Process::startCommandLine(std::string("\"") + kProgram + "\" /s  NOTE=\"a  b\"", options);
  ASSERT_TRUE(process);
  process->wait(pm::kInfinite);
  EXPECT_EQ(process->exitCode(), 0u);
  EXPECT_EQ(StateVariable(Host("C:\\Setup\\line.dat"), "LINE"), "/s  NOTE=\"a  b\"");
}

TEST_F(Qelstub, TheLogHoldsTheTagsInOrder) {
  BuildSetup(kScript);
  BuildResources({{"readme.txt", "hello"}});
  // A preset that holds a log switch stays a preset.
  const RunResult result = Run({"/s", "/l=C:\\Setup\\Setup.LOG", "NOTE=/l=C:\\evil.log"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(fs::exists(Host("C:\\evil.log")));
  EXPECT_EQ(ReadLog("C:\\Setup\\setup.log"),
            (std::vector<std::string>{
                "<Quillon>", "    <SupportDir>", "    </SupportDir>", "  <SetupSplash>", "    <StubSize>",
                "    </StubSize>", "    <StubData>", "    </StubData>", "    <GlobalLists>", "    </GlobalLists>",
                "    <ExtractArchive>", "    </ExtractArchive>", "    <ResourcePath>", "    </ResourcePath>",
                "    <Dialogs>", "    </Dialogs>", "  </SetupSplash>", "  <RunScript>", "    <Variables>",
                "    </Variables>", "    <CompileScript>", "    </CompileScript>", "    <BootStrap>",
                "    </BootStrap>", "    <vosk>", "    </vosk>", "    <ExitScript>", "    </ExitScript>",
                "  </RunScript>", "  <Free>", "  </Free>", "  <CachedSupportDir>", "  </CachedSupportDir>",
                "</Quillon>"}));
  EXPECT_TRUE(SupportFolders().empty());
}

TEST_F(Qelstub, AFailedStructureCheckEndsWith314BeforeTheRun) {
  BuildSetup("[setup]\ntitle = Broken\n[script]\nComment(x)\nEnd\n");
  BuildResources({{"readme.txt", "hello"}});
  const RunResult result = Run({"/l=C:\\Setup\\setup.log"});
  EXPECT_EQ(result.exit_code, 314);  // the full code: Run starts the program through Process
  EXPECT_EQ(result.stderr_text, "");  // no box from the interpreter
  const auto log = ReadLog("C:\\Setup\\setup.log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "    <CompileScript>");
}

// "Convert Path" takes a bare variable name: given a reference, the engine refuses the script before it runs
// instead of writing a variable literally named "$X$".
TEST_F(Qelstub, AReferenceWhereABareNameBelongsEndsWith314) {
  BuildSetup("[setup]\ntitle = Paths\n[script]\nSet Variable(X, \"C:\\Setup\")\nConvert Path($X$, TRUE)\n"
             "Set Variable(SEEN$VOSK$VOSK$TRUE, ran)\nSave Feature Selections(\"$EXEDIR$seen.dat\")\n");
  BuildResources({{"readme.txt", "hello"}});
  EXPECT_EQ(Run({"/s"}).exit_code, 314);
  EXPECT_FALSE(fs::exists(setup_dir_ / "seen.dat"));
}

// "Register Library" on a COM server library of the application: the library's self-registration writes its
// classes into the machine's registry; a library that is not there answers FALSE.
TEST_F(Qelstub, RegisterLibraryRegistersTessalyDO) {
  fs::copy_file(std::string(QEL_BIN_DIR) + "/Tessaly_DO.so", setup_dir_ / "Tessaly_DO.so");
  BuildSetup(R"([setup]
title = Registration
[script]
Register Library("$EXEDIR$Tessaly_DO.so", TRUE, R)
Register Library("$EXEDIR$Missing.so", TRUE, M)
Set Variable(SEEN$VOSK$VOSK$TRUE, "$R$ $M$")
Save Feature Selections("$EXEDIR$seen.dat")
)");
  BuildResources({{"readme.txt", "hello"}});
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(StateVariable(setup_dir_ / "seen.dat", "SEEN"), "TRUE FALSE");
  const auto clsid = pm::readRegistryText(pm::HKEY_CLASSES_ROOT, "Tessaly_DO.TessalyDO\\CLSID", "");
  ASSERT_TRUE(clsid);
  EXPECT_EQ(clsid->front(), '{');
}

// The control flow of a compiled script, run by the real program: the trace is a persisted variable that
// "Save Feature Selections" writes out.
TEST_F(Qelstub, TraceScriptRunsItsControlFlow) {
  BuildSetup(R"([setup]
title = Trace
[script]
Set Variable(TRACE$VOSK$VOSK$TRUE, "start")
Set Variable(A, 0)
Set Variable(B, 1)
Set Variable(I, 0)
Set Variable(R, 0)
- Set Variable(TRACE, "commented out")
If(A, 0, 1, FALSE)
  Set Variable(TRACE, "$TRACE$ A")
Else If(B, 0, 1, FALSE)
  Set Variable(TRACE, "$TRACE$ B")
Else
  Set Variable(TRACE, "$TRACE$ else")
End
While(I, 2, 0, TRUE)
  Mathematics("$I$", 1, 0, I)
  If(I, 0, 1, FALSE)
    Continue
  End
  Set Variable(TRACE, "$TRACE$ while$I$")
Wend
Repeat
  Mathematics("$R$", 1, 0, R)
  If(R, 0, 3, FALSE)
    Break
  End
  Set Variable(TRACE, "$TRACE$ repeat$R$")
Until(R, 2, 9, FALSE)
GoTo Label(Skip)
Set Variable(TRACE, "$TRACE$ skipped")
:Skip
Set Variable(TRACE, "$TRACE$ end")
Save Feature Selections("$EXEDIR$trace.dat")
)");
  BuildResources({{"readme.txt", "hello"}});
  ASSERT_EQ(Run({"/s"}).exit_code, 0);
  EXPECT_EQ(StateVariable(setup_dir_ / "trace.dat", "TRACE"), "start B while2 repeat1 repeat2 end");
}

TEST_F(Qelstub, NoSupportFolderEndsWith11AndSaysWhy) {
  BuildSetup(kScript);
  fs::remove_all(temp_dir_);
  std::ofstream(temp_dir_) << "a file where the temporary folder belongs";
  const RunResult result = Run({"/s"});
  EXPECT_EQ(result.exit_code, 11);
  EXPECT_NE(result.stderr_text.find("The support folder cannot be created"), std::string::npos);
}

// On a nearly full disk the start-up says that the disk is full, with the exit codes of the failing step: a
// resource archive whose files the drive cannot hold is refused before anything is extracted (15), and a support
// folder that cannot be made ends the run (11).
TEST_F(Qelstub, AFullDiskIsNamedInTheErrors) {
  BuildSetup(kScript);
  const fs::path staging = setup_dir_ / "staging";
  fs::create_directories(staging);
  std::ofstream(staging / "zeros.bin").close();
  fs::resize_file(staging / "zeros.bin", 64 << 20);  // sparse: 64 MB of zeros, a few KB packed
  ASSERT_EQ(platform::archive::testing::Run7zz({"a", "-bd", "-mx1", (setup_dir_ / "setup.res").string(), "zeros.bin"},
                                               staging), 0);
  fs::remove_all(staging);
  // The disk holds the machine root (setup.exe is the engine, tens of MB) with room to spare before the filler.
  pm::SmallDisk disk(machine_.root(), fs::file_size(setup_dir_ / "setup.exe") + (24 << 20));
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  stderr_file_ = pm::testTempFolder() / "full-disk-stderr.txt";
  disk.fill(4 << 20);
  RunResult result = Run({});
  EXPECT_EQ(result.exit_code, 15);
  EXPECT_NE(result.stderr_text.find("Setup resource decompression failure: There is not enough space on the disk."),
            std::string::npos) << result.stderr_text;
  EXPECT_GT(disk.freeBytes(), 3u << 20);  // nothing was unpacked
  disk.fill(0);
  result = Run({"/s"});
  EXPECT_EQ(result.exit_code, 11);
  EXPECT_NE(result.stderr_text.find("There is not enough space on the disk."), std::string::npos)
      << result.stderr_text;
}

// A setup where users keep it, outside every drive of the machine root: refused with the command that maps its
// folder; once the folder is mapped as a CD-ROM drive the setup runs from that drive.
TEST_F(Qelstub, ASetupInAMappedHostFolderRunsFromItsDrive) {
  const fs::path cd = pm::testTempFolder() / ("cd-" + machine_.root().filename().string());
  fs::remove_all(cd);
  fs::create_directories(cd);
  struct Cleanup {
    fs::path folder;
    ~Cleanup() { fs::remove_all(folder); }
  } cleanup{cd};
  BuildSetup(R"([setup]
title = Disc
[script]
Set Variable(SEEN$VOSK$VOSK$TRUE, "$EXEDIR$")
Save Feature Selections("C:\Setup\seen.dat")
)");
  BuildResources({{"readme.txt", "hello"}});
  fs::copy_file(setup_dir_ / "setup.exe", cd / "setup.exe");
  fs::copy_file(setup_dir_ / "setup.res", cd / "setup.res");
  fs::permissions(cd / "setup.exe", fs::perms::owner_all);
  const std::string folder = fs::weakly_canonical(cd).string();

  auto spawn = [](const std::string& program, std::vector<std::string> args, const fs::path& err) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WEXITSTATUS(status);
  };
  auto text = [](const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const fs::path err = setup_dir_ / "err.txt";
  EXPECT_EQ(spawn((cd / "setup.exe").string(), {"/s"}, err), 2);
  EXPECT_EQ(text(err), "qelstub: " + folder + "/setup.exe is not on a drive of the machine root; map its folder " +
                           "with \"machine drive add E " + folder + "\"\n");

  ASSERT_EQ(spawn(std::string(QEL_BIN_DIR) + "/machine", {"drive", "add", "E", cd.string(), "cdrom"}, err), 0)
      << text(err);
  EXPECT_EQ(spawn((cd / "setup.exe").string(), {"/s"}, err), 0) << text(err);
  EXPECT_EQ(StateVariable(setup_dir_ / "seen.dat", "SEEN"), "E:\\");
  const pm::DriveTable drives = pm::DriveTable::load(machine_.root());
  const pm::Drive* e = drives.find('E');
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, pm::DriveType::CdRom);
}

}  // namespace
}  // namespace scenarios
