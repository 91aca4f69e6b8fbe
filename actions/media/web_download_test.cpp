#include "actions/media/web_download.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "actions/media/light_downloader.h"
#include "platform/machine/registry.h"
#include "platform/machine/security.h"
#include "platform/machine/shell_folders.h"
#include "platform/machine/test_support.h"
#include "platform/machine/windows_path.h"
#include "platform/net/content_hash.h"
#include "platform/net/http_client.h"
#include "platform/net/testing/test_http_server.h"
#include "platform/net/url_download.h"

namespace actions::media {
namespace {

namespace pm = platform::machine;
using platform::net::testing::GeneratedBytes;
using platform::net::testing::TestHttpServer;

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

pm::Profile WithService(bool urlmon) {
  pm::Profile p;
  p.urlDownloadService = urlmon;
  return p;
}

class DownloadTest : public ::testing::Test {
 public:
  explicit DownloadTest(bool urlmon = false) : machine_(WithService(urlmon)) {}
  void SetUp() override {
    SetLightDownloaderAvailable(true);
    SetReceiveTimeoutSeconds(10);
    served_ = machine_.root() / "served";
    std::filesystem::create_directories(served_);
    server_ = std::make_unique<TestHttpServer>(served_, machine_.root() / "requests.log");
  }
  void TearDown() override { SetReceiveTimeoutSeconds(10); }
  std::filesystem::path Target() { return *pm::resolveWindowsPath(kTarget); }
  bool Download(const std::string& path, bool resume, std::vector<std::string>* texts = nullptr) {
    return DownloadUrl(server_->url(path), kTarget, "", "", "", "", resume, [&](int, const std::string& text) {
      if (texts) texts->push_back(text);
      return true;
    });
  }
  std::string LastRequest() { return server_->requests().empty() ? "" : server_->requests().back(); }

  static constexpr char kTarget[] = "C:\\dl\\block.7zip";
  std::unique_ptr<TestHttpServer> server_;

