#include "actions/native/native_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "actions/native/native_paths.h"
#include "actions/native/native_test_fixture.h"
#include "actions/native/native_test_host.h"
#include "actions/native/registry_view.h"
#include "actions/native/undo_log.h"
#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/link_properties.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/shell_link.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/comma_text.h"

namespace actions {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;
namespace fs = std::filesystem;

// UNPIN takes off what the previous installation pinned and leaves this run's requests alone; PIN pins this
// run's requests (entries without letters stay unpinned); both set the identities and the not-new marks.
TEST_F(NativeEngineTest, PinPassesPinTheRequestsAndUnpinTheRecordedPins) {
  const std::string taskbar = "C:\\Users\\Administrator\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\"
                              "User Pinned\\TaskBar\\";
  const std::string startMenu = taskbar + "..\\StartMenu\\";
  auto exists = [](const std::string& path) { return pm::GetFileAttributes(path) != pm::kInvalidFileAttributes; };
  put("C:\\Demo\\demo.exe", "program");
  pm::ShellLink link;
  link.target = "C:\\Demo\\demo.exe";
  for (const char* name : {"Old", "Demo", "Plain"}) ASSERT_TRUE(pm::saveShellLink(std::string("C:\\Demo\\") + name + ".lnk", link));
  PinShortcut("C:\\Demo\\Old.lnk", "", true, true, false, true);
  ASSERT_TRUE(exists(taskbar + "Old.lnk"));

  host.pins.recorded = {"C:\\Demo\\Old.lnk|7X|"};
  host.pins.requested = {"C:\\Demo\\Demo.lnk|7X|", "C:\\Demo\\Plain.lnk||"};
  host.pins.appIds = {{"C:\\Demo\\Demo.lnk", "Rostvale.Demo"}};
  host.pins.notNew = {"C:\\Demo\\Plain.lnk"};

  EXPECT_TRUE(NativeSpooler("UNPIN", 0, false));
  EXPECT_FALSE(exists(taskbar + "Old.lnk"));
  EXPECT_FALSE(exists(startMenu + "Old.lnk"));
  EXPECT_FALSE(exists(taskbar + "Demo.lnk"));
  EXPECT_EQ(pm::linkTextProperty(*pm::loadShellLink("C:\\Demo\\Demo.lnk"), pm::kAppUserModelFormat, 5), "Rostvale.Demo");
  EXPECT_EQ(pm::linkBoolProperty(*pm::loadShellLink("C:\\Demo\\Plain.lnk"), pm::kAppUserModelFormat, 8), true);

  EXPECT_TRUE(NativeSpooler("PIN", 0, false));
  EXPECT_TRUE(exists(taskbar + "Demo.lnk"));
  EXPECT_TRUE(exists(startMenu + "Demo.lnk"));
  EXPECT_FALSE(exists(taskbar + "Plain.lnk"));
  EXPECT_FALSE(exists(taskbar + "Old.lnk"));  // the recorded pins are not put back by PIN
  EXPECT_EQ(host.progressText, "Pin to Tas&kbar");
  EXPECT_TRUE(host.Log().empty());  // a pin pass starts no engine thread
}

TEST_F(NativeEngineTest, WriteRegistryKindsWriteWhatTheyName) {
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "List", "a", "APPEND"}), 1);
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "List", "b", "APPEND"}), 1);
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "List", "c", "APPEND"}), 1);
  EXPECT_EQ(multiString("SOFTWARE\\T", "List"), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "Pre", "a", "APPEND"}), 1);
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "Pre", "b", "APPEND"}), 1);
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "Pre", "c", "PREPEND"}), 1);
  EXPECT_EQ(multiString("SOFTWARE\\T", "Pre"), (std::vector<std::string>{"c", "a", "b"}));

  ASSERT_EQ(run("Write Registry", {"TRUE", "2", "SOFTWARE\\T", "Bin", "0AFF", "BINARY"}), 1);
  long error = 0;
  uint32_t size = 0;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(RegReadValue(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "Bin", error, size, bytes, pm::RegType(3)));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0A, 0xFF}));

  ASSERT_EQ(run("Write Registry", {"FALSE", "1", "Software\\T", "Count", "-12", "INTEGER"}), 1);
  uint32_t value = 0;
  ASSERT_TRUE(RegReadDWord(pm::HKEY_CURRENT_USER, "Software\\T", "Count", error, value));
  EXPECT_EQ(static_cast<int32_t>(value), -12);

  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "Path", "%windir%\\x", "EXPANDSTRING"}), 1);
  pm::RegType type;
  ASSERT_TRUE(RegGetValueType(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "Path", type));
  EXPECT_EQ(type, pm::RegType(2));

  // A kind outside the six writes nothing, logs no undo entry and asks nothing.
  host.log.clear();
  const size_t pending = PendingNativeUndoCount();
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "Odd", "x", "QWORD"}), 1);
  EXPECT_FALSE(RegValueExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "Odd"));
  EXPECT_EQ(PendingNativeUndoCount(), pending);
  EXPECT_EQ(actionLines(), (std::vector<std::string>{"        <Write Registry>", "        </Write Registry>"}));
}

