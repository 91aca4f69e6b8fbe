#include "platform/net/http_client.h"

#include <curl/curl.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

namespace platform::net {
namespace {

constexpr long kReceiveBlockBytes = 512L * 1024;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool ParseInt(std::string_view s, std::int64_t* out) {
  s = Trim(s);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && *out >= 0;
}

// The rate floor over a sliding window: a transfer fails once the bytes of the last `window` fall short of
// `floor` bytes per second (none at all after a burst, or a trickle that never quite stops).
class RateWatch {
 public:
  RateWatch(long windowMs, long floor) : window_(windowMs), floor_(std::max(1L, floor)) {}
  bool active() const { return window_.count() > 0; }
  // False when the rate over the last window is below the floor.
  bool fine(std::int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (samples_.empty() || now - samples_.back().first >= std::chrono::milliseconds(100))
      samples_.emplace_back(now, total);
    // The baseline is the newest sample at least one window old.
    while (samples_.size() > 1 && now - samples_[1].first >= window_) samples_.pop_front();
    if (now - samples_.front().first < window_) return true;
    const double seconds = std::chrono::duration<double>(window_).count();
    return static_cast<double>(total - samples_.front().second) >= floor_ * seconds;
  }

 private:
  std::chrono::milliseconds window_;
  long floor_;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::int64_t>> samples_;
};

struct Transfer {
  HttpResponse response;
  std::optional<RateWatch> rate;
  bool too_slow = false;
  std::int64_t expected = -1;  // the resource's whole length, when the caller knows it
  const BodySink* sink = nullptr;
  CURL* curl = nullptr;
  bool headers_final = false;

  void Finalise() {
    if (headers_final) return;
    headers_final = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    std::int64_t n = 0;
    const std::string length = response.Header("Content-Length");
    response.content_length = ParseInt(length, &n) ? n : -1;
    std::int64_t start = -1, total = -1;
    if (ParseContentRange(response.Header("Content-Range"), &start, &total)) {
      response.range_start = start;
      response.range_total = total;
    }
  }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // A new status line starts the headers of another response (a redirect, a 100 Continue).
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
    t->response.header_lines.clear();
    t->headers_final = false;
  }
  line = Trim(line);
  if (!line.empty()) t->response.header_lines.emplace_back(line);
  return size * count;
}

// The most the body of this answer may hold: its own Content-Length, and what the caller expects of the resource
// (less the first byte of a range answer); -1 when nothing bounds it.
std::int64_t BodyLimit(const Transfer& t) {
  std::int64_t limit = t.response.content_length;
  if (t.expected >= 0) {
    std::int64_t expected = t.expected;
    if (t.response.status == 206 && t.response.range_start >= 0) expected -= t.response.range_start;
    expected = std::max<std::int64_t>(expected, 0);
    limit = limit < 0 ? expected : std::min(limit, expected);
  }
  return limit;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->Finalise();
  const size_t n = size * count;
  // A declared length past what is expected, or a body past what is declared: no byte beyond the limit is kept.
  const std::int64_t limit = BodyLimit(*t);
  const bool declaredTooLong = t->expected >= 0 && t->response.content_length > limit;
  if (limit >= 0 && (declaredTooLong || t->response.body_bytes + static_cast<std::int64_t>(n) > limit)) {
    t->response.too_long = true;
    t->response.stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (t->sink && *t->sink && !(*t->sink)(t->response, data, n)) {
    t->response.stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t->response.body_bytes += static_cast<std::int64_t>(n);
  return n;
}

int OnProgress(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->rate || t->rate->fine(static_cast<std::int64_t>(dlnow))) return 0;
  t->too_slow = true;
  return 1;  // ends the transfer
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

HttpResponse Perform(const std::string& url, const HttpSettings& s, bool head, std::optional<std::int64_t> range,
                     const BodySink* sink) {
  GlobalInit();
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  Transfer t;
  if (!handle) {
    t.response.curl_code = CURLE_FAILED_INIT;
    t.response.curl_error = curl_easy_strerror(CURLE_FAILED_INIT);
    return t.response;
  }
  CURL* c = handle.get();
  t.curl = c;
  t.sink = sink;
  t.expected = s.expected_length;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, s.follow_redirects ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
  if (s.http10) curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  if (!s.agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, s.agent.c_str());
  curl_slist* headers = nullptr;
  const std::string accept = "Accept: " + s.accept;
  if (!s.accept.empty()) headers = curl_slist_append(headers, accept.c_str());
  for (const std::string& line : s.request_headers)
    if (line.find_first_of("\r\n") == std::string::npos) headers = curl_slist_append(headers, line.c_str());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  // Only a proxy the caller names is used; an empty string switches off the environment's proxy variables.
  const std::string proxy = s.proxy_host.empty() ? std::string() : s.proxy_host + ":" + (s.proxy_port.empty() ? "80" : s.proxy_port);
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
  if (!s.proxy_host.empty() && !s.proxy_user.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, s.proxy_user.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, s.proxy_password.c_str());
  }
  if (!s.user.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, s.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.c_str());
  }
  if (s.connect_timeout_ms > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, s.connect_timeout_ms);
  if (s.stall_timeout_ms > 0) {
    t.rate.emplace(s.stall_timeout_ms, s.rate_floor);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  }
  const std::string range_text = range ? std::to_string(*range) + "-" : std::string();
  if (range) curl_easy_setopt(c, CURLOPT_RANGE, range_text.c_str());
  if (head) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  // Large receive blocks: a body arrives in few reads and few sink calls (libcurl's default is 16 KiB).
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBlockBytes);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  CURLcode code = curl_easy_perform(c);
  t.Finalise();
  if (t.too_slow) {
    code = CURLE_OPERATION_TIMEDOUT;
    std::snprintf(error, sizeof error, "Transfer rate below %ld bytes per second for %ld ms", std::max(1L, s.rate_floor),
                  s.stall_timeout_ms);
  }
  t.response.curl_code = code;
  if (code != CURLE_OK) t.response.curl_error = error[0] ? error : curl_easy_strerror(code);
  curl_slist_free_all(headers);
  return t.response;
}

}  // namespace

