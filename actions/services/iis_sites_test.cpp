#include "actions/services/iis_sites.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/iis/adsi.h"
#include "platform/machine/file_system.h"
#include "platform/machine/profile.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
namespace iis = platform::iis;
namespace pm = platform::machine;

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bridge with the real libraries of the build, written into a support folder of the machine.
class IisBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    pm::CreateDirectory("C:\\Support");
    ::chmod(pm::resolveWindowsPath("C:\\Support")->c_str(), 0700);
    SetIISSupportFolder("C:\\Support\\");
    SetIISHelperImages(Slurp(fs::path(QEL_BIN_DIR) / "libahadmin_wrapper.so"),
                       Slurp(fs::path(QEL_BIN_DIR) / "libahadmin_wrapper_ex.so"));
  }
  void TearDown() override {
    DeleteIISHelpers();
    SetIISHelperImages("", "");
  }
  pm::TestMachine machine;
};

TEST_F(IisBridge, TheFirstIis7AnswerWritesTheHelpersOnceAndShutdownDeletesThem) {
  EXPECT_TRUE(IsIIS7OrLater());
  const fs::path dll = IISHelperPath(), ex = IISHelperExPath();
  ASSERT_EQ(dll, *pm::resolveWindowsPath("C:\\Support\\ahadmin_wrapper.dll"));
  EXPECT_EQ(fs::status(dll).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const auto written = fs::last_write_time(dll);
  EXPECT_TRUE(IsIIS7OrLater());
  EXPECT_EQ(fs::last_write_time(dll), written);  // once per run
  DeleteIISHelpers();
  EXPECT_FALSE(fs::exists(dll));
  EXPECT_FALSE(fs::exists(ex));
}

TEST_F(IisBridge, OnlyAPrivateSupportFolderTakesTheHelpers) {
  ::chmod(pm::resolveWindowsPath("C:\\Support")->c_str(), 0755);
  EXPECT_THROW(IsIIS7OrLater(), std::runtime_error);
  EXPECT_TRUE(IISHelperPath().empty());
  EXPECT_FALSE(fs::exists(*pm::resolveWindowsPath("C:\\Support\\ahadmin_wrapper.dll")));
}

TEST_F(IisBridge, ExportsThroughTheRealLibraries) {
  EXPECT_EQ(IISGetSiteList(), "Default Web Site");
  EXPECT_EQ(IISGetSiteIndex("Default Web Site"), 1);
  EXPECT_EQ(GetFreeIISSiteNumber(), 2);
  iis::SiteRequest site;
  site.description = "Shop";
  site.site_number = "x";
  site.port = "81";
  ASSERT_TRUE(IISCreateSite(site));
  EXPECT_EQ(IISGetSiteIndex("Shop"), 2);

  iis::FolderRequest folder;
  folder.folder_path = "app";
  folder.site = 2;
  folder.physical_path = "C:\\app";
  folder.isolation = 1;  // passed as given: the bridge keeps 1
  folder.enable_default_doc = true;
  ASSERT_TRUE(IISCreateVirtualFolder(folder));
  std::string value;
  EXPECT_TRUE(IISGetProperty(2, false, "app", "AppIsolated", value, false));
  EXPECT_EQ(value, "1");
  EXPECT_TRUE(IISGetProperty(2, true, "", "ServerComment", value, false));  // site level from an empty folder
  EXPECT_EQ(value, "Shop");
  EXPECT_TRUE(IISGetProperty(2, false, "app", "system.webServer/defaultDocument/enabled", value, true));
  EXPECT_EQ(value, "True");
  EXPECT_FALSE(IISGetProperty(2, false, "app", "system.webServer/unknown/thing", value, true));
  EXPECT_EQ(value, "!ERROR!");
  EXPECT_TRUE(IISSetProperty(2, false, "app", "system.webServer/directoryBrowse/enabled", "True", true));
  EXPECT_EQ(iis::AdsObject::bind("/LM/W3SVC/2/Root/app")->get("EnableDirBrowsing").number, 1);

  EXPECT_TRUE(IISControlSite(2, 1));
  EXPECT_EQ(IISGetSiteState(2), 4);
  EXPECT_EQ(IISGetAnonymousUser(), "IUSR_QUILLON-PC");
  EXPECT_TRUE(IISDeleteVirtualFolder(2, "app"));
  EXPECT_TRUE(IISDeleteSite(2));
  EXPECT_EQ(IISGetSiteState(2), -1);
}

TEST_F(IisBridge, Iis6AndLibrariesWithoutTheExportsTakeTheirOwnRoads) {
  // A library without the exports answers the missing value.
  SetIISHelperImages(Slurp(fs::path(QEL_BIN_DIR) / "libahadmin_wrapper_ex.so"), Slurp(fs::path(QEL_BIN_DIR) / "libahadmin_wrapper_ex.so"));
  EXPECT_FALSE(IISControlSite(1, 1));
  EXPECT_EQ(GetFreeIISSiteNumber(), -1);
  EXPECT_EQ(IISGetSiteList(), "");
  DeleteIISHelpers();

  pm::Profile six;
  six.iisVersion = "6.0";
  pm::TestMachine iis6(six);
  EXPECT_FALSE(IsIIS7OrLater());
  EXPECT_TRUE(IISControlSite(1, 1));  // the metabase road
  EXPECT_TRUE(IISHelperPath().empty());
}

}  // namespace
}  // namespace actions