TEST_F(NativeEngineTest, WriteRegistryLogsItsLineAndTheUndoEntryOfTheKeysItMakes) {
  host.platform = "x64";
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\A\\B", "Name", "Data", "STRING"}), 1);
  EXPECT_EQ(host.Log(), (std::vector<std::string>{"      <NATIVE INSTALL>", "        <Write Registry>",
                                                   "        < HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B\\Name = Data >",
                                                   "        </Write Registry>", "      </NATIVE INSTALL>"}));
  auto pending = PendingNativeUndo();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].action, "Delete Registry");
  EXPECT_EQ(pending[0].weight, 1536);
  EXPECT_EQ(pt::FromCommaText(pending[0].data),
            (std::vector<std::string>{"-2147483646", "SOFTWARE\\A\\B", "Name", "SOFTWARE\\A\\B", "SOFTWARE\\A"}));
  // The 64-bit view of the x64 mode: the value is not in Wow6432Node.
  setRegistryViewFlag(kRegistryView64);
  EXPECT_TRUE(RegValueExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B", "Name"));

  // Replacing a value keeps the old one for a rollback, logged before the deletion entry.
  ResetNativeUndoForTesting();
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\A\\B", "Name", "New", "STRING"}), 1);
  EXPECT_EQ(undoNames(), (std::vector<std::string>{"Restore Registry", "Delete Registry"}));
  // Secrets are masked in the log and kept out of the undo data.
  ResetNativeUndoForTesting();
  host.log.clear();
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\A\\B", "DbPassword", "s3cret", "STRING"}), 1);
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\A\\B", "DbPassword", "other", "STRING"}), 1);
  for (const auto& line : host.Log()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  EXPECT_EQ(host.Log()[2], "        < HKEY_LOCAL_MACHINE\\SOFTWARE\\A\\B\\DbPassword = ******** >");
  EXPECT_EQ(undoNames(), (std::vector<std::string>{"Delete Registry", "Delete Registry"}));
}

TEST_F(NativeEngineTest, ANonNumberForIntegerIsError1700AndItsUndoEntryIsDropped) {
  host.WriteVariable("NATIVE_ERROR", "IGNORE");
  ASSERT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "N", "12x", "INTEGER"}), 1);
  EXPECT_EQ(actionLines(),
            (std::vector<std::string>{"        <Write Registry>", "        <NATIVE ERROR>",
                                      "          < The string binding is invalid.\r\n\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\T\\N\\12x >",
                                      "        </NATIVE ERROR>", "        </Write Registry>"}));
  EXPECT_EQ(PendingNativeUndoCount(), 0u);
  EXPECT_FALSE(RegValueExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "N"));

  // ABORT: the action and the pass fail, the run is marked cancelled.
  host.WriteVariable("NATIVE_ERROR", "ABORT");
  EXPECT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "N", "12x", "INTEGER"}), 0);
  EXPECT_EQ(host.GetVariable("VOSK_IsCancelled"), "TRUE");
  // A root that is not a number ends the pass as an exception.
  EXPECT_EQ(run("Write Registry", {"FALSE", "x", "SOFTWARE\\T", "N", "1", "STRING"}), -1);
  EXPECT_EQ(nativeRunState().errorText, "General setup failure");
}

