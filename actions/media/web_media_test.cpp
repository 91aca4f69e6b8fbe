#include "actions/media/web_media.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "actions/media/media_test_host.h"
#include "actions/media/media_workers.h"
#include "actions/media/web_download.h"
#include "platform/archive/archive_test_support.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/net/testing/test_http_server.h"

namespace actions::media {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::machine;
using platform::archive::testing::ReadFile;
using platform::archive::testing::Run7zz;
using platform::archive::testing::WriteFile;
using platform::net::testing::TestHttpServer;

constexpr char kPassword[] = "s3cret";

pm::Profile Profile(bool urlmon) {
  pm::Profile p;
  p.urlDownloadService = urlmon;
  return p;
}

class WebMediaTest : public ::testing::Test {
 protected:
  explicit WebMediaTest(bool urlmon = false) : machine_(Profile(urlmon)) {}

  void SetUp() override {
    SetLightDownloaderAvailable(true);
    ResetMediaRunState();
    served_ = machine_.root() / "served";
    const fs::path staging = machine_.root() / "staging";
    WriteFile(staging / "Block1" / "bin" / "a.dll", "library bytes");
    WriteFile(staging / "Block1" / "doc" / "readme.txt", "read me");
    WriteFile(staging / "Block1" / "extra" / "x.txt", "the rest of the block");
    fs::create_directories(served_);
    ASSERT_EQ(Run7zz({"a", "-t7z", std::string("-p") + kPassword, (served_ / "Block1.7zip").string(), "Block1"},
                     staging),
              0);
    server_ = std::make_unique<TestHttpServer>(served_, machine_.root() / "requests.log");
    host_.Set("ALLUSERS", "TRUE");
    host_.media_files = {"Block1", "bin\\a.dll",      "app\\bin", "Block1", "doc\\readme.txt", "app\\doc",
                         "Block1", "bin\\a.dll",      "app\\copy", "Other", "x.txt",          "app\\other"};
    data_ = host_.cache_all + host_.revision + "\\";
    params_.archivePath = data_ + "Block1.7zip";
    params_.password = kPassword;
    params_.mirrors = {server_->url("/Block1.7zip")};
  }

  bool Prepare(const std::string& block = "Block1\\") {
    return PrepareWebMediaBlock(host_, block, params_, proxy_, resume_);
  }
  fs::path Host(const std::string& windows) { return *pm::resolveWindowsPath(windows); }
  bool Exists(const std::string& windows) { return fs::exists(Host(windows)); }
  int Gets() {
    int n = 0;
    for (const auto& r : server_->requests()) n += r.rfind("GET ", 0) == 0;
    return n;
  }

  pm::TestMachine machine_;
  fs::path served_;
  std::unique_ptr<TestHttpServer> server_;
  testing::TestMediaHost host_;
  WebMediaBlockParameters params_;
  ProxySettings proxy_;
  bool resume_ = true;
  std::string data_;
};

TEST_F(WebMediaTest, ThirdMirrorDeliversFilesLandWhereTheListSaysAndASecondRunFetchesNothing) {
  params_.mirrors = {server_->url("/nowhere/Block1.7zip"), server_->url("/Block1.7zip?drop=300"),
                     server_->url("/Block1.7zip")};
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(host_.GetVariable("DATADIR"), data_);
  EXPECT_EQ(ReadFile(Host(data_ + "app\\bin\\a.dll")), "library bytes");
  EXPECT_EQ(ReadFile(Host(data_ + "app\\copy\\a.dll")), "library bytes");  // listed twice: both folders
  EXPECT_EQ(ReadFile(Host(data_ + "app\\doc\\readme.txt")), "read me");
  EXPECT_EQ(ReadFile(Host(data_ + "Block1\\extra\\x.txt")), "the rest of the block");
  EXPECT_TRUE(Exists(data_ + "Block1\\" + host_.revision));  // the marker
  EXPECT_FALSE(Exists(params_.archivePath));                 // the download goes once its files are in place
  EXPECT_EQ(Gets(), 2);                                      // the first mirror failed at its HEAD
  EXPECT_TRUE(host_.questions.empty());
  EXPECT_FALSE(host_.progress_flag);
  EXPECT_FALSE(host_.progress_texts.empty());
  EXPECT_EQ(host_.progress_texts.front().rfind("Downloading Web Media: Block1\r", 0), 0u);

  const std::size_t waits = host_.waits.size();
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Gets(), 2);
  EXPECT_EQ(host_.waits.size(), waits);  // no worker at all
}

