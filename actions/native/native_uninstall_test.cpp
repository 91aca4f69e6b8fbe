// The replay of the undo log, kind by kind on small logs, and the pass rules: what stays, what goes, cancel,
// the log folder of a first installation, missing logs.
#include "actions/native/native_uninstall.h"

#include <gtest/gtest.h>

#include "actions/native/native_paths.h"
#include "actions/native/native_test_fixture.h"
#include "actions/native/native_texts.h"
#include "platform/machine/file_system.h"

namespace actions {
namespace {

namespace pm = platform::machine;
namespace pt = platform::text;

constexpr const char* kHklm = "-2147483646";

class NativeUninstallTest : public NativeEngineTest {
 protected:
  NativeUndoEntry entry(const std::string& action, std::vector<std::string> items, int64_t weight = 1024) {
    // The single-item kinds hold their data as one item; the multi-field kinds as a comma text in one item.
    const bool single = action != kUndoDeleteRegistry && action != kUndoDeleteFolder;
    return {action, pt::ToCommaText(single ? std::vector<std::string>{pt::ToCommaText(items)} : items), weight,
            "Win32"};
  }
  int replay(const std::vector<NativeUndoEntry>& entries, bool uninstall) {
    TNativeThread thread(uninstall ? "UNINSTALL" : "ROLLBACK", "");
    return ReplayNativeUndo(thread, entries, uninstall);
  }
  uint32_t sharedCount(const std::string& file) {
    long error = 0;
    uint32_t count = 0;
    return RegReadDWord(pm::HKEY_LOCAL_MACHINE, texts::kSharedDllsKey, file, error, count) ? count : 0;
  }
};

TEST_F(NativeUninstallTest, WhatSomeoneElseAddedStays) {
  // A folder that holds a user's file stays with its parents; a key that received another value stays.
  put("C:\\App\\data\\user.txt", "mine");
  long error = 0;
  ASSERT_TRUE(RegWriteString(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Key", "Ours", error, "x"));
  ASSERT_TRUE(RegWriteString(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Key", "Theirs", error, "y"));
  host.WriteVariable("NATIVE_PROGRESS", "0");
  ASSERT_EQ(replay({entry(kUndoDeleteRegistry, {kHklm, "SOFTWARE\\Qel\\Key", "Ours", "SOFTWARE\\Qel\\Key",
                                                "SOFTWARE\\Qel"}, 1536),
                    entry(kUndoDeleteFolder, {"C:\\App\\data", "C:\\App"}, 2048)},
                   true),
            1);
  EXPECT_TRUE(FileExists("C:\\App\\data\\user.txt"));
  EXPECT_FALSE(RegValueExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Key", "Ours"));
  EXPECT_TRUE(RegValueExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\Key", "Theirs"));
  // Progress still advanced by both weights (the pass total is theirs while the run lasts).
  EXPECT_EQ(host.progressMax, 1536 + 2048);
  EXPECT_EQ(host.progressPosition, 1536 + 2048);
  EXPECT_EQ(host.GetVariable("NATIVE_PROGRESS"), "0");  // restored afterwards
}

// Two runs of the product that overlapped: the one that made C:\App\Removal appended its entries last, after the
// other run's entries for the folder inside it. The replay meets the parent first, while it still holds the
// other run's folder; it goes at the end, once that folder is gone. A user's file keeps its folders all the same.
TEST_F(NativeUninstallTest, AParentFolderLoggedAfterTheFoldersInsideItGoesAtTheEnd) {
  for (bool userFile : {false, true}) {
    SCOPED_TRACE(userFile ? "a user's file in the parent" : "nothing else");
    put("C:\\App\\Removal\\bin\\app.exe", "program");
    if (userFile) put("C:\\App\\Removal\\user.txt", "mine");
    ASSERT_EQ(replay({entry(kUndoDeleteFolder, {"C:\\App\\Removal\\bin"}, 2048),
                      entry(kUndoDeleteFile, {"C:\\App\\Removal\\bin\\app.exe"}),
                      entry(kUndoDeleteFolder, {"C:\\App\\Removal", "C:\\App"}, 2048)},
                     true),
              1);
    EXPECT_FALSE(DirectoryExists("C:\\App\\Removal\\bin"));
    EXPECT_EQ(DirectoryExists("C:\\App"), userFile);
    EXPECT_EQ(FileExists("C:\\App\\Removal\\user.txt"), userFile);
    if (userFile) {
      ASSERT_TRUE(pm::DeleteFile("C:\\App\\Removal\\user.txt"));
      ASSERT_TRUE(pm::RemoveDirectory("C:\\App\\Removal") && pm::RemoveDirectory("C:\\App"));
    }
  }
}

TEST_F(NativeUninstallTest, EmptyKeysAndFoldersGoDeepestFirst) {
  long error = 0;
  ASSERT_TRUE(RegWriteString(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel\\A\\B", "V", error, "x"));
  put("C:\\App\\sub\\deeper\\f.txt", "f");
  ASSERT_TRUE(pm::SetFileAttributes("C:\\App\\sub\\deeper\\f.txt", pm::kFileAttributeReadOnly));  // still goes
  ASSERT_EQ(replay({entry(kUndoDeleteFolder, {"C:\\App\\sub\\deeper", "C:\\App\\sub", "C:\\App"}, 3072),
                    entry(kUndoDeleteFile, {"C:\\App\\sub\\deeper\\f.txt"}),
                    entry(kUndoDeleteRegistry, {kHklm, "SOFTWARE\\Qel\\A\\B", "V", "SOFTWARE\\Qel\\A\\B",
                                                "SOFTWARE\\Qel\\A", "SOFTWARE\\Qel"}, 2048)},
                   true),
            1);
  EXPECT_FALSE(RegKeyExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel"));
  EXPECT_FALSE(DirectoryExists("C:\\App"));
  EXPECT_TRUE(DirectoryExists("C:\\"));
}

TEST_F(NativeUninstallTest, UnshareCountsDownAndTheLastUseDeletesTheFile) {
  put("C:\\App\\shared.dll", "shared");
  long error = 0;
  ASSERT_TRUE(RegWriteDWord(pm::HKEY_LOCAL_MACHINE, texts::kSharedDllsKey, "C:\\App\\shared.dll", error, 2));
  const auto unshare = entry(kUndoUnshareFile, {"C:\\App\\shared.dll"}, 512);
  ASSERT_EQ(replay({unshare}, true), 1);
  EXPECT_EQ(sharedCount("C:\\App\\shared.dll"), 1u);
  EXPECT_TRUE(FileExists("C:\\App\\shared.dll"));
  ASSERT_EQ(replay({unshare}, true), 1);
  EXPECT_FALSE(RegValueExists(pm::HKEY_LOCAL_MACHINE, texts::kSharedDllsKey, "C:\\App\\shared.dll"));
  EXPECT_FALSE(FileExists("C:\\App\\shared.dll"));
}

TEST_F(NativeUninstallTest, RestoresComeBackOnlyInARollback) {
  put("C:\\App\\app.exe", "new");
  put("C:\\Cache\\restore.0", "old");
  long error = 0;
  ASSERT_TRUE(RegWriteString(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel", "V", error, "new"));
  // "old" as REG_SZ: the bytes 6F 6C 64 00.
  const std::vector<NativeUndoEntry> log = {
      entry(kUndoRestoreRegistry, {kHklm, "SOFTWARE\\Qel", "V", "1", "6F6C6400"}, 512),
      entry(kUndoDeleteRegistry, {kHklm, "SOFTWARE\\Qel", "V"}, 512),
      entry(kUndoRestoreFile, {"C:\\Cache\\restore.0", "C:\\App\\app.exe"}),
      entry(kUndoDeleteFile, {"C:\\App\\app.exe"}),
  };
  ASSERT_EQ(replay(log, false), 1);
  std::string value;
  EXPECT_TRUE(RegReadString(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel", "V", error, value));
  EXPECT_EQ(value, "old");
  EXPECT_EQ(read("C:\\App\\app.exe"), "old");
  EXPECT_FALSE(FileExists("C:\\Cache\\restore.0"));  // moved back, not copied

  put("C:\\Cache\\restore.0", "old");
  ASSERT_EQ(replay(log, true), 1);
  EXPECT_FALSE(RegValueExists(pm::HKEY_LOCAL_MACHINE, "SOFTWARE\\Qel", "V"));
  EXPECT_FALSE(FileExists("C:\\App\\app.exe"));
}

TEST_F(NativeUninstallTest, ACancelStopsAnUninstallAtTheNextProgressCallAndNotARollback) {
  std::vector<NativeUndoEntry> log;
  for (const char* f : {"C:\\App\\a.txt", "C:\\App\\b.txt", "C:\\App\\c.txt"}) {
    put(f, "x");
    log.push_back(entry(kUndoDeleteFile, {f}));
  }
  {
    TNativeThread thread("UNINSTALL", "");
    thread.Terminate();  // the cancel came before the replay's first progress call
    EXPECT_EQ(ReplayNativeUndo(thread, log, true), 0);
  }
  // Delete File's progress comes after its work: the newest file went, the others stay.
  EXPECT_FALSE(FileExists("C:\\App\\c.txt"));
  EXPECT_TRUE(FileExists("C:\\App\\b.txt"));
  EXPECT_TRUE(FileExists("C:\\App\\a.txt"));
  {
    TNativeThread thread("ROLLBACK", "");
    thread.Terminate();
    EXPECT_EQ(ReplayNativeUndo(thread, log, false), 1);
  }
  EXPECT_FALSE(FileExists("C:\\App\\a.txt"));
}

TEST_F(NativeUninstallTest, ARollbackOfAFirstInstallationRemovesItsLogFolder) {
  host.logBase = "C:\\Cache\\{REV}\\{PRODUCT}";
  put("C:\\App\\app.exe", "x");
  LogNativeUndoAction("Create File", "C:\\App\\app.exe");
  nativeRunState().result = 0;
  TNativeThread thread("ROLLBACK", "");
  thread.Execute(nullptr);
  EXPECT_EQ(nativeRunState().result, 1);
  EXPECT_FALSE(FileExists("C:\\App\\app.exe"));
  for (const char* suffix : kNativeLogSuffixes) EXPECT_FALSE(FileExists(host.logBase + suffix)) << suffix;
  EXPECT_FALSE(DirectoryExists("C:\\Cache\\{REV}"));
}

TEST_F(NativeUninstallTest, ARollbackInMaintenanceUndoesOnlyThisRun) {
  put("C:\\App\\old.exe", "earlier installation");
  put("C:\\App\\new.exe", "this run");
  LogNativeUndoAction("Create File", "C:\\App\\old.exe");
  AppendNativeLogs(host.logBase);
  ResetNativeUndoForTesting();  // a later run of the product
  LogNativeUndoAction("Create File", "C:\\App\\new.exe");
  TNativeThread thread("ROLLBACK", "");
  thread.Execute(nullptr);
  EXPECT_FALSE(FileExists("C:\\App\\new.exe"));
  EXPECT_TRUE(FileExists("C:\\App\\old.exe"));
  EXPECT_EQ(ReadNativeLogs(host.logBase).size(), 2u);  // the replay never rewrites the logs
}

TEST_F(NativeUninstallTest, AnUninstallWithoutLogsEndsWithMinusOne) {
  nativeRunState().result = 1;
  TNativeThread thread("UNINSTALL", "");
  thread.Execute(nullptr);
  EXPECT_EQ(nativeRunState().result, -1);
}

}  // namespace
}  // namespace actions
