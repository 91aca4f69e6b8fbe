#include "actions/media/web_download.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

#include "actions/media/light_downloader.h"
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

// The light road: the service downloads into its cache; the form's progress handler copies the cache file over
// the target at the end of the data.
bool LightDownload(TqelWebForm& form, const std::string& url, const std::string& targetFile, bool resume,
                   bool& available) {
  form.Light.Url = url;
  form.Light.FilePath = targetFile;
  form.LightTarget = targetFile;
  form.LightCopyFailed = false;
  if (!resume) {
    const std::string last = LastCacheFile();
    if (!last.empty()) pm::DeleteFile(last);
  }
  const bool ok = form.Light.Download(true, available);
  return ok && !form.LightCopyFailed;
}

// The HTTP road with resume. With `digest`, the file's SHA-256 is worked out while it is written (by a reader
// that follows the writer, a resumed file's kept part first) and left there, so the check needs no second read of
// the file.
bool HttpDownload(TqelWebForm& form, const std::string& url, const std::string& targetFile,
                  const std::string& proxyHost, const std::string& proxyPort, const std::string& proxyUser,
                  const std::string& proxyPassword, bool resume, std::string* digest) {
  const auto host = Host(targetFile);
  if (!host) return false;
  pn::HttpSettings& s = form.Http;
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
  // The GET may bring no more than the HEAD announced: a server that sends on, or declares more, is stopped.
  s.expected_length = declared;

  std::optional<std::int64_t> begin;
  if (partial > 2048 && resume) begin = partial - 2048;
  std::error_code ec;
  std::filesystem::create_directories(host->parent_path(), ec);
  // Opened by its Windows path, so the access lists decide and a new file takes what its folder passes on.
  const int fd = pm::openWindowsFileInRoot(targetFile, (digest ? O_RDWR : O_WRONLY) | O_CREAT, 0644);
  if (fd < 0) return false;
  // One writer at a time: a download that a watchdog abandoned may still hold the file, and two transfers into
  // one file would mix their bytes. The lock goes with the descriptor.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  const std::int64_t start = begin.value_or(0);
  std::optional<pn::FileFollowingSha256> hash;
  if (digest) hash.emplace(fd);
  // The file is cut only when it is longer: a truncation to 0 makes ext4 write the whole new file out when it is
  // closed (its guard for files replaced by truncating), which a new file must not pay for.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (st.st_size != start && ::ftruncate(fd, start) != 0) ||
      ::lseek(fd, start, SEEK_SET) < 0) {
    hash.reset();
    ::close(fd);
    return false;
  }
  std::int64_t position = start;  // the file's length as written so far
  if (hash) hash->Written(position);
  form.DoneBytes = start;
  form.TotalBytes = declared > 0 ? declared : 0;
  bool first = true, accepted = true, writeFailed = false, diskFull = false;
  const pn::HttpResponse r = pn::HttpGet(url, s, begin, [&](const pn::HttpResponse& answer, const char* data,
                                                            std::size_t size) {
    if (first) {
      first = false;
      if (answer.status >= 400) return accepted = false;
      if (begin && answer.status == 200) {
        // The server ignored the range: the whole file comes again, from its first byte.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0) return accepted = false;
        if (hash) hash->Restart();
        position = 0;
        form.DoneBytes = 0;
        if (answer.content_length > 0) form.TotalBytes = answer.content_length;
      } else if (begin && (answer.status != 206 || answer.range_start != *begin)) {
        return accepted = false;  // a range that does not continue the partial file
      } else if (answer.status == 206 && answer.range_total > 0) {
        form.TotalBytes = answer.range_total;
      } else if (!begin && answer.content_length > 0) {
        form.TotalBytes = answer.content_length;
      }
      // What the answer declares must fit on the disk before any of it is written.
      if (answer.content_length > 0 && !pn::DiskHasRoomFor(fd, answer.content_length)) {
        diskFull = true;
        return false;
      }
    }
    // And each block, for a body whose length nobody declared.
    if (!pn::DiskHasRoomFor(fd, static_cast<std::int64_t>(size))) {
      diskFull = true;
      return false;
    }
    for (std::size_t written = 0; written < size;) {
      const ssize_t n = ::write(fd, data + written, size - written);
      if (n <= 0) {
        writeFailed = true;
        return false;
      }
      written += static_cast<std::size_t>(n);
    }
    position += static_cast<std::int64_t>(size);
    if (hash) hash->Written(position);
    return form.HttpDocData(size);
  });
  // The reader catches up before the descriptor goes.
  std::string streamed;
  if (hash && accepted && !writeFailed && !diskFull && r.Complete() && r.status < 400) streamed = hash->Finish(position);
  hash.reset();
  // A server that sent past what it announced is not sending the file it named: what it sent is not kept for a
  // resume.
  if (r.too_long) (void)::ftruncate(fd, 0);
  const bool closed = ::close(fd) == 0;
  if (!accepted || writeFailed || diskFull || !closed || !r.Complete() || r.status >= 400) return false;
  const std::int64_t size = FileSize(*host);
  if (declared >= 0 && size != declared) return false;
  if (r.status == 206 && r.range_total >= 0 && size != r.range_total) return false;
  if (digest) *digest = streamed;
  return true;
}

}  // namespace

