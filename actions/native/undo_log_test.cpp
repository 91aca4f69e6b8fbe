#include "actions/native/undo_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "actions/native/native_paths.h"
#include "actions/native/native_test_host.h"
#include "actions/native/registry_view.h"
#include "platform/machine/file_system.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/text/comma_text.h"

namespace actions {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

class UndoLogTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetNativeUndoForTesting(); }
  void TearDown() override { ResetNativeUndoForTesting(); }
  std::string read(const std::string& windowsPath) {
    std::ifstream in(*pm::resolveWindowsPath(windowsPath), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Makes the journal at `base` look left by a process that has ended, with `tail` after its lines.
  void giveJournalToAProcessThatEnded(const std::string& base, const std::string& tail = "") {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    std::string text = read(base + kNativeJournalSuffix);
    text = "QEL native journal, owner " + std::to_string(child) + " 1" + text.substr(text.find("\r\n")) + tail;
    std::ofstream(*pm::resolveWindowsPath(base + kNativeJournalSuffix), std::ios::binary | std::ios::trunc) << text;
  }
  pm::TestMachine machine;
  testing::TestNativeHost host;
};

TEST_F(UndoLogTest, WriteRegistryNamesTheKeysTheWriteWillCreateDeepestFirst) {
  host.platform = "x64";
  LogNativeUndoAction("Write Registry", "-2147483646,SOFTWARE\\A\\B,Value");
  auto pending = PendingNativeUndo();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].action, "Delete Registry");
  EXPECT_EQ(pt::FromCommaText(pending[0].data),
            (std::vector<std::string>{"-2147483646", "SOFTWARE\\A\\B", "Value", "SOFTWARE\\A\\B", "SOFTWARE\\A"}));
  EXPECT_EQ(pending[0].weight, 1536);
  EXPECT_EQ(pending[0].platform, "x64");
}

TEST_F(UndoLogTest, EntriesOfTheTableAndWhatLogsNothing) {
  struct Case {
    const char* performed;
    const char* data;
    const char* undo;  // nullptr: nothing is logged
    int64_t weight;
  } cases[] = {
      {"Create File", "C:\\App\\a b.dll", "Delete File", 1024},
      {"Register File", "C:\\App\\a.dll", "Unregister File", 102400},
      {"Share File", "C:\\App\\a.dll", "Unshare File", 512},
      {"Share Self Registering File", "C:\\App\\a.dll", "Unshare Self Registering File", 102912},
      {"Set Environment", "-2147483646,Env,PATH,\"C:\\x y\",2,TRUE", "Delete Environment", 1024},
      {"Edit INI File", "C:\\a.ini,Sect,Key,", "Remove INI Entry", 10240},
      {"Create Folder", "C:\\Windows", nullptr, 0},  // exists: nothing at all
      {"Unknown Action", "x", nullptr, 0},
  };
  for (const auto& c : cases) {
    ResetNativeUndoForTesting();
    LogNativeUndoAction(c.performed, c.data);
    auto pending = PendingNativeUndo();
    if (!c.undo) {
      EXPECT_TRUE(pending.empty()) << c.performed;
      continue;
    }
    ASSERT_EQ(pending.size(), 1u) << c.performed;
    EXPECT_EQ(pending[0].action, c.undo);
    EXPECT_EQ(pending[0].weight, c.weight) << c.performed;
    // Single-item data: the action's own text, wrapped once more as a comma text.
    EXPECT_EQ(pt::FromCommaText(pending[0].data), std::vector<std::string>{c.data}) << c.performed;
  }
}

TEST_F(UndoLogTest, CreateFolderNamesEveryFolderItWillMake) {
  LogNativeUndoAction("Create Folder", "C:\\Apps\\Tessaly\\Logs\\");
  auto pending = PendingNativeUndo();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pt::FromCommaText(pending[0].data),
            (std::vector<std::string>{"C:\\Apps\\Tessaly\\Logs", "C:\\Apps\\Tessaly", "C:\\Apps"}));
  EXPECT_EQ(pending[0].weight, 3072);
}

TEST_F(UndoLogTest, LoggingOffInAnyCaseLogsNothing) {
  host.WriteVariable("NATIVE_LOGGING", "false");
  LogNativeUndoAction("Create File", "C:\\a.txt");
  EXPECT_EQ(PendingNativeUndoCount(), 0u);
}