TEST_F(NativeEngineTest, TheErrorPromptAnswersSetTheRuleForLaterFailures) {
  host.silent = false;
  struct Case {
    PromptAnswer answer;
    int result;
    const char* rule;  // NATIVE_ERROR afterwards
  } cases[] = {
      {PromptAnswer::No, 1, "PROMPT"},
      {PromptAnswer::NoToAll, 1, "IGNORE"},
      {PromptAnswer::Cancel, 0, "PROMPT"},
  };
  for (const auto& c : cases) {
    host.WriteVariable("NATIVE_ERROR", "PROMPT");
    host.WriteVariable("VOSK_IsCancelled", "FALSE");
    host.answers = {c.answer};
    EXPECT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "N", "12x", "INTEGER"}), c.result);
    EXPECT_EQ(host.GetVariable("NATIVE_ERROR"), c.rule);
  }
  ASSERT_FALSE(host.prompts.empty());
  EXPECT_EQ(host.prompts[0],
            "Error: The string binding is invalid.\r\n\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\T\\N\\12x\r\n\r\n"
            "Would you like to try again?");
  // Yes to All: every later failure retries, and a failure that never ends is given up after the bound.
  host.WriteVariable("NATIVE_ERROR", "PROMPT");
  host.WriteVariable("VOSK_IsCancelled", "FALSE");
  host.answers = {PromptAnswer::YesToAll};
  EXPECT_EQ(run("Write Registry", {"FALSE", "2", "SOFTWARE\\T", "N", "12x", "INTEGER"}), 0);
  EXPECT_EQ(host.GetVariable("NATIVE_ERROR"), "RETRY");
  EXPECT_EQ(host.GetVariable("VOSK_IsCancelled"), "TRUE");
}

class InstallFilesTest : public NativeEngineTest {
 protected:
  void SetUp() override {
    NativeEngineTest::SetUp();
    put("C:\\Source\\app.exe", "program");
    put("C:\\Source\\lib\\shared.dll", "shared");
    put("C:\\Source\\lib\\other.dll", "other");
    host.fileTable = {"0000000A", "NEWHEADER", "app.exe", "",          "0000000B", "NEWHEADER",
                      "lib\\shared.dll", "bin\\", "lib\\other.dll", "bin\\", "0000000C", "NEWHEADER"};
  }
  // Record items: header, target folder, read-only, hidden, system, vital, self-register, shared, permanent,
  // only when absent.
  std::vector<std::string> record(const std::string& header, std::vector<std::string> flags) {
    std::vector<std::string> items = {header, "C:\\Program Files\\Tessaly"};
    items.insert(items.end(), flags.begin(), flags.end());
    return items;
  }
};

TEST_F(InstallFilesTest, CopiesTheBlockWithItsAttributesAndTheNestedFolderInsideItsBlock) {
  ASSERT_EQ(run("Install Files", record("0000000A", {"TRUE", "TRUE", "FALSE", "TRUE", "FALSE", "FALSE", "FALSE", "FALSE"})), 1);
  EXPECT_EQ(read("C:\\Program Files\\Tessaly\\app.exe"), "program");
  EXPECT_EQ(pm::GetFileAttributes("C:\\Program Files\\Tessaly\\app.exe") & 0x7u, 0x3u);
  EXPECT_EQ(actionLines(), (std::vector<std::string>{
                               "        <Install Files>",
                               "        <Create Folder>",
                               "        < C:\\Program Files\\Tessaly\\ >",
                               "        </Create Folder>",
                               "          < attributes C:\\Program Files\\Tessaly\\app.exe >",
                               "        < C:\\Program Files\\Tessaly\\app.exe >",
                               "        </Install Files>",
                           }));
  EXPECT_EQ(undoNames(), (std::vector<std::string>{"Delete Folder", "Delete File"}));
  // The nested folder adds no progress: only the file's bytes count.
  EXPECT_EQ(host.GetVariable("NATIVE_PROGRESS"), "7");
}

