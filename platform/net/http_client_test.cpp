#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/net/testing/test_http_server.h"

namespace platform::net {
namespace {

using testing::GeneratedBytes;
using testing::TestHttpServer;

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(std::getenv("QEL_TEST_TMP") ? std::getenv("QEL_TEST_TMP") : "/tmp") /
           ("net-http-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    server_ = std::make_unique<TestHttpServer>(dir_, dir_ / "requests.log");
  }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove_all(dir_);
  }
  HttpResponse Get(const std::string& path, std::optional<std::int64_t> range, std::string* body,
                   const HttpSettings& s = {}) {
    return HttpGet(server_->url(path), s, range, [&](const HttpResponse&, const char* d, std::size_t n) {
      body->append(d, n);
      return true;
    });
  }
  std::filesystem::path dir_;
  std::unique_ptr<TestHttpServer> server_;
};

TEST_F(HttpClientTest, SendsTheRequestShapeAndReadsTheAnswer) {
  HttpSettings s;
  s.agent = "Mozilla/3.0 (compatible)";
  s.accept = "image/gif, */*";
  s.http10 = true;
  const HttpResponse head = HttpHead(server_->url("/gen/5000"), s);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.content_length, 5000);
  EXPECT_EQ(head.body_bytes, 0);
  std::string body;
  const HttpResponse get = Get("/gen/5000?redirect=1", std::nullopt, &body, s);
  EXPECT_TRUE(get.Complete());
  EXPECT_EQ(body, GeneratedBytes(5000));
  const auto log = server_->requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].find("HEAD /gen/5000 "), std::string::npos);
  EXPECT_NE(log[0].find("agent=Mozilla/3.0_(compatible)"), std::string::npos);
  EXPECT_NE(log[0].find("accept=image/gif,_*/*"), std::string::npos);
  EXPECT_NE(log[0].find("version=HTTP/1.0"), std::string::npos);
  EXPECT_NE(log[2].find("GET /gen/5000 "), std::string::npos);  // the redirect was followed
}

TEST_F(HttpClientTest, RangesAndTheirAnswers) {
  std::string body;
  HttpResponse r = Get("/gen/10000", 7952, &body);
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.range_start, 7952);
  EXPECT_EQ(r.range_total, 10000);
  EXPECT_TRUE(r.Complete());
  EXPECT_EQ(body, GeneratedBytes(10000).substr(7952));
  EXPECT_NE(server_->requests().back().find("range=bytes=7952-"), std::string::npos);

  body.clear();
  r = Get("/gen/10000?norange=1", 7952, &body);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.range_start, -1);
  EXPECT_EQ(body.size(), 10000u);

  body.clear();
  r = Get("/gen/10000?badrange=1", 7952, &body);
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.range_start, 7852);
}

TEST_F(HttpClientTest, IncompleteAndFailedTransfersAreNotComplete) {
  struct Case {
    const char* path;
    long status;
    bool connects;
  } cases[] = {
      {"/gen/100000?drop=10000", 200, true},  // connection dropped: fewer bytes than declared
      {"/gen/100?status=404", 404, true},
      {"/gen/100?status=500", 500, true},
      {"/gen/100?auth=u:pw", 401, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string body;
    const HttpResponse r = Get(c.path, std::nullopt, &body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.Complete());
  }
  // Nobody listening: status 0 and a curl error.
  std::string body;
  const HttpResponse none = HttpGet("http://127.0.0.1:1/x", {}, std::nullopt,
                                    [&](const HttpResponse&, const char*, std::size_t) { return true; });
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.curl_code, 0);
  EXPECT_FALSE(none.Complete());
}