TEST_F(UndoLogTest, AppendWritesFourParallelFilesAndReadsBackUnchanged) {
  const std::string base = "C:\\Cache\\{REV}\\{PRODUCT}";
  EXPECT_EQ(AppendNativeLogs(base), "");  // nothing pending, folder missing: nothing made
  EXPECT_FALSE(DirectoryExists("C:\\Cache"));

  LogNativeUndoAction("Create File", "C:\\App\\with, comma and space.txt");
  LogNativeUndoAction("Edit INI File", "C:\\a.ini,S,K,\"line one\r\nline two\"");
  EXPECT_EQ(AppendNativeLogs(base), "C:\\Cache\\{REV}\\");
  EXPECT_EQ(PendingNativeUndoCount(), 0u);
  EXPECT_EQ(read(base + ".native.elements.log"), "Delete File\r\nRemove INI Entry\r\n");
  EXPECT_EQ(read(base + ".native.weight.log"), "1024\r\n10240\r\n");
  EXPECT_EQ(read(base + ".native.bitness.log"), "Win32\r\nWin32\r\n");

  LogNativeUndoAction("Share File", "C:\\App\\s.dll");
  EXPECT_EQ(AppendNativeLogs(base), "");  // appends; the folder was there
  auto entries = ReadNativeLogs(base);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(pt::FromCommaText(entries[0].data)[0], "C:\\App\\with, comma and space.txt");
  EXPECT_EQ(pt::FromCommaText(entries[1].data)[0], "C:\\a.ini,S,K,\"line one\r\nline two\"");
  EXPECT_EQ(entries[2].action, "Unshare File");
}

TEST_F(UndoLogTest, ReplayRefusesLogsOfUnequalLength) {
  const std::string base = "C:\\Cache\\P";
  LogNativeUndoAction("Create File", "C:\\a.txt");
  AppendNativeLogs(base);
  std::ofstream(*pm::resolveWindowsPath(base + ".native.weight.log"), std::ios::app) << "512\r\n";
  try {
    ReadNativeLogs(base);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("1, 1, 2 and 1 entries"), std::string::npos) << e.what();
  }
  // A killed append: mended back to the entry all four hold (the weight file's extra line and a half-written
  // elements line go).
  std::ofstream(*pm::resolveWindowsPath(base + ".native.elements.log"), std::ios::app) << "Delete Fi";
  EXPECT_TRUE(MendNativeLogs(base));
  const auto entries = ReadNativeLogs(base);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "Delete File");
  EXPECT_FALSE(MendNativeLogs(base));
  ::unlink(pm::resolveWindowsPath(base + ".native.data.log")->c_str());
  EXPECT_THROW(ReadNativeLogs(base), std::runtime_error);
}

// Logs a killed append left behind, mended to what all four files hold and read back.
TEST_F(UndoLogTest, MendCountsAndCutsLinesAsTheReaderSplitsThem) {
  const std::string base = "C:\\Cache\\M";
  ASSERT_EQ(pm::SHCreateDirectoryEx("C:\\Cache"), 0u);
  struct Case {
    const char* elements;
    const char* data;
    const char* weight;
    const char* bitness;
    bool mended;
    size_t entries;
  } cases[] = {
      // A lone CR ends a line for the reader: two elements, one of everything else.
      {"Delete File\rDelete Folder\r\n", "C:\\a.txt\r\n", "1\r\n", "Win32\r\n", true, 1},
      {"Delete File\nDelete Folder\n", "C:\\a.txt\n", "1\n", "Win32\n", true, 1},
      // The last file's last line was being written: that entry goes from all four.
      {"Delete File\r\nDelete File\r\n", "a\r\nb\r\n", "1\r\n2\r\n", "Win32\r\nWi", true, 1},
      {"Delete File", "a\r\n", "1\r\n", "Win32\r\n", true, 0},
      {"Delete File\r\n", "a\r\n", "1\r\n", "Win32\r\n", false, 1},
  };
  for (const Case& c : cases) {
    const char* texts[4] = {c.elements, c.data, c.weight, c.bitness};
    for (int i = 0; i < 4; ++i)
      std::ofstream(*pm::resolveWindowsPath(base + kNativeLogSuffixes[i]), std::ios::binary | std::ios::trunc)
          << texts[i];
    EXPECT_EQ(MendNativeLogs(base), c.mended) << c.elements;
    std::vector<NativeUndoEntry> entries;
    ASSERT_NO_THROW(entries = ReadNativeLogs(base)) << c.elements;
    EXPECT_EQ(entries.size(), c.entries) << c.elements;
    EXPECT_FALSE(MendNativeLogs(base)) << c.elements;
  }
}