 protected:
  pm::TestMachine machine_;
  std::filesystem::path served_;
};

// The HTTP road (the machine has no URL download service): the server's failure table.
TEST_F(DownloadTest, HttpRoadFailureTable) {
  const std::string full = GeneratedBytes(30000);
  struct Case {
    const char* name;
    std::string partial;  // the file before the call
    const char* path;
    bool resume;
    bool ok;
    const char* range;    // what the GET asked
    std::string after;    // the file afterwards
  } cases[] = {
      {"fresh", "", "/gen/30000", true, true, "range=-", full},
      {"dropped after 10,000 bytes: the partial file stays", "", "/gen/30000?drop=10000", true, false, "range=-",
       full.substr(0, 10000)},
      {"resume from 10,000 asks 7,952", full.substr(0, 10000), "/gen/30000", true, true, "range=bytes=7952-", full},
      {"a 200 answer to the range rewrites from 0", full.substr(0, 10000), "/gen/30000?norange=1", true, true,
       "range=bytes=7952-", full},
      {"a range that does not continue the file fails", full.substr(0, 10000), "/gen/30000?badrange=1", true, false,
       "range=bytes=7952-", full.substr(0, 7952)},
      {"2,048 bytes or less start again", full.substr(0, 2048), "/gen/30000", true, true, "range=-", full},
      {"without resume the file is cut to 0", full.substr(0, 10000), "/gen/30000", false, true, "range=-", full},
      {"500 at both requests", full.substr(0, 10000), "/gen/30000?status=500", true, false, "HEAD", ""},
      {"authentication required", "", "/gen/30000?auth=u:pw", true, false, "HEAD", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Target());
    if (!c.partial.empty()) Write(Target(), c.partial);
    EXPECT_EQ(Download(c.path, c.resume), c.ok);
    const std::string last = LastRequest();
    if (std::string(c.range) == "HEAD") {
      EXPECT_EQ(last.rfind("HEAD ", 0), 0u) << last;  // no GET after a failed HEAD
    } else {
      EXPECT_EQ(last.rfind("GET ", 0), 0u) << last;
      EXPECT_NE(last.find(c.range), std::string::npos) << last;
      EXPECT_EQ(Read(Target()), c.after);
    }
  }
  EXPECT_FALSE(LightDownloaderAvailable());  // the first call found no service
}

TEST_F(DownloadTest, AFileAnotherTransferStillWritesIsLeftAlone) {
  // A worker abandoned by its watchdog may still hold the partial file: the next download neither writes into it
  // nor cuts it, and goes ahead once the file is free.
  SetLightDownloaderAvailable(false);
  const std::string full = GeneratedBytes(30000);
  Write(Target(), full.substr(0, 10000));
  const int holder = ::open(Target().c_str(), O_WRONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  EXPECT_FALSE(Download("/gen/30000", true));
  EXPECT_EQ(Read(Target()), full.substr(0, 10000));
  ::close(holder);
  EXPECT_TRUE(Download("/gen/30000", true));
  EXPECT_EQ(Read(Target()), full);
}

// A folder whose list gives Everyone read only: the download neither writes into the file there nor makes one.
TEST_F(DownloadTest, AReadOnlyFolderKeepsItsFile) {
  namespace sec = pm::security;
  SetLightDownloaderAvailable(false);
  Write(Target(), "kept");
  sec::SecurityDescriptor sd = sec::defaultDescriptor();
  sd.daclPresent = sd.daclProtected = true;
  sd.dacl = {{true, sec::kObjectInherit | sec::kContainerInherit, 0x1200A9, "S-1-1-0"}};
  ASSERT_EQ(sec::SetSecurity(sec::ObjectKind::File, "C:\\dl", sd), 0u);
  EXPECT_FALSE(Download("/gen/30000", false));
  EXPECT_EQ(Read(Target()), "kept");
  EXPECT_FALSE(DownloadUrl(server_->url("/gen/30000"), "C:\\dl\\new.7zip", "", "", "", "", false, nullptr));
  EXPECT_FALSE(std::filesystem::exists(Target().parent_path() / "new.7zip"));
}

// The digest is worked out as the data arrives and covers the whole file: a resumed file's kept part counts, a
// 200 answer to the range starts it again, and a kept part that is not the server's fails the check.
TEST_F(DownloadTest, Sha256CoversTheKeptPartOfAResumedFile) {
  const std::string full = GeneratedBytes(30000);
  platform::net::Sha256 hash;
  hash.Update(full.data(), full.size());
  const std::string digest = "#sha256=" + hash.HexDigest();
  std::string damaged = full.substr(0, 10000);
  damaged[100] = static_cast<char>(damaged[100] ^ 1);
  struct Case {
    const char* name;
    std::string partial;
    const char* path;
    bool ok;
  } cases[] = {
      {"the kept part is the server's", full.substr(0, 10000), "/gen/30000", true},
      {"the kept part is damaged", damaged, "/gen/30000", false},
      {"a 200 answer rewrites the damaged part", damaged, "/gen/30000?norange=1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(Target(), c.partial);
    EXPECT_EQ(Download(c.path + digest, true), c.ok);
    EXPECT_NE(LastRequest().find("range=bytes=7952-"), std::string::npos);
    if (c.ok) EXPECT_EQ(Read(Target()), full);
    else EXPECT_FALSE(std::filesystem::exists(Target()));
  }
}

TEST_F(DownloadTest, HttpRoadAuthenticationStallHashAndProgress) {
  // Credentials in the address authenticate the HTTP client too.
  const std::string address = "http://u:pw@127.0.0.1:" + std::to_string(server_->port()) + "/gen/1000?auth=u:pw";
  EXPECT_TRUE(DownloadUrl(address, kTarget, "", "", "", "", false, nullptr));
  EXPECT_NE(LastRequest().find("auth=u "), std::string::npos);

  // A server that stops sending: the receive time-out ends the transfer.
  SetReceiveTimeoutSeconds(1);
  EXPECT_FALSE(Download("/gen/300000?drop=20000&stall=15", false));
  SetReceiveTimeoutSeconds(10);

  // "#sha256=" is checked and never sent; a wrong digest deletes the file.
  const std::string bytes = GeneratedBytes(1300000);
  Write(served_ / "a.7zip", bytes);
  const std::string digest = *platform::net::Sha256OfFile(served_ / "a.7zip");
  std::vector<std::string> texts;
  EXPECT_TRUE(Download("/a.7zip#sha256=" + digest, false, &texts));
  EXPECT_EQ(LastRequest().rfind("GET /a.7zip ", 0), 0u);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "1,300,000 bytes received, 100% complete");
  std::string wrong = digest;
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  EXPECT_FALSE(Download("/a.7zip#sha256=" + wrong, false));
  EXPECT_FALSE(std::filesystem::exists(Target()));

  // A stop answer of the callback aborts.
  EXPECT_FALSE(DownloadUrl(server_->url("/a.7zip"), kTarget, "", "", "", "", false,
                           [](int, const std::string&) { return false; }));
  // Nobody listening.
  EXPECT_FALSE(DownloadUrl("http://127.0.0.1:1/x.7zip", kTarget, "", "", "", "", false, nullptr));
}

class LightDownloadTest : public DownloadTest {
 protected:
  LightDownloadTest() : DownloadTest(true) {}
};

std::optional<std::uint32_t> ReceiveTimeoutValue() {
  pm::HKEY key = 0;
  if (pm::RegOpenKeyEx(pm::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                       pm::kKeyRead, &key) != 0)
    return std::nullopt;
  std::uint32_t v = 0, size = sizeof v;
  pm::RegType type;
  const long rc = pm::RegQueryValueEx(key, "ReceiveTimeout", &type, reinterpret_cast<std::uint8_t*>(&v), &size);
  pm::RegCloseKey(key);
  if (rc != 0) return std::nullopt;
  return v;
}

TEST_F(LightDownloadTest, CacheCopyTimeoutAndCredentials) {
  const std::string bytes = GeneratedBytes(200000);
  Write(served_ / "b.7zip", bytes);
  SetReceiveTimeoutSeconds(30);
  ASSERT_FALSE(ReceiveTimeoutValue());
  std::optional<std::uint32_t> during;
  std::vector<std::string> texts;
  const std::string address = "http://usr:secret@127.0.0.1:" + std::to_string(server_->port()) + "/b.7zip?auth=usr:secret";
  EXPECT_TRUE(DownloadUrl(address, kTarget, "", "", "", "", true, [&](int, const std::string& text) {
    during = ReceiveTimeoutValue();
    texts.push_back(text);
    return true;
  }));
  EXPECT_EQ(Read(Target()), bytes);
  EXPECT_EQ(during, 30000u);
  EXPECT_FALSE(ReceiveTimeoutValue());  // absent before, absent after
  EXPECT_TRUE(LightDownloaderAvailable());
  // The address went without its credentials; the login went as the process-wide options, cleared afterwards.
  const std::string last = LastRequest();
  EXPECT_EQ(last.rfind("GET /b.7zip?auth=usr:secret ", 0), 0u) << last;
  EXPECT_NE(last.find("auth=usr "), std::string::npos);
  EXPECT_EQ(platform::net::InternetOption(platform::net::kInternetOptionUsername), "");
  EXPECT_EQ(platform::net::InternetOption(platform::net::kInternetOptionPassword), "");
  // The status texts: the cache file name, then the received bytes.
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.rfind("Saving download information C:\\", 0) == 0; }),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "200,000 bytes received, 100% complete"), texts.end());

  // A value that was there comes back after a failed download.
  pm::HKEY key = 0;
  ASSERT_EQ(pm::RegCreateKeyEx(pm::HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                               0, pm::kKeyAllAccess, &key),
            0);
  const std::uint32_t old = 12345;
  pm::RegSetValueEx(key, "ReceiveTimeout", pm::RegType::Dword, reinterpret_cast<const std::uint8_t*>(&old), 4);
  pm::RegCloseKey(key);
  EXPECT_FALSE(Download("/missing.7zip", true));
  EXPECT_EQ(ReceiveTimeoutValue(), 12345u);
  EXPECT_TRUE(LightDownloaderAvailable());  // a failed light download does not switch roads
}

