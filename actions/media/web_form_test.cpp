#include "actions/media/web_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"

namespace actions::media {
namespace {

namespace pm = platform::machine;

std::filesystem::path HostOf(const std::string& windows) { return *pm::resolveWindowsPath(windows); }

// The handlers report to the caller and wake the owner only when the caller goes on.
TEST(WebForm, HandlersReportWakeTheOwnerAndStop) {
  pm::TestMachine machine;
  TqelWebForm form;
  EXPECT_EQ(form.Http.agent, "Mozilla/3.0 (compatible)");
  EXPECT_TRUE(form.Http.http10);
  int wakes = 0;
  std::vector<std::pair<int, std::string>> reports;
  bool go = true;
  form.Owner = [&] { ++wakes; };
  form.Progress = [&](int percent, const std::string& text) {
    reports.emplace_back(percent, text);
    return go;
  };
  form.TotalBytes = 2469134;
  form.DoneBytes = 0;
  EXPECT_TRUE(form.HttpDocData(1234567));
  EXPECT_EQ(reports.back(), std::make_pair(51, std::string("1,234,567 bytes received, 51% complete")));
  form.TotalBytes = 0;  // unknown size: no percent in the text
  EXPECT_TRUE(form.HttpDocData(1));
  EXPECT_EQ(reports.back().second, "1,234,568 bytes received");
  EXPECT_EQ(wakes, 2);
  go = false;
  EXPECT_FALSE(form.HttpDocData(10));  // the request is aborted, nobody is woken
  EXPECT_EQ(wakes, 2);

  // The light downloader's reports go through the same callback; a stop answer cancels the transfer.
  bool cancel = false;
  form.LightProgress(5, 10, 5, "DOWNLOADINGDATA", "", cancel);
  EXPECT_TRUE(cancel);
  go = true;
  form.LightProgress(0, 0, 2, "CONNECTING", "127.0.0.1", cancel);
  EXPECT_FALSE(cancel);
  EXPECT_EQ(reports.back(), std::make_pair(1, std::string("Connecting to 127.0.0.1")));
  EXPECT_EQ(wakes, 3);
}

TEST(WebForm, TheEndOfTheDataPutsTheCacheCopyOverTheTarget) {
  pm::TestMachine machine;
  const std::string cache = "C:\\Cache\\Content.IE5\\0A1B2C3D\\block[1].7zip";
  std::filesystem::create_directories(HostOf(cache).parent_path());
  std::ofstream(HostOf(cache), std::ios::binary) << "the archive";
  TqelWebForm form;
  form.LightTarget = "C:\\Data\\rev\\block.7zip";
  bool cancel = false;
  form.LightProgress(0, 0, 14, "CACHEFILENAMEAVAILABLE", cache, cancel);
  EXPECT_EQ(LastCacheFile(), cache);
  EXPECT_FALSE(std::filesystem::exists(HostOf(form.LightTarget)));  // nothing before the end of the data
  form.LightProgress(11, 11, 6, "ENDDOWNLOADDATA", "", cancel);
  std::stringstream copied;
  copied << std::ifstream(HostOf(form.LightTarget)).rdbuf();
  EXPECT_EQ(copied.str(), "the archive");
  EXPECT_FALSE(form.LightCopyFailed);
  SetLastCacheFile("");
}

TEST(WebForm, AWorkerKeepsItsFormWhenTheNextOneIsMade) {
  const std::shared_ptr<TqelWebForm> first = CreateWebForm();
  EXPECT_EQ(CurrentWebForm(), first);
  const std::shared_ptr<TqelWebForm> second = CreateWebForm();  // an abandoned worker's successor
  EXPECT_NE(first, second);
  EXPECT_EQ(CurrentWebForm(), second);
  first->DoneBytes = 7;  // still the first worker's own
  EXPECT_EQ(second->DoneBytes, 0);
  FreeWebForm();
  EXPECT_EQ(CurrentWebForm(), nullptr);
}

}  // namespace
}  // namespace actions::media