std::string HttpResponse::Header(std::string_view name) const {
  for (const std::string& line : header_lines) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (EqualNoCase(Trim(std::string_view(line).substr(0, colon)), name))
      return std::string(Trim(std::string_view(line).substr(colon + 1)));
  }
  return {};
}

bool HttpResponse::Complete() const {
  if (curl_code != 0 || stopped || status == 0 || status >= 400) return false;
  return content_length < 0 || body_bytes == content_length;
}

bool DiskHasRoomFor(int fd, std::int64_t bytes) {
  struct statvfs st {};
  if (::fstatvfs(fd, &st) != 0) return true;  // a file system that cannot tell: the write itself will say
  const auto free = static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
  return bytes <= free - kDownloadDiskReserve;
}

bool ParseContentRange(std::string_view value, std::int64_t* start, std::int64_t* total) {
  value = Trim(value);
  if (value.size() < 6 || !EqualNoCase(value.substr(0, 6), "bytes ")) return false;
  value.remove_prefix(6);
  const auto dash = value.find('-');
  const auto slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return false;
  std::int64_t a = 0, b = 0, n = -1;
  if (!ParseInt(value.substr(0, dash), &a) || !ParseInt(value.substr(dash + 1, slash - dash - 1), &b) || b < a)
    return false;
  const std::string_view rest = Trim(value.substr(slash + 1));
  if (rest != "*" && !ParseInt(rest, &n)) return false;
  *start = a;
  *total = n;
  return true;
}

HttpResponse HttpHead(const std::string& url, const HttpSettings& settings) {
  return Perform(url, settings, true, std::nullopt, nullptr);
}

HttpResponse HttpGet(const std::string& url, const HttpSettings& settings, std::optional<std::int64_t> range_begin,
                     const BodySink& sink) {
  return Perform(url, settings, false, range_begin, &sink);
}

}  // namespace platform::net