TEST_F(WebMediaTest, WrongPasswordNineSilentReExtractionsThenTheQuestion) {
  params_.password = "wrong";
  host_.extract_answers = {-1};
  try {
    Prepare();
    FAIL() << "no exception";
  } catch (const MediaError& e) {
    EXPECT_STREQ(e.what(), "Unable to extract installation data downloaded from the web");
  }
  EXPECT_EQ(host_.Waits("thxTimer"), 10);
  EXPECT_EQ(host_.questions, std::vector<std::string>{"extract"});
  EXPECT_EQ(host_.GetVariable("VOSK_IsCancelled"), "TRUE");
  EXPECT_EQ(host_.reasons.back(), "GrabMediaEx Extract Failure Cancel Trickle");
  EXPECT_TRUE(Exists(params_.archivePath));  // the download data are preserved
  EXPECT_FALSE(Exists(data_ + "Block1"));
}

TEST_F(WebMediaTest, SilentDeadMirrorFailsAtOnce) {
  host_.silent = true;
  params_.mirrors = {server_->url("/Block1.7zip?status=404")};
  EXPECT_THROW(
      {
        try {
          Prepare();
        } catch (const MediaError& e) {
          EXPECT_STREQ(e.what(), "Unable to download installation data from the web");
          throw;
        }
      },
      MediaError);
  EXPECT_TRUE(host_.questions.empty());
  EXPECT_EQ(host_.Waits("thyTimer"), 1);
}

TEST_F(WebMediaTest, ProxyEditsCarryToTheNextQuestion) {
  params_.mirrors = {server_->url("/Block1.7zip?status=500")};
  host_.proxy_answers = {ProxySettings{"127.0.0.1", "1", "pu", "pp"}};
  EXPECT_THROW(Prepare(), MediaError);
  ASSERT_EQ(host_.shown_proxies.size(), 2u);
  EXPECT_EQ(host_.shown_proxies[0].host, "");
  EXPECT_EQ(host_.shown_proxies[1].host, "127.0.0.1");
  EXPECT_EQ(host_.shown_proxies[1].password, "pp");
  EXPECT_EQ(proxy_.user, "pu");  // the interpreter keeps them for the rest of the run
}

TEST_F(WebMediaTest, ALocalArchiveIsUsedUntilItFailsThenTheBlockIsDownloaded) {
  fs::create_directories(Host("C:\\setup"));
  fs::copy_file(served_ / "Block1.7zip", Host("C:\\setup\\Block1.7zip"));
  WriteFile(Host("C:\\setup2\\Block1.7zip"), "not an archive");
  host_.Set("EXEDIR", "C:\\setup\\");
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Gets(), 0);
  EXPECT_TRUE(Exists("C:\\setup\\Block1.7zip"));  // a local archive stays
  EXPECT_TRUE(Exists(data_ + "app\\doc\\readme.txt"));

  // A broken local copy found through SFXPATH (before EXEDIR): the fresh-copy answer downloads the block and
  // the broken copy is never tried again in this run.
  fs::remove_all(Host(data_));
  host_.Set("SFXPATH", "C:\\setup2\\");
  host_.extract_answers = {1};
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(host_.questions, std::vector<std::string>{"extract"});
  EXPECT_EQ(Gets(), 1);
  EXPECT_EQ(mediaRunState().failedLocalArchives, std::vector<std::string>{"C:\\SETUP2\\BLOCK1.7ZIP"});
  EXPECT_TRUE(Exists(data_ + "app\\doc\\readme.txt"));
}

TEST_F(WebMediaTest, RemoveLeftoversAndAllUsersChange) {
  host_.Set("REMOVE", "TRUE");
  EXPECT_TRUE(Prepare());
  EXPECT_TRUE(host_.waits.empty());
  host_.Set("REMOVE", "");

  // A block folder without its marker is a leftover: emptied, then acquired again.
  WriteFile(Host(data_ + "Block1\\stale.txt"), "old");
  ASSERT_TRUE(Prepare());
  EXPECT_FALSE(Exists(data_ + "Block1\\stale.txt"));

  // ALLUSERS changes: the acquired blocks move to the new data folder and are not fetched again.
  host_.Set("ALLUSERS", "FALSE");
  const std::string user = host_.cache_user + host_.revision + "\\";
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(host_.GetVariable("DATADIR"), user);
  EXPECT_TRUE(Exists(user + "Block1\\" + host_.revision));
  EXPECT_FALSE(Exists(data_ + "Block1"));
  EXPECT_EQ(Gets(), 1);
}