// The light road's cache continues a broken transfer and reuses a whole one. Each case is a row of calls of one
// address: whether the call may resume, what the served file is made before it, whether it succeeds, and what its
// request carried.
TEST_F(LightDownloadTest, TheCacheContinuesABrokenTransferAndReusesAWholeOne) {
  const std::string first = GeneratedBytes(300000), changed = GeneratedBytes(250000) + "changed";
  struct Call {
    bool resume;
    const std::string* serve;  // written to the served file before the call; nullptr: left as it is
    bool ok;
    const char* range;        // the request's Range ("-": none)
    bool conditional;         // it carried the entry's validator (If-Range with a range, If-None-Match without)
  };
  struct Case {
    const char* name;
    const char* query;
    std::vector<Call> calls;
    const std::string* result;
  } cases[] = {
      {"resumed, then reused, then fetched anew", "?dropfirst=100000",
       {{true, &first, false, "-", false},
        {true, nullptr, true, "bytes=100000-", true},
        {true, nullptr, true, "-", true},
        {false, nullptr, true, "-", false}},
       &first},
      {"a new copy asked for after the break", "?dropfirst=100000",
       {{true, &first, false, "-", false}, {false, nullptr, true, "-", false}},
       &first},
      {"the resource changed since the break: it comes whole", "?dropfirst=100000",
       {{true, &first, false, "-", false}, {true, &changed, true, "bytes=100000-", true}},
       &changed},
      {"a range that does not continue the data is refused and not kept", "?dropfirst=100000&badrange=1",
       {{true, &first, false, "-", false}, {true, nullptr, false, "bytes=100000-", true},
        {true, nullptr, true, "-", false}},
       &first},
      {"without validators a whole entry is fetched again", "?novalidators=1",
       {{true, &first, true, "-", false}, {true, nullptr, true, "-", false}},
       &first},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = "/r" + std::to_string(++n) + ".7zip";
    std::filesystem::remove(Target());
    std::size_t seen = server_->requests().size();
    for (const Call& call : c.calls) {
      if (call.serve) Write(served_ / file.substr(1), *call.serve);
      std::vector<std::string> texts;
      EXPECT_EQ(Download(file + c.query, call.resume, &texts), call.ok);
      const auto requests = server_->requests();
      ASSERT_EQ(requests.size(), seen + 1);  // one GET a call, no HEAD
      seen = requests.size();
      const std::string& request = requests.back();
      EXPECT_NE(request.find(std::string(" range=") + call.range + " "), std::string::npos) << request;
      const bool ranged = std::string(call.range) != "-";
      EXPECT_EQ(request.find(ranged ? "ifrange=\"" : "ifnonematch=\"") != std::string::npos, call.conditional)
          << request;
      if (ranged && call.ok && c.result == &first) {
        EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                               [](const std::string& t) { return t.rfind("Resuming broken download", 0) == 0; }),
                  texts.end());
      }
    }
    EXPECT_EQ(Read(Target()), *c.result);
  }
}

