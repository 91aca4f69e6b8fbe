#include "platform/machine/file_share.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/machine/file_system.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace platform::machine {
namespace {

class FileShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SHCreateDirectoryEx("C:\\App"), 0u);
    std::ofstream(*resolveWindowsPath("C:\\App\\a.dll")) << "old";
    std::ofstream(*resolveWindowsPath("C:\\App\\new.dll")) << "new";
  }
  TestMachine machine;
};

TEST_F(FileShareTest, OpensConflictAsWindowsShareModesSay) {
  struct Case {
    uint32_t firstAccess, firstShare, secondAccess, secondShare;
    uint32_t error;  // of the second open
  } cases[] = {
      {kGenericRead, kFileShareRead, kGenericRead, kFileShareRead, 0},
      {kGenericRead, kFileShareRead, kGenericWrite, kFileShareRead, 32},   // the first does not share writing
      {kGenericRead, kFileShareRead | kFileShareWrite, kGenericWrite, kFileShareWrite, 32},  // the second denies reads
      {kGenericRead, kFileShareRead | kFileShareWrite, kGenericWrite, kFileShareRead | kFileShareWrite, 0},
      {kGenericRead | kGenericWrite, 0, kGenericRead, kFileShareRead | kFileShareWrite | kFileShareDelete, 32},
      {kGenericRead, kFileShareRead | kFileShareDelete, kDeleteAccess, kFileShareRead, 0},
  };
  for (const auto& c : cases) {
    FileHandle first = CreateFile("C:\\App\\a.dll", c.firstAccess, c.firstShare, kOpenExisting, 0);
    ASSERT_NE(first, kInvalidFileHandle);
    FileHandle second = CreateFile("C:\\App\\a.dll", c.secondAccess, c.secondShare, kOpenExisting, 0);
    EXPECT_EQ(second == kInvalidFileHandle ? GetLastError() : 0u, c.error)
        << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
    if (second != kInvalidFileHandle) CloseHandle(second);
    CloseHandle(first);
  }
}

TEST_F(FileShareTest, AFileAnotherProcessHoldsCannotBeDeletedMovedOrOverwritten) {
  auto holder = std::make_unique<FileHolderProcess>("C:\\App\\a.dll", kGenericRead | kGenericWrite, 0);
  ASSERT_TRUE(holder->held());
  EXPECT_FALSE(DeleteFile("C:\\App\\a.dll"));
  EXPECT_EQ(GetLastError(), 32u);
  EXPECT_FALSE(MoveFileEx("C:\\App\\a.dll", "C:\\App\\a.dll.0", 0));
  EXPECT_EQ(GetLastError(), 32u);
  EXPECT_FALSE(CopyFile("C:\\App\\new.dll", "C:\\App\\a.dll", false));
  EXPECT_EQ(GetLastError(), 32u);
  EXPECT_EQ(CreateFile("C:\\App\\a.dll", kGenericRead, kFileShareRead | kFileShareWrite, kOpenExisting, 0),
            kInvalidFileHandle);
  // The restart list still takes it.
  EXPECT_TRUE(MoveFileEx("C:\\App\\new.dll", "C:\\App\\a.dll", kMoveFileDelayUntilReboot | kMoveFileReplaceExisting));

  holder.reset();  // the holder ends, its locks go with it
  EXPECT_TRUE(CopyFile("C:\\App\\new.dll", "C:\\App\\b.dll", false));
  EXPECT_TRUE(DeleteFile("C:\\App\\b.dll"));
}

TEST_F(FileShareTest, AnImageCanBeRenamedButNotDeletedOrWritten) {
  FileHandle image = HoldImage("C:\\App\\a.dll");
  ASSERT_NE(image, kInvalidFileHandle);
  EXPECT_FALSE(DeleteFile("C:\\App\\a.dll"));
  EXPECT_EQ(GetLastError(), 5u);
  EXPECT_EQ(CreateFile("C:\\App\\a.dll", kGenericWrite, kFileShareRead | kFileShareWrite | kFileShareDelete,
                       kOpenExisting, 0),
            kInvalidFileHandle);
  EXPECT_EQ(GetLastError(), 32u);
  EXPECT_TRUE(CopyFile("C:\\App\\a.dll", "C:\\App\\copy.dll", false));  // reading is shared
  EXPECT_TRUE(MoveFileEx("C:\\App\\a.dll", "C:\\App\\a.dll.0", 0));
  EXPECT_TRUE(CloseHandle(image));
  EXPECT_TRUE(DeleteFile("C:\\App\\a.dll.0"));
}

TEST_F(FileShareTest, MoveWithProgressAcrossDrivesCopiesAndRemovesTheSource) {
  std::filesystem::create_directories(machine.root() / "drives/D");
  std::vector<uint64_t> seen;
  auto progress = [&](uint64_t, uint64_t transferred, uint32_t) {
    seen.push_back(transferred);
    return kProgressContinue;
  };
  EXPECT_FALSE(MoveFileWithProgress("C:\\App\\new.dll", "D:\\new.dll", progress, 0));  // no copy allowed
  EXPECT_EQ(GetLastError(), kErrorNotSameDevice);
  ASSERT_TRUE(MoveFileWithProgress("C:\\App\\new.dll", "D:\\new.dll", progress, kMoveFileCopyAllowed));
  EXPECT_EQ(GetFileAttributes("C:\\App\\new.dll"), kInvalidFileAttributes);
  EXPECT_NE(GetFileAttributes("D:\\new.dll"), kInvalidFileAttributes);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 3u);
  auto cancel = [](uint64_t, uint64_t, uint32_t) { return kProgressCancel; };
  EXPECT_FALSE(MoveFileWithProgress("C:\\App\\a.dll", "D:\\a.dll", cancel, kMoveFileCopyAllowed));
  EXPECT_NE(GetFileAttributes("C:\\App\\a.dll"), kInvalidFileAttributes);  // the source stays
  EXPECT_EQ(GetFileAttributes("D:\\a.dll"), kInvalidFileAttributes);        // no partial target
}

}  // namespace
}  // namespace platform::machine