TEST_F(WebMediaTest, OfflineCopy) {
  host_.offline_source = "C:\\setup\\data\\";
  WriteFile(Host("C:\\setup\\data\\offline\\sub\\f1.txt"), "offline file");
  WriteFile(Host("C:\\setup\\data\\mergemod\\m.msm"), "merge module");
  // An interrupted earlier copy (shorter than its source) is not taken as copied.
  WriteFile(Host(data_ + "offline\\sub\\f1.txt"), "off");
  ASSERT_TRUE(Prepare("OFFLINE\\"));
  EXPECT_EQ(ReadFile(Host(data_ + "offline\\sub\\f1.txt")), "offline file");
  EXPECT_EQ(ReadFile(Host(data_ + "m.msm")), "merge module");
  EXPECT_TRUE(Exists(data_ + "OFFLINE\\" + host_.revision));
  EXPECT_FALSE(Exists("C:\\setup\\data\\mergemod\\m.msm"));  // moved

  // CACHESOURCES keeps the sources; a cancel ends the copy with the copy failure.
  fs::remove_all(Host(data_));
  WriteFile(Host("C:\\setup\\data\\mergemod\\m.msm"), "merge module");
  host_.compiler["CACHESOURCES"] = "TRUE";
  ASSERT_TRUE(Prepare("OFFLINE\\"));
  EXPECT_TRUE(Exists("C:\\setup\\data\\mergemod\\m.msm"));
  fs::remove_all(Host(data_));
  host_.Set("VOSK_IsCancelled", "TRUE");
  EXPECT_THROW(Prepare("OFFLINE\\"), MediaError);
  EXPECT_FALSE(Exists(data_ + "OFFLINE"));
}

class LightWebMediaTest : public WebMediaTest {
 protected:
  LightWebMediaTest() : WebMediaTest(true) {}
};

TEST_F(LightWebMediaTest, TheResumeQuestionAndItsNewCopyChoice) {
  params_.mirrors = {server_->url("/Block1.7zip?status=404")};
  host_.resume_answers = {0, -1};
  EXPECT_THROW(Prepare(), MediaError);
  EXPECT_EQ(host_.questions, (std::vector<std::string>{"resume", "resume"}));
  EXPECT_FALSE(resume_);  // the new-copy choice stays for the run
}

TEST(MediaValue, ScrambleRoundTripAndMalformedText) {
  for (const std::string password : {"", "s3cret", "pa ss=word\xE9"}) {
    const std::string stored = ScrambleMediaValue(password);
    EXPECT_EQ(stored.size(), password.size() * 2);
    EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(DescrambleMediaValue(stored), password);
  }
  EXPECT_NE(ScrambleMediaValue("aa").substr(0, 2), ScrambleMediaValue("aa").substr(2, 2));  // the mask moves
  EXPECT_THROW(DescrambleMediaValue("ABC"), std::invalid_argument);
  EXPECT_THROW(DescrambleMediaValue("ZZ"), std::invalid_argument);
  EXPECT_EQ(LookupWebMediaValue({"Block1", "v1", "offline", "v2"}, "BLOCK1"), "v1");
  EXPECT_EQ(LookupWebMediaValue({"Block1", "v1"}, "v1"), "");  // only names are compared
}

}  // namespace
}  // namespace actions::media

namespace actions::media {
namespace {

TEST(DirectExtractMedia, KeepsFoldersOrFlattensAndReportsAWrongPassword) {
  pm::TestMachine machine;
  const fs::path staging = machine.root() / "staging";
  WriteFile(staging / "dir" / "a.txt", "extracted");
  ASSERT_EQ(Run7zz({"a", "-t7z", "-ps3cret", (machine.root() / "drives/C/pack.7z").string(), "dir"}, staging), 0);
  testing::TestMediaHost host;
  struct Case {
    const char* target;
    const char* password;
    bool keep;
    const char* file;
    const char* error;
  } cases[] = {
      {"C:\\Out\\", kPassword, true, "C:\\Out\\dir\\a.txt", ""},
      {"C:\\Flat\\", kPassword, false, "C:\\Flat\\a.txt", ""},
      {"C:\\Bad\\", "wrong", true, nullptr, "The archive cannot be opened: unsupported archive or incorrect password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    DirectExtractInputs in;
    in.archive = "C:\\pack.7z";
    in.targetFolder = c.target;
    in.password = c.password;
    in.keepFolders = c.keep;
    const DirectExtractResult r = RunDirectExtractMedia(host, in);
    EXPECT_EQ(r.result, c.file != nullptr);
    EXPECT_EQ(r.errorText, c.error);
    if (c.file) {
      EXPECT_EQ(ReadFile(*pm::resolveWindowsPath(c.file)), "extracted");
    }
  }
  EXPECT_EQ(host.Waits("tdemTimer"), 3);
}

}  // namespace
}  // namespace actions::media