TEST_F(HttpClientTest, BasicAuthStallsAndAStoppingSink) {
  HttpSettings s;
  s.user = "u";
  s.password = "pw";
  std::string body;
  EXPECT_TRUE(Get("/gen/100?auth=u:pw", std::nullopt, &body, s).Complete());

  HttpSettings stall;
  stall.stall_timeout_ms = 1000;
  body.clear();
  const HttpResponse stalled = Get("/gen/100000?drop=5000&stall=20", std::nullopt, &body, stall);
  EXPECT_EQ(stalled.curl_code, 28);  // CURLE_OPERATION_TIMEDOUT
  EXPECT_FALSE(stalled.Complete());

  int calls = 0;
  const HttpResponse stopped = HttpGet(server_->url("/gen/1000000"), {}, std::nullopt,
                                       [&](const HttpResponse&, const char*, std::size_t) { return ++calls < 2; });
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.Complete());
}

// Servers that would fill the disk: a body without end after a HEAD of 1,000 bytes, a GET that declares 50 GB,
// a range answer that sends on past the resource's end; each is stopped before a byte past the expected length
// reaches the sink. A body within its length passes.
TEST_F(HttpClientTest, ABodyPastTheDeclaredOrExpectedLengthIsStopped) {
  struct Case {
    const char* path;
    std::int64_t expected;
    std::optional<std::int64_t> range;
    std::int64_t most;  // bytes the sink may see
  } cases[] = {
      {"/gen/1000?endless=1", 1000, std::nullopt, 1000},
      {"/gen/1000?declare=53687091200", 1000, std::nullopt, 0},  // more than expected: not one byte is taken
      {"/gen/1000?declare=53687091200", -1, std::nullopt, 1 << 30},  // nothing expected: the declared length bounds it
      {"/gen/5000?endless=1", 5000, 3000, 5000},  // a range ignored: the whole resource at most
  };
  for (const Case& c : cases) {
    HttpSettings s;
    s.expected_length = c.expected;
    s.stall_timeout_ms = 5000;
    std::int64_t seen = 0;
    const HttpResponse r = HttpGet(server_->url(c.path), s, c.range, [&](const HttpResponse&, const char*, std::size_t n) {
      seen += static_cast<std::int64_t>(n);
      return seen < (std::int64_t{4} << 20);  // the test's own bound, so the old road ends too
    });
    EXPECT_LE(seen, c.most) << c.path;
    EXPECT_FALSE(r.Complete()) << c.path;
    if (c.expected >= 0) {
      EXPECT_TRUE(r.too_long) << c.path;
    }
  }
  HttpSettings s;
  s.expected_length = 1000;
  std::string body;
  const HttpResponse whole = Get("/gen/1000", std::nullopt, &body, s);
  EXPECT_TRUE(whole.Complete());
  EXPECT_FALSE(whole.too_long);
  EXPECT_EQ(body, GeneratedBytes(1000));
}

// A server that sends one byte every 0.9 seconds never stalls, but its rate stays below the floor: the
// transfer fails after the window.
TEST_F(HttpClientTest, ATrickleBelowTheRateFloorTimesOut) {
  HttpSettings s;
  s.stall_timeout_ms = 2000;
  std::string body;
  const HttpResponse r = Get("/gen/100?drip=0.9", std::nullopt, &body, s);
  EXPECT_EQ(r.curl_code, 28);  // CURLE_OPERATION_TIMEDOUT
  EXPECT_FALSE(r.Complete());
  EXPECT_LT(body.size(), 100u);
}

TEST(ContentRange, Shapes) {
  std::int64_t a = 0, n = 0;
  EXPECT_TRUE(ParseContentRange("bytes 7952-9999/10000", &a, &n));
  EXPECT_EQ(a, 7952);
  EXPECT_EQ(n, 10000);
  EXPECT_TRUE(ParseContentRange("bytes 0-9/*", &a, &n));
  EXPECT_EQ(n, -1);
  for (const char* bad : {"", "bytes */10000", "bytes 9-1/10", "items 0-1/2", "bytes 0-1"})
    EXPECT_FALSE(ParseContentRange(bad, &a, &n)) << bad;
}

}  // namespace
}  // namespace platform::net
