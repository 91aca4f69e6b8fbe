#include "actions/native/native_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "actions/native/native_paths.h"
#include "actions/native/native_test_host.h"
#include "platform/machine/file_share.h"
#include "platform/machine/file_system.h"
#include "platform/machine/file_version.h"
#include "platform/machine/pending_renames.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace actions {
namespace {

namespace pm = platform::machine;
namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& content) {
  auto host = *pm::resolveWindowsPath(path);
  fs::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << content;
}

void PutVersioned(const std::string& path, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  pm::VersionResourceSpec spec;
  spec.major = a, spec.minor = b, spec.release = c, spec.build = d;
  auto image = pm::buildVersionPeImage(spec);
  Put(path, std::string(image.begin(), image.end()));
}

TEST(NativeSupportTest, ServiceDependencyAndNameValueCodecs) {
  struct Case {
    const char* text;
    std::vector<std::string> services, groups;
    std::string list;
  } cases[] = {
      {"svc1[~]+grp", {"svc1"}, {"grp"}, std::string("svc1\0+grp\0\0", 11)},
      {"+grp", {}, {"grp"}, std::string("+grp\0\0", 6)},
      {"a$NULL$b[~]c", {"a~b", "c"}, {}, std::string("a~b\0c\0\0", 7)},
      {"", {}, {}, std::string("\0\0", 2)},
  };
  for (const auto& c : cases) {
    std::vector<std::string> services, groups;
    SplitServiceDependencies(c.text, services, groups);
    EXPECT_EQ(services, c.services) << c.text;
    EXPECT_EQ(groups, c.groups) << c.text;
    EXPECT_EQ(BuildServiceDependencies(c.text), c.list) << c.text;
  }
  std::vector<std::string> names, values;
  SplitNameValueLines("Driver=a.dll$newline$Setup=b.dll\r\nDRIVER=other\r\nnoequals", names, values);
  EXPECT_EQ(names, (std::vector<std::string>{"Driver", "Setup", "DRIVER", ""}));
  EXPECT_EQ(values, (std::vector<std::string>{"a.dll", "b.dll", "a.dll", ""}));
}

TEST(NativeSupportTest, VersionsDecideBeforeDates) {
  pm::TestMachine machine;
  testing::TestNativeHost host;
  struct Case {
    std::vector<uint16_t> source, target;  // empty: a file without a version
    bool newer;
  } cases[] = {
      {{1, 2, 3, 4}, {1, 2, 3, 4}, false},
      {{1, 2, 10, 0}, {1, 2, 9, 9}, true},
      {{1, 2, 9, 9}, {1, 2, 10, 0}, false},
      {{}, {1, 0, 0, 0}, false},  // an unversioned source is never newer than a versioned target
  };
  for (const auto& c : cases) {
    c.source.empty() ? Put("C:\\S\\f.dll", "text") : PutVersioned("C:\\S\\f.dll", c.source[0], c.source[1], c.source[2], c.source[3]);
    c.target.empty() ? Put("C:\\T\\f.dll", "text") : PutVersioned("C:\\T\\f.dll", c.target[0], c.target[1], c.target[2], c.target[3]);
    std::string sv, tv, sd, td;
    EXPECT_EQ(CompareFileVersions("C:\\S\\f.dll", "C:\\T\\f.dll", sv, tv, sd, td), c.newer) << sv << " vs " << tv;
  }
  std::string sv, tv, sd, td;
  CompareFileVersions("C:\\S\\f.dll", "C:\\T\\f.dll", sv, tv, sd, td);
  EXPECT_EQ(sv, "<no version information>");
  EXPECT_EQ(tv, "1.0.0.0");
  EXPECT_NE(td, "<unknown date>");
  EXPECT_EQ(GetFileDateText("C:\\T\\missing.dll"), "<unknown date>");
}

