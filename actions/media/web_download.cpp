#include "actions/media/web_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "actions/media/light_downloader.h"
#include "actions/media/media_texts.h"
#include "platform/machine/file_system.h"
#include "platform/machine/root_file.h"
#include "platform/machine/windows_path.h"
#include "platform/net/content_hash.h"
#include "platform/net/http_client.h"
#include "platform/text/ansi_case.h"

namespace actions::media {
namespace {

namespace pm = platform::machine;
namespace pn = platform::net;

std::atomic<bool> gLightAvailable{true};

// The last cache file the light downloader named (the next fresh download deletes it).
std::mutex gCacheMutex;
std::string gLastCacheFile;

int Percent(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(done * 100 / total + 1, 100));
}

std::string ReceivedText(std::int64_t done, std::int64_t total) {
  std::string text = FormatThousands(done, 3) + " " + MediaText(texts::kBytesReceived);
  if (total > 0) text += ", " + std::to_string(Percent(done, total)) + MediaText(texts::kPercentComplete);
  return text;
}

std::optional<std::filesystem::path> Host(const std::string& windowsPath) {
  return pm::resolveWindowsPath(windowsPath);
}

std::int64_t FileSize(const std::filesystem::path& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool HashMatches(const std::filesystem::path& host, const std::string& expected) {
  if (expected.empty()) return true;
  const auto actual = pn::Sha256OfFile(host);
  return actual && *actual == expected;
}

// The light road: the service downloads into its cache; status 6 copies the cache file over the target.
bool LightDownload(const std::string& url, const std::string& targetFile, bool resume,
                   const DownloadProgress& progress, bool& available) {
  TvremLiteWeightDownLoader light;
  light.Url = url;
  light.FilePath = targetFile;
  if (!resume) {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    if (!gLastCacheFile.empty()) pm::DeleteFile(gLastCacheFile);
  }
  bool copied = true;
  light.OnProgress = [&](std::int64_t position, std::int64_t max, TDownloadStatus status,
                         const std::string& statusText, const std::string& extra, bool& cancel) {
    (void)statusText;
    if (status == 14) {
      std::lock_guard<std::mutex> lock(gCacheMutex);
      gLastCacheFile = extra;
    }
    std::string text = MediaText(DownloadStatusText(status));
    if (text.empty()) text = extra;
    else if (!extra.empty()) text += " " + extra;
    const int percent = max == 0 ? 1 : static_cast<int>(std::min<std::int64_t>(position * 100 / max + 1, 100));
    const std::string transferring = MediaText(texts::kTransferringData);
    if (text.compare(0, transferring.size(), transferring) == 0) {
      text = FormatThousands(position, 3) + " " + MediaText(texts::kBytesReceived);
      if (max != 0) text += ", " + std::to_string(percent) + MediaText(texts::kPercentComplete);
    }
    const bool go = !progress || progress(percent, text);
    cancel = !go;
    if (!go) return;
    if (status == 6) {
      std::string cache;
      {
        std::lock_guard<std::mutex> lock(gCacheMutex);
        cache = gLastCacheFile;
      }
      if (platform::text::AnsiUpperCase(cache) != platform::text::AnsiUpperCase(targetFile)) {
        pm::DeleteFile(targetFile);
        std::string folder = targetFile.substr(0, targetFile.rfind('\\') + 1);
        if (!folder.empty()) pm::SHCreateDirectoryEx(folder);
        copied = pm::CopyFile(cache, targetFile, false);
      }
    }
  };
  const bool ok = light.Download(true, available);
  return ok && copied;
}

// The HTTP road with resume.
bool HttpDownload(const std::string& url, const std::string& targetFile, const std::string& proxyHost,
                  const std::string& proxyPort, const std::string& proxyUser, const std::string& proxyPassword,
                  bool resume, const DownloadProgress& progress) {
  const auto host = Host(targetFile);
  if (!host) return false;
  pn::HttpSettings s;
  s.agent = "Mozilla/3.0 (compatible)";
  s.accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  s.http10 = true;
  s.follow_redirects = true;
  s.proxy_host = proxyHost;
  s.proxy_port = proxyPort.empty() ? "80" : proxyPort;
  s.proxy_user = proxyUser;
  s.proxy_password = proxyPassword;
  // A server that stops sending fails the transfer after the light downloader's receive time-out too.
  s.stall_timeout_ms = ReceiveTimeoutSeconds() > 0 ? ReceiveTimeoutSeconds() * 1000L : 60000L;

  const std::int64_t partial = std::max<std::int64_t>(FileSize(*host), 0);
  const pn::HttpResponse head = pn::HttpHead(url, s);
  if (head.status >= 400) return false;
  const std::int64_t declared = head.content_length;  // the whole file's size, when the server says it

  std::optional<std::int64_t> begin;
  if (partial > 2048 && resume) begin = partial - 2048;
  std::error_code ec;
  std::filesystem::create_directories(host->parent_path(), ec);
  const int fd = pm::openFileInRoot(*host, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return false;
  const std::int64_t start = begin.value_or(0);
  if (::ftruncate(fd, start) != 0 || ::lseek(fd, start, SEEK_SET) < 0) {
    ::close(fd);
    return false;
  }
  std::int64_t done = start, total = declared > 0 ? declared : 0;
  bool first = true, accepted = true, writeFailed = false;
  const pn::HttpResponse r = pn::HttpGet(url, s, begin, [&](const pn::HttpResponse& answer, const char* data,
                                                            std::size_t size) {
    if (first) {
      first = false;
      if (answer.status >= 400) return accepted = false;
      if (begin && answer.status == 200) {
        // The server ignored the range: the whole file comes again, from its first byte.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0) return accepted = false;
        done = 0;
        if (answer.content_length > 0) total = answer.content_length;
      } else if (begin && (answer.status != 206 || answer.range_start != *begin)) {
        return accepted = false;  // a range that does not continue the partial file
      } else if (answer.status == 206 && answer.range_total > 0) {
        total = answer.range_total;
      } else if (!begin && answer.content_length > 0) {
        total = answer.content_length;
      }
    }
    for (std::size_t written = 0; written < size;) {
      const ssize_t n = ::write(fd, data + written, size - written);
      if (n <= 0) {
        writeFailed = true;
        return false;
      }
      written += static_cast<std::size_t>(n);
    }
    done += static_cast<std::int64_t>(size);
    return !progress || progress(Percent(done, total), ReceivedText(done, total));
  });
  const bool closed = ::close(fd) == 0;
  if (!accepted || writeFailed || !closed || !r.Complete() || r.status >= 400) return false;
  const std::int64_t size = FileSize(*host);
  if (declared >= 0 && size != declared) return false;
  if (r.status == 206 && r.range_total >= 0 && size != r.range_total) return false;
  return true;
}

}  // namespace

bool LightDownloaderAvailable() { return gLightAvailable.load(); }
void SetLightDownloaderAvailable(bool available) { gLightAvailable.store(available); }

std::string FormatThousands(std::int64_t value, int groupSize) {
  const bool negative = value < 0;
  std::string digits = std::to_string(value);
  if (negative) digits.erase(0, 1);
  if (groupSize > 0)
    for (int i = static_cast<int>(digits.size()) - groupSize; i > 0; i -= groupSize) digits.insert(i, ",");
  return negative ? "-" + digits : digits;
}

std::string TakeExpectedSha256(std::string& url) {
  const auto hash = url.rfind('#');
  if (hash == std::string::npos) return {};
  const std::string fragment = url.substr(hash + 1);
  constexpr std::string_view key = "sha256=";
  if (fragment.size() != key.size() + 64 || fragment.compare(0, key.size(), key) != 0 ||
      !pn::IsSha256Hex(fragment.substr(key.size())))
    return {};
  url.erase(hash);
  std::string digest = fragment.substr(key.size());
  for (char& c : digest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return digest;
}

bool DownloadUrl(const std::string& url, const std::string& targetFile, const std::string& proxyHost,
                 const std::string& proxyPort, const std::string& proxyUser, const std::string& proxyPassword,
                 bool resume, const DownloadProgress& progress) {
  std::string address = url;
  const std::string expected = TakeExpectedSha256(address);
  const auto host = Host(targetFile);
  if (!host) return false;
  bool ok = false;
  bool handled = false;
  if (LightDownloaderAvailable()) {
    bool available = true;
    ok = LightDownload(address, targetFile, resume, progress, available);
    if (available) handled = true;
    else SetLightDownloaderAvailable(false);
  }
  if (!handled) ok = HttpDownload(address, targetFile, proxyHost, proxyPort, proxyUser, proxyPassword, resume, progress);
  if (ok && !HashMatches(*host, expected)) {
    std::error_code ec;
    std::filesystem::remove(*host, ec);  // a file that is not the one the setup names is never kept or resumed
    return false;
  }
  return ok;
}

}  // namespace actions::media
