// HTTP requests over libcurl: one HEAD or GET at a time, synchronous on the calling thread, with the settings a
// download needs (agent, accept, protocol version, redirects, proxy with its login, basic authentication, a byte
// range, a time-out for a transfer too slow to go on, the length the body may have) and a body sink that can stop
// the transfer. Texts are the caller's bytes (URLs are
// sent as given); nothing here logs, and no password reaches an error text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

struct HttpSettings {
  std::string agent;                 // User-Agent; empty: none sent
  std::string accept;                // Accept; empty: curl's default
  bool http10 = false;               // send HTTP/1.0 requests
  bool follow_redirects = true;      // follow Location answers (at most 20)
  std::string proxy_host;            // empty: no proxy (the environment's proxy variables are not read)
  std::string proxy_port = "80";
  std::string proxy_user, proxy_password;
  std::string user, password;        // basic authentication of the site; empty user: none
  std::vector<std::string> request_headers;  // further "Name: value" lines (conditions: If-Range, If-None-Match...)
  // A transfer whose rate stays below `rate_floor` bytes per second for this long fails (a stalled one too, and
  // one that trickles a byte now and then); 0: none.
  long stall_timeout_ms = 0;
  long rate_floor = kDefaultRateFloor;
  long connect_timeout_ms = 30000;
  // The whole resource's length when the caller knows it (from a HEAD answer): a body may not go past it (for a
  // 206 answer, past it less the range's first byte). A body that goes past this, or past its own Content-Length,
  // is stopped before the first byte too many reaches the sink (`too_long`). -1: only the Content-Length counts.
  std::int64_t expected_length = -1;

  static constexpr long kDefaultRateFloor = 1024;
};

// What one request gave. `status` is 0 when no server answered.
struct HttpResponse {
  long status = 0;
  int curl_code = 0;                      // CURLcode of the transfer (0 = CURLE_OK)
  std::string curl_error;                 // libcurl's text for it
  std::vector<std::string> header_lines;  // header lines of the last response (after redirects), without CR LF
  std::int64_t content_length = -1;       // Content-Length of the last response; -1 when none was declared
  std::int64_t range_start = -1;          // first byte of a Content-Range "bytes a-b/n" answer, else -1
  std::int64_t range_total = -1;          // its n ("*" or absent: -1)
  std::int64_t body_bytes = 0;            // body bytes handed to the sink
  bool stopped = false;                   // the sink stopped the transfer
  bool too_long = false;                  // stopped: the body was longer than declared or expected

  // The header's value (first line whose name matches, case ignored), trimmed; empty when missing.
  std::string Header(std::string_view name) const;
  // The transfer ended by itself, without a curl error, and with every declared byte received.
  bool Complete() const;
};

// Receives the body in blocks. The response's status and headers are final when it is first called. Answering
// false stops the transfer (CURLE_WRITE_ERROR, `stopped` set).
using BodySink = std::function<bool(const HttpResponse& response, const char* data, std::size_t size)>;

HttpResponse HttpHead(const std::string& url, const HttpSettings& settings);
// GET; with `range_begin` the request asks for "Range: bytes=<begin>-".
HttpResponse HttpGet(const std::string& url, const HttpSettings& settings, std::optional<std::int64_t> range_begin,
                     const BodySink& sink);

// There is room on the disk of the open file `fd` for `bytes` more, with kDownloadDiskReserve left over: a download
// never takes the last of a disk that the machine's registry and logs still need.
inline constexpr std::int64_t kDownloadDiskReserve = 1 << 20;
bool DiskHasRoomFor(int fd, std::int64_t bytes);

// Parses "bytes a-b/n" (as Content-Range gives it): false for any other shape.
bool ParseContentRange(std::string_view value, std::int64_t* start, std::int64_t* total);

}  // namespace platform::net