bool LightDownloaderAvailable() { return gLightAvailable.load(); }
void SetLightDownloaderAvailable(bool available) { gLightAvailable.store(available); }

std::string FormatThousands(std::int64_t value, int groupSize) {
  const std::string digits = std::to_string(value);
  const std::size_t first = value < 0 ? 1 : 0;  // the sign stays in front of every group
  std::string out = digits.substr(0, first);
  for (std::size_t i = first; i < digits.size(); ++i) {
    const std::size_t left = digits.size() - i;  // digits from here to the end
    if (i > first && groupSize > 0 && left % static_cast<std::size_t>(groupSize) == 0) out += ',';
    out += digits[i];
  }
  return out;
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

bool DownloadUrl(TqelWebForm& form, const std::string& url, const std::string& targetFile,
                 const std::string& proxyHost, const std::string& proxyPort, const std::string& proxyUser,
                 const std::string& proxyPassword, bool resume, const DownloadProgress& progress) {
  std::string address = url;
  const std::string expected = TakeExpectedSha256(address);
  const auto host = Host(targetFile);
  if (!host) return false;
  form.Progress = progress;
  struct Done {  // the callback belongs to this call only
    TqelWebForm& form;
    ~Done() { form.Progress = nullptr; }
  } done{form};
  bool ok = false;
  bool handled = false;
  if (LightDownloaderAvailable()) {
    bool available = true;
    ok = LightDownload(form, address, targetFile, resume, available);
    if (available) handled = true;
    else SetLightDownloaderAvailable(false);
  }
  // The HTTP road hashes the data as it streams; the light road's file comes from the service's cache copy.
  std::string streamed;
  if (!handled)
    ok = HttpDownload(form, address, targetFile, proxyHost, proxyPort, proxyUser, proxyPassword, resume,
                      expected.empty() ? nullptr : &streamed);
  const bool matches = expected.empty() || (handled ? HashMatches(*host, expected) : streamed == expected);
  if (ok && !matches) {
    std::error_code ec;
    std::filesystem::remove(*host, ec);  // a file that is not the one the setup names is never kept or resumed
    return false;
  }
  return ok;
}

bool DownloadUrl(const std::string& url, const std::string& targetFile, const std::string& proxyHost,
                 const std::string& proxyPort, const std::string& proxyUser, const std::string& proxyPassword,
                 bool resume, const DownloadProgress& progress) {
  std::shared_ptr<TqelWebForm> form = CurrentWebForm();
  if (!form) form = std::make_shared<TqelWebForm>();  // a caller outside a download worker: a form of its own
  return DownloadUrl(*form, url, targetFile, proxyHost, proxyPort, proxyUser, proxyPassword, resume, progress);
}

}  // namespace actions::media