TEST_F(UndoLogTest, TheJournalFollowsThePendingEntries) {
  host.logBase = "C:\\Cache\\{REV}\\{PRODUCT}";
  const std::string journal = host.logBase + kNativeJournalSuffix;
  LogNativeUndoAction("Create File", "C:\\one.txt");
  LogNativeUndoAction("Create File", "C:\\two.txt");
  struct stat st;
  ASSERT_EQ(::stat(pm::resolveWindowsPath(journal)->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  NativeJournal j = ReadNativeJournal(host.logBase);
  EXPECT_EQ(j.owner, ::getpid());
  EXPECT_EQ(j.entries, PendingNativeUndo());

  DropLastNativeUndo();
  j = ReadNativeJournal(host.logBase);
  ASSERT_EQ(j.entries.size(), 1u);
  EXPECT_EQ(pt::FromCommaText(j.entries[0].data)[0], "C:\\one.txt");
  // The next entry follows the kept one directly, with nothing of the dropped one left between them.
  LogNativeUndoAction("Create File", "C:\\three.txt");
  j = ReadNativeJournal(host.logBase);
  EXPECT_EQ(j.entries, PendingNativeUndo());
  std::ifstream in(*pm::resolveWindowsPath(journal), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(text.find("two.txt"), std::string::npos);

  // The journal made the log folder: the append still reports it as its own.
  EXPECT_EQ(AppendNativeLogs(host.logBase), "C:\\Cache\\{REV}\\");
  EXPECT_FALSE(FileExists(journal));
}

TEST_F(UndoLogTest, ADeadOwnersJournalIsTakenOverIntoTheLogs) {
  host.logBase = "C:\\Cache\\P";
  LogNativeUndoAction("Create File", "C:\\killed.txt");
  ResetNativeUndoForTesting();  // the journal stays, as after a kill
  EXPECT_TRUE(RecoverNativeJournal(host.logBase).empty());  // its owner (this process) still runs

  // A line the killed run did not finish.
  giveJournalToAProcessThatEnded(host.logBase, "Delete File,\"\"\"C:\\half");

  auto taken = RecoverNativeJournal(host.logBase);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].action, "Delete File");
  EXPECT_FALSE(FileExists(host.logBase + kNativeJournalSuffix));
  auto logged = ReadNativeLogs(host.logBase);
  EXPECT_EQ(logged, taken);
}

// A run killed inside its append left a last line without its line end; the journal still holds its entry.
TEST_F(UndoLogTest, RecoveringAJournalStartsAfterATornLastLine) {
  host.logBase = "C:\\Cache\\T";
  LogNativeUndoAction("Create File", "C:\\killed.txt");
  ResetNativeUndoForTesting();  // the journal made the folder
  const char* texts[4] = {"Delete File", "\"C:\\killed.txt\"\r\n", "1024\r\n", "Win32\r\n"};
  for (int i = 0; i < 4; ++i)
    std::ofstream(*pm::resolveWindowsPath(host.logBase + kNativeLogSuffixes[i]), std::ios::binary) << texts[i];
  giveJournalToAProcessThatEnded(host.logBase);

  auto taken = RecoverNativeJournal(host.logBase);
  ASSERT_EQ(taken.size(), 1u);
  std::vector<NativeUndoEntry> logged;
  ASSERT_NO_THROW(logged = ReadNativeLogs(host.logBase));
  EXPECT_EQ(logged, taken);
}

// A process that ends normally has finished its run and takes its journal with it; a killed one leaves it, naming
// its changes and whether it would have rolled them back (its NATIVE_ROLLBACK, not the next run's).
TEST_F(UndoLogTest, OnlyAKilledRunLeavesItsJournal) {
  host.logBase = "C:\\Cache\\P";
  const std::string journal = host.logBase + kNativeJournalSuffix;
  struct Case {
    bool killed;
    const char* rollbackAtEnd;  // NATIVE_ROLLBACK when the run logs its second change
  };
  for (const Case c : {Case{false, ""}, Case{false, "FALSE"}, Case{true, ""}, Case{true, "FALSE"}, Case{true, "false"}}) {
    SCOPED_TRACE(std::string(c.killed ? "killed" : "exited") + " with NATIVE_ROLLBACK '" + c.rollbackAtEnd + "'");
    ResetNativeUndoForTesting();
    host.WriteVariable("NATIVE_ROLLBACK", "");
    pid_t child = ::fork();
    if (child == 0) {
      LogNativeUndoAction("Create File", "C:\\one.txt");
      host.WriteVariable("NATIVE_ROLLBACK", c.rollbackAtEnd);
      LogNativeUndoAction("Create File", "C:\\two.txt");
      if (c.killed) ::raise(SIGKILL);
      std::exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(FileExists(journal), c.killed);
    if (!c.killed) {
      EXPECT_FALSE(DirectoryExists("C:\\Cache"));  // the folder the journal made goes with it
      continue;
    }
    NativeJournal left = ReadDeadNativeJournal(host.logBase);
    EXPECT_EQ(left.owner, child);
    ASSERT_EQ(left.entries.size(), 2u);
    EXPECT_EQ(pt::FromCommaText(left.entries[1].data)[0], "C:\\two.txt");
    EXPECT_EQ(left.rollback, std::string(c.rollbackAtEnd).empty());
    RemoveNativeJournal(host.logBase);
  }
}

TEST_F(UndoLogTest, LoadAndSaveCarryTheLogsAcrossARemoval) {
  const std::string base = "C:\\Cache\\R\\P";
  LogNativeUndoAction("Create File", "C:\\kept.txt");
  AppendNativeLogs(base);
  LoadNativeLogs(base);
  std::filesystem::remove_all(*pm::resolveWindowsPath("C:\\Cache"));
  SaveNativeLogs();
  ASSERT_EQ(ReadNativeLogs(base).size(), 1u);
}

}  // namespace
}  // namespace actions