TEST(NativeSupportTest, InUseFilesAreMovedAsideAndMoveFilesCountUp) {
  pm::TestMachine machine;
  testing::TestNativeHost host;
  // Read-only but not in use: deleted, not in use.
  Put("C:\\App\\ro.dll", "x");
  pm::SetFileAttributes("C:\\App\\ro.dll", pm::kFileAttributeReadOnly);
  bool moved = true;
  EXPECT_FALSE(DeleteOrMoveAside("C:\\App\\ro.dll", true, moved));
  EXPECT_FALSE(moved);
  EXPECT_FALSE(FileExists("C:\\App\\ro.dll"));
  // A running image with F.0 taken goes to F.1, deleted at the restart.
  Put("C:\\App\\run.exe", "image");
  Put("C:\\App\\run.exe.0", "older copy");
  pm::FileHandle image = pm::HoldImage("C:\\App\\run.exe");
  ASSERT_NE(image, pm::kInvalidFileHandle);
  EXPECT_FALSE(DeleteOrMoveAside("C:\\App\\run.exe", true, moved));
  EXPECT_TRUE(moved);
  EXPECT_TRUE(FileExists("C:\\App\\run.exe.1"));
  pm::CloseHandle(image);
  auto renames = pm::pendingFileRenames();
  ASSERT_EQ(renames.size(), 1u);
  EXPECT_EQ(renames[0].source, "C:\\App\\run.exe.1");
  // Without moving aside a file in use is only reported.
  Put("C:\\App\\held.dll", "held");
  pm::FileHolderProcess holder("C:\\App\\held.dll", pm::kGenericRead, 0);
  ASSERT_TRUE(holder.held());
  EXPECT_TRUE(DeleteOrMoveAside("C:\\App\\held.dll", false, moved));
  EXPECT_TRUE(FileExists("C:\\App\\held.dll"));

  const std::string first = NewMoveAsideFile(), second = NewMoveAsideFile();
  EXPECT_EQ(first, "C:\\ProgramData\\Cache\\{REV}\\move.0");
  EXPECT_EQ(second, "C:\\ProgramData\\Cache\\{REV}\\move.1");
}

TEST(NativeSupportTest, TheNineXRestartListIsWininit) {
  pm::Profile profile;
  profile.os.platformId = 1;
  profile.os.major = 4;
  profile.os.minor = 10;
  profile.machine64Bit = false;
  profile.processBits = 32;
  pm::TestMachine machine(profile);
  testing::TestNativeHost host;
  Put("C:\\Program Files\\App\\old file.dll", "x");
  ScheduleMoveOnReboot("C:\\Program Files\\App\\old file.dll", "");
  std::ifstream in(*pm::resolveWindowsPath(profile.windowsFolder + "\\wininit.ini"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[Rename]\r\nNUL=C:\\PROGRA~1\\App\\OLDFIL~1.DLL\r\n");
}

TEST(NativeSupportTest, AcquireNativeSourceAsksForTheOriginalSourcesInMaintenance) {
  pm::TestMachine machine;
  testing::TestNativeHost host;
  host.dataFile = "{PRODUCT}";
  host.sourceFolder = "C:\\Gone\\";
  EXPECT_TRUE(AcquireNativeSource());  // not maintenance: no check
  host.WriteVariable("MAINTENANCE", "TRUE");
  EXPECT_FALSE(AcquireNativeSource());  // silent: given up at once
  EXPECT_EQ(host.GetVariable("LASTERROR"), "Original setup sources required to complete operation, sources not found");
  host.silent = false;
  Put("C:\\Media\\data\\{PRODUCT}", "");
  Put("C:\\Other\\readme.txt", "");
  host.browseAnswers = {"C:\\Other", "C:\\Media"};  // the first folder lacks the data: asked again
  EXPECT_TRUE(AcquireNativeSource());
  EXPECT_EQ(host.sourceFolder, "C:\\Media\\data\\");
  EXPECT_TRUE(host.browseAnswers.empty());
  host.sourceFolder = "C:\\Gone\\";
  EXPECT_FALSE(AcquireNativeSource());  // the browser closed
}

}  // namespace
}  // namespace actions