// Servers that would fill the disk, on either road, with drive C: a small disk: a body without end (after a HEAD
// of 1,000 bytes on the HTTP road; the light road has no HEAD and is stopped by the room left on the disk), a GET
// that declares 50 GB, a file larger than the room left, and a server that sends a byte every 0.9 seconds. Each
// download fails; no more than the expected bytes are kept, and the disk keeps its reserve.
void ServersThatWouldFillTheDisk(DownloadTest& t, pm::TestMachine& machine, const std::filesystem::path& served,
                                 bool light) {
  pm::SmallDisk disk(machine.root() / "drives" / "C", 16 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.skipReason();
  Write(served / "big.7zip", GeneratedBytes(5 << 20));
  SetReceiveTimeoutSeconds(2);
  struct Case {
    const char* path;
    std::int64_t most;  // bytes the target (and the light road's cache) may hold afterwards
  } cases[] = {
      {"/gen/1000?endless=1", 0},  // what a server sent past its announced length is not kept
      {"/gen/1000?declare=53687091200", 0},
      {"/big.7zip", 0},
      {"/gen/100?drip=0.9", 100},  // a transfer too slow to go on keeps what it got, for a resume
  };
  std::string cacheFolder;
  pm::SHGetFolderPath(pm::kCsidlInternetCache, &cacheFolder);
  // The data in the cache (the entries' records aside).
  auto cached = [&] {
    std::int64_t bytes = 0;
    std::error_code ec;
    const auto cache = pm::resolveWindowsPath(cacheFolder);
    if (!cache || !std::filesystem::exists(*cache)) return bytes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(*cache))
      if (entry.is_regular_file() && entry.path().filename() != "entry.txt")
        bytes += static_cast<std::int64_t>(entry.file_size(ec));
    return bytes;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    disk.fill(3 << 20);
    std::filesystem::remove(t.Target());
    // The room left is watched while the data arrive, not only after a failed download has cleaned up.
    uint64_t leastFree = disk.freeBytes();
    EXPECT_FALSE(DownloadUrl(t.server_->url(c.path), DownloadTest::kTarget, "", "", "", "", false,
                             [&](int, const std::string&) {
                               leastFree = std::min(leastFree, disk.freeBytes());
                               return true;
                             }));
    std::error_code ec;
    const auto size = std::filesystem::exists(t.Target()) ? std::filesystem::file_size(t.Target(), ec) : 0;
    EXPECT_LE(static_cast<std::int64_t>(size), c.most);
    if (light) {
      EXPECT_LE(cached(), c.most);
    }
    EXPECT_GE(leastFree, static_cast<uint64_t>(platform::net::kDownloadDiskReserve) / 2);
    disk.unfill();
  }
  EXPECT_EQ(LightDownloaderAvailable(), light);
}