TEST_F(InstallFilesTest, OnlyWhenAbsentLeavesAFileAloneWithoutALine) {
  put("C:\\Program Files\\Tessaly\\app.exe", "installed before");
  ASSERT_EQ(run("Install Files", record("0000000A", {"FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "TRUE"})), 1);
  EXPECT_EQ(read("C:\\Program Files\\Tessaly\\app.exe"), "installed before");
  EXPECT_EQ(actionLines(), (std::vector<std::string>{"        <Install Files>", "        </Install Files>"}));
  EXPECT_EQ(PendingNativeUndoCount(), 0u);
}

TEST_F(InstallFilesTest, SharedCountsStartAtTwoForAFileThatExistedBefore) {
  put("C:\\Program Files\\Tessaly\\bin\\shared.dll", "installed before");
  host.WriteVariable("NATIVE_OVERWRITE", "ALWAYS");
  host.WriteVariable("NATIVE_OVERWRITE_OLDER", "TRUE");
  ASSERT_EQ(run("Install Files", record("0000000B", {"FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "TRUE", "FALSE", "FALSE"})), 1);
  long error = 0;
  uint32_t count = 0;
  const char* key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
  ASSERT_TRUE(RegReadDWord(pm::HKEY_LOCAL_MACHINE, key, "C:\\Program Files\\Tessaly\\bin\\shared.dll", error, count));
  EXPECT_EQ(count, 2u);
  ASSERT_TRUE(RegReadDWord(pm::HKEY_LOCAL_MACHINE, key, "C:\\Program Files\\Tessaly\\bin\\other.dll", error, count));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(read("C:\\Program Files\\Tessaly\\bin\\shared.dll"), "shared");
  // The replaced file is kept for a rollback; shared files get no deletion entry, only their count.
  EXPECT_EQ(undoNames(), (std::vector<std::string>{"Restore File", "Unshare File", "Unshare File"}));
  EXPECT_EQ(actionLines()[1], "          < share C:\\Program Files\\Tessaly\\bin\\shared.dll >");
  // A second installation raises both counts by one.
  ASSERT_EQ(run("Install Files", record("0000000B", {"FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "TRUE", "FALSE", "FALSE"})), 1);
  ASSERT_TRUE(RegReadDWord(pm::HKEY_LOCAL_MACHINE, key, "C:\\Program Files\\Tessaly\\bin\\other.dll", error, count));
  EXPECT_EQ(count, 2u);
}

TEST_F(InstallFilesTest, InAFolderItMadeAnotherSpellingOfAnEntryIsThatEntry) {
  // The block makes New\ and New\sub\ itself; later items name what it put there in other spellings.
  put("C:\\Source\\case\\SHARED.DLL", "second");
  put("C:\\Source\\case\\SUB", "a file named like the folder");
  host.fileTable = {"0000000E", "NEWHEADER", "lib\\shared.dll", "new\\", "lib\\other.dll", "new\\sub\\",
                    "case\\SHARED.DLL", "NEW\\", "case\\SUB", "New\\"};
  host.WriteVariable("NATIVE_OVERWRITE", "ALWAYS");
  host.WriteVariable("NATIVE_OVERWRITE_OLDER", "TRUE");
  host.WriteVariable("NATIVE_ERROR", "IGNORE");
  ASSERT_EQ(run("Install Files", record("0000000E", {"FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE"})), 1);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(*pm::resolveWindowsPath("C:\\Program Files\\Tessaly\\new")))
    names.push_back(e.path().filename().string() + (e.is_directory() ? "\\" : ""));
  std::sort(names.begin(), names.end());
  // One file, replaced (so it takes the spelling of its new copy), and no file beside the folder of that name.
  EXPECT_EQ(names, (std::vector<std::string>{"SHARED.DLL", "sub\\"}));
  EXPECT_EQ(read("C:\\Program Files\\Tessaly\\new\\shared.dll"), "second");
  EXPECT_EQ(read("C:\\Program Files\\Tessaly\\new\\sub\\other.dll"), "other");
}

TEST_F(InstallFilesTest, ALockedTargetIsReplacedAtTheRestartAndAnImageIsMovedAside) {
  put("C:\\Program Files\\Tessaly\\app.exe", "old program");
  host.WriteVariable("NATIVE_OVERWRITE", "ALWAYS");
  host.WriteVariable("NATIVE_OVERWRITE_OLDER", "TRUE");
  auto holder = std::make_unique<pm::FileHolderProcess>("C:\\Program Files\\Tessaly\\app.exe",
                                                         pm::kGenericRead | pm::kGenericWrite, 0);
  ASSERT_TRUE(holder->held());
  ASSERT_EQ(run("Install Files", record("0000000A", {"FALSE", "FALSE", "FALSE", "TRUE", "FALSE", "FALSE", "FALSE", "FALSE"})), 1);
  holder.reset();
  EXPECT_TRUE(nativeRunState().rebootNeeded);
  EXPECT_EQ(read("C:\\Program Files\\Tessaly\\app.exe"), "old program");
  EXPECT_EQ(read("C:\\ProgramData\\Cache\\{REV}\\move.0"), "program");
  auto renames = pm::pendingFileRenames();
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].source, "C:\\ProgramData\\Cache\\{REV}\\move.0");
  EXPECT_EQ(renames[0].target, "C:\\Program Files\\Tessaly\\app.exe");
  EXPECT_EQ(pm::applyPendingFileRenames(), 1);
  EXPECT_EQ(read("C:\\Program Files\\Tessaly\\app.exe"), "program");

  // A running image: renamed to F.0 (deleted at the restart), the new file takes its place at once.
  pm::FileHandle image = pm::HoldImage("C:\\Program Files\\Tessaly\\app.exe");
  ASSERT_NE(image, pm::kInvalidFileHandle);
  put("C:\\Source\\app.exe", "program v2");
  ASSERT_EQ(run("Install Files", record("0000000A", {"FALSE", "FALSE", "FALSE", "TRUE", "FALSE", "FALSE", "FALSE", "FALSE"})), 1);
  pm::CloseHandle(image);
  EXPECT_EQ(read("C:\\Program Files\\Tessaly\\app.exe"), "program v2");
  EXPECT_EQ(read("C:\\Program Files\\Tessaly\\app.exe.0"), "program");
  renames = pm::pendingFileRenames();
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].source, "C:\\Program Files\\Tessaly\\app.exe.0");
  EXPECT_EQ(renames[0].target, "");
}

TEST_F(NativeEngineTest, TheOverwriteRuleTable) {
  put("C:\\Src\\f.txt", "new");
  put("C:\\Dst\\f.txt", "old");
  auto setAge = [&](const std::string& path, int secondsAgo) {
    auto host = *pm::resolveWindowsPath(path);
    fs::last_write_time(host, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
  };
  struct Case {
    const char* rule;
    const char* older;
    bool sourceNewer;
    const char* expect;  // "replace", "keep", "ask"
  } cases[] = {
      {"NEVER", "TRUE", true, "keep"},     {"NEVER", "FALSE", true, "keep"},   {"ALWAYS", "TRUE", true, "replace"},
      {"ALWAYS", "TRUE", false, "replace"}, {"ALWAYS", "FALSE", true, "replace"}, {"ALWAYS", "FALSE", false, "keep"},
      {"PROMPT", "TRUE", true, "ask"},     {"PROMPT", "TRUE", false, "ask"},   {"PROMPT", "FALSE", true, "ask"},
      {"PROMPT", "FALSE", false, "keep"},
  };
  host.silent = false;
  for (const auto& c : cases) {
    host.WriteVariable("NATIVE_OVERWRITE", c.rule);
    host.WriteVariable("NATIVE_OVERWRITE_OLDER", c.older);
    setAge("C:\\Src\\f.txt", c.sourceNewer ? 10 : 1000);
    setAge("C:\\Dst\\f.txt", 500);
    host.prompts.clear();
    host.answers = {PromptAnswer::Yes};
    TNativeThread thread("Copy/Move Local Files", "");
    bool overwrite = false;
    EXPECT_FALSE(thread.ProcessOverwrite("C:\\Src\\f.txt", "C:\\Dst\\f.txt", overwrite));
    const std::string got = !host.prompts.empty() ? "ask" : overwrite ? "replace" : "keep";
    EXPECT_EQ(got, c.expect) << c.rule << " " << c.older << " " << c.sourceNewer;
  }
  // The prompt's answers: No to All keeps every later file, Cancel cancels the run.
  host.WriteVariable("NATIVE_OVERWRITE", "PROMPT");
  host.WriteVariable("NATIVE_OVERWRITE_OLDER", "TRUE");
  host.answers = {PromptAnswer::NoToAll};
  TNativeThread thread("Copy/Move Local Files", "");
  bool overwrite = true;
  EXPECT_FALSE(thread.ProcessOverwrite("C:\\Src\\f.txt", "C:\\Dst\\f.txt", overwrite));
  EXPECT_FALSE(overwrite);
  EXPECT_EQ(host.GetVariable("NATIVE_OVERWRITE"), "NEVER");
  host.WriteVariable("NATIVE_OVERWRITE", "PROMPT");
  host.answers = {PromptAnswer::Cancel};
  EXPECT_TRUE(thread.ProcessOverwrite("C:\\Src\\f.txt", "C:\\Dst\\f.txt", overwrite));
  EXPECT_EQ(host.GetVariable("VOSK_IsCancelled"), "TRUE");
  // A target that does not exist is never asked about.
  host.prompts.clear();
  EXPECT_FALSE(thread.ProcessOverwrite("C:\\Src\\f.txt", "C:\\Dst\\none.txt", overwrite));
  EXPECT_TRUE(overwrite);
  EXPECT_TRUE(host.prompts.empty());
}

TEST_F(NativeEngineTest, CopyMoveKeepsTheTreeAndTheNewNameOnlyForOneFile) {
  put("C:\\In\\a.txt", "a");
  put("C:\\In\\b.txt", "b");
  put("C:\\In\\sub\\c.txt", "c");
  ASSERT_EQ(run("Copy/Move Local Files", {"C:\\In", "*.txt", "C:\\Out", "TRUE", "TRUE", "renamed.txt"}), 1);
  EXPECT_EQ(read("C:\\Out\\a.txt"), "a");
  EXPECT_EQ(read("C:\\Out\\sub\\c.txt"), "c");
  EXPECT_FALSE(FileExists("C:\\Out\\renamed.txt"));
  ASSERT_EQ(run("Copy/Move Local Files", {"C:\\In", "b.txt", "C:\\Out2", "FALSE", "FALSE", "renamed.txt"}), 1);
  EXPECT_EQ(read("C:\\Out2\\renamed.txt"), "b");
  EXPECT_FALSE(FileExists("C:\\In\\b.txt"));  // moved
  // The move is undone on a rollback by a restore entry newer than the copy's deletion.
  auto names = undoNames();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "Delete File");
  EXPECT_EQ(names.back(), "Restore File");
}

TEST_F(NativeEngineTest, DeleteFilesDeletesTheMatchesButRefusesRootsAndEmptyFolders) {
  put("C:\\Work\\a.log", "a");
  put("C:\\Work\\b.log", "b");
  put("C:\\Work\\keep.txt", "k");
  pm::SetFileAttributes("C:\\Work\\b.log", pm::kFileAttributeReadOnly);
  ASSERT_EQ(run("Delete Files", {"C:\\Work", "*.log"}), 1);
  EXPECT_FALSE(FileExists("C:\\Work\\a.log"));
  EXPECT_FALSE(FileExists("C:\\Work\\b.log"));
  EXPECT_TRUE(FileExists("C:\\Work\\keep.txt"));
  EXPECT_EQ(PendingNativeUndoCount(), 0u);
  for (const char* folder : {"", "C:\\", "C:"}) {
    host.log.clear();
    ASSERT_EQ(run("Delete Files", {folder, "*.*"}), 1);
    EXPECT_TRUE(FileExists("C:\\Work\\keep.txt"));
    EXPECT_EQ(actionLines()[1], "        <NATIVE ERROR>") << folder;
  }
}

TEST_F(NativeEngineTest, CreateFolderOfAnEmptyPathEndsThePassAsAnException) {
  EXPECT_EQ(run("Create Folder", {""}), -1);
  ASSERT_EQ(run("Create Folder", {"C:\\New\\Deep"}), 1);
  EXPECT_TRUE(DirectoryExists("C:\\New\\Deep"));
  EXPECT_EQ(undoNames(), (std::vector<std::string>{"Delete Folder"}));
}

TEST_F(NativeEngineTest, SpoolingWaitsForTheDelayedPassWhichRunsEachEntryOnce) {
  host.record = pt::ToCommaText({"FALSE", "2", "SOFTWARE\\S", "L", "x", "APPEND"});
  ASSERT_TRUE(NativeSpooler("Write Registry", 3, true));
  host.record = pt::ToCommaText({"C:\\Spooled"});
  ASSERT_TRUE(NativeSpooler("Create Folder", 4, true));
  EXPECT_EQ(nativeRunState().spool.size(), 8u);
  EXPECT_EQ(nativeRunState().spool[1], "3");
  EXPECT_EQ(nativeRunState().estimatedCost, 512 + 1024);
  EXPECT_FALSE(DirectoryExists("C:\\Spooled"));  // nothing ran
  EXPECT_FALSE(RegKeyExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\S"));

  host.passTotal = 777;
  ASSERT_TRUE(NativeSpooler("DELAYEDINSTALL", 0, false));
  EXPECT_EQ(nativeRunState().result, 1);
  EXPECT_TRUE(DirectoryExists("C:\\Spooled"));
  EXPECT_EQ(multiString("SOFTWARE\\S", "L"), (std::vector<std::string>{"x"}));
  EXPECT_EQ(host.passTotal, 777);  // restored
  EXPECT_EQ(host.progressMax, 512 + 1024);
  // A second pass does not append again what the first one ran.
  ASSERT_TRUE(NativeSpooler("DELAYEDINSTALL", 0, false));
  EXPECT_EQ(multiString("SOFTWARE\\S", "L"), (std::vector<std::string>{"x"}));
  auto log = host.Log();
  EXPECT_EQ(log.front(), "      <NATIVE DELAYEDINSTALL>");
  EXPECT_EQ(log.back(), "      </NATIVE DELAYEDINSTALL>");
}

TEST_F(InstallFilesTest, ACancelDuringACopyLeavesNoPartialTarget) {
  {
    auto source = *pm::resolveWindowsPath("C:\\Source\\big.bin");
    std::ofstream out(source, std::ios::binary);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 64; ++i) out << block;
  }
  host.fileTable = {"0000000D", "NEWHEADER", "big.bin", ""};
  host.silent = false;
  host.WriteVariable("ABORTONERROR", "FALSE");
  host.record = pt::ToCommaText(record("0000000D", {"FALSE", "FALSE", "FALSE", "TRUE", "FALSE", "FALSE", "FALSE", "FALSE"}));
  // The cancel comes once the copy has moved bytes, as the wizard's Cancel button would.
  std::thread canceller([&] {
    for (;;) {
      const std::string p = host.GetVariable("NATIVE_PROGRESS");
      if (!p.empty() && p != "0") break;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    host.WriteVariable("VOSK_IsCancelled", "TRUE");
    host.dispatcher.post([] {});
  });
  EXPECT_TRUE(NativeSpooler("Install Files", 5, false));
  canceller.join();
  EXPECT_FALSE(FileExists("C:\\Program Files\\Tessaly\\big.bin"));
  EXPECT_LT(std::stoll(host.GetVariable("NATIVE_PROGRESS")), 64LL << 20);
  EXPECT_EQ(nativeRunState().result, 0);
  EXPECT_EQ(host.messages, (std::vector<std::string>{"Tessaly Setup - Quillon Wizard: Setup cancelled"}));
  EXPECT_EQ(host.GetVariable("ABORTEDONERROR"), "TRUE");
  // The undo entries name only what happened: the folder, not the file.
  EXPECT_EQ(undoNames(), (std::vector<std::string>{"Delete Folder"}));
}

}  // namespace
}  // namespace actions