TEST_F(DownloadTest, HttpRoadServersThatWouldFillTheDiskAreStopped) {
  ServersThatWouldFillTheDisk(*this, machine_, served_, false);
}

TEST_F(LightDownloadTest, ServersThatWouldFillTheDiskAreStopped) {
  ServersThatWouldFillTheDisk(*this, machine_, served_, true);
}

TEST(FormatThousands, Groups) {
  struct {
    std::int64_t v;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"},
               {-1234567, "-1,234,567"}};
  for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.v, 3), c.text);
}

TEST(SplitUrlCredentials, Shapes) {
  struct {
    const char* in;
    const char* url;
    const char* user;
    const char* password;
  } cases[] = {
      {"http://u:p@host/a", "http://host/a", "u", "p"},
      {"HTTPS://u:p:q@host/a", "HTTPS://host/a", "u", "p:q"},
      {"http://host:8080/a@b", "http://host:8080/a@b", "", ""},  // the "@" stands after the first "/"
      {"http://u@host/a", "http://u@host/a", "", ""},            // no password
      {"ftp://u:p@host/a", "ftp://u:p@host/a", "", ""},
      {"http://u:p@host", "http://u:p@host", "", ""},            // no "/" after the host
  };
  for (const auto& c : cases) {
    std::string url = c.in, user = "x", password = "y";
    SplitUrlCredentials(url, user, password);
    EXPECT_EQ(url, c.url) << c.in;
    EXPECT_EQ(user, c.user) << c.in;
    EXPECT_EQ(password, c.password) << c.in;
  }
}

}  // namespace
}  // namespace actions::media
